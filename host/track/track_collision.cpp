#include "host/track/track_collision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/track/track_model.h"

namespace host {
namespace {

constexpr float GROUND_BOX_HALF_DEPTH = 5.0f;  // m; thick, so nothing falls through it
constexpr double MESH_STATION_STEP = 2.5;      // m along the centerline between mesh rows
constexpr float WALL_FOOTING = 1.0f;           // m the wall boxes reach below the wall's foot
constexpr float WALL_THICKNESS = 2.0f;         // m behind the outer and inner walls
constexpr float PIT_WALL_MAX_THICKNESS = 1.0f;  // m
constexpr float PIT_WALL_MIN_THICKNESS = 0.1f;  // m
constexpr float MIN_SEGMENT_LENGTH = 1e-3f;     // m; shorter wall segments are skipped

bool IsFlat(const TrackModel& track) {
  for (const TrackSectionParams& section : track.Params().sections)
    if (section.banking != 0.0) return false;
  return true;
}

// A rotation about y carrying the local x axis onto the ground direction (dx, dz).
PXFrame YawFrame(float dx, float dz, PhysVec3 position) {
  float half = 0.5f * std::atan2(-dz, dx);
  PXFrame frame{};
  frame.position[0] = position.x;
  frame.position[1] = position.y;
  frame.position[2] = position.z;
  frame.rotation[1] = std::sin(half);
  frame.rotation[3] = std::cos(half);
  return frame;
}

// The racing surface and what lies beyond its outer edge: rows of vertices across the ring at
// the latitudes where the ground's slope can change (the inner edge, the outer edge, the outer
// wall's foot, the edge of the ground) and evenly across the surface, whose smaller triangles
// keep a body resting on the banking steadier.
void AddGroundMesh(RigidWorld& world, const TrackModel& track, TrackCollision* added,
                   PhysVec3* low, PhysVec3* high) {
  const TrackParams& p = track.Params();
  double half = p.width / 2;
  const double latitudes[] = {-half, -half / 2, 0.0, half / 2, half, half + p.walls.outer_gap,
                              half + p.walls.outer_gap + p.ground_margin};
  const int columns = static_cast<int>(std::size(latitudes));
  const int rows = std::max(8, static_cast<int>(std::ceil(track.LapLength() / MESH_STATION_STEP)));
  std::vector<PhysVec3> vertices;
  std::vector<int> triangles;
  for (int row = 0; row < rows; ++row) {
    double station = track.LapLength() * row / rows;
    for (double latitude : latitudes) {
      PhysVec2 at = track.GroundPoint(station, latitude);
      vertices.push_back({at.x, track.Height(at.x, at.z), at.z});
    }
  }
  for (int row = 0; row < rows; ++row) {
    int a = row * columns, b = ((row + 1) % rows) * columns;   // the ring closes
    for (int c = 0; c + 1 < columns; ++c)
      triangles.insert(triangles.end(), {a + c, b + c, b + c + 1, a + c, b + c + 1, a + c + 1});
  }
  for (const PhysVec3& v : vertices) {
    low->x = std::min(low->x, v.x), low->z = std::min(low->z, v.z);
    high->x = std::max(high->x, v.x), high->z = std::max(high->z, v.z);
  }
  if (world.AddStaticMesh(vertices, triangles, StaticKind::GROUND) < 0) added->ok = false;
  added->ground_meshes += 1;
  added->ground_triangles += static_cast<int>(triangles.size() / 3);
}

// The outline the ground box must cover when there is no mesh: the centerline widened to the
// edge of the ground.
void GroundOutline(const TrackModel& track, PhysVec3* low, PhysVec3* high) {
  const TrackParams& p = track.Params();
  float reach = static_cast<float>(p.width / 2 + p.walls.outer_gap + p.ground_margin);
  for (const CLNode& node : track.Nodes(0)) {
    low->x = std::min(low->x, node.x - reach), low->z = std::min(low->z, node.z - reach);
    high->x = std::max(high->x, node.x + reach), high->z = std::max(high->z, node.z + reach);
  }
}

void AddGroundBox(RigidWorld& world, PhysVec3 low, PhysVec3 high, TrackCollision* added) {
  PhysVec3 centre{(low.x + high.x) / 2, -GROUND_BOX_HALF_DEPTH, (low.z + high.z) / 2};
  PhysVec3 half{(high.x - low.x) / 2, GROUND_BOX_HALF_DEPTH, (high.z - low.z) / 2};
  if (world.AddStaticBox(YawFrame(1.0f, 0.0f, centre), half, StaticKind::GROUND) < 0)
    added->ok = false;
  added->ground_boxes += 1;
}

float ThicknessOf(const TrackWall& wall, const TrackParams& p) {
  if (wall.name != "pit") return WALL_THICKNESS;
  float room = static_cast<float>(p.walls.opening_clearance) / 2;
  return std::clamp(room, PIT_WALL_MIN_THICKNESS, PIT_WALL_MAX_THICKNESS);
}

// Behind the outer wall lies the outside (+latitude); behind the inner and pit walls the
// infield (-latitude). The base runs in driving order, so +latitude is its right-hand side.
float SideOf(const TrackWall& wall) { return wall.name == "outer" ? 1.0f : -1.0f; }

// The heading change at a joint of the base, for lengthening the boxes there so that the
// thickness behind the face has no gap.
float JointTurn(PhysVec3 a, PhysVec3 b, PhysVec3 c) {
  float h1 = std::atan2(b.z - a.z, b.x - a.x), h2 = std::atan2(c.z - b.z, c.x - b.x);
  float turn = std::remainder(h2 - h1, 6.28318530718f);
  return std::fabs(turn);
}

// The triangles of every wall, gathered into one mesh.
struct WallMesh {
  std::vector<PhysVec3> vertices;
  std::vector<int> triangles;

  // A box standing on the ground: its long axis (x) along the ground direction (dx, dz), its
  // depth (z) across it, as two triangles for each face but the bottom, buried under the ground,
  // and the ends where the wall goes on into the next box, inside it.
  void AddBox(PhysVec3 centre, PhysVec3 half, float dx, float dz, bool open_before,
              bool open_after) {
    const int first = static_cast<int>(vertices.size());
    for (int corner = 0; corner < 8; ++corner) {
      const float along = corner & 1 ? half.x : -half.x;
      const float up = corner & 2 ? half.y : -half.y;
      const float across = corner & 4 ? half.z : -half.z;
      vertices.push_back({centre.x + along * dx + across * dz, centre.y + up,
                          centre.z + along * dz - across * dx});
    }
    // Each face as two triangles of its four corners, by the corner bits above.
    static constexpr int SIDES[3][4] = {{2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    static constexpr int START[4] = {0, 2, 6, 4}, END[4] = {1, 5, 7, 3};
    auto add = [&](const int (&face)[4]) {
      triangles.insert(triangles.end(), {first + face[0], first + face[1], first + face[2],
                                         first + face[0], first + face[2], first + face[3]});
    };
    for (const auto& face : SIDES) add(face);
    if (open_before) add(START);
    if (open_after) add(END);
  }
};

void AddWall(WallMesh& mesh, const TrackWall& wall, const TrackParams& p, TrackCollision* added) {
  const std::vector<PhysVec3>& base = wall.base;
  const int n = static_cast<int>(base.size());
  const int segments = wall.closed ? n : n - 1;
  const float thickness = ThicknessOf(wall, p);
  const float side = SideOf(wall);
  auto point = [&](int i) { return base[(i % n + n) % n]; };
  for (int i = 0; i < segments; ++i) {
    PhysVec3 a = point(i), b = point(i + 1);
    float dx = b.x - a.x, dz = b.z - a.z;
    float length = std::hypot(dx, dz);
    if (length < MIN_SEGMENT_LENGTH) continue;
    dx /= length, dz /= length;
    bool has_before = wall.closed || i > 0, has_after = wall.closed || i + 1 < segments;
    float extend_before =
        has_before ? thickness * std::tan(JointTurn(point(i - 1), a, b) / 2) : 0.0f;
    float extend_after =
        has_after ? thickness * std::tan(JointTurn(a, b, point(i + 2)) / 2) : 0.0f;
    float bottom = std::min(a.y, b.y) - WALL_FOOTING;
    float top = (a.y + b.y) / 2 + wall.height;
    float along = (extend_after - extend_before) / 2;   // the centre moves toward the longer end
    float right_x = dz, right_z = -dx;                  // the +latitude side
    PhysVec3 centre{(a.x + b.x) / 2 + dx * along + side * right_x * thickness / 2,
                    (bottom + top) / 2,
                    (a.z + b.z) / 2 + dz * along + side * right_z * thickness / 2};
    PhysVec3 half{(length + extend_before + extend_after) / 2, (top - bottom) / 2, thickness / 2};
    mesh.AddBox(centre, half, dx, dz, !has_before, !has_after);
    added->wall_segments += 1;
  }
}

}  // namespace

RigidWorldSettings TrackWorldSettings(RigidWorldSettings settings) {
  settings.ground_plane = false;
  settings.wall_inner_half_size = 0.0f;
  return settings;
}

TrackCollision AddTrackCollision(RigidWorld& world, const TrackModel& track) {
  TrackCollision added;
  added.ok = track.IsLoaded();
  if (!added.ok) return added;
  PhysVec3 low{1e30f, 0.0f, 1e30f}, high{-1e30f, 0.0f, -1e30f};
  GroundOutline(track, &low, &high);
  if (!IsFlat(track)) AddGroundMesh(world, track, &added, &low, &high);
  AddGroundBox(world, low, high, &added);
  WallMesh walls;
  for (const TrackWall& wall : track.Walls()) AddWall(walls, wall, track.Params(), &added);
  if (!walls.triangles.empty()) {
    if (world.AddStaticMesh(walls.vertices, walls.triangles, StaticKind::WALL) < 0)
      added.ok = false;
    added.wall_meshes += 1;
    added.wall_triangles += static_cast<int>(walls.triangles.size() / 3);
  }
  return added;
}

TrackCollision AddCurrentTrackCollision(RigidWorld& world) {
  const TrackModel* track = CurrentTrack();
  return track ? AddTrackCollision(world, *track) : TrackCollision{};
}

}  // namespace host
