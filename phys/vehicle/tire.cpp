#include "vehicle/tire.h"

#include "core/bglog.h"

namespace {

// Whether the pool stands; a second begin or an end without a begin is refused.
bool g_tire_list = false;

}  // namespace

void TireModuleBegin() {
  BG_ASSERT(!g_tire_list);
  g_tire_list = true;
}

void TireModuleEnd() {
  BG_ASSERT(g_tire_list);
  g_tire_list = false;
}
