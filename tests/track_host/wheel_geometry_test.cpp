// A standing stock car's wheels as the host draws them, on the flat rigid world: with a
// symmetric set-up each wheel is the mirror image of its partner across the car, steered
// either way, and the steered wheels lean into the turn by the steering axis' caster.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/bgpx.h"
#include "sim/phystask.h"
#include "support/one_car_race.h"
#include "vehicle/car.h"

namespace {

using test_support::TICKS_PER_SECOND;
using test_support::ExpectNear;

constexpr float STOCK_CASTER_DEG = 4.5f;

class StandingCar : public test_support::OneCarRace {};

// ---- Mirror images ----------------------------------------------------------------------

// A wheel as the host draws it, in the car body's axes (X lateral, Y up, Z forward): its
// centre and its spin axis, which its spin does not turn.
struct WheelPose {
  Vector3D centre;
  Vector3D axle;   // pointing to +X
};

Vector3D InBody(const Vector3D& v, const Frame& body) {
  return Vector3D(Vector3D::Dot(v, body.rotation.row[0]), Vector3D::Dot(v, body.rotation.row[1]),
                  Vector3D::Dot(v, body.rotation.row[2]));
}

std::vector<WheelPose> WheelPoses() {
  KZCarPacket packet;
  ::KZPhysicsGetCarPacket(&packet, 0);
  const Frame body = FrameFromPXFrame(packet.body_frame);
  std::vector<WheelPose> poses;
  for (const KZWheelInfo& info : packet.wheel) {
    const Frame wheel = FrameFromPXFrame(info.pose);
    WheelPose pose;
    Vector3D offset;
    Vector3D::Sub(offset, wheel.origin, body.origin);
    pose.centre = InBody(offset, body);
    pose.axle = InBody(wheel.rotation.row[0], body);
    if (pose.axle.x < 0.0f) Vector3D::Scale(pose.axle, pose.axle, -1.0f);
    poses.push_back(pose);
  }
  return poses;
}

// Reflected in the car's middle plane.
Vector3D Mirrored(const Vector3D& v) { return Vector3D(-v.x, v.y, v.z); }
// A line's direction reflected: the axle still points to +X.
Vector3D MirroredAxis(const Vector3D& v) { return Vector3D(v.x, -v.y, -v.z); }

TEST_F(StandingCar, ASymmetricSetUpGivesMirrorImageWheelsSteeredEitherWay) {
  StartOneCar();
  driver.controls.auto_shift = false;   // neutral
  driver.controls.handbrake = 1.0f;
  race.Ticks(4 * TICKS_PER_SECOND);     // settled on its springs
  const float steer = 0.5f;   // of the lock
  std::vector<std::vector<WheelPose>> poses;   // steered right, straight, left
  for (float s : {steer, 0.0f, -steer}) {
    driver.controls.steer = s;
    race.Ticks(TICKS_PER_SECOND / 2);
    poses.push_back(WheelPoses());
  }
  const int partner[WHEELS_PER_CAR] = {1, 0, 3, 2};
  for (int side = 0; side < 3; ++side) {
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      SCOPED_TRACE(testing::Message() << "steer " << (1 - side) << ", wheel " << i);
      const WheelPose& wheel = poses[side][i];
      const WheelPose& image = poses[2 - side][partner[i]];
      ExpectNear(wheel.centre, Mirrored(image.centre), 0.002f);
      ExpectNear(wheel.axle, MirroredAxis(image.axle), 1e-3f);
    }
  }
  // Steered toward +X, the front wheels turn toward +X (the axle's +X end swings back) and both
  // lean their tops that way: the axle's +X end drops by about sin(caster) x sin(wheel angle).
  // The rear wheels stay put.
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    SCOPED_TRACE(i);
    const WheelPose& right = poses[0][i];
    const WheelPose& straight = poses[1][i];
    if (i >= 2) {
      ExpectNear(right.axle, straight.axle, 1e-4f);
      continue;
    }
    const float wheel_angle =
        std::atan2(-right.axle.z, right.axle.x) - std::atan2(-straight.axle.z, straight.axle.x);
    ASSERT_GT(wheel_angle, 0.05f);
    const float lean = straight.axle.y - right.axle.y;
    const float expected = std::sin(STOCK_CASTER_DEG * 0.017453292f) * std::sin(wheel_angle);
    EXPECT_NEAR(lean, expected, 0.15f * expected);
  }
}

}  // namespace
