#include "presentation/physcam.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgterrain.h"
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

const float TV_JOLT_MAX_DISTANCE_SQR = Sqr(30.0f);  // (30 m)^2

const Vector3D UP_VECTOR(0.0f, 1.0f, 0.0f);

namespace {

constexpr float OVERHEAD_HEIGHT = 10.1f;       // m above the focus car, type 8
constexpr float OVERHEAD_HIGH_HEIGHT = 50.0f;  // m above the focus car, type 14
constexpr float HALF_PI = 1.5707964f;          // rad

struct ViewportCamera {
  int32_t type;
  int32_t requested_type;
  int32_t focus_car;
  int32_t requested_focus_car;
  Frame camera_frame;
  float fov;            // rad
  Vector3D velocity;    // m/s, world
  int32_t terrain_cookie;
};

ViewportCamera g_cameras[MAX_VIEWPORTS];
CenterLine* g_cam_centerline = nullptr;

ViewportCamera& GetViewportCamera(int vid) {
  BG_ASSERT(vid >= 0);
  BG_ASSERT(vid < MAX_VIEWPORTS);
  return g_cameras[vid];
}

// Looking straight down on the focus car from above it.
void CameraOverhead(ViewportCamera& cam, const Frame& focus_frame, float height) {
  Matrix3::SetIdentity(cam.camera_frame.rotation);
  RotateFrameByAngles(cam.camera_frame.rotation, Vector3D(HALF_PI, 0.0f, 0.0f));
  cam.camera_frame.origin = focus_frame.origin;
  cam.camera_frame.origin.y += height;
  cam.velocity.y = 0.0f;
}

}  // namespace

void PhysCameraBegin() {
  for (ViewportCamera& cam : g_cameras) {
    MemSet(&cam, 0, sizeof cam);
    cam.requested_focus_car = 0;
    cam.focus_car = 0;
    cam.requested_type = CAMERA_TYPE_OVERHEAD;
    cam.type = CAMERA_TYPE_OVERHEAD;
    Frame::SetIdentity(cam.camera_frame);
    cam.fov = CAMERA_DEFAULT_FOV;
    cam.velocity = ZERO_VECTOR;
  }
  g_cam_centerline = new ("cam_centerline", NewTag{}) CenterLine();
  PhysCameraReset(nullptr);
}

void PhysCameraReset(PhysCameraFocusLookup focus) {
  for (int vid = 0; vid < MAX_VIEWPORTS; ++vid) {
    ViewportCamera& cam = g_cameras[vid];
    if (focus != nullptr) cam.requested_focus_car = focus(vid);
    TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
  }
}

void PhysCameraEnd() {
  if (g_cam_centerline != nullptr) BGDelete(g_cam_centerline);
  g_cam_centerline = nullptr;
}

void PhysCameraUpdateViewport(PhysCameraRecord* out, int viewport) {
  BG_ASSERT_TEXT(out != nullptr, "out != NULL");
  ViewportCamera& cam = GetViewportCamera(viewport);
  if (cam.requested_type < 0 || cam.requested_type >= CAMERA_TYPE_COUNT)
    cam.requested_type = CAMERA_TYPE_CHASE;
  cam.type = cam.requested_type;
  cam.focus_car = cam.requested_focus_car;
  cam.fov = cam.type == CAMERA_TYPE_FIXED_FRAME ? CAMERA_FIXED_FRAME_FOV : CAMERA_DEFAULT_FOV;
  // Without a focus car (a viewport with no player's car has -1) the camera keeps its pose.
  Car* focus = cam.focus_car >= 0 && cam.focus_car < MAX_CARS ? FindCar(cam.focus_car) : nullptr;
  if (focus != nullptr) {
    Frame focus_frame = focus->GetFrame();
    Frame::TranslateLocal(focus_frame, focus->GetModelOffset());
    cam.velocity = focus->GetVelocity();
    // Types without a view of their own look down from above as type 8 does.
    CameraOverhead(cam, focus_frame,
                   cam.type == CAMERA_TYPE_OVERHEAD_HIGH ? OVERHEAD_HIGH_HEIGHT : OVERHEAD_HEIGHT);
  }
  out->frame = cam.camera_frame;
  out->velocity = cam.velocity;
  out->fov = cam.fov;
  out->type = cam.type;
  out->focus_car = cam.focus_car;
}

void PhysCameraInvalidateTerrainCookies() {
  for (ViewportCamera& cam : g_cameras) TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
}

int PhysCameraGetType(int viewport) { return GetViewportCamera(viewport).type; }

int PhysCameraGetFocusCar(int viewport) { return GetViewportCamera(viewport).focus_car; }
