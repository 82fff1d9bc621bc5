// The framing of a TV shot once the director has placed the camera: the camera's stored
// rotation, or aimed at the look target with a fixed or automatic field of view (optionally
// kept near the car); and the TV cameras' motion: the hand-held shake of the look target, the
// push-in after a cut and the jolt when a fast car passes close.
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "presentation/physcam.h"
#include "race/ndeity.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "vehicle/car.h"

ShakeEntry g_array[SHAKE_TABLE_SIZE];

namespace {

// Automatic field of view: a subject of this size framed as 67.5 deg frames it at 1 m.
constexpr float AIM_SUBJECT_SIZE = 30.5f;  // m
const float AIM_REFERENCE_HALF_FOV_TAN = Tan(DegToRad(67.5f) * 0.5f);
const float AIM_MIN_FOV = DegToRad(18.75f);  // deg -> rad
const float AIM_MAX_FOV = DegToRad(112.5f);  // deg -> rad
constexpr float AIM_MIN_ZOOM = 0.1f;

// Kind 3: closes 85 % of its distance beyond 25 m and frames a 5.08 m subject.
constexpr float LIMITED_KEEP_DISTANCE = 25.0f;  // m
constexpr float LIMITED_ZOOM = 6.0f;
constexpr float LIMITED_KEEP_FRACTION = 0.15f;
constexpr float LIMITED_SLACK = 3.0f;  // m

// Shake table.
constexpr float SHAKE_LEAD_DEGREES = 6.0f;  // drawn in degrees, kept converted (s of travel)
constexpr float SHAKE_RISE_DEGREES = 1.0f;  // drawn in degrees, kept converted (m per m/s)
constexpr int SHAKE_MIN_MS = 500, SHAKE_MAX_MS = 1500;

// Push-in: hold, then glide until this far from the target.
constexpr float ZOOM_HOLD_MS = 1000.0f, ZOOM_END_MS = 2500.0f;
constexpr float ZOOM_NEAREST = 30.0f;  // m

// Jolt.
constexpr float JOLT_LOOK_AHEAD = 10.0f;  // m down the track from the camera
constexpr float JOLT_WINDOW = 30.0f;      // m beyond that
constexpr float JOLT_MIN_SPEED = 45.0f, JOLT_FULL_SPEED = 46.0f;  // m/s
constexpr float JOLT_MAX_ANGLE = 0.002f;                          // rad per axis

}  // namespace

void TVCamApplyRotation(ViewportCamera& cam, const TVCam& tv) {
  const TVCam* cp = &tv;
  BG_ASSERT_TEXT(cp->hasRot(), "cam->hasRot()");
  MatrixFromQuaternion(cam.camera_frame.rotation, tv.rot);
  cam.fov = DegToRad(tv.fov);
}

void CameraAim(ViewportCamera& cam, float fov, float keep_distance, float zoom,
               float keep_fraction) {
  Frame& f = cam.camera_frame;
  Matrix3& m = f.rotation;
  Vector3D::Sub(m.row[2], cam.look_target, f.origin);
  if (IS_ZERO(m.row[2].x) && IS_ZERO(m.row[2].z)) {
    m.row[2].x = cam.focus_frame.rotation.row[2].x;
    m.row[2].z = cam.focus_frame.rotation.row[2].z;
  }
  Vector3D::Cross(m.row[0], UP_VECTOR, m.row[2]);
  Vector3D::Cross(m.row[1], m.row[2], m.row[0]);
  Matrix3::Orthonormalize(m);
  float dist = DistanceBetween(f.origin, cam.look_target);
  if (keep_distance > 0.0f) {
    Vector3D::AddScaled(f.origin, f.origin, m.row[2],
                        (dist - keep_distance) * (1.0f - keep_fraction));
    dist = DistanceBetween(f.origin, cam.look_target);
  }
  const float size = zoom > AIM_MIN_ZOOM ? AIM_SUBJECT_SIZE / zoom : AIM_SUBJECT_SIZE;
  const float auto_fov =
      Clamp(2.0f * Atan(size / dist * AIM_REFERENCE_HALF_FOV_TAN), AIM_MIN_FOV, AIM_MAX_FOV);
  cam.fov = fov > 0.0f ? fov : auto_fov;
  cam.prev_fov = cam.fov;
}

void CameraAimLimited(ViewportCamera& cam) {
  const ViewportCamera* cp = &cam;
  const Vector3D& focus = cam.focus_frame.origin;
  const float d = DistanceBetween(cam.camera_frame.origin, focus);
  if (d > MAX_DIST) {
    Vector3D away;
    Vector3D::Sub(away, cam.camera_frame.origin, focus);
    Vector3D::AddScaled(cam.camera_frame.origin, focus, away, MAX_DIST / d);
  }
  BG_ASSERT(DistanceBetween(cp->camera_frame.origin, cp->focus_frame.origin) < MAX_DIST + 3.0f);
  CameraAim(cam, -1.0f, LIMITED_KEEP_DISTANCE, LIMITED_ZOOM, LIMITED_KEEP_FRACTION);
}

void BuildShakeTable() {
  for (ShakeEntry& e : g_array) {
    e.lead = DegToRad(BGRandomFloat(RANDOM_STREAM_CAMERA, -SHAKE_LEAD_DEGREES, SHAKE_LEAD_DEGREES));
    e.rise = DegToRad(BGRandomFloat(RANDOM_STREAM_CAMERA, -SHAKE_RISE_DEGREES, SHAKE_RISE_DEGREES));
    e.time = BGRandomRange(RANDOM_STREAM_CAMERA,
                           BGRandomRange(RANDOM_STREAM_CAMERA, SHAKE_MIN_MS, SHAKE_MAX_MS),
                           SHAKE_MAX_MS);
  }
}

void ShakeState::Update(int ms, bool paused) {
  if (paused) {
    last_ms = ms;
    return;
  }
  m_cur_delta += ms - last_ms;
  last_ms = ms;
  while (m_cur_delta > g_array[m_cur_index].time) {
    m_cur_delta -= g_array[m_cur_index].time;
    m_cur_index = (m_cur_index + 1) % SHAKE_TABLE_SIZE;
  }
  BG_ASSERT(m_cur_delta <= g_array[m_cur_index].time);
  const ShakeEntry& cur = g_array[m_cur_index];
  const ShakeEntry& next = g_array[(m_cur_index + 1) % SHAKE_TABLE_SIZE];
  frac = SignedSmoothStep(static_cast<float>(m_cur_delta) / static_cast<float>(cur.time));
  lead = Lerp(cur.lead, next.lead, frac);
  rise = Lerp(cur.rise, next.rise, frac);
}

void ShakeState::Apply(Vector3D* target, const Vector3D& focus_origin,
                       const Vector3D& focus_velocity) const {
  Vector3D offset;
  Vector3D::Scale(offset, focus_velocity, lead);
  offset.y += rise * Vector3D::Length(focus_velocity);
  Vector3D::Add(*target, focus_origin, offset);
}

void ZoomState::Update(int ms, bool paused, bool new_origin) {
  if (new_origin) {
    start_ms = ms;
    elapsed_ms = 0;
  }
  if (paused) {
    start_ms = ms;
    return;
  }
  elapsed_ms += ms - start_ms;
  start_ms = ms;
  frac = SignedSmoothStep(
      Remap(ZOOM_HOLD_MS, ZOOM_END_MS, 0.0f, 1.0f, static_cast<float>(elapsed_ms)));
}

void ZoomState::PushIn(Vector3D* camera_origin, const Vector3D& camera_z,
                       const Vector3D& look_target) const {
  const float dist = DistanceBetween(*camera_origin, look_target);
  Vector3D::AddScaled(*camera_origin, *camera_origin, camera_z,
                      Lerp(0.0f, dist - ZOOM_NEAREST, frac));
}

void TVCamJolt(bool paused, Frame* frame, const Vector3D& camera_position) {
  if (paused) return;
  const float ref = CameraLonOf(frame->origin) + JOLT_LOOK_AHEAD;
  const Car* best = nullptr;
  float best_dsqr = TV_JOLT_MAX_DISTANCE_SQR;
  for (int i = 0; i < DeityGetCarCount(); ++i) {
    const Car* car = FindCar(i);
    IDeityProxy* proxy = DeityGetCarProxy(i);
    if (car == nullptr || proxy == nullptr) continue;
    float d = proxy->GetCenterLine()->GetDistance() - ref;
    if (d < 0.0f) d += g_cam_track_length;
    const float dsqr = DistanceSqrBetween(camera_position, car->GetPosition());
    if (d < JOLT_WINDOW && dsqr < best_dsqr) {
      best = car;
      best_dsqr = dsqr;
    }
  }
  if (best == nullptr) return;
  const float m = Remap(JOLT_MIN_SPEED, JOLT_FULL_SPEED, 0.0f, 1.0f, best->GetForwardSpeed()) *
                  Remap(TV_JOLT_MAX_DISTANCE_SQR, 0.0f, 0.0f, 1.0f, best_dsqr) * JOLT_MAX_ANGLE;
  Vector3D v;
  v.z = BGRandomFloat(RANDOM_STREAM_CAMERA, -m, m);
  v.y = BGRandomFloat(RANDOM_STREAM_CAMERA, -m, m);
  v.x = BGRandomFloat(RANDOM_STREAM_CAMERA, -m, m);
  Matrix3 jolt;
  Matrix3::FromRotationVector(jolt, v);
  Matrix3::Multiply(frame->rotation, frame->rotation, jolt);
}
