// Host module PX (rigid-body engine).
#include "host/host.h"

namespace host {

PXCallbacks MakePXTable() {
  PXCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
