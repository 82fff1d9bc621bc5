// The stand-in host's recording rigid-body engine: bodies, setters, the plain integration of
// one step, and the state it hands back to the library after the step.
#include <gtest/gtest.h>

#include "host/modules/px.h"
#include "support/host_fixture.h"

namespace {

using host::PxWorld;

class PxWorldTest : public test_support::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    table = host().tables.PX;
    pose.rotation[3] = 1.0f;
  }
  int Create(float mass, PhysVec3 inertia, void* owner = nullptr) {
    const PhysVec3 offset{0.0f, 0.0f, 0.0f};
    return table.CreateCar(&pose, mass, &inertia, &offset, owner);
  }

  PXCallbacks table{};
  PXFrame pose{};
};

TEST_F(PxWorldTest, BodiesTakeSettersAtOnceAndRecordEveryCall) {
  EXPECT_EQ(Create(1500.0f, {500, 2000, 1800}), 0);
  EXPECT_EQ(Create(1400.0f, {500, 2000, 1800}), 1);
  const PhysVec3 v{0.0f, 0.0f, 30.0f};
  table.SetVelocity(1, &v);
  table.SetMass(1, 1450.0f);
  table.SetCollisionEnabled(1, -3);
  table.SetVelocity(9, &v);   // no such body
  EXPECT_EQ(PxWorld().bodies[1].velocity.z, 30.0f);
  EXPECT_EQ(PxWorld().bodies[1].mass, 1450.0f);
  EXPECT_EQ(PxWorld().bodies[1].collision_mask, -3);
  EXPECT_EQ(PxWorld().bad_ids, 1);
  EXPECT_EQ(host().calls.Count("PX.CreateCar"), 2u);
  EXPECT_EQ(host().calls.Count("PX.SetVelocity"), 2u);
  EXPECT_EQ(PxWorld().Last("SetMass")->value, 1450.0f);
}

TEST_F(PxWorldTest, AStepIntegratesWhatWasGatheredOnceThenForgetsIt) {
  Create(1000.0f, {100, 100, 100});
  const PhysVec3 force{0.0f, 0.0f, 2000.0f};
  const PhysVec3 off_centre{1.0f, 0.0f, 0.0f};   // 1 m to the side: a yaw torque too
  table.ApplyForce(0, &force, &off_centre);
  const float dt = 0.016683351f;
  PxWorld().Step(dt);
  const host::PxBody& body = PxWorld().bodies[0];
  EXPECT_FLOAT_EQ(body.velocity.z, 2.0f * dt);
  EXPECT_FLOAT_EQ(body.pose.position[2], 2.0f * dt * dt);
  EXPECT_EQ(body.velocity.y, 0.0f) << "gravity is off unless a test turns it on";
  EXPECT_FLOAT_EQ(body.angular_velocity.y, -2000.0f / 100.0f * dt);   // (1,0,0) x (0,0,F)

  PxWorld().gravity = true;
  PxWorld().Step(dt);
  EXPECT_FLOAT_EQ(body.velocity.z, 2.0f * dt) << "a force acts for one step only";
  EXPECT_FLOAT_EQ(body.velocity.y, -host::PX_GRAVITY * dt);
}

// The host hands back whatever owner it holds; one that is no car of the race is refused with
// the owner check's text rather than read.
TEST_F(PxWorldTest, TheStepReportsEachBodyToTheLibrary) {
  host().InstallAll();
  int not_a_car = 0;
  Create(1000.0f, {100, 100, 100}, &not_a_car);
  PxWorld().Step(0.016683351f);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("\"c == NULL || Car::IsCarType(c->GetType())\""));
  EXPECT_EQ(host().log.abnormal_terminations, 1);
}

}  // namespace
