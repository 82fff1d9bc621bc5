// Host module CL (track centerline).
#include "host/host.h"

namespace host {

CLCallbacks MakeCLTable() {
  CLCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
