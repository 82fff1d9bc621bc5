// Tethers and collision volumes: a tether's pull and damping on a body the test steps as the
// host would, its reaction on a second object, the volume classes of car pairs, the heading
// overlap and the contact impulse against the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/phystask.h"
#include "support/recording_px.h"
#include "support/unit_log.h"
#include "vehicle/obstacle.h"
#include "vehicle/phobdyno.h"
#include "vehicle/volume.h"

namespace {

using test_support::PxOps;
using test_support::PxRecord;
using test_support::PxRecords;

constexpr float STALL_STIFFNESS = 8900.0f;   // N/m, as the computer driver's stall tethers
constexpr float STALL_RANGE = 36.6f;         // m
constexpr float DEGREE = 0.017453292f;       // rad

// A physics object with a host body when the test gives it an id; it records what reaches it
// through the contact path.
class Body : public PhobDyno {
 public:
  struct Contact {
    Vector3D force, point;
    int code;
    PhobRoot* other;
  };
  std::vector<Contact> contacts;

  explicit Body(int px_id = -1) {
    test_support::InstallTerrainCookieStub();   // Init invalidates the terrain cookie
    message.type = PHOB_TYPE_AI_CAR;
    message.size = sizeof(message);
    message.mass = 3400.0f;   // lb
    message.mx = 400.0f;      // lb*ft^2
    message.my = 1800.0f;
    message.mz = 1600.0f;
    Init(&message);
    m_px_id = px_id;
  }
  void ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                         PhobRoot* other) override {
    contacts.push_back({force, point, code, other});
    PhobDyno::ApplyContactForce(force, point, code, other);
  }
  void PlaceAt(const Vector3D& origin, float heading = 0.0f) {
    Frame frame;
    Matrix3::SetRotationY(frame.rotation, heading);
    frame.origin = origin;
    SetFrame(frame);
  }

 private:
  PhobDynoData message{};
};

std::vector<PxRecord> ForcesOn(int px_id) {
  std::vector<PxRecord> forces;
  for (const PxRecord& r : PxRecords())
    if (r.op == "ApplyForce" && r.id == px_id) forces.push_back(r);
  return forces;
}

Vector3D ToVector(const PhysVec3& v) { return Vector3D(v.x, v.y, v.z); }

class BodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::InstallRecordingPX();
  }
};
class TetherTest : public BodyTest {};
class VolumeTest : public BodyTest {};

// ---- Tethers ----

// An object at the origin tied at its centre to a world point 10 m away along +x.
TEST_F(TetherTest, PullsOnlyWhenStretchedDampsWithinReachAndLetsGoBeyondIt) {
  const Vector3D anchor(10.0f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    Vector3D position, velocity;
    bool expect_force;
    bool toward_anchor;    // the force points at the anchor
    bool against_motion;   // the force opposes the velocity
  };
  const Case cases[] = {
      {"at rest at its attached length", {0, 0, 0}, {0, 0, 0}, false, false, false},
      {"moving at its attached length", {0, 0, 0}, {0, 0, 2}, true, false, true},
      {"slack and moving", {5, 0, 0}, {1, 0, 0}, true, false, true},
      {"stretched, at rest", {-1, 0, 0}, {0, 0, 0}, true, true, false},
      {"stretched, moving away", {-1, 0, 0}, {-1, 0, 0}, true, true, true},
      {"within its range", {-36, 0, 0}, {-1, 0, 0}, true, true, true},
      {"beyond rest + range", {-37, 0, 0}, {-1, 0, 0}, false, false, false},
      {"anchors closer than 1 mm", {9.9995f, 0, 0}, {1, 0, 0}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PxRecords().clear();
    Body body(4);
    Tether tether;
    tether.SetPhob(&body);
    tether.Attach(ZERO_VECTOR, nullptr, anchor, STALL_STIFFNESS, STALL_RANGE);
    ASSERT_FLOAT_EQ(tether.GetRestLength(), 10.0f);
    body.PlaceAt(c.position);
    body.SetVelocity(c.velocity);
    tether.Update();
    const std::vector<PxRecord> forces = ForcesOn(4);
    ASSERT_EQ(forces.size(), c.expect_force ? 1u : 0u);
    if (!c.expect_force) continue;
    const Vector3D force = ToVector(forces[0].a);
    EXPECT_FLOAT_EQ(forces[0].b.x, c.position.x) << "acts at the tethered point";
    Vector3D to_anchor;
    Vector3D::Sub(to_anchor, anchor, c.position);
    if (c.toward_anchor) {
      EXPECT_GT(Vector3D::Dot(force, to_anchor), 0.0f);
    }
    if (c.against_motion) {
      EXPECT_LT(Vector3D::Dot(force, c.velocity), 0.0f);
    }
    if (!c.toward_anchor) {
      Vector3D across;
      Vector3D::Cross(across, force, c.velocity);
      EXPECT_NEAR(Vector3D::Length(across), 0.0f, 1e-3f) << "damping alone, no pull";
    }
  }
}

TEST_F(TetherTest, RestLengthStiffnessAndDistances) {
  Body body(0);
  body.PlaceAt(Vector3D(0.0f, 0.0f, 0.0f));
  Tether tether;
  tether.SetPhob(&body);
  tether.Attach(Vector3D(0.0f, 1.0f, 0.0f), nullptr, Vector3D(3.0f, 5.0f, 4.0f), 1000.0f, 5.0f);
  EXPECT_FLOAT_EQ(tether.GetRestLength(), 6.4031243f);   // |(3, 4, 4)|
  EXPECT_FLOAT_EQ(tether.m_damping, 1000.0f * 0.02f * 0.1f);

  tether.Set(Vector3D(0.0f, 0.0f, 8.0f), nullptr, ZERO_VECTOR, 2000.0f, 5.0f);
  EXPECT_FLOAT_EQ(tether.GetRestLength(), 6.4031243f) << "Set keeps the rest length";
  EXPECT_FLOAT_EQ(tether.m_damping, 4.0f);
  tether.SetStiffness(1.0f);
  EXPECT_FLOAT_EQ(tether.m_damping, 4.0f) << "a new stiffness keeps the damping";

  tether.Update();
  EXPECT_FLOAT_EQ(tether.GetHorizontalDistance(), 8.0f);
  EXPECT_NEAR(tether.GetStretch(), 8.0f - 6.4031243f, 1e-5f);

  tether.AdjustRestLength(-6.0f);
  EXPECT_NEAR(tether.GetRestLength(), 0.4031243f, 1e-5f);
  tether.AdjustRestLength(-6.0f);
  EXPECT_FLOAT_EQ(tether.GetRestLength(), 0.0f) << "never negative";
  tether.AdjustRestLength(1.5f);
  EXPECT_FLOAT_EQ(tether.GetRestLength(), 1.5f);
}

// The test plays the host: each tick the recorded force moves the body (semi-implicit Euler,
// as the host's engine steps) and the new state comes back as after the host's step.
class TetherDynamicsTest : public TetherTest {
 protected:
  static constexpr int PX_ID = 3;
  const Vector3D anchor{10.0f, 0.0f, 0.0f};

  void SetUp() override {
    TetherTest::SetUp();
    tether.SetPhob(&body);
    tether.Attach(ZERO_VECTOR, nullptr, anchor, STALL_STIFFNESS, STALL_RANGE);
    body.PlaceAt(Vector3D(-2.0f, 0.0f, 0.0f));   // stretched 2 m, at rest
  }

  void Tick() {
    PxRecords().clear();
    tether.Update();
    Vector3D velocity = body.GetVelocity();
    for (const PxRecord& r : ForcesOn(PX_ID))
      Vector3D::AddScaled(velocity, velocity, ToVector(r.a), SECONDS_PER_TICK / body.GetMass());
    Frame frame = body.GetFrame();
    Vector3D::AddScaled(frame.origin, frame.origin, velocity, SECONDS_PER_TICK);
    body.SetStateFromPX(frame, velocity, ZERO_VECTOR);
  }

  double DistanceToAnchor() const { return DistanceBetween(body.GetPosition(), anchor); }
  // Kinetic energy plus what the stretched tether stores (J).
  double Energy() const {
    const double stretch = std::fmax(DistanceToAnchor() - tether.GetRestLength(), 0.0);
    return 0.5 * body.GetMass() * VectorLengthSqr(body.GetVelocity()) +
           0.5 * STALL_STIFFNESS * stretch * stretch;
  }

  Body body{PX_ID};
  Tether tether;
};

TEST_F(TetherDynamicsTest, PullsTheObjectBackWithoutAddingEnergy) {
  const double start_distance = DistanceToAnchor();
  const double start_energy = Energy();
  Tick();
  EXPECT_GT(body.GetVelocity().x, 0.0f) << "moving toward the anchor";
  EXPECT_LT(Energy(), start_energy) << "one tick from rest";
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_LT(DistanceToAnchor(), start_distance - 1.0);

  // Over many swings the energy never rises above where it began, and the damping takes some.
  double highest = 0.0;
  for (int i = 0; i < 2000; ++i) {
    Tick();
    highest = std::fmax(highest, Energy());
  }
  EXPECT_LE(highest, start_energy);
  EXPECT_LT(Energy(), 0.9 * start_energy);
}

TEST_F(TetherDynamicsTest, AtItsLengthDampingTakesEnergyFromMotionInAnyDirection) {
  const Vector3D velocities[] = {{1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, 0, -2}};
  for (const Vector3D& velocity : velocities) {
    SCOPED_TRACE(::testing::Message() << velocity.x << "," << velocity.y << "," << velocity.z);
    body.PlaceAt(ZERO_VECTOR);
    body.SetVelocity(velocity);
    const double energy = Energy();
    PxRecords().clear();
    tether.Update();
    ASSERT_EQ(ForcesOn(PX_ID).size(), 1u);
    Vector3D after = velocity;
    Vector3D::AddScaled(after, after, ToVector(ForcesOn(PX_ID)[0].a),
                        SECONDS_PER_TICK / body.GetMass());
    EXPECT_LT(0.5 * body.GetMass() * VectorLengthSqr(after), energy);
  }
}

// ---- A tether between two objects ----

TEST_F(TetherTest, ASecondObjectWithAHostBodyTakesTheReactionAsAForce) {
  Body car(0);
  Body other(1);
  car.PlaceAt(ZERO_VECTOR);
  other.PlaceAt(Vector3D(10.0f, 0.0f, 0.0f), 90.0f * DEGREE);
  const Vector3D car_point(0.0f, 0.5f, 0.0f);
  const Vector3D other_point(0.0f, 0.5f, 1.0f);   // in the other's frame
  Tether tether;
  tether.SetPhob(&car);
  tether.Attach(car_point, &other, other_point, STALL_STIFFNESS, STALL_RANGE);
  EXPECT_FLOAT_EQ(tether.GetRestLength(), 11.0f) << "the far anchor is in the other's frame";

  other.PlaceAt(Vector3D(12.0f, 0.0f, 0.0f), 90.0f * DEGREE);   // 2 m of stretch
  GuardedExport([&] { tether.Update(); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();

  const std::vector<PxRecord> on_car = ForcesOn(0);
  const std::vector<PxRecord> on_other = ForcesOn(1);
  ASSERT_EQ(on_car.size(), 1u);
  ASSERT_EQ(on_other.size(), 1u);
  EXPECT_FLOAT_EQ(on_car[0].a.x, 2.0f * STALL_STIFFNESS) << "the car is pulled toward the other";
  EXPECT_FLOAT_EQ(on_other[0].a.x, -on_car[0].a.x) << "and the other toward the car";
  EXPECT_FLOAT_EQ(on_other[0].b.x, 0.0f) << "at the car's tethered point";
  EXPECT_TRUE(other.contacts.empty());

  // Moving together, nothing to damp and nothing stretched further.
  other.PlaceAt(Vector3D(10.0f, 0.0f, 0.0f), 90.0f * DEGREE);
  car.SetVelocity(Vector3D(0.0f, 0.0f, 5.0f));
  other.SetVelocity(Vector3D(0.0f, 0.0f, 5.0f));
  PxRecords().clear();
  tether.Update();
  EXPECT_TRUE(ForcesOn(0).empty());
  EXPECT_TRUE(ForcesOn(1).empty());
}

TEST_F(TetherTest, ASecondObjectWithoutAHostBodyTakesTheReactionAsAContact) {
  Body car(0);
  Body other;   // no host body
  car.PlaceAt(ZERO_VECTOR);
  other.PlaceAt(Vector3D(0.0f, 0.0f, 10.0f));
  Tether tether;
  tether.SetPhob(&car);
  tether.Attach(ZERO_VECTOR, &other, ZERO_VECTOR, STALL_STIFFNESS, STALL_RANGE);
  other.PlaceAt(Vector3D(0.0f, 0.0f, 11.0f));
  tether.Update();

  ASSERT_EQ(ForcesOn(0).size(), 1u);
  ASSERT_EQ(other.contacts.size(), 1u);
  EXPECT_EQ(other.contacts[0].code, 100);
  EXPECT_EQ(other.contacts[0].other, nullptr);
  EXPECT_FLOAT_EQ(other.contacts[0].force.z, -ForcesOn(0)[0].a.z);
  EXPECT_FLOAT_EQ(other.contacts[0].point.z, 0.0f) << "at the tethered point";
  // The car's move goes to its body before the force; nothing reaches a body the other
  // does not have.
  EXPECT_EQ(PxOps(), (std::vector<std::string>{"SetFrame", "ApplyForce"}));
  for (const PxRecord& r : PxRecords()) EXPECT_EQ(r.id, 0) << r.op;
}

// ---- Volume classes and overlap ----

TEST(VolumeClasses, WhichCarOfAPairResponds) {
  const uint32_t classes[] = {VOLUME_CLASS_HARDCORE, VOLUME_CLASS_HELPS, VOLUME_CLASS_NORMAL,
                              VOLUME_CLASS_PACE_CAR};
  ASSERT_EQ(VOLUME_CLASS_HARDCORE, 8u);
  ASSERT_EQ(VOLUME_CLASS_HELPS, 9u);
  ASSERT_EQ(VOLUME_CLASS_NORMAL, 14u);
  // Rows a, columns b, in the order above: bit 0 a responds, bit 1 b responds.
  const int expected[4][4] = {
      {0, 2, 0, 0},
      {1, 3, 1, 0},
      {0, 2, 3, 0},
      {0, 0, 0, 0},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      Volume a;
      Volume b;
      a.SetFlags(classes[i]);
      b.SetFlags(classes[j]);
      EXPECT_EQ(VolumeTestPair(&a, &b), expected[i][j]) << classes[i] << " vs " << classes[j];
    }
  }
}

TEST_F(VolumeTest, OverlapGrowsAsTheHeadingsAlign) {
  Body car_a;
  Body car_b;
  Volume a(&car_a);
  Volume b(&car_b);
  EXPECT_EQ(a.GetOwner(), &car_a);
  EXPECT_EQ(a.GetFlags(), 0u);
  struct Case {
    float degrees_apart, share;
  };
  const Case cases[] = {{0, 0.8f}, {30, 0.8f}, {45, 0.8f * (0.70710677f - 0.5f) * 2.8f},
                        {60, 0.0f}, {90, 0.0f}, {180, 0.0f}};
  const struct {
    uint32_t a, b;
    bool a_share, b_share;
  } pairs[] = {
      {VOLUME_CLASS_HELPS, VOLUME_CLASS_HELPS, true, true},
      {VOLUME_CLASS_HELPS, VOLUME_CLASS_NORMAL, true, false},
      {VOLUME_CLASS_NORMAL, VOLUME_CLASS_HELPS, false, true},
  };
  for (const auto& pair : pairs) {
    a.SetFlags(pair.a);
    b.SetFlags(pair.b);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << pair.a << " vs " << pair.b << ", " << c.degrees_apart);
      car_a.PlaceAt(ZERO_VECTOR, 20.0f * DEGREE);
      car_b.PlaceAt(Vector3D(2.0f, 0.0f, 0.0f), (20.0f + c.degrees_apart) * DEGREE);
      float share_a = -1.0f;
      float share_b = -1.0f;
      EXPECT_NEAR(VolumeApplyOverlap(&share_a, &share_b, &a, &b), c.share, 1e-5f);
      EXPECT_NEAR(share_a, pair.a_share ? c.share : 0.0f, 1e-5f);
      EXPECT_NEAR(share_b, pair.b_share ? c.share : 0.0f, 1e-5f);
    }
  }
}

TEST(VolumeClasses, APairThatDoesNotRespondNeedsNoOwners) {
  Volume hardcore;
  Volume pace_car;
  hardcore.SetFlags(VOLUME_CLASS_HARDCORE);
  float share_a = -1.0f;
  float share_b = -1.0f;
  EXPECT_EQ(VolumeApplyOverlap(&share_a, &share_b, &hardcore, &pace_car), 0.0f);
  EXPECT_EQ(share_a, 0.0f);
  EXPECT_EQ(share_b, 0.0f);
}

// ---- Contact impulse ----

// The point's velocity along the unit normal after the impulse, by rigid-body mechanics.
float NormalSpeedAfter(float impulse, const Vector3D& centre, const Vector3D& velocity, float mass,
                       const Matrix3& inv_inertia, const Vector3D& point, Vector3D n) {
  n.Normalize();
  Vector3D arm;
  Vector3D::Sub(arm, point, centre);
  Vector3D angular_impulse;
  Vector3D::Cross(angular_impulse, arm, n);
  Vector3D::Scale(angular_impulse, angular_impulse, impulse);
  Vector3D spin;
  Matrix3::ToLocal(spin, angular_impulse, inv_inertia);   // the symmetric tensor times it
  Vector3D point_change;
  Vector3D::Cross(point_change, spin, arm);
  Vector3D::AddScaled(point_change, point_change, n, impulse / mass);
  Vector3D after;
  Vector3D::Add(after, velocity, point_change);
  return Vector3D::Dot(after, n);
}

TEST(VolumeContactImpulse, StopsOrBouncesThePointAlongTheNormal) {
  // A car-like body: world inverse inertia R^T diag R for a rotated frame.
  Matrix3 rotation;
  Matrix3::FromRotationVector(rotation, Vector3D(0.2f, 0.7f, -0.1f));
  Matrix3 diagonal;
  Matrix3::SetIdentity(diagonal);
  diagonal.row[0].x = 1.0f / 55.0f;
  diagonal.row[1].y = 1.0f / 250.0f;
  diagonal.row[2].z = 1.0f / 220.0f;
  Matrix3 transposed;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) transposed.row[i][j] = rotation.row[j][i];
  Matrix3 inv_inertia;
  Matrix3::Multiply(inv_inertia, transposed, diagonal);
  Matrix3::Multiply(inv_inertia, inv_inertia, rotation);

  const Vector3D centre(5.0f, 0.5f, -3.0f);
  const float mass = 1545.0f;
  struct Case {
    const char* what;
    Vector3D point, velocity, normal;
    float restitution;
  };
  const Case cases[] = {
      {"at the centre", {5.0f, 0.5f, -3.0f}, {1.0f, -2.0f, 0.0f}, {0, 1, 0}, 0.0f},
      {"at a wheel", {5.8f, 0.2f, -1.4f}, {0.0f, -1.5f, 3.0f}, {0, 1, 0}, 0.0f},
      {"sloped, long normal", {4.2f, 0.2f, -4.5f}, {0.5f, -1.0f, 0.0f}, {0.3f, 2.0f, 0.1f}, 0.0f},
      {"bouncing", {5.8f, 0.2f, -1.4f}, {0.0f, -1.5f, 0.0f}, {0, 1, 0}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float impulse = VolumeContactImpulse(centre, c.velocity, mass, inv_inertia, c.point,
                                               c.normal, c.restitution);
    EXPECT_GT(impulse, 0.0f);
    Vector3D unit_normal = c.normal;
    unit_normal.Normalize();
    const float before = Vector3D::Dot(c.velocity, unit_normal);
    EXPECT_NEAR(NormalSpeedAfter(impulse, centre, c.velocity, mass, inv_inertia, c.point, c.normal),
                -c.restitution * before, 1e-4f);
  }
}

TEST(VolumeContactImpulse, NothingForASeparatingPointOrAnImmovableBodyAndAtMostTheCap) {
  Matrix3 inv_inertia;
  Matrix3::SetIdentity(inv_inertia);
  const Vector3D centre = ZERO_VECTOR;
  const Vector3D point(0.0f, -0.5f, 0.0f);
  const Vector3D up(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(VolumeContactImpulse(centre, Vector3D(0, 1, 0), 1000.0f, inv_inertia, point, up, 0), 0.0f);
  EXPECT_EQ(VolumeContactImpulse(centre, Vector3D(3, 0, 0), 1000.0f, inv_inertia, point, up, 0), 0.0f)
      << "sliding along the surface";
  Matrix3 no_rotation;
  for (Vector3D& row : no_rotation.row) row = ZERO_VECTOR;
  EXPECT_EQ(VolumeContactImpulse(centre, Vector3D(0, -1, 0), 1e9f, no_rotation, point, up, 0), 0.0f)
      << "an effective mass term below 1e-7";
  EXPECT_EQ(VolumeContactImpulse(centre, Vector3D(0, -80, 0), 5000.0f, inv_inertia, point, up, 1), 100000.0f);
}

// ---- Failures ----

TEST_F(BodyTest, ChecksAreFatal) {
  EXPECT_FATAL(
      {
        Tether tether;
        tether.Update();
      },
      "\"phob\"");
  EXPECT_FATAL(
      {
        Tether tether;
        tether.Attach(ZERO_VECTOR, nullptr, ZERO_VECTOR, 1.0f, 1.0f);
      },
      "\"phob\"");
  Volume helps;
  helps.SetFlags(VOLUME_CLASS_HELPS);
  Body car;
  Volume owned(&car);
  owned.SetFlags(VOLUME_CLASS_HELPS);
  float share_a, share_b;
  EXPECT_FATAL(VolumeTestPair(nullptr, &helps), "a != NULL");
  EXPECT_FATAL(VolumeTestPair(&helps, nullptr), "b != NULL");
  EXPECT_FATAL(VolumeApplyOverlap(&share_a, &share_b, &helps, &owned), "sdyno != NULL");
  EXPECT_FATAL(VolumeApplyOverlap(&share_a, &share_b, &owned, &helps), "bdyno != NULL");
}

}  // namespace
