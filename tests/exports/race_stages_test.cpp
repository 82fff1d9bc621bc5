// A race in stages run through the exports on the default oval: the stage ends when the
// leader completes its end lap, every car's stage result is fixed and the stage caution comes
// out; the skip restarts the field, and the green flag starts the next stage.
#include <set>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

constexpr int CARS = 4;
constexpr int STAGE_END_LAP = 3;
constexpr int RACE_LAPS = 6;
// Far more than two laps at the slowest pace of a racing field.
constexpr int MOST_FRAMES = 20000;

class RaceStages : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    RaceOnTheRigidWorld();
  }
  static DeityMessage Message() {
    DeityMessage m;
    PHYS(DeityGetMessage)(&m);
    return m;
  }
  static StageStatus Status() {
    StageStatus s;
    PHYS(StageGetStatus)(&s);
    return s;
  }
  // Frames until the flag reads `flag`, skipping any caution that may be skipped on the way
  // only when asked to; false after MOST_FRAMES.
  bool RunUntilFlag(int flag, bool skip) {
    for (int frame = 0; frame < MOST_FRAMES && !Failed(); ++frame) {
      loop.Frame();
      if (Message().flag == flag) return true;
      if (skip && PHYS(DeityCanSkipYellowFlag)()) PHYS(DeitySkipYellowFlag)();
    }
    return false;
  }
};

TEST_F(RaceStages, AStageEndsAtItsLapWithEveryCarsStageResultAndACautionThenTheNextStageRuns) {
  BeginWithCars(CARS, 5, host::MakeGameOpts(RACE_LAPS));
  loop.Start();
  const StageConfig config{2, {STAGE_END_LAP}};
  PHYS(StageConfigure)(&config);
  PHYS(PhysicsRestartNewRaceMode)(2, 1);
  PHYS(PhysicsUnpause)();
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(Status().config.stage_count, 2);
  EXPECT_EQ(Status().cur_stage, 0);

  ASSERT_TRUE(RunUntilFlag(DEITY_FLAG_GREEN, false));
  EXPECT_EQ(Status().cur_stage_end_lap, STAGE_END_LAP);
  ASSERT_TRUE(RunUntilFlag(DEITY_FLAG_YELLOW_STAGE, false)) << host().log.Joined();
  const StageStatus over = Status();
  EXPECT_EQ(over.state, STAGE_STATE_OVER);
  EXPECT_EQ(over.cur_stage, 0);
  KZPlaceList places;
  PHYS(KZPhysicsGetPlaceList)(&places);
  std::set<int> finished;   // the cars the place list names
  for (int car = 0; car < CARS; ++car) {
    KZCarStats stats;
    PHYS(KZPhysicsGetCarStats)(&stats, car);
    EXPECT_EQ(stats.finished_stage, 1) << "car " << car;
    if (car == places.car[0]) {
      EXPECT_EQ(stats.lap, STAGE_END_LAP) << "the stage winner";
    }
    finished.insert(places.car[car]);
  }
  EXPECT_EQ(places.count, CARS);
  EXPECT_EQ(finished.size(), static_cast<size_t>(CARS)) << "the places name each car once";
  EXPECT_EQ(finished.count(-1), 0u);

  // The skip restarts the field behind the pace car; its green flag starts the last stage.
  ASSERT_TRUE(RunUntilFlag(DEITY_FLAG_GREEN, true)) << host().log.Joined();
  const StageStatus next = Status();
  EXPECT_EQ(next.state, STAGE_STATE_RUNNING);
  EXPECT_EQ(next.cur_stage, 1);
  EXPECT_GE(next.cur_stage_start_lap, STAGE_END_LAP);
  EXPECT_EQ(next.cur_stage_end_lap, Message().laps + 1) << "the last stage ends with the race";
  for (int car = 0; car < CARS; ++car) {
    KZCarStats stats;
    PHYS(KZPhysicsGetCarStats)(&stats, car);
    EXPECT_EQ(stats.finished_stage, 0) << "car " << car;
  }
  EXPECT_FALSE(Failed()) << host().log.Joined();
  loop.Finish();
}

}  // namespace
