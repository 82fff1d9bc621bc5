// Host module TVCAM (TV cameras).
#include "host/host.h"

namespace host {

TVCAMCallbacks MakeTVCAMTable() {
  TVCAMCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
