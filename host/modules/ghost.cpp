// Host module GHOST (recorded driving line): answers with GhostModule()'s line and lap time.
#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/modules/thin_modules.h"
#include "host/track/track_model.h"

namespace host {
namespace {

GhostState g_ghost;

// Copies at most capacity points of the line; returns how many.
int GhostGetLineData(void* points24, int capacity) {
  if (Host::Instance().calls.Add("GHOST", "GhostGetLineData"))
    g_ghost.capacities_asked.push_back(capacity);
  if (!points24) return 0;
  int count = std::max(0, std::min(capacity, static_cast<int>(g_ghost.line.size())));
  if (count > 0) std::memcpy(points24, g_ghost.line.data(), count * sizeof(GhostLinePoint));
  return count;
}

float GhostGetLineTime() {
  Host::Instance().calls.Add("GHOST", "GhostGetLineTime");
  return g_ghost.line_time;
}

}  // namespace

GhostState GhostState::FromTrack(const TrackModel* track) {
  GhostState state;
  if (!track) return state;
  state.line = track->GhostLine();
  state.line_time = track->GhostGetLineTime();
  return state;
}

GhostState GhostState::Defaults() { return FromTrack(CurrentTrack()); }

GhostState& GhostModule() { return g_ghost; }

GHOSTCallbacks MakeGHOSTTable() {
  g_ghost = GhostState::Defaults();
  GHOSTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.GhostGetLineData = &GhostGetLineData;
  table.GhostGetLineTime = &GhostGetLineTime;
  return table;
}

}  // namespace host
