#include "core/bgtvcam.h"

BRIDGE_DEFINE_TABLE(TVCAM)
BRIDGE_DEFINE_SLOT_INSTALLER(TVCAM, GetOrigin)
BRIDGE_DEFINE_SLOT_INSTALLER(TVCAM, GetData)

bool TVCAMGetOrigin(void* origin_record, int index) {
  return BRIDGE_CALL(TVCAM, GetOrigin, origin_record, index) != 0;
}

bool TVCAMGetData(void* camera_record, int index) {
  return BRIDGE_CALL(TVCAM, GetData, camera_record, index) != 0;
}
