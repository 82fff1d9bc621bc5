// What the race is, once the options are checked against the data: the data folder and the
// track file in it, the field, how many ticks the race runs, and whether the track holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/racesim/field.h"
#include "host/racesim/options.h"

namespace racesim {

struct RacePlan {
  std::string track_path;       // absolute
  double lap_length = 0.0;      // m
  double seconds = 0.0;         // of simulated time
  int64_t ticks = 0;
  bool laps_estimated = false;  // a lap race, run for its estimated time
  int mode = 2;                 // as PhysicsRestartNewRaceMode takes it
  std::vector<Entry> field;
};

// No driver drives the library's cars yet: a lap race runs for the time the field
// would need at this average speed.
constexpr double LAP_ESTIMATE_SPEED = 60.0;   // m/s

// Chooses the data folder, finds and loads the track, and plans the race. False, with the
// reason on stderr, for a track that cannot be found or used, a race longer than the library's
// race clock holds, or a field the track has no stalls for.
bool PlanRace(const Options& options, RacePlan& plan);

}  // namespace racesim
