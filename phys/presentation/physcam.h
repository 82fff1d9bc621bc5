// The viewport cameras: which camera each viewport shows and how it follows its focus car.
// One camera per local viewport; the frame-packet query advances each reported viewport's
// camera once per call. Holds the cameras' constants set at load and the cameras' own
// centerline.
#pragma once

#include <cstdint>

#include "core/math.h"

// Fields of view, rad.
extern const float CAMERA_DEFAULT_FOV;         // every type that chooses none
extern const float CAMERA_FIXED_FRAME_FOV;     // the fixed frame at the start of the track line
extern const float CAMERA_DASH_FOV;            // the driver's eye
extern const float CAMERA_ROOF_FOV;            // roof mount and rear view
extern const float CAMERA_CHASE_CLOSE_FOV;     // the closest chase camera
extern const float CAMERA_CHASE_FOV;           // every other chase camera
extern const float CAMERA_PITBOX_FOV_AT_LOAD;  // the shared pit-box view before it is first set

// m^2: a TV camera jolts only for a car nearer than 30 m.
extern const float TV_JOLT_MAX_DISTANCE_SQR;

// The world's up axis, as the cameras use it.
extern const Vector3D UP_VECTOR;

// Camera types 0..23 that the library itself names.
enum CameraType : int32_t {
  CAMERA_TYPE_CHASE = 4,          // what an invalid requested type becomes
  CAMERA_TYPE_OVERHEAD = 8,       // the type every viewport begins with
  CAMERA_TYPE_OVERHEAD_HIGH = 14,
  CAMERA_TYPE_FIXED_FRAME = 17,
  CAMERA_TYPE_COUNT = 24,
};

// One viewport's camera after an update, for the frame packet.
struct PhysCameraRecord {
  Frame frame;         // camera pose: rows X, Y, Z (Z the viewing axis), then the origin
  Vector3D velocity;   // m/s, world: the focus car's velocity as the camera reports it
  float fov;           // rad
  int32_t type;        // CameraType in effect
  int32_t focus_car;   // car number
};

// Viewport -> car number of the car that viewport follows (-1 when none).
using PhysCameraFocusLookup = int (*)(int viewport);

void PhysCameraBegin();
// Every viewport camera starts over; with a lookup, each viewport takes its focus car from it,
// without one the focus cars stay.
void PhysCameraReset(PhysCameraFocusLookup focus);
void PhysCameraEnd();
void PhysCameraUpdateViewport(PhysCameraRecord* out, int viewport);
void PhysCameraInvalidateTerrainCookies();
int PhysCameraGetType(int viewport);
int PhysCameraGetFocusCar(int viewport);
