// Host module CARDATA (car set-up and upgrades).
#include "host/host.h"

namespace host {

CARDATACallbacks MakeCARDATATable() {
  CARDATACallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
