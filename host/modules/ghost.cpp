// Host module GHOST (recorded driving line): answers with the scripted line and its lap time.
#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

GhostState g_ghost;

int GhostGetLineData(void* points24, int capacity) {
  Host::Instance().calls.Add("GHOST", "GhostGetLineData");
  g_ghost.capacities_asked.push_back(capacity);
  int count = std::max(0, std::min(capacity, static_cast<int>(g_ghost.line.size())));
  if (count > 0) std::memcpy(points24, g_ghost.line.data(), count * sizeof(GhostLinePoint));
  return count;
}

float GhostGetLineTime() {
  Host::Instance().calls.Add("GHOST", "GhostGetLineTime");
  return g_ghost.line_time;
}

}  // namespace

GhostState& GhostModule() { return g_ghost; }

GHOSTCallbacks MakeGHOSTTable() {
  g_ghost = GhostState{};
  GHOSTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.GhostGetLineData = &GhostGetLineData;
  table.GhostGetLineTime = &GhostGetLineTime;
  return table;
}

}  // namespace host
