// The PX module with the rigid world behind it, in a running race: the library's bodies live in
// Bullet, its commands reach them, each step hands poses and contacts back, and cars parked in
// their stalls come to rest and stay there.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using host::PxWorld;

constexpr int SETTLE_FRAMES = 180;   // 3 s: the drop from the grid lift and the settling
// A practice whose computer drivers stay parked in their stalls.
constexpr int VRM_SLEEPY_PRACTICE = 4;
constexpr int RESTART_WEEKEND = 1;

class PxRigid : public test_support::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    RaceOnTheRigidWorld();
  }
  host::RigidWorld& Rigid() { return *PxWorld().Rigid(); }
  KZCarPacket Car(int number) {
    KZCarPacket car;
    PHYS(KZPhysicsGetCarPacket)(&car, number);
    return car;
  }
};

float Distance(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(PxRigid, CarsOnTheGroundSettleAndStayStill) {
  constexpr int CARS = 12;
  StartRunning(CARS);
  PHYS(PhysicsRestartNewRaceMode)(VRM_SLEEPY_PRACTICE, RESTART_WEEKEND);
  loop.Frames(SETTLE_FRAMES);
  std::vector<KZCarPacket> settled;
  for (int i = 0; i < CARS; ++i) settled.push_back(Car(i));
  loop.Frames(1800);   // 30 s more
  ASSERT_FALSE(Failed()) << host().log.Joined();
  for (int i = 0; i < CARS; ++i) {
    SCOPED_TRACE(i);
    const KZCarPacket now = Car(i);
    // The parked drivers hold the brake; a car may still settle a little on its stall's slope
    // and stays on its wheels where it was put.
    EXPECT_LT(Distance(now.body_frame.position, settled[i].body_frame.position), 1.5f);
    EXPECT_LT(std::fabs(now.velocity[0]) + std::fabs(now.velocity[1]) + std::fabs(now.velocity[2]),
              0.1f);
    // The library holds the engine's pose.
    const PXFrame engine = Rigid().GetPose(i);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(now.body_frame.position[k], engine.position[k]);
  }
}

TEST_F(PxRigid, CommandsReachTheRigidWorldAndAreStillRecorded) {
  StartRunning(2);
  EXPECT_TRUE(PxWorld().Collision().ok) << "the world stands on the current track";
  EXPECT_GT(PxWorld().Collision().wall_segments, 0);
  EXPECT_EQ(Rigid().BodyCount(), 2);
  EXPECT_EQ(host().calls.Count("PX.CreateCar"), 2u);
  EXPECT_GE(PxWorld().Count("SetFrame"), 2u);
  loop.Frames(SETTLE_FRAMES);   // long enough for the bodies to fall asleep

  // What the library would send: an impulse for the next step, then bad ids and values.
  const PXCallbacks& px = host().tables.PX;
  const float mass = Rigid().GetMass(0);
  const PhysVec3 impulse{0.0f, 0.0f, 2.0f * mass};   // 2 m/s forward
  const PXFrame pose = Rigid().GetPose(0);
  const PhysVec3 centre{pose.position[0], pose.position[1], pose.position[2]};
  px.ApplyImpulse(0, &impulse, &centre);
  const float mass_1 = Rigid().GetMass(1);
  px.SetMass(1, -5.0f);
  px.SetMass(7, 1000.0f);
  EXPECT_EQ(PxWorld().refused, 1);
  EXPECT_EQ(PxWorld().bad_ids, 1);
  EXPECT_EQ(Rigid().GetMass(1), mass_1);
  EXPECT_EQ(PxWorld().bodies[1].mass, mass_1) << "the mirror keeps what the engine has";
  loop.Frame();
  // One step of ground friction (0.5 x 9.81 m/s^2) takes a little of it at once.
  EXPECT_NEAR(Car(0).velocity[2], 2.0f, 0.15f);
  EXPECT_EQ(host().calls.Count("PX.ApplyImpulse"), 1u);
  EXPECT_FALSE(Failed()) << host().log.Joined();

  // A fresh library starts with the recording engine again.
  ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));
  EXPECT_FALSE(PxWorld().UsesRigidWorld());
  EXPECT_TRUE(PxWorld().bodies.empty());
}

// The host moves a body: the library reads the new pose after the step; the library resets
// its cars: the bodies are put back where the grid wants them.
TEST_F(PxRigid, PosesGoBothWays) {
  StartRunning(2);
  const PXFrame placed = Rigid().GetPose(0);   // where the start put the car
  loop.Frames(SETTLE_FRAMES);
  const PXFrame rest = Rigid().GetPose(0);
  PXFrame moved = rest;
  moved.position[0] += 10.0f;
  ASSERT_TRUE(Rigid().SetPose(0, moved));
  loop.Frame();
  // The library reads the moved pose back after the step; the car may have begun to drive out
  // of its stall, but not far in one tick.
  EXPECT_NEAR(Car(0).body_frame.position[0], Rigid().GetPose(0).position[0], 1e-3f);
  EXPECT_NEAR(Car(0).body_frame.position[0], moved.position[0], 0.1f);

  PHYS(PhysicsRestartNewRaceMode)(0, 1);   // practice again: the same places as at the start
  const PXFrame reset = Rigid().GetPose(0);
  EXPECT_NEAR(reset.position[0], placed.position[0], 1e-2f);
  EXPECT_NEAR(reset.position[2], placed.position[2], 1e-2f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(PxRigid, ContactsReachTheLibraryWithTheirCodes) {
  StartRunning(2);
  loop.Frames(SETTLE_FRAMES);
  // The host stands the two cars side by side on the flat infield, car 0 at x -2 and car 1 at
  // x +2, puts a wall just left of car 0 (its side at x -2.95), pushes car 0 into the wall and
  // car 1 into car 0.
  for (int id = 0; id < 2; ++id) {
    PXFrame pose{};
    pose.position[0] = id == 0 ? -2.0f : 2.0f;
    pose.position[1] = Rigid().GetPose(id).position[1];   // its height at rest on flat ground
    pose.rotation[3] = 1.0f;
    ASSERT_TRUE(Rigid().SetPose(id, pose));
  }
  PXFrame wall_pose{};
  wall_pose.position[0] = -4.0f;
  wall_pose.position[1] = 1.0f;
  wall_pose.rotation[3] = 1.0f;
  ASSERT_GE(Rigid().AddStaticBox(wall_pose, PhysVec3{0.5f, 1.0f, 5.0f}, host::StaticKind::WALL), 0);
  const PhysVec3 slow_left{-4.0f, 0.0f, 0.0f}, fast_left{-8.0f, 0.0f, 0.0f};   // m/s
  host().tables.PX.SetVelocity(0, &slow_left);
  host().tables.PX.SetVelocity(1, &fast_left);

  void* const owner[2] = {PxWorld().Find(0)->owner, PxWorld().Find(1)->owner};
  std::set<std::tuple<int, int, void*>> seen;   // (body, code, other owner)
  for (int frame = 0; frame < 120; ++frame) {
    loop.Frame();
    for (const host::ContactReport& contact : PxWorld().contacts) {
      EXPECT_EQ(contact.owner, owner[contact.id]);
      seen.insert({contact.id, contact.code, contact.other_owner});
    }
  }
  EXPECT_TRUE(seen.count({0, host::CONTACT_CODE_WALL, nullptr}));
  EXPECT_TRUE(seen.count({1, host::CONTACT_CODE_CAR, owner[0]}));
  EXPECT_TRUE(seen.count({0, host::CONTACT_CODE_CAR, owner[1]}));
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
