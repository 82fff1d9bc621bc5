// Host module GFX (debug drawing).
#include "host/host.h"

namespace host {

GFXCallbacks MakeGFXTable() {
  GFXCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
