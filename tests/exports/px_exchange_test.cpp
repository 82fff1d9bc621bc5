// The exchange with the host's rigid-body engine in a running race: what section B sends, what
// the host's notifications reach.
#include <cstring>
#include <string>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class PxExchange : public RaceFixture {};

// The state the library sets only when it moved a car itself (the mass follows the fuel and
// the collision setting the lite model's contacts, so they are left out).
size_t SetterCalls() {
  host::PxWorldState& world = host::PxWorld();
  return world.Count("SetFrame") + world.Count("SetVelocity") + world.Count("SetAV");
}

TEST_F(PxExchange, SectionBSendsOnlyChangedState) {
  loop.rigid_body_step = [] { host::PxWorld().Step(0.016683351f); };
  StartRunning(3);
  EXPECT_EQ(host::PxWorld().bodies.size(), 3u);
  // The restart sequence pushed every reset car; a tick that moves no car itself pushes none.
  EXPECT_GT(SetterCalls(), 0u);
  loop.Frames(30);
  size_t before = SetterCalls();
  loop.Frames(5);
  EXPECT_EQ(SetterCalls(), before);
  // A restart resets every car, and the next sync sends each its frame and velocities.
  PHYS(PhysicsRestartNewRaceMode)(0, 1);
  host::PxWorldState& world = host::PxWorld();
  for (int id = 0; id < 3; ++id) {
    int frames = 0;
    for (const host::PxCall& call : world.calls) frames += (call.op == "SetFrame" && call.id == id);
    EXPECT_GE(frames, 2) << id;
  }
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(PxExchange, TheHostsStepMovesTheCars) {
  loop.rigid_body_step = [] { host::PxWorld().Step(0.016683351f); };
  StartRunning(1);
  host::PxBody* body = host::PxWorld().Find(0);
  ASSERT_NE(body, nullptr);
  body->velocity = PhysVec3{0.0f, 0.0f, 10.0f};
  float z0 = body->pose.position[2];
  loop.Frames(60);
  // The car takes the host's pose and velocity after every step (its own drag slows it).
  KZCarPacket car;
  PHYS(KZPhysicsGetCarPacket)(&car, 0);
  body = host::PxWorld().Find(0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(car.body_frame.position[k], body->pose.position[k]);
  EXPECT_EQ(car.velocity[2], body->velocity.z);
  EXPECT_GT(car.body_frame.position[2] - z0, 5.0f * 60 * 0.016683351f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(PxExchange, ContactsAndTriggersReachLiveCars) {
  StartRunning(2);
  host::PxWorldState& world = host::PxWorld();
  world.InjectContact(0, PhysVec3{1.0f, 0.0f, 0.0f}, PhysVec3{0.0f, 0.5f, 2.0f}, 110, nullptr);
  world.InjectContact(0, PhysVec3{1.0f, 0.0f, 0.0f}, PhysVec3{0.0f, 0.5f, 2.0f}, 1, world.Find(1)->owner);
  world.InjectTrigger(1, 1006);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(PxExchange, NotificationsForStaleOrForeignOwnersAreRefused) {
  StartRunning(1);
  void* owner = host::PxWorld().Find(0)->owner;
  int not_a_car = 0;
  PhysVec3 zero{};
  PHYS(PhysPXNotifyContact)(owner, &zero, &zero, 1, &not_a_car);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("c == NULL || Car::IsCarType(c->GetType())"));

  // After the stop the host's owners are stale: refused, not walked.
  Reload();
  StartRunning(1);
  owner = host::PxWorld().Find(0)->owner;
  PHYS(PhysicsStop)();
  ASSERT_FALSE(Failed()) << host().log.Joined();
  PHYS(PhysPXNotifyTrigger)(owner, 5);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("c == NULL || Car::IsCarType(c->GetType())"));
}

}  // namespace
