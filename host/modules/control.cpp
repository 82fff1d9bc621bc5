// Host module CONTROL (controllers).
#include "host/host.h"

namespace host {

CONTROLCallbacks MakeCONTROLTable() {
  CONTROLCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
