// The AI pit strategy: one stateless decision from a computer car's fuel, tyres, lap time and
// the laps left: no stop, should stop or must stop, and the service of the stop (fuel, tyres,
// repair) written into the car's pit-task record. The AI driver asks it every so often and
// again when it stands in its stall; it also draws each driver's pit-laps margin.
#pragma once

#include "host/abi/phys_abi.h"

// What the driver tells the strategy.
struct StratStats {
  bool under_yellow;     // a caution that is not the rolling start
  float race_laps;       // laps left, fractional
  float fuel_laps;       // laps the fuel on board lasts
  float tire_laps;       // laps the tyres last
  float fuel_per_lap;    // l
  float tire_factor;     // speed factor of the tyres (1 new)
  float fuel_capacity;   // l
  float laptime;         // s, the car's target lap time
  int car;               // car number, for the log tag
};

enum StratAnswer : int {
  STRAT_NO_STOP = 0,
  STRAT_SHOULD = 1,
  STRAT_MUST = 2,
};

// margin: the driver's own pit-laps margin for the last six laps; reason: a short text for the
// log ("should?", "executing"); quiet: no log lines.
int StratDecide(float margin, PitTasks* out, const StratStats& stats, const char* reason,
                bool quiet);
// A pit-laps margin drawn from 1.1..6.0 on the race stream.
void StratRandomDelay(float* out);
