// The viewport cameras: which camera each viewport shows and how it follows its focus car.
// Owns one camera record per local viewport, the in-car presets and the camera groups the user
// cycles through, the track's TV cameras with their director, and the cameras' own centerline.
// The physics task begins, resets and ends the cameras; the frame-packet query advances each
// reported viewport's camera once per call. A camera reads cars, the track line, the terrain
// and race control, and never changes the simulation.
//
// The module's sources by job: physcam.cpp (records, the update pipeline, groups, exports),
// physcam_car.cpp (presets, car-mounted, overhead, pit and fixed cameras), physcam_chase.cpp
// (chase cameras), physcam_tv.cpp (TV cameras and director), physcam_shot.cpp (TV framing and
// camera motion).
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "core/math.h"
#include "core/sarray.h"

class Car;
class CenterLine;
struct ILSeg;

// Fields of view, rad.
extern const float CAMERA_DEFAULT_FOV;         // every type that chooses none
extern const float CAMERA_FIXED_FRAME_FOV;     // the fixed frame at the start of the track line
extern const float CAMERA_DASH_FOV;            // the driver's eye
extern const float CAMERA_ROOF_FOV;            // roof mount and rear view
extern const float CAMERA_CHASE_CLOSE_FOV;     // the closest chase camera
extern const float CAMERA_CHASE_FOV;           // every other chase camera
extern const float CAMERA_PITBOX_FOV_AT_LOAD;  // the shared pit-box view before it is first set
extern const float CAMERA_RESET_FOV;           // the previous fov after a reset

// m^2: a TV camera jolts only for a car nearer than 30 m.
extern const float TV_JOLT_MAX_DISTANCE_SQR;

// The world's up axis, as the cameras use it.
extern const Vector3D UP_VECTOR;

// Camera types 0..23; any other requested type runs, and reads back, as CAMERA_TYPE_CHASE.
enum CameraType : int32_t {
  CAMERA_TYPE_DASH = 0,
  CAMERA_TYPE_ROOF = 1,
  CAMERA_TYPE_XRAY = 2,
  CAMERA_TYPE_REAR_VIEW = 3,
  CAMERA_TYPE_CHASE = 4,  // chase kinds 4, 5, 6, 7 (the front camera) and 21
  CAMERA_TYPE_CHASE_HIGH = 5,
  CAMERA_TYPE_CHASE_FAR = 6,
  CAMERA_TYPE_FRONT = 7,
  CAMERA_TYPE_OVERHEAD = 8,  // the type every viewport begins with
  CAMERA_TYPE_TV = 9,
  CAMERA_TYPE_IN_CAR_1 = 10,  // 10..13: in-car preset groups 1..4
  CAMERA_TYPE_IN_CAR_4 = 13,
  CAMERA_TYPE_OVERHEAD_HIGH = 14,
  CAMERA_TYPE_PITBOX_FROZEN = 15,
  CAMERA_TYPE_PITBOX_ON_CAR = 16,
  CAMERA_TYPE_FIXED_FRAME = 17,    // beside the start of the track line
  CAMERA_TYPE_ROLLING_START = 18,  // beside the rolling-start point
  CAMERA_TYPE_PIT_STALL = 19,
  CAMERA_TYPE_CHASE_ALT = 20,  // chase kind 4
  CAMERA_TYPE_CHASE_APPROACH = 21,
  CAMERA_TYPE_ROOF_ALT = 22,
  CAMERA_TYPE_CHASE_ALT2 = 23,  // chase kind 4; 4 <-> 23 is no change of shot
  CAMERA_TYPE_COUNT = 24,
};

// ---- In-car presets and camera groups ----

enum CameraPresetKind : int32_t {
  PRESET_DASH = 0,
  PRESET_XRAY = 2,
  // 4, 5 and 7: the chase camera of that kind
  PRESET_MOUNT = 24,  // fixed to the car
};

struct CameraPreset {
  int32_t kind;     // CameraPresetKind or a chase kind
  Vector3D offset;  // m, car coordinates (x right, y up, z forward)
  Vector3D angles;  // deg, one rotation vector: direction the axis, length the angle
  float fov;        // deg
  uint8_t no_draw_car;
  uint8_t no_draw_shadow;
};

constexpr int CAMERA_PRESET_COUNT = 10;
extern const CameraPreset g_camera_presets[CAMERA_PRESET_COUNT];

struct CameraGroup {
  int32_t first;    // first preset (TV group: 0)
  int32_t count;    // presets (TV group: selectable TV groups)
  int32_t current;  // 0..count-1
};
constexpr int CAMERA_GROUP_COUNT = 5;  // 0 the TV group, 1..4 the in-car groups
constexpr int CAMERA_GROUP_TV = 0;
constexpr int CAMERA_GROUP_NONE = 6;
extern CameraGroup g_camera_groups[CAMERA_GROUP_COUNT];
// 9 gives the TV group 0, 10..13 give 1..4, every other type CAMERA_GROUP_NONE.
int CameraGroupOfType(int type);

// ---- Per-viewport state ----

// Hand-held wander of a TV camera's look target, through the shared table of shake entries.
struct ShakeState {
  int32_t m_cur_index;  // entry of the shake table
  int32_t m_cur_delta;  // ms spent in that entry
  int32_t last_ms;
  float frac;  // 0..1 through the entry
  float lead;  // s of the focus car's travel the target leads by
  float rise;  // m per m/s of speed the target rises by

  void Update(int ms, bool paused);
  // target = focus origin + velocity x lead, raised by rise x speed.
  void Apply(Vector3D* target, const Vector3D& focus_origin, const Vector3D& focus_velocity) const;
};

// Push toward the car after a TV cut: hold 1 s, glide 1.5 s until 30 m from the target.
struct ZoomState {
  int32_t start_ms;
  int32_t elapsed_ms;
  float frac;  // 0 at the cut, 1 pushed in

  void Update(int ms, bool paused, bool new_origin);
  void PushIn(Vector3D* camera_origin, const Vector3D& camera_z, const Vector3D& look_target) const;
};

struct RaceIntroState {
  int32_t pacecar_starts_on_track;  // the host's answer at the last reset
  RaceIntroCamData data;            // {-1, -1, -1} after a reset
};

struct ViewportCamera {
  int32_t prev_type;          // type that ran in the previous update
  float chase_approach_time;  // s, approach clock of chase kind 21
  float chase_blend_time;     // s since the last cut of a chase camera, at most 100
  int32_t type;
  int32_t requested_type;   // last CameraSetType
  int32_t chase_from_kind;  // chase kind blended from
  int32_t focus_car;
  int32_t requested_focus_car;  // last CameraSetFocusCar, or a reset's
  Vector3D smooth_up;           // dash camera
  Vector3D smooth_accel;        // g, dash camera
  Vector3D prev_focus_origin;   // m
  Vector3D look_target;         // m, what a TV camera aims at
  Frame camera_frame;           // rows X, Y, Z (Z the viewing axis), origin
  float fov;                    // rad
  Frame focus_frame;            // the focus car's frame moved to its model point
  Frame chase_frame;            // the chase camera's pose carried between updates
  Vector3D velocity;            // m/s, reported to the host
  Vector3D focus_velocity;      // m/s
  uint8_t cut;                  // the shot changes: every type restarts its smoothing
  uint8_t focus_changed;        // the focus car changed or jumped
  Car* focus;
  Car* prev_focus;
  int32_t current_tv_cam;  // index into g_tv_cams; the roving camera's placement marker
  int32_t current_tv_ori;  // TV origin found this update
  int32_t last_tv_ori;     // TV origin of the previous TV update
  ShakeState shake;
  ZoomState zoom;
  int32_t last_tv_kind;  // kind of the TV camera used last; 17 after a reset
  float chase_lift;      // m, 0..9.15, a chase camera's rise where there is no ground
  float prev_fov;        // rad
  Frame pitbox_frame;    // pit-stall camera in the stall's coordinates
  float pitbox_fov;      // rad
  int32_t terrain_cookie;
  RaceIntroState intro;
  float dt;  // s since the previous update of any viewport
};

// Asserts "vid >= 0" and "vid < MAX_VIEWPORTS".
ViewportCamera& GetViewportCamera(int vid);

// ---- The physics task's interface ----

// One viewport's camera after an update, for the frame packet.
struct CameraOutput {
  Frame frame;        // camera pose: rows X, Y, Z (Z the viewing axis), then the origin
  Vector3D velocity;  // m/s, world
  float fov;          // rad
  int32_t type;       // CameraType in effect
  int32_t focus_car;  // car number
};

// Viewport -> car number of the car that viewport follows (-1 when none).
using PhysCameraFocusLookup = int (*)(int viewport);

void PhysCameraBegin();
// Every viewport camera starts over; with a lookup, each viewport takes its focus car from it,
// without one the focus cars stay. The types stay.
void PhysCameraReset(PhysCameraFocusLookup focus);
void PhysCameraEnd();
void PhysCameraUpdateViewport(CameraOutput* out, int viewport);
void PhysCameraInvalidateTerrainCookies();
int PhysCameraGetType(int viewport);
int PhysCameraGetFocusCar(int viewport);
void PhysCameraFocusCar(int viewport, int car);

// ---- Shared by the module's sources ----

extern CenterLine* g_cam_centerline;
extern float g_cam_track_length;  // m, its loop
// Metres along g_cam_centerline of a point (its x and z), found from the head segment.
float CameraLonOf(const Vector3D& point);

// The pit-box view shared by every viewport: types 15 and 16 and the roving TV camera.
extern Frame g_pitbox_frame;
extern float g_pitbox_fov;  // rad

// Car-mounted, overhead, pit and fixed cameras.
void CameraDash(ViewportCamera& cam);
void CameraRoof(ViewportCamera& cam);
void CameraXRay(ViewportCamera& cam);
void CameraRearView(ViewportCamera& cam);
void CameraOverhead(ViewportCamera& cam, float height);
void CameraPitboxFrozen(ViewportCamera& cam);
void CameraPitboxOnCar(ViewportCamera& cam);
void CameraPitStall(ViewportCamera& cam);
void CameraFixedFrame(ViewportCamera& cam, int type);
void camera_car(ViewportCamera& cam, int group);
// The frame 2 m above the ground beside the line at (segment, t), looking across it turned by
// angle (rad) in the ground plane.
void BuildFixedFrame(Frame* frame, const ILSeg* segment, float t, float angle);
void CameraBuildFixedFrames();

// Chase cameras.
void CameraChase(int kind, int from_kind, ViewportCamera& cam);
// Turns camera_frame (placed at origin) to look at target; a point 10000 m or more from the
// world origin is fatal.
void CameraLookAt(const Vector3D& origin, const Vector3D& target, ViewportCamera& cam,
                  const Vector3D& up);
float ChaseHeight(int kind);                         // m above the focus origin
float ChaseDistance(int kind, float approach_time);  // m along the camera axis (negative: behind)
bool IsChaseKind(int kind);

// TV cameras.
enum : int32_t {
  TVCAM_PUSH_IN = 1,
  TVCAM_SHAKE = 2,
  TVCAM_JOLT = 4,
  TVCAM_EASE = 8,
};
constexpr int CG_ANY = -1;
constexpr int MAX_TV_ORIGINS = 100;
constexpr int MAX_TV_CAMS = 200;
constexpr int MAX_CAMS_PER_TV_ORIGIN = 16;

struct TVCam {
  int32_t kind;  // 0..3
  uint8_t moving;
  int32_t flags;   // TVCAM_*
  Quaternion rot;  // current
  Vector3D pos;    // m
  float fov;       // deg
  Quaternion rot0, rot1;
  Vector3D pos0, pos1;
  float fov0, fov1;

  bool hasRot() const { return kind == 0; }
  void Set(const TVCamData& src);
  // The current set at a fraction 0..1 between the start and end sets.
  void Interpolate(float x);
};

struct TVCamOrigin {
  float lon;  // m along g_cam_centerline
  int32_t group;
  SimpleArray<TVCam*, MAX_CAMS_PER_TV_ORIGIN> m_cams;
  int32_t m_last_chosen_cam_index;  // -1 none

  TVCamOrigin() : lon(0.0f), group(0), m_cams("TVCamOrigin/m_cams"), m_last_chosen_cam_index(-1) {}
  void Set(const TVCamOriginData& src);
  // Never the camera chosen last time, when there is another.
  TVCam* ChooseCam();
};

extern SimpleArray<TVCam, MAX_TV_CAMS> g_tv_cams;
extern SimpleArray<TVCamOrigin, MAX_TV_ORIGINS> g_tv_origins;
extern int g_tv_group_count;

void TVCamsBegin();
void LoadTVCams();
// The origin of the group (CG_ANY: of any) the point has passed most recently, and the
// distance past it (m).
int FindTVOrigin(const Vector3D& point, int group, float* out_distance);
int NextOriginInGroup(int cur_origin);
void QuaternionSlerp(Quaternion* out, Quaternion* q0, const Quaternion& q1, float t);
void CameraTV(ViewportCamera& cam);
void TVCamOriginLog(const TVCamOrigin& origin);

// TV shot framing and camera motion.
constexpr float MAX_DIST = 183.0f;  // m, farthest a kind-3 TV camera stays from its car
constexpr int SHAKE_TABLE_SIZE = 100;
struct ShakeEntry {
  float lead;    // s of travel
  float rise;    // m per m/s
  int32_t time;  // ms
};
extern ShakeEntry g_array[SHAKE_TABLE_SIZE];
void BuildShakeTable();
void TVCamApplyRotation(ViewportCamera& cam, const TVCam& tv);
// fov (rad; <= 0 automatic), keep distance (m; <= 0 none), zoom (<= 0.1 none), keep fraction.
void CameraAim(ViewportCamera& cam, float fov, float keep_distance, float zoom,
               float keep_fraction);
void CameraAimLimited(ViewportCamera& cam);
void TVCamJolt(bool paused, Frame* frame, const Vector3D& camera_position);
