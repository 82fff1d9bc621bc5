// Host module PITINFO (pit-road and rolling-start facts): answers from a small state that
// tests and the runner may change. Loading a library (Host::Load) puts the state back to its
// defaults. Every call is recorded as "PITINFO.<Operation>".
#pragma once

#include <map>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

struct PitStallPlace {
  PhysVec2 location;      // m, world x and z
  PhysVec2 orientation;   // unit direction the car faces in the stall
};

struct PitInfoState {
  std::map<int, int> stall_for_car;       // car number -> stall; a car not listed gets its number
  float flag_offset = 50.0f;              // m before the end of the track loop where the start is flagged
  bool pacecar_starts_on_track = true;    // answer for the normal introduction
  bool pacecar_starts_on_track_long_intro = true;
  float rolling_start_lon0 = 0.0f;        // m along the track loop
  float rolling_start_time = 0.0f;        // s
  float restart_intercar = 10.0f;         // m between cars at a restart
  float pit_speed = 20.0f;                // m/s (the library reads the track's "AI" table instead)
  float pit_side[2] = {1.0f, 1.0f};       // pit roads 1 and 2 (likewise read from the "AI" table)
  PhysFrame pit_frame{};                  // the same frame for every car
  std::vector<PitStallPlace> stalls;      // the stall count is its size

  // 48 stalls, 8 m apart along +x, beside the track at z = -30 m, cars facing +x.
  static PitInfoState Defaults();
};

// The state the PITINFO module answers from.
PitInfoState& PitInfo();

}  // namespace host
