// The lifecycle of a race inside the library: its state, and the race-wide values every
// subsystem reads. It starts with the values set at load (the air and track temperatures and
// the restart kind); the lifecycle exports and the state machine join them here.
#pragma once

enum PhysRestartKind : int {
  PHYSRESTART_CONTINUE = 0,
  PHYSRESTART_RESTART_WEEKEND = 1,
};

extern const float g_air_temperature;    // K (272 scale); set at load, never changed
extern const float g_track_temperature;  // K (272 scale); set at load, never changed
extern PhysRestartKind g_restart_kind;          // current restart kind
extern PhysRestartKind g_pending_restart_kind;  // applied with a pending race mode

// K; read by the tyre and engine thermal models.
float PhysicsGetAirTemperature();
float PhysicsGetTrackTemperature();
