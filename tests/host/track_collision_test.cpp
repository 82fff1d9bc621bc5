// The track's ground and walls in the rigid-body world: a car body comes to rest on the banked
// surface where the terrain says the ground is, the walls stop a car driven into them, and the
// racing surface, the pit road and the stalls are clear of every wall; a flat track gets its
// ground as one box.
#include "host/track/track_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/track/track_model.h"

namespace {

using host::ContactReport;
using host::RigidWorld;
using host::TrackModel;

const std::string OVAL_FILE = std::string(PHYS_DATA_DIR) + "/tracks/oval.toml";

constexpr float MASS = 1500.0f;                            // kg
constexpr PhysVec3 INERTIA = {2500.0f, 2700.0f, 550.0f};   // kg*m^2
constexpr PhysVec3 MODEL_OFFSET = {0.0f, -0.5f, 0.0f};     // m: the box spans -0.4 .. +0.9 m
constexpr float BOX_BELOW_CENTRE = 0.4f;                   // m, centre of mass to the box's floor
constexpr double PI = 3.14159265358979323846;

const TrackModel& Oval() {
  static TrackModel track;
  if (!track.IsLoaded()) {
    std::string error;
    EXPECT_TRUE(track.LoadFile(OVAL_FILE, &error)) << error;
  }
  return track;
}

// The middle of turns 1 and 2 (the second section), in stations.
double TurnMiddle(const TrackModel& t) {
  const auto& s = t.Params().sections;
  return s[0].length + s[1].length / 2;
}

double BackStretchMiddle(const TrackModel& t) {
  const auto& s = t.Params().sections;
  return s[0].length + s[1].length + s[2].length / 2;
}

// A pose standing at (x, z) with the box's long axis (local z) along the ground direction d.
PXFrame Standing(PhysVec2 at, float y, PhysVec2 d) {
  float half = 0.5f * std::atan2(d.x, d.z);
  PXFrame pose{};
  pose.position[0] = at.x;
  pose.position[1] = y;
  pose.position[2] = at.z;
  pose.rotation[1] = std::sin(half);
  pose.rotation[3] = std::cos(half);
  return pose;
}

struct TrackWorld {
  explicit TrackWorld(const TrackModel& track) : world(host::TrackWorldSettings()) {
    added = host::AddTrackCollision(world, track);
    world.SetContactCallback([this](const ContactReport& r) { contacts.push_back(r); });
  }
  int Car(const PXFrame& pose) { return world.CreateBody(pose, MASS, INERTIA, MODEL_OFFSET, nullptr); }
  int Step() {   // one step; returns its wall contacts
    contacts.clear();
    world.Step();
    int walls = 0;
    for (const ContactReport& r : contacts) walls += r.code == host::CONTACT_CODE_WALL;
    return walls;
  }
  RigidWorld world;
  host::TrackCollision added;
  std::vector<ContactReport> contacts;
};

TEST(TrackCollision, OvalGetsAGroundBoxAMeshOverItsBankingAndAWallMeshOfEverySegment) {
  const TrackModel& t = Oval();
  TrackWorld w(t);
  EXPECT_TRUE(w.added.ok);
  EXPECT_EQ(w.added.ground_boxes, 1);
  EXPECT_EQ(w.added.ground_meshes, 1);
  EXPECT_GT(w.added.ground_triangles, 1000);
  // Each segment's front, back and top; the ends only where a wall ends.
  int segments = 0, open_ends = 0;
  for (const host::TrackWall& wall : t.Walls()) {
    segments += static_cast<int>(wall.base.size()) - (wall.closed ? 0 : 1);
    open_ends += wall.closed ? 0 : 2;
  }
  EXPECT_EQ(w.added.wall_segments, segments);
  EXPECT_EQ(w.added.wall_meshes, 1);
  EXPECT_EQ(w.added.wall_triangles, 6 * segments + 2 * open_ends);

  host::RigidWorldSettings settings = host::TrackWorldSettings();
  EXPECT_FALSE(settings.ground_plane);
  EXPECT_EQ(settings.wall_inner_half_size, 0.0f);
}

// Dropped from 1 m, a body settles with its floor on the terrain's height: on the banked turn
// (inside, middle and outside of the surface), on the front stretch, the apron and the infield.
TEST(TrackCollision, ABodyComesToRestOnTheGroundTheTerrainDescribes) {
  const TrackModel& t = Oval();
  const double half = t.Width() / 2.0;
  struct Place {
    const char* name;
    double station, latitude;
  };
  const Place places[] = {
      {"turn, inner edge", TurnMiddle(t), -half + 2}, {"turn, middle", TurnMiddle(t), 0.0},
      {"turn, outer edge", TurnMiddle(t), half - 2},  {"front stretch", 250.0, 0.0},
      {"apron", 250.0, -half - 2.5},                  {"infield", 250.0, -60.0},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    TrackWorld w(t);
    PhysVec2 at = t.GroundPoint(p.station, p.latitude);
    PhysVec2 ahead = t.GroundPoint(p.station + 1.0, p.latitude);
    float ground = t.Height(at.x, at.z);
    int id = w.Car(Standing(at, ground + 1.0f + BOX_BELOW_CENTRE, {ahead.x - at.x, ahead.z - at.z}));
    for (int i = 0; i < 240; ++i) EXPECT_EQ(w.Step(), 0);
    PXFrame landed = w.world.GetPose(id);
    for (int i = 0; i < 240; ++i) w.Step();
    PXFrame pose = w.world.GetPose(id);
    float x = pose.position[0], z = pose.position[2];
    // Resting on a slope of angle a, the centre stands 0.4 m / cos(a) above the ground.
    PhysVec3 n = t.Normal(x, z);
    EXPECT_NEAR(pose.position[1] - t.Height(x, z), BOX_BELOW_CENTRE / n.y, 0.05f);
    // On the banking it may creep (see track_collision.h), but no more than that.
    EXPECT_LT(std::hypot(x - landed.position[0], z - landed.position[2]), 0.25f);
    bool touched = false;
    for (const ContactReport& r : w.contacts) {
      if (r.code != host::CONTACT_CODE_GROUND) continue;
      touched = true;
      EXPECT_NEAR(r.point.y, t.Height(r.point.x, r.point.z), 0.03f);
    }
    EXPECT_TRUE(touched);
  }
}

// Driven across the track into a wall, a body is stopped at its face and the contact is a wall's.
TEST(TrackCollision, WallsStopACarDrivenIntoThem) {
  const TrackModel& t = Oval();
  const auto& p = t.Params();
  const double half = p.width / 2;
  struct Drive {
    const char* name;
    double station, latitude, toward;   // toward: +1 the outside, -1 the infield
    double face;                        // the wall's latitude
  };
  const Drive drives[] = {
      {"outer wall, front stretch", 250.0, 2.0, +1, half + p.walls.outer_gap},
      {"outer wall, turn", TurnMiddle(t), 2.0, +1, half + p.walls.outer_gap},
      {"inner wall, back stretch", BackStretchMiddle(t), -2.0, -1, -half - p.apron_width},
      {"pit wall", 250.0, -2.0, -1, -half - p.apron_width},
  };
  for (const Drive& d : drives) {
    SCOPED_TRACE(d.name);
    TrackWorld w(t);
    PhysVec2 at = t.GroundPoint(d.station, d.latitude);
    PhysVec2 across = t.GroundPoint(d.station, d.latitude + d.toward);
    PhysVec2 dir{across.x - at.x, across.z - at.z};
    int id = w.Car(Standing(at, t.Height(at.x, at.z) + 0.6f, dir));
    w.world.SetVelocity(id, {dir.x * 25.0f, 0.0f, dir.z * 25.0f});
    int wall_contacts = 0;
    double farthest = 0.0;
    for (int i = 0; i < 120; ++i) {
      wall_contacts += w.Step();
      PXFrame pose = w.world.GetPose(id);
      farthest = std::max(farthest, d.toward * t.Locate(pose.position[0], pose.position[2]).latitude);
    }
    EXPECT_GT(wall_contacts, 0);
    // The centre stays at least half the box's width (0.95 m) short of the face.
    EXPECT_LT(farthest, d.toward * d.face - 0.9);
  }
}

// A car standing anywhere on the racing surface, the pit road or in a stall touches no wall.
TEST(TrackCollision, TheTrackThePitRoadAndTheStallsAreClearOfTheWalls) {
  const TrackModel& t = Oval();
  TrackWorld w(t);
  int id = w.Car(Standing({0, 0}, 1.0f, {1, 0}));
  auto stand = [&](PhysVec2 at, PhysVec2 dir) {
    w.world.SetPose(id, Standing(at, t.Height(at.x, at.z) + BOX_BELOW_CENTRE + 0.02f, dir));
    w.world.SetVelocity(id, {0, 0, 0});
    w.world.SetAngularVelocity(id, {0, 0, 0});
    return w.Step();
  };
  const double half = t.Width() / 2.0;
  for (double s = 0; s < t.LapLength(); s += 5.0) {
    for (double lat : {-half + 1.0, 0.0, half - 1.0}) {
      PhysVec2 at = t.GroundPoint(s, lat), ahead = t.GroundPoint(s + 1, lat);
      ASSERT_EQ(stand(at, {ahead.x - at.x, ahead.z - at.z}), 0) << "station " << s << " latitude " << lat;
    }
  }
  const std::vector<CLNode>& pit = t.Nodes(1);
  for (size_t i = 0; i + 1 < pit.size(); ++i) {
    PhysVec2 dir{pit[i + 1].x - pit[i].x, pit[i + 1].z - pit[i].z};
    ASSERT_EQ(stand({pit[i].x, pit[i].z}, dir), 0) << "pit-road node " << i;
  }
  for (int stall = 0; stall < t.StallCount(); ++stall) {
    PhysVec2 at{}, dir{};
    t.GetStallLocOr(&at, &dir, stall);
    ASSERT_EQ(stand(at, dir), 0) << "stall " << stall;
  }
}

TEST(TrackCollision, AFlatTrackGetsItsGroundAsOneBox) {
  host::TrackParams params = Oval().Params();
  for (host::TrackSectionParams& section : params.sections) section.banking = 0.0;
  TrackModel flat;
  std::string error;
  ASSERT_TRUE(flat.Build(params, &error)) << error;
  TrackWorld w(flat);
  EXPECT_TRUE(w.added.ok);
  EXPECT_EQ(w.added.ground_boxes, 1);
  EXPECT_EQ(w.added.ground_meshes, 0);
  PhysVec2 at = flat.GroundPoint(TurnMiddle(flat), 0.0);
  int id = w.Car(Standing(at, 2.0f, {1, 0}));
  for (int i = 0; i < 180; ++i) w.Step();
  EXPECT_NEAR(w.world.GetPose(id).position[1], BOX_BELOW_CENTRE, 0.05f);
}

TEST(TrackCollision, AnUnloadedTrackAddsNothing) {
  RigidWorld world(host::TrackWorldSettings());
  host::TrackCollision added = host::AddTrackCollision(world, TrackModel{});
  EXPECT_FALSE(added.ok);
  EXPECT_EQ(added.ground_boxes + added.ground_meshes + added.wall_meshes + added.wall_segments, 0);
}

}  // namespace
