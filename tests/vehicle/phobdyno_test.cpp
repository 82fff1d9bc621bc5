// PhobRoot and PhobDyno: creation data, the dirty bits and what they send to the host body,
// the force filter, the host's state coming back, the replay record and the volume list.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bgpx.h"
#include "sim/phystask.h"
#include "support/recording_px.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/phobdyno.h"
#include "vehicle/volume.h"

namespace {

using test_support::PxOps;
using test_support::PxRecords;
using Ops = std::vector<std::string>;

constexpr float PI = 3.14159265f;
constexpr uint32_t EVERY_DIRTY_BIT =
    PX_DIRTY_FRAME | PX_DIRTY_VELOCITY | PX_DIRTY_AV | PX_DIRTY_MASS | PX_DIRTY_COLLISION;

// A dynamic object as the car makes one: a host body when the test gives it an id, and a
// collidability of the test's choosing.
class TestDyno : public PhobDyno {
 public:
  bool collidable = true;
  bool IsCollidable() const override { return collidable; }
  void AttachBody(int id) { m_px_id = id; }
  const Matrix3& WorldInverseInertia() const { return m_inertia_tensor_inv; }
};

PhobDynoData Message(uint32_t size = sizeof(PhobDynoData)) {
  PhobDynoData data{};
  data.type = PHOB_TYPE_AI_CAR;
  data.size = size;
  data.id = 876;
  data.mass = 3400.0f;   // lb
  data.mx = 400.0f;      // lb*ft^2
  data.my = 1800.0f;
  data.mz = 1600.0f;
  return data;
}

Frame MakeFrame(const Vector3D& rotation_vector, const Vector3D& origin) {
  Frame f;
  Matrix3::FromRotationVector(f.rotation, rotation_vector);
  f.origin = origin;
  return f;
}

void ExpectOrthonormal(const Matrix3& m) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Vector3D::Length(m.row[i]), 1.0f, 1e-5f) << "row " << i;
    EXPECT_NEAR(Vector3D::Dot(m.row[i], m.row[(i + 1) % 3]), 0.0f, 1e-5f) << "rows " << i;
  }
  Vector3D x_cross_y;
  Vector3D::Cross(x_cross_y, m.row[0], m.row[1]);
  EXPECT_NEAR(Vector3D::Dot(x_cross_y, m.row[2]), 1.0f, 1e-5f) << "right-handed";
}

class PhobDynoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::InstallRecordingPX();
    test_support::InstallTerrainCookieStub();
    message = Message();
    dyno.Init(&message);
  }

  PhobDynoData message;
  TestDyno dyno;
};

TEST_F(PhobDynoTest, InitConvertsPoundsAndLeavesOnlyTheVelocitiesDirty) {
  EXPECT_FLOAT_EQ(dyno.GetMass(), 3400.0f * 0.4545f);
  EXPECT_FLOAT_EQ(dyno.GetInertia()[0], 400.0f * 0.4545f * 0.305f * 0.305f);
  EXPECT_FLOAT_EQ(dyno.GetInertia()[1], 1800.0f * 0.4545f * 0.305f * 0.305f);
  EXPECT_FLOAT_EQ(dyno.GetInertia()[2], 1600.0f * 0.4545f * 0.305f * 0.305f);
  EXPECT_EQ(dyno.GetType(), PHOB_TYPE_AI_CAR);
  EXPECT_EQ(dyno.GetData(), &message);
  EXPECT_FALSE(dyno.HasPXObject());
  EXPECT_EQ(dyno.GetPXDirty(), PX_DIRTY_VELOCITY | PX_DIRTY_AV);
  EXPECT_EQ(*dyno.GetTerrainCookie(), -1);   // invalidated through the host
  EXPECT_TRUE(PxOps().empty());
}

TEST_F(PhobDynoTest, OnlyAForceOfZeroLengthIsDropped) {
  dyno.AttachBody(7);
  const Vector3D point(1.0f, 0.0f, 0.0f);
  dyno.ApplyForce(Vector3D(3e-4f, 0.0f, 0.0f), point);   // squared length 9e-8: zero
  dyno.ApplyForce(Vector3D(4e-4f, 0.0f, 0.0f), point);   // 1.6e-7: a force
  dyno.ApplyTorque(ZERO_VECTOR);
  dyno.ApplyImpulse(ZERO_VECTOR, point);
  EXPECT_EQ(PxOps(), (Ops{"ApplyForce", "ApplyTorque", "ApplyImpulse"}));
  EXPECT_EQ(PxRecords()[0].id, 7);
  EXPECT_FLOAT_EQ(PxRecords()[0].a.x, 4e-4f);
  EXPECT_FLOAT_EQ(PxRecords()[0].b.x, 1.0f);

  PxRecords().clear();
  dyno.AttachBody(-1);
  dyno.ApplyForce(Vector3D(1000.0f, 0.0f, 0.0f), point);
  dyno.ApplyTorque(Vector3D(0.0f, 50.0f, 0.0f));
  dyno.ApplyImpulse(Vector3D(0.0f, 0.0f, 10.0f), point);
  dyno.ApplyContactForce(Vector3D(1000.0f, 0.0f, 0.0f), point, 100, nullptr);
  EXPECT_TRUE(PxOps().empty()) << "an object without a body drops them silently";
}

TEST_F(PhobDynoTest, SyncToPXKeepsTheDirtyBitsUntilThereIsABodyThenSendsThemInOrder) {
  const Frame frame = MakeFrame(Vector3D(0.0f, 0.5f, 0.0f), Vector3D(10.0f, 1.0f, -4.0f));
  dyno.SetFrame(frame);
  dyno.SetVelocity(Vector3D(1.0f, 2.0f, 3.0f));
  dyno.SetAngularVelocity(Vector3D(0.0f, 0.25f, 0.0f));
  dyno.SetMass(1500.0f);
  dyno.MarkCollisionDirty();
  dyno.SyncToPX();
  EXPECT_TRUE(PxOps().empty());
  EXPECT_EQ(dyno.GetPXDirty(), EVERY_DIRTY_BIT);

  dyno.AttachBody(2);
  dyno.SyncToPX();
  EXPECT_EQ(PxOps(), (Ops{"SetFrame", "SetVelocity", "SetAV", "SetMass", "SetCollisionEnabled"}));
  for (const auto& record : PxRecords()) EXPECT_EQ(record.id, 2) << record.op;
  EXPECT_FLOAT_EQ(PxRecords()[0].pose.position[0], 10.0f);
  EXPECT_FLOAT_EQ(PxRecords()[1].a.z, 3.0f);
  EXPECT_FLOAT_EQ(PxRecords()[2].a.y, 0.25f);
  EXPECT_FLOAT_EQ(PxRecords()[3].mass, 1500.0f);
  EXPECT_EQ(dyno.GetPXDirty(), 0u);

  PxRecords().clear();
  dyno.SyncToPX();
  EXPECT_TRUE(PxOps().empty()) << "nothing is sent twice";
}

// The host takes a force's point against where its body is: a move not yet sent goes first,
// alone, and the rest of the changed state waits for the sync after the step.
TEST_F(PhobDynoTest, AForceOrImpulseAfterAMoveSendsTheMoveFirst) {
  dyno.AttachBody(3);
  dyno.SyncToPX();
  const Frame moved = MakeFrame(ZERO_VECTOR, Vector3D(200.0f, 0.5f, -30.0f));
  const Vector3D point(200.0f, 0.0f, -29.0f);
  const struct {
    const char* name;
    void (*apply)(TestDyno&, const Vector3D& point);
    const char* op;
  } cases[] = {
      {"force", [](TestDyno& d, const Vector3D& p) { d.ApplyForce(Vector3D(0, 5000, 0), p); },
       "ApplyForce"},
      {"impulse", [](TestDyno& d, const Vector3D& p) { d.ApplyImpulse(Vector3D(0, 50, 0), p); },
       "ApplyImpulse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PxRecords().clear();
    dyno.SetFrame(moved);
    dyno.SetVelocity(ZERO_VECTOR);
    c.apply(dyno, point);
    c.apply(dyno, point);
    EXPECT_EQ(PxOps(), (Ops{"SetFrame", c.op, c.op}));
    EXPECT_FLOAT_EQ(PxRecords()[0].pose.position[0], 200.0f);
    EXPECT_EQ(dyno.GetPXDirty(), PX_DIRTY_VELOCITY);
    dyno.SyncToPX();
    EXPECT_EQ(PxOps(), (Ops{"SetFrame", c.op, c.op, "SetVelocity"})) << "the frame once";
  }
  PxRecords().clear();
  dyno.SetFrame(moved);
  dyno.ApplyTorque(Vector3D(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(PxOps(), (Ops{"ApplyTorque"})) << "a torque has no point";
}

TEST_F(PhobDynoTest, CollisionMaskClearsOneBitForTheLiteModelAndOneForANonSolidObject) {
  struct Case {
    bool collidable, full;
    uint32_t mask;
  };
  const Case cases[] = {
      {true, true, 0xFFFFFFFFu},
      {true, false, 0xFFFFFFFDu},
      {false, true, 0xFFFFFFFBu},
      {false, false, 0xFFFFFFF9u},
  };
  dyno.AttachBody(0);
  for (const Case& c : cases) {
    PxRecords().clear();
    dyno.collidable = c.collidable;
    dyno.SetFullCollision(c.full);
    dyno.MarkCollisionDirty();
    dyno.SyncToPX();
    const test_support::PxRecord* sent = nullptr;
    for (const auto& r : PxRecords())
      if (r.op == "SetCollisionEnabled") sent = &r;
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(sent->mask), c.mask) << c.collidable << c.full;
  }
}

TEST_F(PhobDynoTest, SetFullCollisionMarksTheMaskOnlyWhenItChanges) {
  dyno.AttachBody(0);
  dyno.SyncToPX();
  dyno.SetFullCollision(true);   // already true after Init
  EXPECT_EQ(dyno.GetPXDirty(), 0u);
  dyno.SetFullCollision(false);
  EXPECT_EQ(dyno.GetPXDirty(), PX_DIRTY_COLLISION);
}

TEST_F(PhobDynoTest, ResetStopsTheObjectAndLeavesTheVelocityBitsDirty) {
  dyno.SetModelOffset(Vector3D(0.0f, 0.5f, 0.0f));
  dyno.SetStateFromPX(MakeFrame(Vector3D(0.0f, 0.3f, 0.0f), Vector3D(5.0f, 0.0f, 5.0f)),
                      Vector3D(20.0f, 0.0f, 0.0f), Vector3D(0.0f, 1.0f, 0.0f));
  dyno.SetFrame(dyno.GetFrame());
  dyno.SetMass(1000.0f);
  dyno.SetFullCollision(false);
  dyno.Reset();
  EXPECT_EQ(dyno.GetPXDirty(), PX_DIRTY_VELOCITY | PX_DIRTY_AV);
  for (const Vector3D* v : {&dyno.GetVelocity(), &dyno.GetAngularVelocity(), &dyno.GetAccel()}) {
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->y, 0.0f);
    EXPECT_EQ(v->z, 0.0f);
  }
  EXPECT_EQ(dyno.GetStatusFlags(), 0);
  // The frame stays where the host put it; the model frame follows it.
  EXPECT_FLOAT_EQ(dyno.GetModelFrame().origin.x, 5.0f);
  EXPECT_FLOAT_EQ(dyno.GetModelFrame().origin.y, 0.5f);
}

TEST_F(PhobDynoTest, StateFromTheHostIsTakenWithoutDirtyBitsAndGivesTheAcceleration) {
  dyno.AttachBody(0);
  dyno.SyncToPX();
  dyno.SetModelOffset(Vector3D(0.0f, 0.0f, 2.0f));
  const Frame frame = MakeFrame(Vector3D(0.0f, PI / 2.0f, 0.0f), Vector3D(1.0f, 0.0f, 0.0f));
  dyno.SetStateFromPX(frame, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(0.0f, 2.0f, 0.0f));
  dyno.SetStateFromPX(frame, Vector3D(0.0f, 0.0f, 2.0f), Vector3D(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(dyno.GetPXDirty(), 0u);
  EXPECT_FLOAT_EQ(dyno.GetAccel().z, 59.939995f);   // 1 m/s in one tick
  EXPECT_FLOAT_EQ(dyno.GetVelocity().z, 2.0f);
  // The model origin is 2 m along the turned forward axis, which now points along +x.
  EXPECT_NEAR(dyno.GetModelFrame().origin.x, 3.0f, 1e-5f);
  EXPECT_NEAR(dyno.GetModelFrame().origin.z, 0.0f, 1e-5f);
  // A point 1 m out along x, spinning at 2 rad/s about y, moves at -2 m/s along z.
  Vector3D v;
  dyno.GetPointVelocity(v, Vector3D(2.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(v.z, 0.0f);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
}

TEST_F(PhobDynoTest, WorldInertiaFollowsTheRotation) {
  dyno.SetFrame(MakeFrame(Vector3D(0.0f, PI / 2.0f, 0.0f), ZERO_VECTOR));
  dyno.UpdateWorldInertia();
  // A quarter turn about y lays the object's x axis along world z and its z along world x.
  const Matrix3& world = dyno.WorldInverseInertia();
  EXPECT_NEAR(world.row[0].x, 1.0f / dyno.GetInertia()[2], 1e-6f);
  EXPECT_NEAR(world.row[1].y, 1.0f / dyno.GetInertia()[1], 1e-6f);
  EXPECT_NEAR(world.row[2].z, 1.0f / dyno.GetInertia()[0], 1e-6f);
  EXPECT_NEAR(world.row[0].z, 0.0f, 1e-6f);
}

// ---- Replay record ----

TEST_F(PhobDynoTest, ReplayRecordHoldsPositionQuantisedRotationVectorAndVelocity) {
  dyno.SetFrame(MakeFrame(Vector3D(0.0f, PI / 2.0f, 0.0f), Vector3D(1.0f, 2.0f, 3.0f)));
  dyno.SetVelocity(Vector3D(4.0f, 5.0f, 6.0f));
  unsigned char record[PHOB_DYNO_REPLAY_SIZE];
  std::memset(record, 0xAB, sizeof(record));
  EXPECT_EQ(dyno.GetReplaySize(record), 32u);
  EXPECT_EQ(dyno.WriteReplay(record), 32u);

  float position[3];
  uint16_t angles[3];
  float velocity[3];
  std::memcpy(position, record, 12);
  std::memcpy(angles, record + 12, 6);
  std::memcpy(velocity, record + 20, 12);
  EXPECT_EQ(position[0], 1.0f);
  EXPECT_EQ(position[2], 3.0f);
  // 0 rad is the middle of 0..65535; pi/2 is 5/8 of the way from -2pi to 2pi.
  EXPECT_EQ(angles[0], 32768);
  EXPECT_EQ(angles[1], 40959);
  EXPECT_EQ(angles[2], 32768);
  EXPECT_EQ(record[18], 0xAB);
  EXPECT_EQ(record[19], 0xAB);
  EXPECT_EQ(velocity[1], 5.0f);

  TestDyno copy;
  copy.Init(&message);
  size_t size_a = 0, size_b = 0;
  copy.ReadReplay(record, record, &size_a, &size_b, 0.5f);
  EXPECT_EQ(size_a, 32u);
  EXPECT_EQ(size_b, 32u);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(copy.GetFrame().rotation.row[i][j], dyno.GetFrame().rotation.row[i][j], 2e-4f);
  EXPECT_EQ(copy.GetPosition().y, 2.0f);
  EXPECT_EQ(copy.GetVelocity().z, 6.0f);
  EXPECT_EQ(copy.GetAccel().z, 0.0f);
}

TEST_F(PhobDynoTest, ReplayAnglesSpanExactlyPlusMinusTwoPi) {
  EXPECT_EQ(QuantizeU16(-REPLAY_ANGLE_LIMIT, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT), 0);
  EXPECT_EQ(QuantizeU16(REPLAY_ANGLE_LIMIT, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT), 65535);
  EXPECT_EQ(QuantizeU16(7.0f, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT), 65535);

  // The two end words read back as a whole turn either way: no rotation at all.
  for (uint16_t end : {uint16_t{0}, uint16_t{65535}}) {
    unsigned char record[PHOB_DYNO_REPLAY_SIZE] = {};
    const uint16_t angles[3] = {end, 32768, 32768};
    std::memcpy(record + 12, angles, sizeof(angles));
    size_t size_a = 0, size_b = 0;
    dyno.ReadReplay(record, record, &size_a, &size_b, 0.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(dyno.GetFrame().rotation.row[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << end;
  }
}

TEST_F(PhobDynoTest, InterpolatedReplayRotationIsOrthonormal) {
  const Vector3D turns[][2] = {
      {ZERO_VECTOR, Vector3D(2.0f, 2.0f, 0.0f)},                      // ~163 deg about a diagonal
      {Vector3D(0.0f, 2.5f, 0.0f), Vector3D(0.3f, -1.0f, 0.7f)},
      {Vector3D(1.5f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, 1.5f)},
  };
  for (const auto& pair : turns) {
    unsigned char a[PHOB_DYNO_REPLAY_SIZE];
    unsigned char b[PHOB_DYNO_REPLAY_SIZE];
    dyno.SetFrame(MakeFrame(pair[0], ZERO_VECTOR));
    dyno.SetVelocity(Vector3D(0.0f, 0.0f, 10.0f));
    dyno.WriteReplay(a);
    dyno.SetFrame(MakeFrame(pair[1], Vector3D(6.0f, 0.0f, 0.0f)));
    dyno.SetVelocity(Vector3D(0.0f, 0.0f, 16.0f));
    dyno.WriteReplay(b);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      size_t size_a = 0, size_b = 0;
      dyno.ReadReplay(a, b, &size_a, &size_b, t);
      SCOPED_TRACE(t);
      ExpectOrthonormal(dyno.GetFrame().rotation);
      EXPECT_FLOAT_EQ(dyno.GetPosition().x, 6.0f * t);
      EXPECT_FLOAT_EQ(dyno.GetVelocity().z, 10.0f + 6.0f * t);
      EXPECT_FLOAT_EQ(dyno.GetAccel().z, 6.0f * 9.989999f);
    }
  }
}

// ---- Volumes and failures ----

TEST(PhobRootVolumes, TheObjectDeletesItsVolumes) {
  test_support::UnitHeap heap;
  test_support::InstallTerrainCookieStub();
  const uint64_t before = heap.heap().OutstandingCount();
  {
    PhobDynoData message = Message();
    TestDyno dyno;
    dyno.Init(&message);
    for (int i = 0; i < MAX_VOLUMES; ++i) dyno.AddVolume(new ("test-volume", NewTag{}) Volume);
    EXPECT_EQ(heap.heap().OutstandingCount(), before + MAX_VOLUMES);
  }
  EXPECT_EQ(heap.heap().OutstandingCount(), before);
}

TEST(PhobRootDeathTest, ChecksAreFatal) {
  test_support::InstallRecordingPX();
  test_support::InstallTerrainCookieStub();
  EXPECT_FATAL(
      {
        PhobDynoData message = Message();
        TestDyno dyno;
        dyno.Init(&message);
        Volume volumes[MAX_VOLUMES + 1];
        for (Volume& v : volumes) dyno.AddVolume(&v);
      },
      "m_num_volumes < MAX_VOLUMES");
  EXPECT_FATAL(
      {
        TestDyno dyno;
        dyno.GetTerrainCookie();
      },
      "\"m_tc_init\"");
  EXPECT_FATAL(
      {
        PhobDynoData message = Message();
        TestDyno dyno;
        dyno.Init(&message);
        dyno.AttachBody(1);
        dyno.ApplyContactForce(Vector3D(1.0f, 0.0f, 0.0f), ZERO_VECTOR, 100, nullptr);
      },
      "!HasPXObject\\(\\)");
  EXPECT_FATAL(
      {
        TestDyno dyno;
        dyno.Init(nullptr);
      },
      "\"data\"");
  EXPECT_FATAL(
      {
        PhobDynoData message = Message(sizeof(PhobData) - 1);
        TestDyno dyno;
        dyno.Init(&message);
      },
      "data->size >= sizeof\\(PhobData\\)");
  EXPECT_FATAL(
      {
        PhobDynoData message = Message(sizeof(PhobDynoData) - 4);
        TestDyno dyno;
        dyno.Init(&message);
      },
      "data->size >= sizeof\\(PhobDynoData\\)");
}

}  // namespace
