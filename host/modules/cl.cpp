// Host module CL (track centerline), answering from Cl().
#include "host/modules/cl.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/track/track_model.h"

namespace host {
namespace {

constexpr int PATH_COUNT = 3;
constexpr int PIT_ROAD_COUNT = 2;

void Record(const char* operation) { Host::Instance().calls.Add("CL", operation); }

const std::vector<CLNode>* PathOf(int path) {
  return path >= 0 && path < PATH_COUNT ? &Cl().nodes[path] : nullptr;
}

int CLCountNodes(int path) {
  Record("CLCountNodes");
  const std::vector<CLNode>* nodes = PathOf(path);
  return nodes ? static_cast<int>(nodes->size()) : 0;
}

// Writes at most the nodes the path has; returns how many were written.
int CLGetNodes(CLNode* dst, int path, int count) {
  Record("CLGetNodes");
  const std::vector<CLNode>* nodes = PathOf(path);
  if (!dst || !nodes) return 0;
  int n = std::clamp(count, 0, static_cast<int>(nodes->size()));
  if (n > 0) std::memcpy(dst, nodes->data(), n * sizeof(CLNode));
  return n;
}

void CLGetSFLine(PhysVec2* a, PhysVec2* b) {
  Record("CLGetSFLine");
  if (a) *a = Cl().sf_line[0];
  if (b) *b = Cl().sf_line[1];
}

void CLGetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) {
  Record("CLGetPacecarInfo");
  if (location) *location = Cl().pacecar_location;
  if (orientation) *orientation = Cl().pacecar_orientation;
  if (pit) *pit = Cl().pacecar_pit;
}

// Pit roads 1 and 2, which 0 (entry) or 1 (exit); anything else gives two zero points.
void CLGetPitWall(PhysVec2* a, PhysVec2* b, int pit, int which) {
  Record("CLGetPitWall");
  bool known = pit >= 1 && pit <= PIT_ROAD_COUNT && (which == 0 || which == 1);
  if (a) *a = known ? Cl().pit_wall[pit - 1][which][0] : PhysVec2{};
  if (b) *b = known ? Cl().pit_wall[pit - 1][which][1] : PhysVec2{};
}

}  // namespace

ClState ClState::FromTrack(const TrackModel* track) {
  ClState state;
  if (!track) return state;
  for (int path = 0; path < PATH_COUNT; ++path) state.nodes[path] = track->Nodes(path);
  track->GetSFLine(&state.sf_line[0], &state.sf_line[1]);
  track->GetPacecarInfo(&state.pacecar_location, &state.pacecar_orientation, &state.pacecar_pit);
  for (int pit = 1; pit <= PIT_ROAD_COUNT; ++pit)
    for (int which = 0; which < 2; ++which)
      track->GetPitWall(&state.pit_wall[pit - 1][which][0], &state.pit_wall[pit - 1][which][1],
                        pit, which);
  return state;
}

ClState ClState::Defaults() { return FromTrack(CurrentTrack()); }

ClState& Cl() {
  static ClState state;
  return state;
}

CLCallbacks MakeCLTable() {
  Cl() = ClState::Defaults();
  return CLCallbacks{sizeof(CLCallbacks), BG_CALLBACKS_VERSION, &CLCountNodes, &CLGetNodes,
                     &CLGetSFLine, &CLGetPacecarInfo, &CLGetPitWall};
}

}  // namespace host
