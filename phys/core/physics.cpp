#include "core/physics.h"

#include "core/math.h"

const float g_air_temperature = FahrenheitToKelvin(68.0f);     // 68 degF -> 292.0 K
const float g_track_temperature = FahrenheitToKelvin(100.0f);  // 100 degF -> 309.77777 K

PhysRestartKind g_restart_kind = PHYSRESTART_RESTART_WEEKEND;
PhysRestartKind g_pending_restart_kind = g_restart_kind;

float PhysicsGetAirTemperature() { return g_air_temperature; }
float PhysicsGetTrackTemperature() { return g_track_temperature; }
