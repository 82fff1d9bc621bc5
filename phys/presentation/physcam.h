// The viewport cameras: which camera each viewport shows and how it follows its focus car.
// The camera module grows here; for now it holds its constants set at load.
#pragma once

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
