// A car of a running race, on the host's rigid world, thrown at a wall at the top speed of the
// track's driving line (88 m/s): square on, steeply and at a glancing angle, on the straights
// and in a banked turn, at the outer, inner and (thinnest) pit wall. It never passes through:
// tick after tick its centre stays at least most of its half width short of the wall's face,
// and is never past it below the wall's top (up the banking a car may go over the wall).
#include <cmath>
#include <string>

#include "host/modules/px.h"
#include "host/track/track_model.h"
#include "support/race_fixture.h"

namespace {

constexpr float TOP_SPEED = 88.0f;        // m/s
constexpr int TICKS = 90;                 // 1.5 s: the hit and what follows it
constexpr int SETTLE_TICKS = 120;
constexpr int RM_RACE = 2;
constexpr int RESTART_WEEKEND = 1;
constexpr double CAR_HALF_WIDTH = 0.95;   // m, the rigid world's stock-car box
// The box's corners are rounded by the world's margin and a hit may press it in a little.
constexpr double ALLOWED_PRESS = 0.2;     // m

struct Vec {
  double x, y, z;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double k) const { return {x * k, y * k, z * k}; }
  double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec Cross(const Vec& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  Vec Unit() const { return *this * (1.0 / std::sqrt(Dot(*this))); }
  Vec Along(const Vec& normal) const { return *this - normal * Dot(normal); }   // in its plane
  PhysVec3 ToPhys() const {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }
};

// A body pose at `centre` with its local y along `up` and its local z along `forward`: the
// rotation whose matrix has the local axes as its columns, as a quaternion.
PXFrame Standing(const Vec& centre, const Vec& up, const Vec& forward) {
  const Vec side = up.Cross(forward);
  const double m[3][3] = {{side.x, up.x, forward.x}, {side.y, up.y, forward.y},
                          {side.z, up.z, forward.z}};
  double q[4];   // x, y, z, w
  const double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const double s = 2 * std::sqrt(1 + trace);
    q[3] = s / 4, q[0] = (m[2][1] - m[1][2]) / s, q[1] = (m[0][2] - m[2][0]) / s,
    q[2] = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
    q[3] = (m[2][1] - m[1][2]) / s, q[0] = s / 4, q[1] = (m[0][1] + m[1][0]) / s,
    q[2] = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    const double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
    q[3] = (m[0][2] - m[2][0]) / s, q[0] = (m[0][1] + m[1][0]) / s, q[1] = s / 4,
    q[2] = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
    q[3] = (m[1][0] - m[0][1]) / s, q[0] = (m[0][2] + m[2][0]) / s,
    q[1] = (m[1][2] + m[2][1]) / s, q[2] = s / 4;
  }
  PXFrame pose{};
  const PhysVec3 c = centre.ToPhys();
  pose.position[0] = c.x, pose.position[1] = c.y, pose.position[2] = c.z;
  for (int i = 0; i < 4; ++i) pose.rotation[i] = static_cast<float>(q[i]);
  return pose;
}

class WallHit : public test_support::RaceFixture {};

TEST_F(WallHit, ACarThrownAtAWallAtTopSpeedStaysOnItsSide) {
  const host::TrackModel* track = host::CurrentTrack();
  ASSERT_NE(track, nullptr);
  const host::TrackParams& p = track->Params();
  const double half = p.width / 2;
  const double outer = half + p.walls.outer_gap, inner = -half - p.apron_width;
  const double turn_middle = p.sections[0].length + p.sections[1].length / 2;
  const double back_stretch =
      p.sections[0].length + p.sections[1].length + p.sections[2].length / 2;
  struct Throw {
    const char* name;
    double station, latitude;   // where the car starts
    double toward;              // +1 the outside, -1 the infield
    double angle;               // rad off the track's direction, toward the wall
    double face;                // the wall's latitude
    bool beside;                // it stays beside the wall (on the banking it may ride over it)
  };
  const double square = 1.5707963, steep = 0.7, glancing = 0.35;
  const Throw throws[] = {
      {"outer wall, front stretch, square on", 300.0, 0.0, +1, square, outer, true},
      {"outer wall, front stretch, glancing", 300.0, -2.0, +1, glancing, outer, true},
      {"outer wall, banked turn, square on", turn_middle, 0.0, +1, square, outer, false},
      {"outer wall, banked turn, steep", turn_middle, -2.0, +1, steep, outer, false},
      {"outer wall, banked turn, glancing", turn_middle, -3.0, +1, glancing, outer, false},
      {"inner wall, back stretch, square on", back_stretch, 0.0, -1, square, inner, true},
      {"pit wall, square on", p.start_finish_station, 0.0, -1, square, inner, true},
  };
  for (const Throw& t : throws) {
    SCOPED_TRACE(t.name);
    Reload();
    RaceOnTheRigidWorld();
    StartRunning(1);
    PHYS(PhysicsRestartNewRaceMode)(RM_RACE, RESTART_WEEKEND);
    loop.Frames(SETTLE_TICKS);   // on its grid slot, on its springs, no longer placed
    ASSERT_FALSE(Failed()) << host().log.Joined();
    ASSERT_EQ(host::PxWorld().bodies.size(), 1u);

    // Along the track, turned toward the wall by the angle, on the ground as the car stood on
    // its grid slot: its own height above the ground, upright on the banking.
    host::RigidWorld& world = *host::PxWorld().Rigid();
    const PXFrame grid = world.GetPose(0);
    const float rest = (grid.position[1] - track->Height(grid.position[0], grid.position[2])) *
                       track->Normal(grid.position[0], grid.position[2]).y;
    const PhysVec2 at = track->GroundPoint(t.station, t.latitude);
    const PhysVec2 ahead = track->GroundPoint(t.station + 1.0, t.latitude);
    const PhysVec2 side = track->GroundPoint(t.station, t.latitude + t.toward);
    const Vec forward = Vec{ahead.x - at.x, 0.0, ahead.z - at.z}.Unit();
    const Vec outward = Vec{side.x - at.x, 0.0, side.z - at.z}.Unit();
    const PhysVec3 n = track->Normal(at.x, at.z);
    const Vec up{n.x, n.y, n.z};
    const Vec heading =
        (forward * std::cos(t.angle) + outward * std::sin(t.angle)).Along(up).Unit();
    const Vec centre = Vec{at.x, track->Height(at.x, at.z), at.z} + up * rest;
    // Thrown in the next tick's step, after the library's forces and before the world's step,
    // as a hit from outside would: the library hears of it in the step's update, as always.
    const PXFrame thrown = Standing(centre, up, heading);
    const PhysVec3 velocity = (heading * TOP_SPEED).ToPhys();
    bool throw_now = true;
    loop.rigid_body_step = [&] {
      if (throw_now) {
        EXPECT_TRUE(world.SetPose(0, thrown));
        EXPECT_TRUE(world.SetVelocity(0, velocity));
        EXPECT_TRUE(world.SetAngularVelocity(0, {0.0f, 0.0f, 0.0f}));
        throw_now = false;
      }
      host::PxWorld().Step();
    };

    // Past the face only above the wall: on the steep banking a car may fly or ride over it.
    const double wall_height = t.toward > 0 ? p.walls.outer_height : p.walls.inner_height;
    int wall_contacts = 0, through = 0;
    double farthest = -1e9;
    for (int tick = 0; tick < TICKS; ++tick) {
      loop.Frame();
      const PXFrame now = world.GetPose(0);
      const host::TrackCoordinates c = track->Locate(now.position[0], now.position[2]);
      const PhysVec2 face = track->GroundPoint(c.station, t.face);
      const double wall_top = track->Height(face.x, face.z) + wall_height;
      through += t.toward * c.latitude > t.toward * t.face && now.position[1] < wall_top;
      farthest = std::max(farthest, t.toward * c.latitude);
      for (const host::ContactReport& contact : host::PxWorld().contacts)
        wall_contacts += contact.code == host::CONTACT_CODE_WALL;
    }
    EXPECT_FALSE(Failed()) << host().log.Joined();
    EXPECT_GT(wall_contacts, 0) << "the car reached the wall";
    EXPECT_EQ(through, 0) << "ticks with the car's centre in or behind the wall, below its top";
    if (t.beside) {
      EXPECT_LT(farthest, t.toward * t.face - CAR_HALF_WIDTH + ALLOWED_PRESS);
    }
    EndRace();
  }
}

}  // namespace
