// The skip-yellow-flag decision: what the remaining laps of a caution would have done, decided
// in one step from where each car stood when the caution froze the order and where it is now.
// Who is on the lead lap, who gets the free pass, who is waved around, in which order the cars
// that pitted come out, how many laps each car is credited and the order of the restart. A
// pure function of its input; the race director builds the input and applies the output.
#pragma once

#include "core/sarray.h"
#include "race/official-event.h"
#include "race/rd.h"
#include "race/segment-event.h"

struct SYFInputCar {
  int car;
  bool in_pit;              // the car's latest pit status was entering the pit road
  PitIntention pit;         // its pit intention under this caution
  SegmentEvent sort_evt;    // where the caution froze it
  SegmentEvent last_evt;    // its latest crossing
};

struct SYFOutputCar {
  int car;
  int lap_crossings;        // laps to credit, never negative
  bool free_pass;
  bool waved_around;
};

using SYFInput = SimpleArray<SYFInputCar, DEITY_MAX_CARS>;
using SYFOutput = SimpleArray<SYFOutputCar, DEITY_MAX_CARS>;

// The restart order (element 0 restarts first) of the participating cars of `in`.
void SkipYellowFlag(SYFOutput& out, const SYFInput& in);
