// Host module TERRAIN (ground under a point).
#include "host/host.h"

namespace host {

TERRAINCallbacks MakeTERRAINTable() {
  TERRAINCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
