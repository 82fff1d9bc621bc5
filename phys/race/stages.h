// Race stages: the laps at which the stages of a race end, the stage caution that follows the
// leader's end lap, the pit road closed over a stage's last laps, and the lengthening of a
// stage whose green running a caution ate into. One global stage state, configured by the
// host's StageConfigure and used only by the race director. Stages exist only in races.
#pragma once

#include "core/fptime.h"
#include "host/abi/phys_abi.h"

struct StageYellowResult {
  int laps_added = 0;
  bool stage_over = false;
};

// At the director's construction (practice) and at every reset: the configuration given last
// comes back into force; outside a race there are no stages.
void StageReset(int race_mode);
// At every caution start and green flag, with the director's race laps and leader's lap.
StageYellowResult StageNotifyYellowFlagChange(bool is_yellow, int race_laps, int lead_lap);
// After every counted lap of any car: its lap count and the crossing's time.
void StageNotifyLap(int lap, FixedPointTime crossing_time);
// 0 no stage caution pending, 1 pending and not yet due, 2 due.
int StageGetYellowPhase(int tick);
// The stage is over and its caution is out, waiting for the green flag.
bool StageIsOver();
bool StagePitRoadOpen();
// At the director's destruction.
void StageSessionEnd();
