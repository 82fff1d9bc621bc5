// The chase cameras: behind the focus car (the front camera: ahead of it, looking back) at a
// height and distance of their kind, blending between kinds after a cut, sliding sideways
// toward the car's path, never below the ground and rising where there is none.
#include "core/bglog.h"
#include "core/bgterrain.h"
#include "core/fptime.h"
#include "presentation/physcam.h"
#include "presentation/physrepl.h"
#include "sim/physics.h"
#include "vehicle/car.h"

namespace {

constexpr float MAX_POSITION_SQR = 10000.0f * 10000.0f;  // (m)^2 from the world origin
constexpr float LOOK_MIN_DISTANCE_SQR = 1.0f;            // (m)^2
constexpr float LOOK_MIN_GROUND_AXIS = 0.01f;            // m

constexpr float BLEND_RATE = 1.6f;          // 1/s: a full blend takes 0.625 s
constexpr float MAX_BLEND_TIME = 100.0f;    // s
constexpr float APPROACH_START = -18.0f;    // m, kind 21
constexpr float APPROACH_SPEED = 5.0f;      // m/s, kind 21
constexpr float RESTART_BEHIND = 40.0f;     // m behind the car after a cut from another view
constexpr float RESTART_ABOVE = 10.0f;      // m above (below, for the front camera)
constexpr float SLIDE_RATE = -0.15015016f;  // sideways slide per update, of the car's heading
constexpr float CAMERA_DROP = 0.1f;         // m
constexpr float CHASE_LIFT_MAX = 9.15f;     // m
constexpr float CHASE_LIFT_KEEP = 0.97f;    // per update
constexpr float FRONT_GROUND_STEP = 2.2f;   // m above the ground, front camera
constexpr float GROUND_STEP = 0.5f;         // m above the ground

// m above the mirrored point while looking back (or for the front camera).
float MirrorRise(int kind) {
  if (kind == CAMERA_TYPE_CHASE) return 4.3f;
  if (kind == CAMERA_TYPE_CHASE_FAR) return 8.0f;
  return 3.0f;
}

void CheckPosition(const Vector3D& p) {
  BGAssertMsg(VectorLengthSqr(p) < MAX_POSITION_SQR, "Bogus position? %s mode. (%f, %f, %f)",
              PhysReplayPlayMode() ? "replay" : "normal", p.x, p.y, p.z);
}

}  // namespace

bool IsChaseKind(int kind) {
  return kind == CAMERA_TYPE_CHASE || kind == CAMERA_TYPE_CHASE_HIGH ||
         kind == CAMERA_TYPE_CHASE_FAR || kind == CAMERA_TYPE_CHASE_APPROACH;
}

float ChaseHeight(int kind) {
  switch (kind) {
    case CAMERA_TYPE_CHASE: return 1.6f;
    case CAMERA_TYPE_CHASE_FAR: return 3.7f;
    case CAMERA_TYPE_FRONT: return 1.0f;
    default: return 1.9f;  // 5, 21 and any other
  }
}

float ChaseDistance(int kind, float approach_time) {
  switch (kind) {
    case CAMERA_TYPE_CHASE_FAR: return -18.0f;
    case CAMERA_TYPE_FRONT: return -10.0f;
    case CAMERA_TYPE_CHASE_APPROACH:
      return Min(APPROACH_START + APPROACH_SPEED * approach_time, -5.5f);
    default: return -5.5f;  // 4, 5 and any other
  }
}

void CameraLookAt(const Vector3D& origin, const Vector3D& target, ViewportCamera& cam,
                  const Vector3D& up) {
  CheckPosition(origin);
  CheckPosition(target);
  cam.camera_frame.origin = origin;
  Vector3D d;
  Vector3D::Sub(d, target, origin);
  if (VectorLengthSqr(d) < LOOK_MIN_DISTANCE_SQR) return;
  if (Abs(d.x) < LOOK_MIN_GROUND_AXIS && Abs(d.z) < LOOK_MIN_GROUND_AXIS) return;
  Matrix3& m = cam.camera_frame.rotation;
  m.row[2] = d;
  Vector3D::Cross(m.row[0], up, m.row[2]);
  Vector3D::Cross(m.row[1], m.row[2], m.row[0]);
  Matrix3::Orthonormalize(m);
}

void CameraChase(int kind, int from_kind, ViewportCamera& cam) {
  const bool paused = PhysicsIsPaused();
  const bool front = kind == CAMERA_TYPE_FRONT;
  const Frame& focus = cam.focus_frame;
  if (cam.cut) {
    cam.chase_blend_time = 0.0f;
    if (IsChaseKind(from_kind) || kind == CAMERA_TYPE_CHASE_APPROACH) {
      cam.chase_from_kind = from_kind;
    } else {
      cam.chase_approach_time = 0.0f;
      cam.chase_from_kind = CAMERA_TYPE_CHASE;
    }
    const bool approaching =
        cam.chase_from_kind == CAMERA_TYPE_CHASE_APPROACH || kind == CAMERA_TYPE_CHASE_APPROACH;
    if (!(approaching && !cam.focus_changed)) cam.chase_approach_time = 0.0f;
    if (!IsChaseKind(from_kind) || cam.focus_changed) {
      cam.chase_frame = focus;
      Vector3D::AddScaled(cam.chase_frame.origin, cam.chase_frame.origin, focus.rotation.row[2],
                          -RESTART_BEHIND);
      cam.chase_frame.origin.y += front ? -RESTART_ABOVE : RESTART_ABOVE;
      cam.chase_approach_time = 0.0f;
    }
  }
  float blend = SignedSmoothStep(Clamp(cam.chase_blend_time * BLEND_RATE, 0.0f, 1.0f));
  if (kind == CAMERA_TYPE_CHASE_APPROACH) {
    if (!paused) cam.chase_approach_time += SECONDS_PER_TICK;
    blend = 1.0f;
  }
  Vector3D target = focus.origin;
  cam.fov = kind == CAMERA_TYPE_CHASE ? CAMERA_CHASE_CLOSE_FOV : CAMERA_CHASE_FOV;
  target.y += Lerp(ChaseHeight(cam.chase_from_kind), ChaseHeight(kind), blend);

  cam.camera_frame = cam.chase_frame;
  CameraLookAt(cam.camera_frame.origin, target, cam, UP_VECTOR);
  // Slide sideways toward the car's path; a car coming at the camera pushes it aside.
  const float speed_sqr = VectorLengthSqr(cam.velocity);
  Vector3D dir = cam.velocity;
  if (speed_sqr >= 1.0f) Vector3D::Scale(dir, dir, 1.0f / Sqrt(speed_sqr));
  if (!paused) {
    const Vector3D& x = cam.camera_frame.rotation.row[0];
    const float along_x = Vector3D::Dot(dir, x);
    float shift;
    if (speed_sqr < 1.0f || Vector3D::Dot(dir, cam.camera_frame.rotation.row[2]) >= 0.0f)
      shift = SLIDE_RATE * along_x;
    else
      shift = SLIDE_RATE * (along_x > 0.0f ? 1.0f : -1.0f);
    Vector3D::AddScaled(cam.camera_frame.origin, cam.camera_frame.origin, x, shift);
  }
  CameraLookAt(cam.camera_frame.origin, target, cam, UP_VECTOR);
  const float d = Lerp(ChaseDistance(cam.chase_from_kind, cam.chase_approach_time),
                       ChaseDistance(kind, cam.chase_approach_time), blend);
  Vector3D::AddScaled(cam.camera_frame.origin, target, cam.camera_frame.rotation.row[2], d);
  cam.chase_frame = cam.camera_frame;
  Vector3D& origin = cam.camera_frame.origin;
  origin.y -= CAMERA_DROP;

  if (front || (cam.focus != nullptr && cam.focus->GetLookBack())) {
    Vector3D::Scale(origin, focus.origin, 2.0f);
    Vector3D::Sub(origin, origin, cam.chase_frame.origin);
    origin.y += MirrorRise(kind);
    CameraLookAt(origin, target, cam, UP_VECTOR);
  }

  const float base = origin.y;
  const float step = front ? FRONT_GROUND_STEP : GROUND_STEP;
  Vector3D ground = origin;
  if (!BGTerrainSnapPoint(&cam.terrain_cookie, &ground)) {
    origin.y = base;
    cam.chase_lift = CHASE_LIFT_MAX - (CHASE_LIFT_MAX - cam.chase_lift) * CHASE_LIFT_KEEP;
  } else {
    origin.y = Max(ground.y + step, base);
    cam.chase_lift *= CHASE_LIFT_KEEP;
  }
  cam.chase_lift = Clamp(cam.chase_lift, 0.0f, CHASE_LIFT_MAX);
  origin.y += cam.chase_lift;
  CameraLookAt(origin, target, cam, UP_VECTOR);
  if (!paused) cam.chase_blend_time = Min(cam.chase_blend_time + SECONDS_PER_TICK, MAX_BLEND_TIME);
}
