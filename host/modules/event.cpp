// Host module EVENT (game events).
#include "host/host.h"

namespace host {

EVENTCallbacks MakeEVENTTable() {
  EVENTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
