#include "core/bgcardata.h"

BRIDGE_DEFINE_TABLE(CARDATA)
BRIDGE_DEFINE_SLOT_INSTALLER(CARDATA, WorldGetSetupByCarNumber)
BRIDGE_DEFINE_SLOT_INSTALLER(CARDATA, WorldGetUpgradesByCarNumber)

void CARDATAWorldGetSetupByCarNumber(float* destination, int car_number) {
  BRIDGE_CALL(CARDATA, WorldGetSetupByCarNumber, destination, car_number);
}

void CARDATAWorldGetUpgradesByCarNumber(float* destination, int car_number) {
  BRIDGE_CALL(CARDATA, WorldGetUpgradesByCarNumber, destination, car_number);
}
