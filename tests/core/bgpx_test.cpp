// The rigid-body bridge: pose conversions, what each wrapper hands the host, and the slot check
// of every operation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/bgpx.h"
#include "support/recording_px.h"
#include "support/unit_log.h"

namespace {

using test_support::PxOps;
using test_support::PxRecords;

Matrix3 Rows(const Vector3D& x, const Vector3D& y, const Vector3D& z) {
  Matrix3 m;
  m.row[0] = x;
  m.row[1] = y;
  m.row[2] = z;
  return m;
}

struct ConversionCase {
  const char* name;
  Matrix3 rotation;
  float quaternion[4];   // x, y, z, w
};

const float HALF_SQRT2 = 0.70710678f;

const ConversionCase CONVERSIONS[] = {
    {"identity", Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), {0, 0, 0, 1}},
    {"180 about x", Rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {1, 0, 0, 0}},
    {"180 about y", Rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 1, 0, 0}},
    {"180 about z", Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 1, 0}},
    {"90 about y", Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}), {0, HALF_SQRT2, 0, HALF_SQRT2}},
};

TEST(PXFrameConversion, FrameToPoseAndBack) {
  for (const ConversionCase& c : CONVERSIONS) {
    SCOPED_TRACE(c.name);
    Frame frame;
    frame.rotation = c.rotation;
    frame.origin.Set(1.0f, 2.0f, 3.0f);
    PXFrame pose;
    std::memset(&pose, 0x7F, sizeof(pose));
    PXFrameFromFrame(pose, frame);
    EXPECT_EQ(pose.position[0], 1.0f);
    EXPECT_EQ(pose.position[1], 2.0f);
    EXPECT_EQ(pose.position[2], 3.0f);
    EXPECT_EQ(pose.reserved, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pose.rotation[i], c.quaternion[i], 1e-6f) << i;

    pose.reserved = 12345;   // not read
    const Frame back = FrameFromPXFrame(pose);
    EXPECT_EQ(back.origin.z, 3.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(back.rotation.row[i][j], c.rotation.row[i][j], 1e-6f) << i << j;
  }
}

TEST(PXFrameConversion, NonUnitQuaternionIsTakenAsItComes) {
  PXFrame pose{};
  pose.rotation[0] = 1.0f;   // (1, 0, 0, 1): length sqrt 2
  pose.rotation[3] = 1.0f;
  const Frame frame = FrameFromPXFrame(pose);
  const Matrix3 expected = Rows({1, 0, 0}, {0, -1, 2}, {0, -2, -1});   // scaled, not orthonormal
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(frame.rotation.row[i][j], expected.row[i][j]) << i << j;
}

class PXWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::InstallRecordingPX();
    frame.rotation = CONVERSIONS[4].rotation;
    frame.origin.Set(-5.0f, 0.5f, 120.0f);
  }
  Frame frame;
};

TEST_F(PXWrapperTest, PosesAreConvertedAndEveryOtherArgumentPassesUnchanged) {
  int owner = 0;
  const Vector3D inertia(500.0f, 2000.0f, 1800.0f);
  const Vector3D offset(0.0f, -0.3f, 0.1f);
  EXPECT_EQ(PXCreateCar(frame, 1545.3f, inertia, offset, &owner), 0);
  EXPECT_EQ(PXCreateCar(frame, 1545.3f, inertia, offset, &owner), 1);
  PXCreateGhostCar(frame, offset);
  PXSetFrame(4, frame);
  PXSetModelOffset(4, offset);
  PXSetMass(4, 1600.0f);
  PXSetCollisionEnabled(4, -3);
  EXPECT_EQ(PxOps(), (std::vector<std::string>{"CreateCar", "CreateCar", "CreateGhostCar", "SetFrame",
                                               "SetModelOffset", "SetMass", "SetCollisionEnabled"}));
  PXFrame expected;
  PXFrameFromFrame(expected, frame);
  for (int k : {0, 2, 3}) {
    SCOPED_TRACE(PxRecords()[k].op);
    EXPECT_EQ(std::memcmp(&PxRecords()[k].pose, &expected, sizeof(expected)), 0);
  }
  const test_support::PxRecord& car = PxRecords()[0];
  EXPECT_EQ(car.mass, 1545.3f);
  EXPECT_EQ(car.a.y, 2000.0f);
  EXPECT_EQ(car.b.y, -0.3f);
  EXPECT_EQ(car.owner, &owner);
  EXPECT_EQ(PxRecords()[2].b.z, 0.1f);
  EXPECT_EQ(PxRecords()[3].id, 4);
  EXPECT_EQ(PxRecords()[5].mass, 1600.0f);
  EXPECT_EQ(PxRecords()[6].mask, -3);
}

// Every operation checks its slot when it is called, with the module and operation named.
TEST(PXWrapperDeathTest, AnEmptySlotFailsAtItsFirstCall) {
  const Frame frame = [] {
    Frame f;
    Frame::SetIdentity(f);
    return f;
  }();
  const Vector3D v(1.0f, 2.0f, 3.0f);
  const struct {
    const char* op;
    std::function<void()> call;
  } operations[] = {
      {"CreateCar", [&] { PXCreateCar(frame, 1.0f, v, v, nullptr); }},
      {"CreateGhostCar", [&] { PXCreateGhostCar(frame, v); }},
      {"SetFrame", [&] { PXSetFrame(0, frame); }},
      {"SetModelOffset", [&] { PXSetModelOffset(0, v); }},
      {"SetVelocity", [&] { PXSetVelocity(0, v); }},
      {"SetAV", [&] { PXSetAV(0, v); }},
      {"SetMass", [&] { PXSetMass(0, 1.0f); }},
      {"SetCollisionEnabled", [&] { PXSetCollisionEnabled(0, -1); }},
      {"ApplyForce", [&] { PXApplyForce(0, v, v); }},
      {"ApplyImpulse", [&] { PXApplyImpulse(0, v, v); }},
      {"ApplyTorque", [&] { PXApplyTorque(0, v); }},
      {"StartNextTick", [] { PXStartNextTick(); }},
      {"Wait", [] { PXWait(); }},
      {"DoPhysicsCollisionCallbacks", [] { PXDoPhysicsCollisionCallbacks(); }},
      {"UpdatePXObjectState", [] { PXUpdatePXObjectState(); }},
  };
  static PXCallbacks empty{};
  empty.size = sizeof(empty);
  empty.version = BG_CALLBACKS_VERSION;
  InstallCallbacks_PX(&empty);
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.op);
    const std::string text = std::string("\"BRIDGE_FPTR\\(PX,") + operation.op + "\\) != NULL\"";
    EXPECT_FATAL(operation.call(), text);
  }
}

}  // namespace
