// Host module TERRAIN (ground under a point): answers from the current track's ground, taken
// when a library is loaded (Host::Load), unless a test sets a function of its own: the height,
// normal, surface or ground-presence function, or rectangles without ground. Without a usable
// track the ground is flat at height 0 with normal (0, 1, 0) and surface code 1 everywhere.
// While the host's call record is on, every call is recorded as "TERRAIN.<Operation>" and
// every request is kept.
//
// The cookie is this module's own: the 100 m square cell of the last answer (TerrainCellCookie),
// never TERRAIN_NO_HINT; the track's ground needs no hint, so a request's cookie is not read.
#pragma once

#include <functional>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

class TrackModel;

// The cookie value meaning "no hint", written by TerrainInvalidateCookie.
constexpr int TERRAIN_NO_HINT = -1;
// The ground is handed out in square cells this wide; a cookie names the cell of the last answer.
constexpr float TERRAIN_CELL_SIZE = 100.0f;   // m

// A rectangle of the ground plane, world x and z in m, bounds included.
struct TerrainRegion {
  float min_x, min_z, max_x, max_z;
  bool Contains(float x, float z) const { return x >= min_x && x <= max_x && z >= min_z && z <= max_z; }
};

struct TerrainState {
  std::function<float(float x, float z)> height;      // m, world y of the ground
  std::function<PhysVec3(float x, float z)> normal;   // unit, world
  std::function<int(float x, float z)> surface;       // the host's surface code
  std::function<bool(float x, float z)> ground;       // whether there is ground at all
  std::vector<TerrainRegion> no_ground;               // queries inside any of them answer false

  std::vector<TerrainQuery> requests;                 // every TerrainQuery request, in order
  int invalidations = 0;                              // TerrainInvalidateCookie calls

  // The track's ground (a copy the functions keep); null gives the flat ground.
  static TerrainState FromTrack(const TrackModel* track);
  static TerrainState Defaults();   // FromTrack(CurrentTrack())
  const TerrainQuery& LastRequest() const { return requests.back(); }
  bool HasGround(float x, float z) const;
};

// The cookie the host hands back for an answer at (x, z): never TERRAIN_NO_HINT.
int TerrainCellCookie(float x, float z);

// The state the TERRAIN module answers from.
TerrainState& Terrain();

}  // namespace host
