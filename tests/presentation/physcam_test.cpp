// The cameras' framing mathematics on hand-made camera records: the TV shot's aim and field of
// view, the near-kept camera, the rotation blend, the choice among an origin's cameras, the
// moving camera's path, the shake and the push-in clocks, the chase kinds' constants, and the
// look-at guard. The cameras in a race: tests/track_host/cameras_test.cpp.
#include "presentation/physcam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/bgrandom.h"
#include "core/util.h"
#include "support/unit_log.h"

namespace {

constexpr float DEG = 0.017453292f;  // rad per degree

// A camera at `origin` with its look target (and focus car) at `target`.
ViewportCamera AimingCamera(const Vector3D& origin, const Vector3D& target) {
  ViewportCamera cam{};
  Frame::SetIdentity(cam.camera_frame);
  Frame::SetIdentity(cam.focus_frame);
  cam.camera_frame.origin = origin;
  cam.focus_frame.origin = target;
  cam.look_target = target;
  return cam;
}

void ExpectLooksAt(const ViewportCamera& cam, const Vector3D& target) {
  Vector3D d;
  Vector3D::Sub(d, target, cam.camera_frame.origin);
  d.Normalize();
  EXPECT_NEAR(Vector3D::Dot(d, cam.camera_frame.rotation.row[2]), 1.0f, 1e-5f);
  EXPECT_NEAR(cam.camera_frame.rotation.row[0].y, 0.0f, 1e-6f) << "level";
}

TEST(CameraAim, TheAutomaticFieldOfViewFramesASubjectOfFixedSizeWithinItsLimits) {
  struct Case {
    const char* what;
    float distance;  // m from the target
    float fov;       // given, rad; <= 0 automatic
    float zoom;
    float expected;  // rad
  };
  const float atan_ref = std::tan(67.5f * DEG / 2.0f);
  const Case cases[] = {
      {"100 m: about 23 deg", 100.0f, -1.0f, -1.0f, 2.0f * std::atan(0.305f * atan_ref)},
      {"10 m: clamped wide", 10.0f, -1.0f, -1.0f, 112.5f * DEG},
      {"2000 m: clamped narrow", 2000.0f, -1.0f, -1.0f, 18.75f * DEG},
      {"a zoom of 2 frames half the size", 40.0f, -1.0f, 2.0f,
       2.0f * std::atan(15.25f / 40.0f * atan_ref)},
      {"a zoom at most 0.1 is none", 100.0f, -1.0f, 0.1f, 2.0f * std::atan(0.305f * atan_ref)},
      {"a fixed fov is kept", 100.0f, 0.5f, -1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector3D target(10.0f, 1.0f, -20.0f);
    ViewportCamera cam = AimingCamera(
        Vector3D(target.x + c.distance * 0.6f, target.y + 0.0f, target.z + c.distance * 0.8f),
        target);
    CameraAim(cam, c.fov, -1.0f, c.zoom, 0.0f);
    EXPECT_NEAR(cam.fov, c.expected, 1e-5f);
    EXPECT_EQ(cam.prev_fov, cam.fov);
    ExpectLooksAt(cam, target);
  }
}

TEST(CameraAim, StraightAboveTheTargetTheCameraLooksAlongTheCar) {
  ViewportCamera cam = AimingCamera(Vector3D(0.0f, 30.0f, 0.0f), ZERO_VECTOR);
  cam.focus_frame.rotation.row[2].Set(0.6f, 0.0f, 0.8f);
  CameraAim(cam, -1.0f, -1.0f, -1.0f, 0.0f);
  const Vector3D& z = cam.camera_frame.rotation.row[2];
  EXPECT_FALSE(std::isnan(z.x));
  EXPECT_NEAR(z.x / z.z, 0.75f, 1e-4f);  // the car's heading on the ground
}

TEST(CameraAimLimited, AFarCameraIsPulledInAndClosesMostOfItsDistanceBeyond25m) {
  struct Case {
    float distance;  // m from the car
    float expected;  // m from the car afterwards
  };
  const Case cases[] = {
      {300.0f, 25.0f + 0.15f * (183.0f - 25.0f)},  // pulled to 183 m first: 48.7 m
      {100.0f, 25.0f + 0.15f * 75.0f},
      {25.0f, 25.0f},
      {15.0f, 25.0f - 0.15f * 10.0f},  // a near camera backs off toward 25 m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const Vector3D car(50.0f, 0.5f, 50.0f);
    ViewportCamera cam =
        AimingCamera(Vector3D(car.x, car.y + c.distance * 0.6f, car.z - c.distance * 0.8f), car);
    CameraAimLimited(cam);
    EXPECT_NEAR(DistanceBetween(cam.camera_frame.origin, car), c.expected, 1e-3f);
    ExpectLooksAt(cam, car);
    const float size = 30.5f / 6.0f;  // m, the subject it frames
    const float fov = 2.0f * std::atan(size / c.expected * std::tan(67.5f * DEG / 2.0f));
    EXPECT_NEAR(cam.fov, Clamp(fov, 18.75f * DEG, 112.5f * DEG), 1e-4f);
  }
}

// Rotations about y by an angle, as (x, y, z, w).
Quaternion AboutY(float angle) {
  return Quaternion(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2));
}

TEST(QuaternionSlerp, BlendsAtConstantRateAndTakesTheShortWay) {
  struct Case {
    const char* what;
    Quaternion q0, q1;
    float t;
    Quaternion expected;
    bool q0_negated;
  };
  const Case cases[] = {
      {"start", AboutY(0.0f), AboutY(1.2f), 0.0f, AboutY(0.0f), false},
      {"end", AboutY(0.0f), AboutY(1.2f), 1.0f, AboutY(1.2f), false},
      {"a quarter", AboutY(0.0f), AboutY(1.2f), 0.25f, AboutY(0.3f), false},
      // 350 deg the long way is -10 deg the short way: q0 is turned to the same hemisphere.
      {"the short way", AboutY(0.0f), AboutY(350.0f * DEG), 0.5f,
       Quaternion(0.0f, -std::sin(-2.5f * DEG), 0.0f, -std::cos(-2.5f * DEG)), true},
      {"equal", AboutY(0.4f), AboutY(0.4f), 0.7f, AboutY(0.4f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quaternion q0 = c.q0, out;
    QuaternionSlerp(&out, &q0, c.q1, c.t);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    EXPECT_NEAR(out.w, c.expected.w, 1e-5f);
    EXPECT_EQ(q0.w == -c.q0.w && q0.w != 0.0f, c.q0_negated) << "the stored start";
  }
}

class TVOrigin : public ::testing::Test {
 protected:
  void SetUp() override { BGRandomSeed(RANDOM_STREAM_CAMERA, 77); }
  // An origin with n cameras (of a table of its own).
  void Give(int n) {
    for (int i = 0; i < n; ++i) origin.m_cams.Add(&cams[i]);
  }
  TVCam cams[MAX_CAMS_PER_TV_ORIGIN] = {};
  TVCamOrigin origin;
};

TEST_F(TVOrigin, NeverPicksTheSameCameraTwiceInARowWhenItHasAnother) {
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    origin = TVCamOrigin();
    Give(n);
    const TVCam* last = nullptr;
    int seen[MAX_CAMS_PER_TV_ORIGIN] = {};
    for (int pass = 0; pass < 60; ++pass) {
      const TVCam* cam = origin.ChooseCam();
      if (n > 1) {
        EXPECT_NE(cam, last) << pass;
      }
      if (n == 2 && last != nullptr) {
        EXPECT_EQ(cam, last == &cams[0] ? &cams[1] : &cams[0]);
      }
      seen[cam - cams] += 1;
      last = cam;
    }
    for (int i = 0; i < n; ++i) EXPECT_GT(seen[i], 0) << "camera " << i << " is shown too";
  }
}

TEST_F(TVOrigin, AnOriginWithoutCamerasIsFatal) {
  EXPECT_FATAL(origin.ChooseCam(), "m_cams.Count\\(\\) > 0");
}

TEST(TVCamInterpolate, MovesFromTheStartSetToTheEndSetEasedOrNot) {
  struct Case {
    float x;
    bool ease;
    float a;  // expected share of the way
  };
  const Case cases[] = {
      {-0.5f, false, 0.0f}, {0.25f, false, 0.25f}, {0.25f, true, 0.15625f},
      {0.5f, true, 0.5f},   {1.0f, true, 1.0f},    {3.0f, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TVCam cam{};
    cam.kind = 0;
    cam.flags = c.ease ? TVCAM_EASE : 0;
    cam.pos0.Set(0.0f, 10.0f, 0.0f);
    cam.pos1.Set(100.0f, 10.0f, -40.0f);
    cam.fov0 = 30.0f;
    cam.fov1 = 50.0f;
    cam.rot0 = AboutY(0.0f);
    cam.rot1 = AboutY(1.0f);
    cam.Interpolate(c.x);
    EXPECT_NEAR(cam.pos.x, 100.0f * c.a, 1e-3f);
    EXPECT_NEAR(cam.pos.z, -40.0f * c.a, 1e-3f);
    EXPECT_NEAR(cam.fov, 30.0f + 20.0f * c.a, 1e-4f);
    EXPECT_NEAR(cam.rot.y, std::sin(c.a / 2.0f), 1e-5f);
  }
}

TEST(ShakeState, WandersSmoothlyThroughTheTableAndHoldsStillWhilePaused) {
  BGRandomSeed(RANDOM_STREAM_CAMERA, 5);
  BuildShakeTable();
  for (const ShakeEntry& e : g_array) {
    EXPECT_GE(e.time, 500);
    EXPECT_LT(e.time, 1500);
    EXPECT_LE(std::fabs(e.lead), 6.0f * DEG);
    EXPECT_LE(std::fabs(e.rise), 1.0f * DEG);
  }
  ShakeState shake{};
  shake.Update(0, false);
  // Through the first entry into the second: the clock carries over.
  const int first = g_array[0].time;
  shake.Update(first + 100, false);
  EXPECT_EQ(shake.m_cur_index, 1);
  EXPECT_EQ(shake.m_cur_delta, 100);
  const float lead = shake.lead;
  shake.Update(first + 400, true);  // paused: nothing moves
  EXPECT_EQ(shake.m_cur_delta, 100);
  EXPECT_EQ(shake.lead, lead);
  shake.Update(first + 450, false);  // only the 50 ms since the pause count
  EXPECT_EQ(shake.m_cur_delta, 150);
  // The target leads the car by lead seconds of its travel and rises with its speed.
  Vector3D target;
  shake.Apply(&target, Vector3D(1.0f, 2.0f, 3.0f), Vector3D(0.0f, 0.0f, 40.0f));
  EXPECT_NEAR(target.z, 3.0f + 40.0f * shake.lead, 1e-4f);
  EXPECT_NEAR(target.y, 2.0f + 40.0f * shake.rise, 1e-4f);
}

TEST(ZoomState, HoldsOneSecondThenGlidesInAndStopsWhilePaused) {
  struct Step {
    int ms;
    bool paused;
    bool new_origin;
    float frac;
  };
  const Step steps[] = {
      {5000, false, true, 0.0f},   // a cut
      {5900, false, false, 0.0f},  // still holding
      {6750, false, false, 0.5f},  // half-way through the glide (smooth-step)
      {9000, true, false, 0.5f},   // paused: no advance
      {9750, false, false, 1.0f},  // 0.75 s more after the pause
  };
  ZoomState zoom{0, 0, 1.0f};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ms);
    zoom.Update(s.ms, s.paused, s.new_origin);
    EXPECT_NEAR(zoom.frac, s.frac, 1e-5f);
  }
  // Pushed in: 30 m from the target, whether the camera was nearer or farther.
  for (float distance : {80.0f, 12.0f}) {
    Vector3D origin(0.0f, 0.0f, -distance);
    zoom.PushIn(&origin, Vector3D(0.0f, 0.0f, 1.0f), ZERO_VECTOR);
    EXPECT_NEAR(origin.z, -30.0f, 1e-4f) << distance;
  }
}

TEST(ChaseKinds, HeightsDistancesAndTheApproach) {
  struct Case {
    int kind;
    float height, distance;
    bool chase;
  };
  const Case cases[] = {
      {4, 1.6f, -5.5f, true},   {5, 1.9f, -5.5f, true},   {6, 3.7f, -18.0f, true},
      {7, 1.0f, -10.0f, false}, {21, 1.9f, -18.0f, true}, {0, 1.9f, -5.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ChaseHeight(c.kind), c.height);
    EXPECT_EQ(ChaseDistance(c.kind, 0.0f), c.distance);
    EXPECT_EQ(IsChaseKind(c.kind), c.chase);
  }
  EXPECT_EQ(ChaseDistance(21, 1.0f), -13.0f);  // closing at 5 m/s
  EXPECT_EQ(ChaseDistance(21, 10.0f), -5.5f);  // until 5.5 m behind
}

TEST(CameraLookAt, APointFarFromTheWorldIsFatalAndANearTargetKeepsTheRotation) {
  ViewportCamera cam = AimingCamera(ZERO_VECTOR, ZERO_VECTOR);
  EXPECT_FATAL(
      CameraLookAt(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(10000.0f, 0.0f, 0.0f), cam, UP_VECTOR),
      "Bogus position\\? normal mode. \\(10000.0+, 0.0+, 0.0+\\)");
  RotateFrameByAngles(cam.camera_frame, Vector3D(0.0f, 0.5f, 0.0f));
  const Matrix3 before = cam.camera_frame.rotation;
  CameraLookAt(Vector3D(1.0f, 0.0f, 1.0f), Vector3D(1.0f, 0.9f, 1.0f), cam,
               UP_VECTOR);  // under 1 m
  EXPECT_EQ(cam.camera_frame.rotation.row[2].x, before.row[2].x);
  CameraLookAt(Vector3D(1.0f, 0.0f, 1.0f), Vector3D(1.005f, 5.0f, 1.0f), cam,
               UP_VECTOR);  // straight up
  EXPECT_EQ(cam.camera_frame.rotation.row[2].z, before.row[2].z);
  CameraLookAt(Vector3D(1.0f, 0.0f, 1.0f), Vector3D(4.0f, 0.0f, 5.0f), cam, UP_VECTOR);
  ExpectLooksAt(cam, Vector3D(4.0f, 0.0f, 5.0f));
}

TEST(CameraGroups, TypesMapOntoTheTVAndInCarGroups) {
  for (int type = -1; type <= 24; ++type) {
    const int expected = type == 9 ? 0 : (type >= 10 && type <= 13 ? type - 9 : 6);
    EXPECT_EQ(CameraGroupOfType(type), expected) << type;
  }
}

}  // namespace
