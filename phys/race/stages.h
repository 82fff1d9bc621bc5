// Race stages as the race director asks about them. Until stages can be configured, a race is
// one stage that ends with the race: no stage caution is ever due, the pit road stays open and
// a flag change never lengthens the race.
#pragma once

#include "core/fptime.h"

struct StageYellowResult {
  int laps_added = 0;
  bool stage_over = false;
};

// At the director's construction (practice) and at every reset.
void StageReset(int race_mode);
StageYellowResult StageNotifyYellowFlagChange(bool is_yellow, int race_laps, int lead_lap);
// After every counted lap of any car.
void StageNotifyLap(int lap, FixedPointTime crossing_time);
// 0 no stage caution pending, 1 pending and not yet due, 2 due.
int StageGetYellowPhase(int tick);
// The stage is over and its caution is out, waiting for the green flag.
bool StageIsOver();
bool StagePitRoadOpen();
// At the director's destruction.
void StageSessionEnd();
