// Host module RECORD (lap and race records).
#include "host/host.h"

namespace host {

RECORDCallbacks MakeRECORDTable() {
  RECORDCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
