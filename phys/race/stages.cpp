#include "race/stages.h"

#include "core/bglog.h"
#include "core/exportutil.h"
#include "core/util.h"
#include "sim/physics.h"

namespace {

// Ticks from the leader's end-lap crossing to the stage caution at the latest.
constexpr int STAGE_YELLOW_DELAY_TICKS = 1798;
// The pit road closes when the leader counts this many laps before the stage's end.
constexpr int PIT_CLOSED_LAPS = 2;
// A caution within this many laps of the stage's end ends the stage.
constexpr int CAUTION_ENDS_STAGE_LAPS = 4;
// A stage left with at most this share of its green laps is run again in full.
constexpr float SHORT_STAGE_SHARE = 0.81f;
constexpr int LEAST_GREEN_LAPS = 2;

StageStatus g_status = {};
StageConfig g_saved_config = {};   // as last given by the host; resets start from it
bool g_pit_road_open = true;

StageConfig& Config() { return g_status.config; }

bool IsLastStage(int stage) { return stage >= Config().stage_count - 1; }

int StageEndLap(int stage, int race_laps) {
  return IsLastStage(stage) ? race_laps + 1 : Config().end_lap[stage];
}

// A stage whose green laps left are a small share of its whole is given its full length
// again; the later stages move with it, and the race with them through the laps added.
StageYellowResult BoostStageLengths(int stage, int race_laps, int lead_lap) {
  const int start = stage > 0 ? Config().end_lap[stage - 1] : 0;
  const int end = StageEndLap(stage, race_laps);
  const int remaining = end - lead_lap - 1;
  const int full = end - start - 1;
  int target = static_cast<float>(remaining) / static_cast<float>(full) <= SHORT_STAGE_SHARE
                   ? full
                   : remaining;
  if (target < LEAST_GREEN_LAPS) target = LEAST_GREEN_LAPS;
  if (target <= remaining) return StageYellowResult{};
  const int added = target - remaining;
  for (int i = stage; i <= Config().stage_count - 2; ++i) Config().end_lap[i] += added;
  return StageYellowResult{added, false};
}

StageYellowResult StageStartGreen(int race_laps, int lead_lap) {
  if (Config().stage_count == 0) return StageYellowResult{};
  const StageYellowResult r = BoostStageLengths(g_status.cur_stage, race_laps, lead_lap);
  g_status.cur_stage_start_lap = lead_lap;
  g_status.cur_stage_end_lap = StageEndLap(g_status.cur_stage, race_laps + r.laps_added);
  return r;
}

StageYellowResult NotifyStageYellowEnd(int race_laps, int lead_lap) {
  g_status.state = STAGE_STATE_RUNNING;
  g_status.cur_stage += 1;
  g_pit_road_open = true;
  return StageStartGreen(race_laps, lead_lap);
}

// The record holds eight end laps: a count beyond them, or below none, is taken as the nearest.
int ClampedStageCount(int count) {
  if (count < 0) return 0;
  return count > STAGE_MAX_COUNT ? STAGE_MAX_COUNT : count;
}

}  // namespace

void StageReset(int race_mode) {
  Config() = g_saved_config;
  g_status.state = STAGE_STATE_RUNNING;
  g_status.cur_stage = 0;
  g_status.force_stage_yellow_tick = 0;
  g_status.cur_stage_start_lap = 0;
  g_status.cur_stage_end_lap = Config().end_lap[0];
  g_pit_road_open = true;
  if (race_mode != RM_RACE) Config().stage_count = 0;
}

void StageNotifyLap(int lap, FixedPointTime crossing_time) {
  if (IsLastStage(g_status.cur_stage) || g_status.state != STAGE_STATE_RUNNING) return;
  if (lap >= g_status.cur_stage_end_lap - PIT_CLOSED_LAPS) g_pit_road_open = false;
  // The first car to count the end lap is the leader: its crossing starts the countdown.
  if (lap == g_status.cur_stage_end_lap) {
    g_status.state = STAGE_STATE_CAUTION_DUE;
    g_status.force_stage_yellow_tick = crossing_time.GetTicks() + STAGE_YELLOW_DELAY_TICKS;
  }
}

int StageGetYellowPhase(int tick) {
  if (g_status.state != STAGE_STATE_CAUTION_DUE) return 0;
  return tick < g_status.force_stage_yellow_tick ? 1 : 2;
}

bool StageIsOver() { return g_status.state == STAGE_STATE_OVER; }

bool StagePitRoadOpen() {
  switch (g_status.state) {
    case STAGE_STATE_RUNNING: return g_pit_road_open;
    case STAGE_STATE_CAUTION_DUE: return false;
    case STAGE_STATE_OVER: return true;
    default: BG_ASSERT_TEXT(false, "0"); return true;
  }
}

StageYellowResult StageNotifyYellowFlagChange(bool is_yellow, int race_laps, int lead_lap) {
  g_status.cur_stage_end_lap = StageEndLap(g_status.cur_stage, race_laps);
  if (lead_lap != 0 && !IsLastStage(g_status.cur_stage)) {
    if (is_yellow) {
      const bool near_end = g_status.state == STAGE_STATE_RUNNING &&
                            lead_lap + CAUTION_ENDS_STAGE_LAPS >= g_status.cur_stage_end_lap;
      if (near_end || g_status.state == STAGE_STATE_CAUTION_DUE) {
        g_status.state = STAGE_STATE_OVER;
        return StageYellowResult{0, true};
      }
    } else if (g_status.state == STAGE_STATE_OVER) {
      return NotifyStageYellowEnd(race_laps, lead_lap);
    }
  }
  // The race's first green flag.
  if (lead_lap == 0 && !is_yellow) return StageStartGreen(race_laps, 0);
  return StageYellowResult{};
}

void StageSessionEnd() {}

PHYS_EXPORT void StageConfigure(const StageConfig* config) {
  GuardedExport([&] {
    BG_ASSERT_TEXT(config != nullptr, "config != NULL");
    g_saved_config = *config;
    g_saved_config.stage_count = ClampedStageCount(config->stage_count);
    Config() = g_saved_config;
  });
}

PHYS_EXPORT void StageGetStatus(StageStatus* status) {
  if (status != nullptr) MemZero(status, sizeof *status);
  GuardedExport([&] {
    BG_ASSERT_TEXT(status != nullptr, "dst != NULL");
    *status = g_status;
  });
}
