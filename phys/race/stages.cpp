#include "race/stages.h"

void StageReset(int race_mode) { (void)race_mode; }

StageYellowResult StageNotifyYellowFlagChange(bool is_yellow, int race_laps, int lead_lap) {
  (void)is_yellow;
  (void)race_laps;
  (void)lead_lap;
  return StageYellowResult{};
}

void StageNotifyLap(int lap, FixedPointTime crossing_time) {
  (void)lap;
  (void)crossing_time;
}

int StageGetYellowPhase(int tick) {
  (void)tick;
  return 0;
}

bool StageIsOver() { return false; }

bool StagePitRoadOpen() { return true; }

void StageSessionEnd() {}
