// Host module PITTASKS (pit crew).
#include "host/host.h"

namespace host {

PITTASKSCallbacks MakePITTASKSTable() {
  PITTASKSCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
