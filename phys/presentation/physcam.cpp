// The camera records, their life cycle, the update pipeline every type shares, the type
// dispatch, the camera groups and the camera exports.
#include "presentation/physcam.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgpx.h"
#include "core/bgterrain.h"
#include "core/exportutil.h"
#include "core/fptime.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "vehicle/car.h"

const float CAMERA_DEFAULT_FOV = DegToRad(97.5f);         // deg -> rad
const float CAMERA_FIXED_FRAME_FOV = DegToRad(50.0f);     // deg -> rad
const float CAMERA_DASH_FOV = DegToRad(45.0f);            // deg -> rad
const float CAMERA_ROOF_FOV = DegToRad(60.0f);            // deg -> rad
const float CAMERA_CHASE_CLOSE_FOV = DegToRad(60.0f);     // deg -> rad
const float CAMERA_CHASE_FOV = DegToRad(82.5f);           // deg -> rad
const float CAMERA_PITBOX_FOV_AT_LOAD = DegToRad(82.5f);  // deg -> rad
const float CAMERA_RESET_FOV = DegToRad(67.5f);           // deg -> rad

const float TV_JOLT_MAX_DISTANCE_SQR = Sqr(30.0f);  // (30 m)^2

const Vector3D UP_VECTOR(0.0f, 1.0f, 0.0f);

CameraGroup g_camera_groups[CAMERA_GROUP_COUNT];
CenterLine* g_cam_centerline = nullptr;
float g_cam_track_length = 0.0f;

namespace {

// The stall-relative pit-stall view until the host sets one (rad, m).
const Vector3D PITBOX_DEFAULT_ANGLES(0.252675f, -3.627522f, -0.001083f);
const Vector3D PITBOX_DEFAULT_OFFSET(-0.6999f, 1.43116f, -2.709335f);
constexpr float PITBOX_DEFAULT_FOV = 0.872665f;  // rad

constexpr float OVERHEAD_HEIGHT = 10.1f;       // m above the focus car, type 8
constexpr float OVERHEAD_HIGH_HEIGHT = 50.0f;  // m above the focus car, type 14

// A focus that moves farther than this between updates while slower than the speed below
// was put somewhere (a reset), not driven there.
constexpr float FOCUS_JUMP_DISTANCE_SQR = 4.0f;  // (2 m)^2
constexpr float FOCUS_JUMP_SPEED_SQR = 400.0f;   // (20 m/s)^2

// The in-car groups over g_camera_presets: {first, count}.
constexpr CameraGroup IN_CAR_GROUPS[CAMERA_GROUP_COUNT - 1] = {
    {0, 1, 0}, {1, 1, 0}, {2, 5, 0}, {7, 3, 0}};

ViewportCamera g_cameras[MAX_VIEWPORTS];
bool g_user_changed_camera = false;
int g_last_camera_tick = 0;

bool IsSameShot(int a, int b) {
  return (a == CAMERA_TYPE_CHASE && b == CAMERA_TYPE_CHASE_ALT2) ||
         (a == CAMERA_TYPE_CHASE_ALT2 && b == CAMERA_TYPE_CHASE);
}

bool TVGroupHasOrigin(int group) {
  for (int i = 0; i < g_tv_origins.Count(); ++i)
    if (g_tv_origins[i].group == group) return true;
  return false;
}

// The user asked for the type shown already: its group shows its next member.
void CycleGroup(ViewportCamera& cam) {
  const int g = CameraGroupOfType(cam.type);
  if (g == CAMERA_GROUP_NONE) return;
  CameraGroup& group = g_camera_groups[g];
  group.current = (group.current + 1) % group.count;
  if (group.count > 1) cam.cut = 1;
  if (g != CAMERA_GROUP_TV) return;
  // A TV group without origins is passed over; when none has any, one full turn ends it.
  for (int tries = 0; tries < group.count && !TVGroupHasOrigin(group.current + 2); ++tries)
    group.current = (group.current + 1) % group.count;
}

void RunType(ViewportCamera& cam) {
  switch (cam.type) {
    case CAMERA_TYPE_DASH: CameraDash(cam); break;
    case CAMERA_TYPE_ROOF:
    case CAMERA_TYPE_ROOF_ALT: CameraRoof(cam); break;
    case CAMERA_TYPE_XRAY: CameraXRay(cam); break;
    case CAMERA_TYPE_REAR_VIEW: CameraRearView(cam); break;
    case CAMERA_TYPE_CHASE:
    case CAMERA_TYPE_CHASE_HIGH:
    case CAMERA_TYPE_CHASE_FAR:
    case CAMERA_TYPE_FRONT:
    case CAMERA_TYPE_CHASE_APPROACH: CameraChase(cam.type, cam.prev_type, cam); break;
    case CAMERA_TYPE_OVERHEAD: CameraOverhead(cam, OVERHEAD_HEIGHT); break;
    case CAMERA_TYPE_OVERHEAD_HIGH: CameraOverhead(cam, OVERHEAD_HIGH_HEIGHT); break;
    case CAMERA_TYPE_TV: CameraTV(cam); break;
    case CAMERA_TYPE_PITBOX_FROZEN: CameraPitboxFrozen(cam); break;
    case CAMERA_TYPE_PITBOX_ON_CAR: CameraPitboxOnCar(cam); break;
    case CAMERA_TYPE_FIXED_FRAME:
    case CAMERA_TYPE_ROLLING_START: CameraFixedFrame(cam, cam.type); break;
    case CAMERA_TYPE_PIT_STALL: CameraPitStall(cam); break;
    case CAMERA_TYPE_CHASE_ALT:
    case CAMERA_TYPE_CHASE_ALT2: CameraChase(CAMERA_TYPE_CHASE, cam.prev_type, cam); break;
    default: camera_car(cam, cam.type - CAMERA_TYPE_IN_CAR_1 + 1); break;  // 10..13
  }
}

// Viewport 0's current in-car preset, or none when it shows no in-car group.
const CameraPreset* ViewportZeroPreset() {
  const int g = CameraGroupOfType(g_cameras[0].type);
  if (g < 1 || g >= CAMERA_GROUP_COUNT) return nullptr;
  const CameraGroup& group = g_camera_groups[g];
  return &g_camera_presets[group.first + group.current];
}

}  // namespace

ViewportCamera& GetViewportCamera(int vid) {
  BG_ASSERT(vid >= 0);
  BG_ASSERT(vid < MAX_VIEWPORTS);
  return g_cameras[vid];
}

int CameraGroupOfType(int type) {
  if (type == CAMERA_TYPE_TV) return CAMERA_GROUP_TV;
  if (type >= CAMERA_TYPE_IN_CAR_1 && type <= CAMERA_TYPE_IN_CAR_4) return type - CAMERA_TYPE_TV;
  return CAMERA_GROUP_NONE;
}

float CameraLonOf(const Vector3D& point) {
  ILPos pos;
  const Vec2 ground(point.x, point.z);
  if (!IdealLineFindPos(&pos, nullptr, g_cam_centerline->GetHeadSegment(), ground,
                        g_cam_centerline->GetPitMode()))
    return 0.0f;
  return pos.GetDistance();
}

void PhysCameraBegin() {
  for (ViewportCamera& cam : g_cameras) {
    MemZero(&cam, sizeof cam);
    cam.requested_focus_car = 0;
    cam.focus_car = 0;
    cam.requested_type = CAMERA_TYPE_OVERHEAD;
    cam.type = CAMERA_TYPE_OVERHEAD;
    cam.prev_type = CAMERA_TYPE_OVERHEAD;
    cam.smooth_up = UP_VECTOR;
    cam.smooth_accel = ZERO_VECTOR;
    cam.cut = 1;
    Frame::SetIdentity(cam.camera_frame);
    Frame::SetIdentity(cam.focus_frame);
    Frame::SetIdentity(cam.chase_frame);
    Frame::SetIdentity(cam.pitbox_frame);
    cam.velocity = ZERO_VECTOR;
    cam.focus_velocity = ZERO_VECTOR;
    cam.focus = nullptr;
    cam.prev_focus = nullptr;
    cam.pitbox_fov = DegToRad(67.5f);  // deg -> rad
  }
  MemZero(g_camera_groups, sizeof g_camera_groups);
  // The fixed frames read only the track line, which the cameras' own centerline carries.
  g_cam_centerline = new ("cam_centerline", NewTag{}) CenterLine();
  g_cam_track_length = g_cam_centerline->GetLoopLength(0);
  CameraBuildFixedFrames();
  for (int g = 1; g < CAMERA_GROUP_COUNT; ++g) g_camera_groups[g] = IN_CAR_GROUPS[g - 1];
  TVCamsBegin();
  PhysCameraReset(nullptr);
}

void PhysCameraReset(PhysCameraFocusLookup focus) {
  for (int vid = 0; vid < MAX_VIEWPORTS; ++vid) {
    ViewportCamera& cam = g_cameras[vid];
    cam.chase_approach_time = 0.0f;
    cam.chase_blend_time = 0.0f;
    cam.prev_focus = nullptr;
    if (focus != nullptr) cam.requested_focus_car = focus(vid);
    cam.cut = 1;
    cam.focus_changed = 1;
    cam.prev_focus_origin = ZERO_VECTOR;
    cam.smooth_up = UP_VECTOR;
    cam.current_tv_cam = 0;
    cam.current_tv_ori = 0;
    // No origin yet: the first TV update after a reset chooses among the cameras of the car's
    // origin, rather than showing camera 0 wherever it stands.
    cam.last_tv_ori = -1;
    cam.prev_fov = CAMERA_RESET_FOV;
    MemZero(&cam.shake, sizeof cam.shake);
    cam.zoom = ZoomState{0, 0, 1.0f};
    cam.intro.pacecar_starts_on_track = PITINFOPitInfoDoesPacecarStartOnTrack(PhysicsIsLongIntro());
    cam.intro.data = RaceIntroCamData{-1, -1, -1.0f};
    if (!PhysicsIsRaceday()) {
      Frame::SetIdentity(cam.pitbox_frame);
      RotateFrameByAngles(cam.pitbox_frame, PITBOX_DEFAULT_ANGLES);
      Frame::TranslateLocal(cam.pitbox_frame, PITBOX_DEFAULT_OFFSET);
      cam.pitbox_fov = PITBOX_DEFAULT_FOV;
    }
    TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
    cam.last_tv_kind = CAMERA_TYPE_FIXED_FRAME;
  }
  BuildShakeTable();
}

void PhysCameraEnd() {
  if (g_cam_centerline != nullptr) BGDelete(g_cam_centerline);
  g_cam_centerline = nullptr;
}

void PhysCameraUpdateViewport(CameraOutput* out, int viewport) {
  BG_ASSERT_TEXT(out != nullptr, "out != NULL");
  ViewportCamera& cam = GetViewportCamera(viewport);
  if (cam.requested_type < 0 || cam.requested_type >= CAMERA_TYPE_COUNT)
    cam.requested_type = CAMERA_TYPE_CHASE;
  cam.type = cam.requested_type;
  cam.focus_car = cam.requested_focus_car;
  cam.fov = cam.type == CAMERA_TYPE_FIXED_FRAME ? CAMERA_FIXED_FRAME_FOV : CAMERA_DEFAULT_FOV;
  cam.focus = FindCar(cam.focus_car);
  const int tick = PhysicsGetTick();
  cam.dt = Max(0.0f, static_cast<float>(tick - g_last_camera_tick) * SECONDS_PER_TICK);
  g_last_camera_tick = tick;
  if (cam.focus != nullptr) {
    cam.focus_frame = cam.focus->GetFrame();
    cam.focus_velocity = cam.focus->GetVelocity();
    cam.velocity = cam.focus_velocity;
    Frame::TranslateLocal(cam.focus_frame, cam.focus->GetModelOffset());
    const bool jumped = DistanceSqrBetween(cam.focus_frame.origin, cam.prev_focus_origin) >
                            FOCUS_JUMP_DISTANCE_SQR &&
                        VectorLengthSqr(cam.velocity) < FOCUS_JUMP_SPEED_SQR;
    if (cam.type != cam.prev_type && !IsSameShot(cam.type, cam.prev_type)) cam.cut = 1;
    if (!cam.cut && g_user_changed_camera) CycleGroup(cam);
    g_user_changed_camera = false;
    if (jumped) {
      cam.focus_changed = 1;
      cam.cut = 1;
    }
    if (cam.focus != cam.prev_focus) {
      cam.focus_changed = 1;
      cam.prev_focus = cam.focus;
      cam.cut = 1;
    }
    if (cam.cut) TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
    cam.prev_focus_origin = cam.focus_frame.origin;
    RunType(cam);
    cam.prev_type = cam.type;
    cam.prev_fov = cam.fov;
  }
  out->frame = cam.camera_frame;
  out->velocity = cam.velocity;
  out->fov = cam.fov;
  out->type = cam.type;
  out->focus_car = cam.focus_car;
  cam.cut = 0;
  cam.focus_changed = 0;
}

void PhysCameraInvalidateTerrainCookies() {
  for (ViewportCamera& cam : g_cameras) TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
}

int PhysCameraGetType(int viewport) { return GetViewportCamera(viewport).type; }

int PhysCameraGetFocusCar(int viewport) { return GetViewportCamera(viewport).focus_car; }

void PhysCameraFocusCar(int viewport, int car) {
  GetViewportCamera(viewport).requested_focus_car = car;
}

// ---- Exports ----

PHYS_EXPORT void CameraSetType(int type, int viewport, int user) {
  GuardedExport([&] {
    GetViewportCamera(viewport).requested_type = type;
    g_user_changed_camera = user != 0;
  });
}

PHYS_EXPORT void CameraSetFocusCar(int car, int viewport) {
  GuardedExport([&] { GetViewportCamera(viewport).requested_focus_car = car; });
}

PHYS_EXPORT void CameraSetPitboxCameraFrame(const PhysFrame* frame, float fov, int viewport) {
  GuardedExport([&] {
    ViewportCamera& cam = GetViewportCamera(viewport);
    BG_ASSERT_TEXT(frame != nullptr, "frame != NULL");
    cam.pitbox_frame = *AsFrame(frame);
    cam.pitbox_fov = fov;
  });
}

PHYS_EXPORT void CameraGetTVCamInfo(TVCamInfo* info, int viewport) {
  GuardedExport([&] {
    const ViewportCamera& cam = GetViewportCamera(viewport);
    BG_ASSERT_TEXT(info != nullptr, "info != NULL");
    info->camera = cam.current_tv_cam;
    info->has_rotation = cam.last_tv_kind == 0 ? 1 : 0;
    PXFrameFromFrame(info->frame, cam.camera_frame);
    info->fov = cam.fov;
  });
}

PHYS_EXPORT bool CameraGetRaceIntroCamData(RaceIntroCamData* data) {
  return GuardedExport(false, [&] {
    BG_ASSERT_TEXT(data != nullptr, "data != NULL");
    const RaceIntroCamData& intro = g_cameras[0].intro.data;
    if (intro.c >= 0.0f) {
      *data = intro;
      return true;
    }
    *data = RaceIntroCamData{-1, -1, -1.0f};
    return false;
  });
}

PHYS_EXPORT int PhysCameraShouldNotDrawCar() {
  return GuardedExport(0, [] {
    const CameraPreset* preset = ViewportZeroPreset();
    return preset != nullptr ? static_cast<int>(preset->no_draw_car) : 0;
  });
}

PHYS_EXPORT int PhysCameraShouldDrawXRay() {
  return GuardedExport(0, [] {
    const CameraPreset* preset = ViewportZeroPreset();
    return preset != nullptr && preset->kind == PRESET_XRAY ? 1 : 0;
  });
}

PHYS_EXPORT int PhysCameraShouldDrawDash() {
  return GuardedExport(0, [] {
    const CameraPreset* preset = ViewportZeroPreset();
    return preset != nullptr && preset->kind == PRESET_DASH ? 1 : 0;
  });
}

PHYS_EXPORT int PhysCameraShouldNotDrawShadow(int pass) {
  return GuardedExport(0, [&] {
    if (pass == 1) return 1;
    const CameraPreset* preset = ViewportZeroPreset();
    return preset != nullptr ? static_cast<int>(preset->no_draw_shadow) : 0;
  });
}
