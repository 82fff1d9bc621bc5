// Host module VF (value files).
#include "host/host.h"

namespace host {

VFCallbacks MakeVFTable() {
  VFCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
