#include "presentation/physcam.h"

const float CAMERA_DEFAULT_FOV = DegToRad(97.5f);         // deg -> rad
const float CAMERA_FIXED_FRAME_FOV = DegToRad(50.0f);     // deg -> rad
const float CAMERA_DASH_FOV = DegToRad(45.0f);            // deg -> rad
const float CAMERA_ROOF_FOV = DegToRad(60.0f);            // deg -> rad
const float CAMERA_CHASE_CLOSE_FOV = DegToRad(60.0f);     // deg -> rad
const float CAMERA_CHASE_FOV = DegToRad(82.5f);           // deg -> rad
const float CAMERA_PITBOX_FOV_AT_LOAD = DegToRad(82.5f);  // deg -> rad

const float TV_JOLT_MAX_DISTANCE_SQR = Sqr(30.0f);  // (30 m)^2

const Vector3D UP_VECTOR(0.0f, 1.0f, 0.0f);
