// The cameras that hang on the focus car or stand still: the dash camera with head motion, the
// roof, x-ray and rear views, the overhead views, the pit-box and pit-stall views, the two
// fixed track-side frames and the in-car preset groups with their table.
#include "core/bglog.h"
#include "core/bgpitinfo.h"
#include "core/bgterrain.h"
#include "presentation/physcam.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "vehicle/car.h"

// Filled at load. Offsets m, angles deg (one rotation vector each), fov deg.
const CameraPreset g_camera_presets[CAMERA_PRESET_COUNT] = {
    {PRESET_MOUNT, {0.7f, 0.6f, 0.0f}, {0.0f, -90.0f, 0.0f}, 60.0f, 1, 1},  // right door
    {PRESET_MOUNT, {-0.7f, 0.6f, 0.0f}, {0.0f, 90.0f, 0.0f}, 60.0f, 1, 1},  // left door
    {PRESET_MOUNT, {0.0f, 0.8f, 1.524f}, {0.0f, 0.0f, 0.0f}, 80.0f, 1, 1},  // bumper
    {CAMERA_TYPE_CHASE, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0, 0},
    {CAMERA_TYPE_CHASE_HIGH, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0, 0},
    {PRESET_XRAY, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 1, 0},
    {PRESET_DASH, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 1, 1},
    {PRESET_MOUNT, {0.0f, 0.7f, -1.426f}, {1.2f, 180.0f, 1.6f}, 60.0f, 1, 1},  // looking back
    {CAMERA_TYPE_FRONT, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0, 0},
    {PRESET_MOUNT, {0.0f, 1.4f, 1.2f}, {0.3f, 178.5f, -2.2f}, 71.85f, 0, 0},  // roof, back
};

Frame g_pitbox_frame = {};
float g_pitbox_fov = CAMERA_PITBOX_FOV_AT_LOAD;

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = 1.5707964f;          // rad
const float LOOK_AXIS_ANGLE = DegToRad(5.0f);  // rad of turn per unit of the look axis

// Dash camera.
constexpr float DASH_GROUND_LIMIT = 0.8660254f;    // cos 30 deg: ground steeper than this gives way
constexpr float DASH_UP_KEEP = 0.95f;              // per update
constexpr float DASH_ACCEL_KEEP = 0.96f;           // per update
constexpr float DASH_HEAD_SHIFT = -0.005f * 5.0f;  // m per g

const Vector3D ROOF_MOUNT(0.0f, 1.12f, 0.127f);    // m, car coordinates
const Vector3D XRAY_MOUNT(0.0f, 0.8f, -0.1f);      // m
const Vector3D REAR_VIEW_MOUNT(0.0f, 1.6f, 0.5f);  // m, in the turned frame

constexpr float PIT_STALL_REVERSED_SHIFT = 5.0f;  // m along the reversed stall direction

// Fixed frames.
constexpr float FIXED_FRAME_LIFT = 2.0f;  // m above the ground
constexpr float FIXED_FRAME_WIDTH_FRACTION = 0.3f;
constexpr float FIXED_FRAME_EDGE = 0.305f;     // m
constexpr float FIXED_FRAME_A_ANGLE = 2.088f;  // rad
constexpr float FIXED_FRAME_B_ANGLE = 4.176f;  // rad

Frame g_fixed_frame_a;  // type 17
Frame g_fixed_frame_b;  // type 18

// Turns the camera by the player's look-sideways axis (the other way while looking back).
void ApplyLookAxis(ViewportCamera& cam) {
  if (cam.focus == nullptr) return;
  float a = cam.focus->GetLookAxis() * LOOK_AXIS_ANGLE;
  if (cam.focus->GetLookBack()) a = -a;
  RotateFrameByAngles(cam.camera_frame, Vector3D(0.0f, a, 0.0f));
}

bool LooksBack(const ViewportCamera& cam) {
  return cam.focus != nullptr && cam.focus->GetLookBack();
}

void CameraMount(ViewportCamera& cam, const Vector3D& offset) {
  cam.camera_frame = cam.focus_frame;
  Frame::TranslateLocal(cam.camera_frame, offset);
}

// Rows from an up row and a forward row: X = Y x Z, Z = X x Y, made orthonormal.
void SetRowsFromUp(Matrix3& m, const Vector3D& up, const Vector3D& forward) {
  m.row[1] = up;
  Vector3D::Cross(m.row[0], m.row[1], forward);
  Vector3D::Cross(m.row[2], m.row[0], m.row[1]);
  Matrix3::Orthonormalize(m);
}

// The kind of a group's current preset, or of the preset before it.
int PresetKind(int group, int step_back) {
  const CameraGroup& g = g_camera_groups[group];
  const int index = (g.current - step_back + g.count) % g.count;
  return g_camera_presets[g.first + index].kind;
}

}  // namespace

void CameraDash(ViewportCamera& cam) {
  if (cam.cut) {
    cam.smooth_up = UP_VECTOR;
    cam.smooth_accel = ZERO_VECTOR;
  }
  cam.fov = CAMERA_DASH_FOV;
  CameraMount(cam, cam.focus->GetEyePoint());
  const Matrix3& car = cam.focus_frame.rotation;
  const Vector3D& u = car.row[1];
  Vector3D n;
  if (!BGTerrainProbe(&cam.terrain_cookie, cam.focus_frame.origin.x, cam.focus_frame.origin.z,
                      nullptr, &n, nullptr)) {
    n = u;
  } else {
    const float c =
        Max(0.0f, (Vector3D::Dot(n, u) - DASH_GROUND_LIMIT) / (1.0f - DASH_GROUND_LIMIT));
    Vector3D blended;
    Vector3D::Scale(blended, n, c);
    Vector3D::AddScaled(n, blended, u, 1.0f - c);
  }
  const float k = cam.cut ? 0.0f : DASH_UP_KEEP;
  Vector3D kept;
  Vector3D::Scale(kept, cam.smooth_up, k);
  Vector3D::AddScaled(cam.smooth_up, kept, n, 1.0f - k);
  Vector3D up;
  Vector3D::Scale(up, cam.smooth_up, 0.5f);
  Vector3D::AddScaled(up, up, u, 0.5f);
  SetRowsFromUp(cam.camera_frame.rotation, up, car.row[2]);
  if (!cam.cut) {
    const Vector3D accel(cam.focus->GetLocalAccelX(), cam.focus->GetLocalAccelY(),
                         cam.focus->GetLocalAccelZ());
    Vector3D::Scale(cam.smooth_accel, cam.smooth_accel, DASH_ACCEL_KEEP);
    Vector3D::AddScaled(cam.smooth_accel, cam.smooth_accel, accel, 1.0f - DASH_ACCEL_KEEP);
    Vector3D& origin = cam.camera_frame.origin;
    Vector3D::AddScaled(origin, origin, car.row[2], DASH_HEAD_SHIFT * accel.z);
    Vector3D::AddScaled(origin, origin, car.row[1],
                        DASH_HEAD_SHIFT * 2.0f * (accel.y - 0.9f * cam.smooth_accel.y));
  }
  ApplyLookAxis(cam);
  RotateFrameByAngles(cam.camera_frame, Vector3D(cam.focus->GetEyePitch(), 0.0f, 0.0f));
  if (cam.focus->GetLookBack()) RotateFrameByAngles(cam.camera_frame, Vector3D(0.0f, PI, 0.0f));
}

void CameraRoof(ViewportCamera& cam) {
  if (LooksBack(cam)) return CameraRearView(cam);
  cam.fov = CAMERA_ROOF_FOV;
  CameraMount(cam, ROOF_MOUNT);
  ApplyLookAxis(cam);
}

void CameraXRay(ViewportCamera& cam) {
  if (LooksBack(cam)) return CameraRearView(cam);
  CameraMount(cam, XRAY_MOUNT);
  ApplyLookAxis(cam);
}

void CameraRearView(ViewportCamera& cam) {
  cam.camera_frame = cam.focus_frame;
  RotateFrameByAngles(cam.camera_frame, Vector3D(0.0f, PI, 0.0f));
  Frame::TranslateLocal(cam.camera_frame, REAR_VIEW_MOUNT);
  cam.fov = CAMERA_ROOF_FOV;
}

void CameraOverhead(ViewportCamera& cam, float height) {
  Matrix3::SetIdentity(cam.camera_frame.rotation);
  RotateFrameByAngles(cam.camera_frame.rotation, Vector3D(HALF_PI, 0.0f, 0.0f));  // looking down
  cam.camera_frame.origin = cam.focus_frame.origin;
  cam.camera_frame.origin.y += height;
  cam.velocity.y = 0.0f;
}

void CameraPitboxFrozen(ViewportCamera& cam) {
  if (cam.cut) {
    g_pitbox_frame = cam.camera_frame;  // the last shot's pose
    g_pitbox_fov = cam.prev_fov;
  }
  cam.camera_frame = g_pitbox_frame;
  cam.fov = g_pitbox_fov;
  cam.velocity = ZERO_VECTOR;
}

void CameraPitboxOnCar(ViewportCamera& cam) {
  if (cam.cut) Frame::SetIdentity(g_pitbox_frame);
  Frame::PlaceIn(cam.camera_frame, g_pitbox_frame, cam.focus_frame);
  cam.fov = g_pitbox_fov;
}

void CameraPitStall(ViewportCamera& cam) {
  IDeityProxy* proxy = DeityGetCarProxy(cam.focus_car);
  BG_ASSERT_TEXT(proxy != nullptr, "proxy != NULL");
  const PitStall& stall = proxy->GetPitStall();
  Vec2 loc = stall.loc;
  Vec2 dir = stall.dir;
  if (BGPitInfoGetPitSide(stall.pit) < 0.0f) {
    dir.Set(-dir.x, -dir.y);
    Vec2AddScaled(loc, loc, dir, PIT_STALL_REVERSED_SHIFT);
  }
  Frame stall_frame;
  Matrix3::SetIdentity(stall_frame.rotation);
  stall_frame.origin.Set(loc.x, 0.0f, loc.y);
  Vector3D normal;
  if (BGTerrainSnapPointNewEx(&stall_frame.origin, &normal, nullptr))
    SetRowsFromUp(stall_frame.rotation, normal, Vector3D(dir.x, 0.0f, dir.y));
  Frame::PlaceIn(cam.camera_frame, cam.pitbox_frame, stall_frame);
  cam.fov = cam.pitbox_fov;
}

void CameraFixedFrame(ViewportCamera& cam, int type) {
  cam.camera_frame = type == CAMERA_TYPE_FIXED_FRAME ? g_fixed_frame_a : g_fixed_frame_b;
}

void BuildFixedFrame(Frame* frame, const ILSeg* segment, float t, float angle) {
  Vec2 p = segment->PointAt(t);
  const Vec2 tangent = segment->TangentAt(t);
  Vec2 perp;
  Vec2Perp(perp, tangent);
  Vec2AddScaled(p, p, perp, FIXED_FRAME_WIDTH_FRACTION * segment->width - FIXED_FRAME_EDGE);
  frame->origin.Set(p.x, 0.0f, p.y);
  BGTerrainSnapPointNew(&frame->origin);
  frame->origin.y += FIXED_FRAME_LIFT;
  Rotate2D(perp, angle);
  Matrix3& m = frame->rotation;
  m.row[1] = UP_VECTOR;
  m.row[2].Set(perp.x, 0.0f, perp.y);
  Vector3D::Cross(m.row[0], m.row[1], m.row[2]);
}

void CameraBuildFixedFrames() {
  ILSeg* head = g_cam_centerline->GetHeadSegment();
  BuildFixedFrame(&g_fixed_frame_a, head, 0.0f, FIXED_FRAME_A_ANGLE);
  ILPos start = g_cam_centerline->convert_meters_to_ilpos(
      PITINFOPitInfoCalcRollingStartLon0(PhysicsIsLongIntro(), -1.0f));
  if (!start.ok()) start.s = head;
  BuildFixedFrame(&g_fixed_frame_b, start.s, start.t, FIXED_FRAME_B_ANGLE);
}

void camera_car(ViewportCamera& cam, int group) {
  const CameraPreset& preset =
      g_camera_presets[g_camera_groups[group].first + g_camera_groups[group].current];
  switch (preset.kind) {
    case PRESET_DASH: return CameraDash(cam);
    case PRESET_XRAY: return CameraXRay(cam);
    case CAMERA_TYPE_CHASE:
    case CAMERA_TYPE_CHASE_HIGH:
    case CAMERA_TYPE_FRONT: {
      // Blended from what was shown: another in-car group's preset, or this group's previous.
      const int prev_group = CameraGroupOfType(cam.prev_type);
      const bool other_in_car =
          prev_group >= 1 && prev_group < CAMERA_GROUP_COUNT && prev_group != group;
      const int from = other_in_car ? PresetKind(prev_group, 0) : PresetKind(group, 1);
      return CameraChase(preset.kind, from, cam);
    }
    case PRESET_MOUNT: {
      Frame local;
      local.origin = preset.offset;
      Vector3D angles;
      Vector3D::Scale(angles, preset.angles, RADIANS_PER_DEGREE);  // deg -> rad
      Matrix3::FromRotationVector(local.rotation, angles);
      Frame::PlaceIn(cam.camera_frame, local, cam.focus_frame);
      cam.fov = DegToRad(preset.fov);
      return;
    }
    default:
      BGLog("camera_car: unexpected camera type %d", preset.kind);
      return CameraChase(CAMERA_TYPE_CHASE, cam.prev_type, cam);
  }
}
