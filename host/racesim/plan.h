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
  double reference_lap_s = 0.0; // the recorded driving line's lap time
  double seconds = 0.0;         // of simulated time; a lap race's longest
  int64_t ticks = 0;
  bool lap_race = false;        // runs until race control has ended every race car's race
  int mode = 2;                 // as PhysicsRestartNewRaceMode takes it
  std::vector<Entry> field;
};

// A lap race that has not ended by the time the field would need at this average speed never
// will: a sixth of the pace under green, slower than a race run behind the pace car throughout.
constexpr double LAP_LIMIT_SPEED = 10.0;   // m/s

// Chooses the data folder, finds and loads the track, and plans the race. False, with the
// reason on stderr, for a track that cannot be found or used, a race longer than the library's
// race clock holds, or a field the track has no stalls for.
bool PlanRace(const Options& options, RacePlan& plan);

}  // namespace racesim
