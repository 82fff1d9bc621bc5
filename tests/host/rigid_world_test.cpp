// The stand-in host's rigid-body world, driven directly: gravity and resting on the ground,
// forces and impulses at world points, the pose convention shared with the library, wall and car
// contacts with their impulses, the collision mask, static geometry and determinism.
#include "host/world/rigid_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using host::BodyUpdate;
using host::CarBox;
using host::ContactReport;
using host::RigidWorld;
using host::RigidWorldSettings;
using host::StaticKind;

constexpr float DT = RigidWorld::TICK_SECONDS;
constexpr float G = RigidWorld::GRAVITY;

// A stock car's body: mass, moments about its local X (across), Y (up) and Z (forward) axes, and
// the model origin 0.5 m below the centre of mass, so the default box spans 0.4 m below the
// centre of mass to 0.9 m above it.
constexpr float MASS = 1500.0f;                        // kg
constexpr PhysVec3 INERTIA = {2500.0f, 2700.0f, 550.0f};   // kg*m^2
constexpr PhysVec3 MODEL_OFFSET = {0.0f, -0.5f, 0.0f};     // m
constexpr float REST_HEIGHT = 0.4f;                    // m, centre of mass over the ground at rest

struct Quat {
  float x, y, z, w;
};
constexpr Quat IDENTITY = {0, 0, 0, 1};
const float S45 = std::sqrt(0.5f);
const Quat ABOUT_Y_90 = {0, S45, 0, S45};
const Quat ABOUT_Z_90 = {0, 0, S45, S45};

PXFrame Pose(float x, float y, float z, Quat q = IDENTITY) {
  PXFrame pose{};
  pose.position[0] = x;
  pose.position[1] = y;
  pose.position[2] = z;
  pose.rotation[0] = q.x;
  pose.rotation[1] = q.y;
  pose.rotation[2] = q.z;
  pose.rotation[3] = q.w;
  return pose;
}

PhysVec3 Position(const PXFrame& pose) {
  return PhysVec3{pose.position[0], pose.position[1], pose.position[2]};
}

PhysVec3 Sub(const PhysVec3& a, const PhysVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
PhysVec3 Add(const PhysVec3& a, const PhysVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Length(const PhysVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

#define EXPECT_VEC_NEAR(actual, expected, tolerance)      \
  do {                                                    \
    const PhysVec3 a_ = (actual);                         \
    const PhysVec3 e_ = (expected);                       \
    EXPECT_NEAR(a_.x, e_.x, tolerance) << "x";            \
    EXPECT_NEAR(a_.y, e_.y, tolerance) << "y";            \
    EXPECT_NEAR(a_.z, e_.z, tolerance) << "z";            \
  } while (0)

RigidWorldSettings OpenSpace() {
  RigidWorldSettings settings;
  settings.ground_plane = false;
  settings.wall_inner_half_size = 0.0f;
  return settings;
}

RigidWorldSettings Arena(float wall_inner_half_size) {
  RigidWorldSettings settings;
  settings.wall_inner_half_size = wall_inner_half_size;
  return settings;
}

// Owners are only compared, never read.
int g_owners[8];
void* Owner(int i) { return &g_owners[i]; }

// Keeps what the world reported in the last step.
struct Reports {
  std::vector<BodyUpdate> updates;
  std::vector<ContactReport> contacts;

  explicit Reports(RigidWorld& world) {
    world.SetUpdateCallback([this](const BodyUpdate& update) { updates.push_back(update); });
    world.SetContactCallback([this](const ContactReport& report) { contacts.push_back(report); });
  }
  void Clear() {
    updates.clear();
    contacts.clear();
  }
  std::vector<ContactReport> Of(int id, int code) const {
    std::vector<ContactReport> found;
    for (const ContactReport& report : contacts) {
      if (report.id == id && report.code == code) found.push_back(report);
    }
    return found;
  }
};

// Steps until the predicate holds after a step, at most max_steps; returns whether it held.
bool StepUntil(RigidWorld& world, Reports& reports, int max_steps,
               const std::function<bool()>& predicate) {
  for (int i = 0; i < max_steps; ++i) {
    reports.Clear();
    world.Step();
    if (predicate()) return true;
  }
  return false;
}

int CreateCar(RigidWorld& world, const PXFrame& pose, int owner = 0) {
  return world.CreateBody(pose, MASS, INERTIA, MODEL_OFFSET, Owner(owner));
}

TEST(RigidWorldTest, BodyFallsOntoTheGroundAndComesToRest) {
  RigidWorld world;
  Reports reports(world);
  const int id = CreateCar(world, Pose(0, 3, 0));
  ASSERT_EQ(id, 0);

  reports.Clear();
  world.Step();
  ASSERT_EQ(reports.updates.size(), 1u);
  EXPECT_EQ(reports.updates[0].owner, Owner(0));
  EXPECT_NEAR(reports.updates[0].velocity.y, -G * DT, 1e-5f);   // one tick of free fall
  EXPECT_TRUE(reports.contacts.empty());

  for (int i = 0; i < 300; ++i) world.Step();
  reports.Clear();
  world.Step();
  EXPECT_LT(Length(world.GetVelocity(id)), 0.01f);
  EXPECT_LT(Length(world.GetAngularVelocity(id)), 0.01f);
  EXPECT_NEAR(world.GetPose(id).position[1], REST_HEIGHT, 0.05f);

  // Resting on the ground: one ground report a step, carrying the weight of one tick upwards.
  const auto ground = reports.Of(id, host::CONTACT_CODE_GROUND);
  ASSERT_EQ(ground.size(), 1u);
  EXPECT_EQ(reports.contacts.size(), 1u);
  EXPECT_EQ(ground[0].other_id, -1);
  EXPECT_EQ(ground[0].other_owner, nullptr);
  EXPECT_NEAR(ground[0].impulse.y, MASS * G * DT, 0.02f * MASS * G * DT);
  EXPECT_NEAR(ground[0].impulse.x, 0.0f, 1.0f);
  EXPECT_NEAR(ground[0].impulse.z, 0.0f, 1.0f);
  EXPECT_NEAR(ground[0].point.y, 0.0f, 0.05f);
}

// One step of a body at rest in open space: velocity and angular velocity gained.
struct KickCase {
  const char* name;
  Quat rotation;
  std::function<void(RigidWorld&, int id, const PhysVec3& centre)> apply;
  PhysVec3 velocity_change;           // beyond gravity's
  PhysVec3 angular_velocity_change;
};

TEST(RigidWorldTest, ForcesImpulsesAndTorquesChangeTheVelocities) {
  const PhysVec3 force = {300.0f, 0.0f, -150.0f};
  const PhysVec3 impulse = {0.0f, 0.0f, 450.0f};
  const KickCase cases[] = {
      {"force at the centre of mass", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) { w.ApplyForce(id, force, c); },
       {force.x * DT / MASS, 0.0f, force.z * DT / MASS}, {0, 0, 0}},
      {"two forces in one tick add up", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) {
         w.ApplyForce(id, force, c);
         w.ApplyForce(id, force, c);
       },
       {2 * force.x * DT / MASS, 0.0f, 2 * force.z * DT / MASS}, {0, 0, 0}},
      {"impulse at the centre of mass", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) { w.ApplyImpulse(id, impulse, c); },
       {0.0f, 0.0f, impulse.z / MASS}, {0, 0, 0}},
      {"an impulse survives a velocity set later in the tick", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) {
         w.ApplyImpulse(id, impulse, c);
         w.SetVelocity(id, PhysVec3{0, 0, 0});
       },
       {0.0f, 0.0f, impulse.z / MASS}, {0, 0, 0}},
      // r = +1 m along x, J along z: r x J = (0, -J, 0) about the yaw axis.
      {"impulse off the centre of mass also turns", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) {
         w.ApplyImpulse(id, PhysVec3{0, 0, 10.0f}, Add(c, PhysVec3{1, 0, 0}));
       },
       {0.0f, 0.0f, 10.0f / MASS}, {0.0f, -10.0f / INERTIA.y, 0.0f}},
      // r = +1 m along y, F along z: r x F = (F, 0, 0).
      {"force off the centre of mass also turns", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) {
         w.ApplyForce(id, PhysVec3{0, 0, 100.0f}, Add(c, PhysVec3{0, 1, 0}));
       },
       {0.0f, 0.0f, 100.0f * DT / MASS}, {100.0f * DT / INERTIA.x, 0.0f, 0.0f}},
      // Turned 90 degrees about z, the body's X axis is world +y: a torque about world y acts
      // on the moment about the body's X axis.
      {"torque acts on the moments in the body's axes", ABOUT_Z_90,
       [&](RigidWorld& w, int id, const PhysVec3&) { w.ApplyTorque(id, PhysVec3{0, 10.0f, 0}); },
       {0, 0, 0}, {0.0f, 10.0f * DT / INERTIA.x, 0.0f}},
      {"a new mass divides the next force, keeps gravity's acceleration and the moments", IDENTITY,
       [&](RigidWorld& w, int id, const PhysVec3& c) {
         w.SetMass(id, 2 * MASS);
         w.ApplyForce(id, force, c);
         w.ApplyTorque(id, PhysVec3{0, 0, 10.0f});
       },
       {force.x * DT / (2 * MASS), 0.0f, force.z * DT / (2 * MASS)},
       {0.0f, 0.0f, 10.0f * DT / INERTIA.z}},
  };
  for (const KickCase& kick : cases) {
    SCOPED_TRACE(kick.name);
    RigidWorld world(OpenSpace());
    const int id = CreateCar(world, Pose(1, 50, -2, kick.rotation));
    kick.apply(world, id, Position(world.GetPose(id)));
    world.Step();
    EXPECT_VEC_NEAR(world.GetVelocity(id), Add(kick.velocity_change, PhysVec3{0, -G * DT, 0}), 1e-5f);
    EXPECT_VEC_NEAR(world.GetAngularVelocity(id), kick.angular_velocity_change, 1e-6f);

    // Nothing carries over into the following step: gravity alone acts.
    const PhysVec3 before = world.GetVelocity(id);
    world.Step();
    EXPECT_VEC_NEAR(Sub(world.GetVelocity(id), before), (PhysVec3{0, -G * DT, 0}), 1e-5f);
  }
}

TEST(RigidWorldTest, PoseSetIsReadBackAsTheSameRotation) {
  const float norm = std::sqrt(0.1f * 0.1f + 0.7f * 0.7f + 0.2f * 0.2f + 0.67f * 0.67f);
  const Quat rotations[] = {IDENTITY, ABOUT_Y_90, ABOUT_Z_90, {1, 0, 0, 0},
                            {0.1f / norm, 0.7f / norm, -0.2f / norm, 0.67f / norm}};
  RigidWorld world(OpenSpace());
  const int id = CreateCar(world, Pose(0, 0, 0));
  for (const Quat& q : rotations) {
    ASSERT_TRUE(world.SetPose(id, Pose(1, 2, 3, q)));
    const PXFrame back = world.GetPose(id);
    EXPECT_EQ(back.position[0], 1.0f);
    EXPECT_EQ(back.position[1], 2.0f);
    EXPECT_EQ(back.position[2], 3.0f);
    EXPECT_EQ(back.reserved, 0);
    // q and -q are one rotation.
    const float dot = back.rotation[0] * q.x + back.rotation[1] * q.y + back.rotation[2] * q.z +
                      back.rotation[3] * q.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6f) << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
  // A quaternion that is not unit is taken for its rotation and read back unit.
  ASSERT_TRUE(world.SetPose(id, Pose(0, 0, 0, {0, 2 * S45, 0, 2 * S45})));
  const PXFrame back = world.GetPose(id);
  EXPECT_NEAR(back.rotation[1], S45, 1e-6f);
  EXPECT_NEAR(back.rotation[3], S45, 1e-6f);
}

TEST(RigidWorldTest, TurnedNinetyDegreesAboutYTheLocalZAxisPointsAlongWorldX) {
  RigidWorld world(OpenSpace());
  const int id = world.CreateBody(Pose(5, 10, 0, ABOUT_Y_90), MASS, INERTIA,
                                  PhysVec3{0, 0, 1.0f}, Owner(0));
  ASSERT_TRUE(world.SetBox(id, CarBox{{0.5f, 0.5f, 2.0f}, {0, 0, 0}}));

  // The library's matrix from this quaternion has row 2 (the local Z axis in world coordinates)
  // = (2(xz + wy), 2(yz - wx), 1 - 2(x^2 + y^2)) = +x.
  const PXFrame pose = world.GetPose(id);
  const float x = pose.rotation[0], y = pose.rotation[1], z = pose.rotation[2], w = pose.rotation[3];
  EXPECT_VEC_NEAR((PhysVec3{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}),
                  (PhysVec3{1, 0, 0}), 1e-6f);

  // Bullet agrees: the box, 1 m ahead of the centre of mass along the body's Z and long along
  // it, lies 1 m along world +x and long along world x.
  PhysVec3 low;
  PhysVec3 high;
  world.GetBoxBounds(id, low, high);
  EXPECT_VEC_NEAR(Sub(high, low), (PhysVec3{4.0f, 1.0f, 1.0f}), 1e-4f);
  EXPECT_VEC_NEAR((PhysVec3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2}),
                  (PhysVec3{6.0f, 10.0f, 0.0f}), 1e-4f);

  // A spin about world y turns the body the right-hand way: after a quarter turn from the
  // identity, the local Z axis is world +x as well.
  ASSERT_TRUE(world.SetPose(id, Pose(5, 10, 0)));
  const int ticks = 60;
  ASSERT_TRUE(world.SetAngularVelocity(id, PhysVec3{0, 1.5707964f / (ticks * DT), 0}));
  for (int i = 0; i < ticks; ++i) world.Step();
  const PXFrame turned = world.GetPose(id);
  EXPECT_NEAR(std::fabs(turned.rotation[1]), S45, 1e-3f);
  EXPECT_NEAR(std::fabs(turned.rotation[3]), S45, 1e-3f);
  EXPECT_GT(turned.rotation[1] * turned.rotation[3], 0.0f);   // +90 degrees, not -90
}

// Where a body comes to rest on the ground tells where its box is. Each row changes one thing of
// a body created with the stock box and MODEL_OFFSET.
struct ShapeCase {
  const char* name;
  const PhysVec3* model_offset;   // or null to keep it
  const CarBox* box;              // or null to keep it
  float rest_height;              // m, of the centre of mass
};

TEST(RigidWorldTest, ModelOffsetAndBoxPlaceTheCollisionBox) {
  const PhysVec3 lower = {0.0f, -0.8f, 0.0f};
  const CarBox tall = {{0.95f, 1.0f, 2.6f}, {0.0f, 1.1f, 0.0f}};
  const CarBox centred = {{0.95f, 0.65f, 2.6f}, {0.0f, 0.0f, 0.0f}};
  const ShapeCase cases[] = {
      {"stock box", nullptr, nullptr, REST_HEIGHT},
      {"model origin lower", &lower, nullptr, 0.7f},
      {"taller box, same clearance", nullptr, &tall, REST_HEIGHT},
      {"box centred on the model origin", nullptr, &centred, 1.15f},
  };
  for (const ShapeCase& row : cases) {
    SCOPED_TRACE(row.name);
    RigidWorld world(Arena(0.0f));
    const int id = CreateCar(world, Pose(0, 2, 0));
    if (row.model_offset != nullptr) {
      ASSERT_TRUE(world.SetModelOffset(id, *row.model_offset));
    }
    if (row.box != nullptr) {
      ASSERT_TRUE(world.SetBox(id, *row.box));
    }
    for (int i = 0; i < 200; ++i) world.Step();
    EXPECT_NEAR(world.GetPose(id).position[1], row.rest_height, 0.02f);
  }
}

TEST(RigidWorldTest, BodyPushedIntoAWallIsNotifiedWithTheWallCode) {
  RigidWorld world(Arena(10.0f));   // inner faces at x, z = +-10
  Reports reports(world);
  const int id = CreateCar(world, Pose(7, REST_HEIGHT, 0), 3);
  ASSERT_TRUE(world.SetVelocity(id, PhysVec3{5, 0, 8}));   // into the wall and along it
  ASSERT_TRUE(StepUntil(world, reports, 60, [&] {
    world.ApplyForce(id, PhysVec3{20000, 0, 0}, Position(world.GetPose(id)));   // keep pushing
    return !reports.Of(id, host::CONTACT_CODE_WALL).empty();
  }));
  for (int i = 0; i < 3; ++i) {
    world.ApplyForce(id, PhysVec3{20000, 0, 0}, Position(world.GetPose(id)));
    reports.Clear();
    world.Step();
  }
  const auto wall = reports.Of(id, host::CONTACT_CODE_WALL);
  ASSERT_EQ(wall.size(), 1u);   // one report for the pair, however many points touch
  EXPECT_EQ(wall[0].owner, Owner(3));
  EXPECT_EQ(wall[0].other_id, -1);
  EXPECT_EQ(wall[0].other_owner, nullptr);
  // The wall pushes back towards -x, against what ground friction does not hold of the push.
  EXPECT_LT(wall[0].impulse.x, -0.3f * 20000 * DT);
  EXPECT_LT(wall[0].impulse.z, -0.1f * -wall[0].impulse.x);   // friction against the slide
  EXPECT_NEAR(wall[0].point.x, 10.0f, 0.1f);
  EXPECT_LT(world.GetPose(id).position[0], 10.0f - 0.8f);
}

// At race speed (1.5 m a tick) a car moving sideways would, in one step, put its centre past a
// thin wall and be pushed out through the far side; the continuous sweep stops it at the face.
TEST(RigidWorldTest, FastBodyDoesNotPassThroughAThinWall) {
  const std::vector<PhysVec3> panel = {{10, -5, -20}, {10, -5, 20}, {10, 5, 20}, {10, 5, -20}};
  for (const bool mesh : {false, true}) {
    SCOPED_TRACE(mesh ? "triangle-mesh wall" : "box wall 0.2 m thick");
    RigidWorld world(OpenSpace());
    Reports reports(world);
    if (mesh) {
      ASSERT_EQ(world.AddStaticMesh(panel, {0, 1, 2, 0, 2, 3}, StaticKind::WALL), 0);
    } else {
      ASSERT_EQ(world.AddStaticBox(Pose(10.1f, 0, 0), PhysVec3{0.1f, 5.0f, 20.0f}, StaticKind::WALL), 0);
    }
    // Ticks end at x = 7.1, 8.6 (0.45 m short of touching), then 10.1 unless something stops it.
    const int id = CreateCar(world, Pose(5.6f, 0, 0));
    ASSERT_TRUE(world.SetVelocity(id, PhysVec3{90, 0, 0}));
    bool hit = false;
    for (int i = 0; i < 20; ++i) {
      reports.Clear();
      world.Step();
      if (!reports.Of(id, host::CONTACT_CODE_WALL).empty()) hit = true;
    }
    EXPECT_TRUE(hit);
    EXPECT_LT(world.GetPose(id).position[0], 10.0f - 0.9f);
    EXPECT_LE(world.GetVelocity(id).x, 0.5f);
  }
}

TEST(RigidWorldTest, TwoTouchingBodiesAreBothNotifiedWithEachOther) {
  RigidWorld world(OpenSpace());
  Reports reports(world);
  const int a = CreateCar(world, Pose(0, 10, 0), 1);
  const int b = CreateCar(world, Pose(3, 10, 0), 2);
  world.SetVelocity(a, PhysVec3{4, 0, 0});
  world.SetVelocity(b, PhysVec3{-4, 0, 0});
  ASSERT_TRUE(StepUntil(world, reports, 30, [&] {
    return !reports.Of(a, host::CONTACT_CODE_CAR).empty();
  }));
  const auto of_a = reports.Of(a, host::CONTACT_CODE_CAR);
  const auto of_b = reports.Of(b, host::CONTACT_CODE_CAR);
  ASSERT_EQ(of_a.size(), 1u);
  ASSERT_EQ(of_b.size(), 1u);
  EXPECT_EQ(of_a[0].owner, Owner(1));
  EXPECT_EQ(of_a[0].other_owner, Owner(2));
  EXPECT_EQ(of_a[0].other_id, b);
  EXPECT_EQ(of_b[0].owner, Owner(2));
  EXPECT_EQ(of_b[0].other_owner, Owner(1));
  EXPECT_EQ(of_b[0].other_id, a);
  // Each is pushed away from the other, by equal and opposite impulses.
  EXPECT_LT(of_a[0].impulse.x, 0.0f);
  EXPECT_VEC_NEAR(of_b[0].impulse, (PhysVec3{-of_a[0].impulse.x, -of_a[0].impulse.y,
                                             -of_a[0].impulse.z}), 1e-3f);
  EXPECT_NEAR(of_a[0].point.x, 1.5f, 0.1f);
  // Delivered in body order.
  ASSERT_EQ(reports.contacts.size(), 2u);
  EXPECT_EQ(reports.contacts[0].id, a);
}

// What a body with this collision mask touches.
struct MaskCase {
  uint32_t mask;
  bool touches_ground;
  bool touches_cars;
};

TEST(RigidWorldTest, CollisionMaskBitsTurnGroundAndCarContactsOff) {
  const MaskCase cases[] = {
      {host::COLLIDE_ALL, true, true},
      {0xFFFFFFFBu, true, false},    // not solid for other cars
      {0xFFFFFFFDu, false, true},    // lite model: no ground
      {0xFFFFFFF9u, false, false},
  };
  for (const MaskCase& row : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.mask);
    {  // Dropped onto the ground.
      RigidWorld world(Arena(0.0f));
      Reports reports(world);
      const int id = CreateCar(world, Pose(0, 1, 0));
      ASSERT_TRUE(world.SetCollisionMask(id, row.mask));
      EXPECT_EQ(world.GetCollisionMask(id), row.mask);
      const bool touched = StepUntil(world, reports, 60, [&] {
        return !reports.Of(id, host::CONTACT_CODE_GROUND).empty();
      });
      EXPECT_EQ(touched, row.touches_ground);
      for (int i = 0; i < 60; ++i) world.Step();
      EXPECT_EQ(world.GetPose(id).position[1] > 0.0f, row.touches_ground);
    }
    {  // Driven into another car (which collides with everything), off the ground.
      RigidWorld world(OpenSpace());
      Reports reports(world);
      const int id = CreateCar(world, Pose(0, 10, 0));
      const int other = CreateCar(world, Pose(3, 10, 0), 1);
      ASSERT_TRUE(world.SetCollisionMask(id, row.mask));
      world.SetVelocity(id, PhysVec3{6, 0, 0});
      const bool touched = StepUntil(world, reports, 40, [&] {
        return !reports.Of(id, host::CONTACT_CODE_CAR).empty() ||
               !reports.Of(other, host::CONTACT_CODE_CAR).empty();
      });
      EXPECT_EQ(touched, row.touches_cars);
      EXPECT_EQ(world.GetVelocity(other).x > 0.5f, row.touches_cars);
    }
    {  // Driven into a wall: walls always collide.
      RigidWorld world(Arena(5.0f));
      Reports reports(world);
      const int id = CreateCar(world, Pose(0, 1.5f, 0));
      ASSERT_TRUE(world.SetCollisionMask(id, row.mask));
      world.SetVelocity(id, PhysVec3{0, 0, 10});
      EXPECT_TRUE(StepUntil(world, reports, 40, [&] {
        return !reports.Of(id, host::CONTACT_CODE_WALL).empty();
      }));
    }
  }
}

TEST(RigidWorldTest, MaskGivenBackRestoresGroundContact) {
  RigidWorld world(Arena(0.0f));
  const int id = CreateCar(world, Pose(0, 3, 0));
  ASSERT_TRUE(world.SetCollisionMask(id, 0xFFFFFFFDu));
  for (int i = 0; i < 5; ++i) world.Step();
  ASSERT_TRUE(world.SetCollisionMask(id, host::COLLIDE_ALL));
  for (int i = 0; i < 200; ++i) world.Step();
  EXPECT_NEAR(world.GetPose(id).position[1], REST_HEIGHT, 0.05f);
}

TEST(RigidWorldTest, StaticMeshesCarryBodiesAndReportTheirKind) {
  RigidWorld world(OpenSpace());
  Reports reports(world);
  // A 40 m square of ground and a wall panel across +z at z = 5.
  const std::vector<PhysVec3> ground = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
  ASSERT_EQ(world.AddStaticMesh(ground, {0, 2, 1, 0, 3, 2}, StaticKind::GROUND), 0);
  const std::vector<PhysVec3> wall = {{-20, 0, 5}, {20, 0, 5}, {20, 3, 5}, {-20, 3, 5}};
  ASSERT_EQ(world.AddStaticMesh(wall, {0, 1, 2, 0, 2, 3}, StaticKind::WALL), 1);

  const int id = CreateCar(world, Pose(0, 1, 0));
  for (int i = 0; i < 120; ++i) world.Step();
  EXPECT_NEAR(world.GetPose(id).position[1], REST_HEIGHT, 0.05f);
  world.SetVelocity(id, PhysVec3{0, 0, 5});
  ASSERT_TRUE(StepUntil(world, reports, 60, [&] {
    return !reports.Of(id, host::CONTACT_CODE_WALL).empty();
  }));
  EXPECT_LT(reports.Of(id, host::CONTACT_CODE_WALL)[0].impulse.z, 0.0f);
  EXPECT_EQ(reports.Of(id, host::CONTACT_CODE_GROUND).size(), 1u);
  // Bodies first, then the static objects in the order they were added.
  EXPECT_EQ(reports.contacts.front().code, host::CONTACT_CODE_GROUND);

  // Malformed meshes are refused.
  EXPECT_EQ(world.AddStaticMesh({}, {}, StaticKind::GROUND), -1);
  EXPECT_EQ(world.AddStaticMesh(ground, {0, 1}, StaticKind::GROUND), -1);
  EXPECT_EQ(world.AddStaticMesh(ground, {0, 1, 4}, StaticKind::GROUND), -1);
  EXPECT_EQ(world.AddStaticMesh(ground, {0, 1, -1}, StaticKind::GROUND), -1);
}

TEST(RigidWorldTest, InvalidBodiesAndValuesAreRefusedAndChangeNothing) {
  RigidWorld world(OpenSpace());
  const float nan = std::nanf("");
  EXPECT_EQ(world.CreateBody(Pose(0, 0, 0), 0.0f, INERTIA, MODEL_OFFSET, nullptr), -1);
  EXPECT_EQ(world.CreateBody(Pose(0, 0, 0), nan, INERTIA, MODEL_OFFSET, nullptr), -1);
  EXPECT_EQ(world.CreateBody(Pose(0, 0, 0), MASS, PhysVec3{1, 0, 1}, MODEL_OFFSET, nullptr), -1);
  EXPECT_EQ(world.CreateBody(Pose(0, 0, 0, {0, 0, 0, 0}), MASS, INERTIA, MODEL_OFFSET, nullptr), -1);
  EXPECT_EQ(world.BodyCount(), 0);

  const int id = CreateCar(world, Pose(0, 5, 0));
  ASSERT_EQ(id, 0);
  const PhysVec3 bad = {nan, 0, 0};
  const PhysVec3 zero = {0, 0, 0};
  EXPECT_FALSE(world.SetVelocity(1, zero));
  EXPECT_FALSE(world.SetVelocity(-1, zero));
  EXPECT_FALSE(world.ApplyForce(7, zero, zero));
  EXPECT_FALSE(world.SetVelocity(id, bad));
  EXPECT_FALSE(world.SetAngularVelocity(id, bad));
  EXPECT_FALSE(world.ApplyForce(id, bad, zero));
  EXPECT_FALSE(world.ApplyImpulse(id, zero, bad));
  EXPECT_FALSE(world.ApplyTorque(id, bad));
  EXPECT_FALSE(world.SetMass(id, -1.0f));
  EXPECT_FALSE(world.SetPose(id, Pose(0, 0, 0, {0, 0, 0, 0})));
  EXPECT_FALSE(world.SetBox(id, CarBox{{0, 1, 1}, {0, 0, 0}}));
  EXPECT_FALSE(world.IsBody(1));
  EXPECT_EQ(world.GetMass(id), MASS);

  world.Step();
  EXPECT_VEC_NEAR(world.GetVelocity(id), (PhysVec3{0, -G * DT, 0}), 1e-6f);
  EXPECT_VEC_NEAR(world.GetAngularVelocity(id), zero, 0.0f);
}

// A busy scene: twelve cars on a small walled ground, pushed about every tick.
std::vector<unsigned char> RunScene() {
  RigidWorld world(Arena(12.0f));
  std::vector<unsigned char> record;
  auto keep = [&record](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    record.insert(record.end(), bytes, bytes + size);
  };
  int contacts = 0;
  int64_t last_step = -1;
  int64_t last_key = -1;
  world.SetUpdateCallback([&](const BodyUpdate& update) {
    keep(&update.id, sizeof(update.id));
    keep(&update.pose, sizeof(update.pose));
    keep(&update.velocity, sizeof(update.velocity));
    keep(&update.angular_velocity, sizeof(update.angular_velocity));
  });
  world.SetContactCallback([&](const ContactReport& report) {
    ++contacts;
    // Sorted by body, then by the other body, static geometry last.
    const int64_t key = int64_t{report.id} * 1000 + (report.other_id < 0 ? 999 : report.other_id);
    if (world.StepCount() == last_step) {
      EXPECT_LE(last_key, key);
    }
    last_step = world.StepCount();
    last_key = key;
    keep(&report.id, sizeof(report.id));
    keep(&report.other_id, sizeof(report.other_id));
    keep(&report.code, sizeof(report.code));
    keep(&report.impulse, sizeof(report.impulse));
    keep(&report.point, sizeof(report.point));
  });
  for (int i = 0; i < 12; ++i) {
    const float x = -9.0f + 6.0f * static_cast<float>(i % 4);
    const float z = -6.0f + 6.0f * static_cast<float>(i / 4);
    CreateCar(world, Pose(x, REST_HEIGHT + 0.2f, z, i % 2 ? ABOUT_Y_90 : IDENTITY), i % 8);
  }
  world.SetCollisionMask(5, 0xFFFFFFFBu);
  for (int tick = 0; tick < 240; ++tick) {
    for (int i = 0; i < 12; ++i) {
      const PXFrame pose = world.GetPose(i);
      // Towards the middle and round it, with a push off the centre of mass.
      const PhysVec3 force = {-800.0f * pose.position[0] + 3000.0f * pose.position[2], 0,
                              -800.0f * pose.position[2] - 3000.0f * pose.position[0]};
      world.ApplyForce(i, force, Add(Position(pose), PhysVec3{0.3f, 0.1f, 1.0f}));
    }
    if (tick == 100) world.ApplyImpulse(3, PhysVec3{0, 9000, 0}, PhysVec3{0, 0, 0});
    world.Step();
  }
  EXPECT_GT(contacts, 240);
  return record;
}

TEST(RigidWorldTest, SameInputsGiveBitIdenticalResults) {
  const std::vector<unsigned char> first = RunScene();
  const std::vector<unsigned char> second = RunScene();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}

}  // namespace
