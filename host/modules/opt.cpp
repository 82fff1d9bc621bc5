// Host module OPT (options).
#include "host/host.h"

namespace host {

OPTCallbacks MakeOPTTable() {
  OPTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
