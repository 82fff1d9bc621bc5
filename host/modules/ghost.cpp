// Host module GHOST (recorded driving line).
#include "host/host.h"

namespace host {

GHOSTCallbacks MakeGHOSTTable() {
  GHOSTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
