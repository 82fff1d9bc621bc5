// Race stages as the race director drives them: the pit road closed over a stage's last two
// laps, the stage caution due at the leader's end lap, a caution near a stage's end ending it,
// the lengthening of a stage a caution ate into, and the configuration only a race keeps.
#include "race/stages.h"

#include <gtest/gtest.h>

#include "sim/physics.h"
#include "support/unit_log.h"

namespace {

constexpr int RACE_LAPS = 200;
constexpr int STAGE_YELLOW_TICKS = 1798;

class Stages : public ::testing::Test {
 protected:
  void SetUp() override { Configure({3, {60, 120, 999}}); }
  void TearDown() override { Configure({0, {}}); }

  static void Configure(const StageConfig& config) {
    StageConfigure(&config);
    StageReset(RM_RACE);
  }
  static StageStatus Status() {
    StageStatus status;
    StageGetStatus(&status);
    return status;
  }
  static FixedPointTime AtTick(int tick) { return FixedPointTime::FromTick(tick, 0.0f); }
  // The race's first green flag, then the leader's laps up to `lap`, a lap a minute.
  static void RunTo(int lap) {
    StageNotifyYellowFlagChange(false, RACE_LAPS, 0);
    for (int l = 1; l <= lap; ++l) StageNotifyLap(l, AtTick(l * 3600));
  }
};

TEST_F(Stages, ThePitRoadClosesTwoLapsBeforeAStagesEndAndItsCautionIsDueAfterTheEndLap) {
  StageNotifyYellowFlagChange(false, RACE_LAPS, 0);
  EXPECT_EQ(Status().cur_stage_end_lap, 60);
  for (int lap = 1; lap <= 57; ++lap) StageNotifyLap(lap, AtTick(lap * 3600));
  EXPECT_TRUE(StagePitRoadOpen());
  StageNotifyLap(58, AtTick(58 * 3600));
  EXPECT_FALSE(StagePitRoadOpen()) << "closed when the leader counts lap 58";
  StageNotifyLap(59, AtTick(59 * 3600));
  EXPECT_EQ(StageGetYellowPhase(59 * 3600 + 1), 0);

  const int end_tick = 60 * 3600;
  StageNotifyLap(60, AtTick(end_tick));
  EXPECT_EQ(Status().state, STAGE_STATE_CAUTION_DUE);
  EXPECT_EQ(Status().force_stage_yellow_tick, end_tick + STAGE_YELLOW_TICKS);
  EXPECT_EQ(StageGetYellowPhase(end_tick + STAGE_YELLOW_TICKS - 1), 1);
  EXPECT_EQ(StageGetYellowPhase(end_tick + STAGE_YELLOW_TICKS), 2);
  EXPECT_FALSE(StagePitRoadOpen());
  // The cars behind the leader count lap 60 too: the countdown stays the leader's.
  StageNotifyLap(60, AtTick(end_tick + 100));
  EXPECT_EQ(Status().force_stage_yellow_tick, end_tick + STAGE_YELLOW_TICKS);

  const StageYellowResult caution = StageNotifyYellowFlagChange(true, RACE_LAPS, 60);
  EXPECT_TRUE(caution.stage_over);
  EXPECT_TRUE(StageIsOver());
  EXPECT_TRUE(StagePitRoadOpen()) << "open again once the stage is over";

  const StageYellowResult green = StageNotifyYellowFlagChange(false, RACE_LAPS, 62);
  EXPECT_EQ(green.laps_added, 0);
  const StageStatus s = Status();
  EXPECT_EQ(s.state, STAGE_STATE_RUNNING);
  EXPECT_EQ(s.cur_stage, 1);
  EXPECT_EQ(s.cur_stage_start_lap, 62);
  EXPECT_EQ(s.cur_stage_end_lap, 120);
}

TEST_F(Stages, ACautionWithinTheLastFourLapsOfAStageEndsIt) {
  struct Case {
    int lead_lap;
    bool ends;
  };
  for (const Case c : {Case{55, false}, Case{56, true}, Case{59, true}}) {
    SCOPED_TRACE(c.lead_lap);
    Configure({3, {60, 120, 999}});
    RunTo(c.lead_lap);
    EXPECT_EQ(StageNotifyYellowFlagChange(true, RACE_LAPS, c.lead_lap).stage_over, c.ends);
    EXPECT_EQ(StageIsOver(), c.ends);
  }
}

// Stage 1 runs from lap 60 to 120: 59 green laps. A stage left with no more than 0.81 of them
// when its green flag comes is run in full again, and the later stages and the race move.
TEST_F(Stages, AStageACautionAteIntoIsLengthenedWithTheRace) {
  struct Case {
    int lead_lap;   // at the stage's green flag
    int added;
  };
  for (const Case c : {Case{66, 0}, Case{75, 15}}) {
    SCOPED_TRACE(c.lead_lap);
    Configure({3, {60, 120, 999}});
    RunTo(60);
    StageNotifyYellowFlagChange(true, RACE_LAPS, 60);
    const StageYellowResult green = StageNotifyYellowFlagChange(false, RACE_LAPS, c.lead_lap);
    EXPECT_EQ(green.laps_added, c.added);
    EXPECT_EQ(Status().cur_stage_end_lap, 120 + c.added);
    EXPECT_EQ(Status().config.end_lap[1], 120 + c.added);
  }
  // The next reset starts from the stages the host gave.
  StageReset(RM_RACE);
  EXPECT_EQ(Status().config.end_lap[1], 120);
}

TEST_F(Stages, TheLastStageEndsWithTheRaceAndNeverCallsACaution) {
  RunTo(60);
  StageNotifyYellowFlagChange(true, RACE_LAPS, 60);
  StageNotifyYellowFlagChange(false, RACE_LAPS, 61);
  for (int lap = 62; lap <= 120; ++lap) StageNotifyLap(lap, AtTick(lap * 3600));
  StageNotifyYellowFlagChange(true, RACE_LAPS, 120);
  StageNotifyYellowFlagChange(false, RACE_LAPS, 121);
  EXPECT_EQ(Status().cur_stage, 2);
  EXPECT_EQ(Status().cur_stage_end_lap, RACE_LAPS + 1);
  for (int lap = 122; lap <= RACE_LAPS; ++lap) StageNotifyLap(lap, AtTick(lap * 3600));
  EXPECT_EQ(Status().state, STAGE_STATE_RUNNING);
  EXPECT_TRUE(StagePitRoadOpen());
  EXPECT_FALSE(StageNotifyYellowFlagChange(true, RACE_LAPS, RACE_LAPS - 1).stage_over);
}

TEST_F(Stages, OnlyARaceHasStagesAndACountBeyondTheRecordIsTakenAsItsEight) {
  const StageConfig given{3, {60, 120, 999}};
  StageConfigure(&given);
  EXPECT_EQ(Status().config.stage_count, 3) << "shown until the next reset";
  StageReset(RM_PRACTICE);
  EXPECT_EQ(Status().config.stage_count, 0);
  StageReset(RM_QUALIFY);
  EXPECT_EQ(Status().config.stage_count, 0);
  StageReset(RM_RACE);
  EXPECT_EQ(Status().config.stage_count, 3);

  struct Case {
    int given, kept;
  };
  for (const Case c : {Case{12, 8}, Case{-1, 0}, Case{8, 8}}) {
    Configure({c.given, {10, 20, 30, 40, 50, 60, 70, 80}});
    EXPECT_EQ(Status().config.stage_count, c.kept) << c.given;
  }
}

}  // namespace
