// Host module PITINFO (pit-road facts).
#include "host/host.h"

namespace host {

PITINFOCallbacks MakePITINFOTable() {
  PITINFOCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

}  // namespace host
