// Host module TERRAIN (ground under a point).
#include "host/modules/terrain.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "host/host.h"
#include "host/track/track_model.h"

namespace host {
namespace {

TerrainState g_terrain;

constexpr int TERRAIN_CELLS_PER_ROW = 1024;
constexpr int FLAT_SURFACE = 1;

void TerrainInvalidateCookie(int* cookie) {
  Host::Instance().calls.Add("TERRAIN", "TerrainInvalidateCookie");
  ++g_terrain.invalidations;
  if (cookie) *cookie = TERRAIN_NO_HINT;
}

// Fills only the fields the request asks for, so a reader of any other field reads what it
// had before the call.
bool TerrainQueryFn(TerrainResult* answer, const TerrainQuery* request) {
  CallRecord& record = Host::Instance().calls;
  record.Add("TERRAIN", "TerrainQuery");
  if (!request) return false;
  if (record.enabled) g_terrain.requests.push_back(*request);
  float x = request->x, z = request->z;
  if (!answer || !g_terrain.HasGround(x, z)) return false;
  if (request->flags & TERRAIN_QUERY_COOKIE) answer->cookie = TerrainCellCookie(x, z);
  if (request->flags & TERRAIN_QUERY_HEIGHT) answer->height = g_terrain.height(x, z);
  if (request->flags & TERRAIN_QUERY_SURFACE) answer->surface = g_terrain.surface(x, z);
  if (request->flags & TERRAIN_QUERY_NORMAL) {
    PhysVec3 n = g_terrain.normal(x, z);
    answer->normal[0] = n.x;
    answer->normal[1] = n.y;
    answer->normal[2] = n.z;
  }
  return true;
}

bool TerrainGetSphereIntersection(void*, const void*) {
  Host::Instance().calls.Add("TERRAIN", "TerrainGetSphereIntersection");
  return false;
}

}  // namespace

TerrainState TerrainState::FromTrack(const TrackModel* track) {
  TerrainState state;
  if (!track) {
    state.height = [](float, float) { return 0.0f; };
    state.normal = [](float, float) { return PhysVec3{0.0f, 1.0f, 0.0f}; };
    state.surface = [](float, float) { return FLAT_SURFACE; };
    state.ground = [](float, float) { return true; };
    return state;
  }
  // A query asks the height, surface and normal of one point in turn: the last point's ground
  // is kept, so the track locates each point once, trying the last answer's section first.
  struct Cached {
    std::shared_ptr<const TrackModel> model;
    float x = 0.0f, z = 0.0f;
    bool valid = false;
    int section = -1;
    TrackModel::Ground ground;
    const TrackModel::Ground& At(float at_x, float at_z) {
      if (!valid || at_x != x || at_z != z) {
        ground = model->GroundAt(at_x, at_z, &section);
        x = at_x;
        z = at_z;
        valid = true;
      }
      return ground;
    }
  };
  auto model = std::make_shared<const TrackModel>(*track);
  auto cached = std::make_shared<Cached>();
  cached->model = model;
  state.height = [cached](float x, float z) { return cached->At(x, z).height; };
  state.normal = [cached](float x, float z) { return cached->At(x, z).normal; };
  state.surface = [cached](float x, float z) { return cached->At(x, z).surface; };
  state.ground = [model](float x, float z) { return model->HasGround(x, z); };
  return state;
}

TerrainState TerrainState::Defaults() { return FromTrack(CurrentTrack()); }

bool TerrainState::HasGround(float x, float z) const {
  for (const TerrainRegion& region : no_ground)
    if (region.Contains(x, z)) return false;
  return !ground || ground(x, z);
}

int TerrainCellCookie(float x, float z) {
  auto cell = [](float v) {
    if (!std::isfinite(v)) return 0;
    const double row = std::floor(double{v} / TERRAIN_CELL_SIZE);
    // A whole number the integers hold takes their remainder (fmod's, to the bit).
    constexpr double INTEGER_RANGE = 9.0e15;
    double index = std::fabs(row) < INTEGER_RANGE
                       ? static_cast<double>(static_cast<int64_t>(row) % TERRAIN_CELLS_PER_ROW)
                       : std::fmod(row, TERRAIN_CELLS_PER_ROW);
    return static_cast<int>(index < 0 ? index + TERRAIN_CELLS_PER_ROW : index);
  };
  return 1 + cell(x) * TERRAIN_CELLS_PER_ROW + cell(z);
}

TerrainState& Terrain() { return g_terrain; }

TERRAINCallbacks MakeTERRAINTable() {
  g_terrain = TerrainState::Defaults();
  TERRAINCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.TerrainInvalidateCookie = &TerrainInvalidateCookie;
  table.TerrainQuery = &TerrainQueryFn;
  table.TerrainGetSphereIntersection = &TerrainGetSphereIntersection;
  return table;
}

}  // namespace host
