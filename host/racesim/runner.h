// The race itself: loads the library, installs the host's tables, gives the library its
// memory and drives one race of the plan as a game does (host::RaceLoop), with the rigid world
// behind the PX module. It prints a progress line as the race runs, watches every car's pose
// and speed after each tick, and ends with the table and the results file, also when the
// library fails, a car's state breaks down or Ctrl-C stops the race.
#pragma once

#include "host/racesim/options.h"
#include "host/racesim/plan.h"
#include "host/racesim/report.h"

namespace racesim {

// Runs the race; returns racesim's exit code.
int RunRace(const Options& options, const RacePlan& plan, Outputs& outputs);

}  // namespace racesim
