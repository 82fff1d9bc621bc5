// The spotter of a one-player race run in one process, read back as the stand-in host plays it
// (every phrase id the host took off the queue): the rolling start's countdown, the green flag
// and the cheer; cars that come alongside the player's car, stay and leave (car, three-wide,
// clear and still-there calls, with the calls a car closing too fast or the player overtaking
// does not give, and none while the camera shows another car); the phrases of each race's cars
// added at its begin and taken off at its end. The event calls: spotter_events_test.cpp.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/spotter_race.h"

namespace {

using test_support::InProcessRace;
using test_support::IsSpotterClick;
using test_support::Mover;
using test_support::Press;
using test_support::SpotterRace;

// The countdown and flag calls of the rolling start, each framed by radio clicks. Under the
// caution the spotter is never quiet: the green flag is called 0.25 s into the green.
TEST_F(SpotterRace, TheRollingStartCountsDownToTheGreenFlagAndTheCrowdCheers) {
  StartRace();
  Press(CT_DIGITAL_THROTTLE);
  Run(0.2f);
  EXPECT_LT(::SpotterGetCheerTimeRemaining(), 0.0f) << "no cheer yet";
  Run(0.3f);
  std::vector<int> all, calls;
  for (const InProcessRace::SpotterPhrase& p : race.spotter_phrases) {
    all.push_back(p.id);
    if (!IsSpotterClick(p.id)) calls.push_back(p.id);
  }
  EXPECT_EQ(calls, (std::vector<int>{SP_GET_SET, SP_GET_READY, SP_GREEN_FLAG}));
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(all.back() >= SP_POST_FUZZ) << "a closing click ends every message";
  // The green flag's 7 s, less the quarter second before it was called.
  EXPECT_GT(::SpotterGetCheerTimeRemaining(), 6.5f);
  EXPECT_LT(::SpotterGetCheerTimeRemaining(), 7.0f - 0.25f);
  Run(8.0f);
  EXPECT_LT(::SpotterGetCheerTimeRemaining(), -0.5f) << "keeps counting below 0";
}

struct PassRow {
  const char* what;
  std::vector<Mover> movers;
  float seconds;
  std::vector<std::set<int>> calls;   // each call: the ids it may be
};

// Car calls go to cars that come from behind; clears to cars the player left behind.
TEST_F(SpotterRace, CarsBesideThePlayerGiveTheTrafficCallsInOrder) {
  const std::set<int> CLEAR_HIGH = {SP_CLEAR_HIGH, SP_CLEAR, SP_ALL_CLEAR};
  const PassRow rows[] = {
      {"passed on the right", {{3.0f, -12.0f, 3.0f}}, 9.0f, {{SP_CAR_HIGH}}},
      {"passed on the left, then gone ahead",
       {{-3.0f, -12.0f, 3.0f, -2.0f, 6.0f}}, 9.0f, {{SP_CAR_LOW}}},
      {"overtaken by the player on the right", {{3.0f, 12.0f, -3.0f}}, 9.0f, {CLEAR_HIGH}},
      {"closing at 8 m/s", {{3.0f, -20.0f, 8.0f}}, 6.0f, {}},
      {"coming alongside from ahead and pulling away again",
       {{-3.0f, 8.0f, -3.0f, 0.0f, 4.0f}}, 6.0f, {}},
      {"two cars up from behind together", {{3.0f, -12.0f, 3.0f}, {-3.0f, -12.0f, 3.0f}}, 3.5f,
       {{SP_THREE_WIDE}}},
      {"staying alongside on the right",
       {{3.0f, -12.0f, 3.0f, 0.0f}}, 14.0f, {{SP_CAR_HIGH}, {SP_STILL_THERE, SP_STAY_LOW}}},
  };
  for (const PassRow& row : rows) {
    SCOPED_TRACE(row.what);
    StartWith(static_cast<int>(row.movers.size()));
    Move(row.movers);
    Run(row.seconds);
    const std::vector<int> calls = TrafficCalls();
    ASSERT_EQ(calls.size(), row.calls.size()) << ::testing::PrintToString(calls);
    for (size_t i = 0; i < calls.size(); ++i)
      EXPECT_TRUE(row.calls[i].count(calls[i])) << i << ": " << calls[i];
    race.before_cars = nullptr;
    race.Finish();
  }
}

const std::set<int> CLEAR_LOW = {SP_CLEAR_LOW, SP_CLEAR, SP_ALL_CLEAR};

// A car left behind on the left while a second one stays low:
// the clear waits while the side holds a car and is said if the side empties within 1 s.
TEST_F(SpotterRace, AClearHeldBackForAnotherCarIsSaidOnlyIfTheSideEmptiesWithinASecond) {
  struct Row {
    float second_gone_at;   // s
    size_t clears;
  };
  for (const Row& row : {Row{3.9f, 1u}, Row{6.0f, 0u}}) {
    SCOPED_TRACE(row.second_gone_at);
    StartWith(2);
    // The first car, beside and ahead, is left behind at about 3.5 s.
    Move({{-2.5f, 3.0f, -3.0f}, {-5.5f, 0.0f, 0.0f, 0.0f, row.second_gone_at}});
    Run(8.0f);
    const std::vector<int> calls = TrafficCalls();
    EXPECT_EQ(calls.size(), row.clears) << ::testing::PrintToString(calls);
    for (int id : calls) EXPECT_TRUE(CLEAR_LOW.count(id)) << id;
    race.before_cars = nullptr;
    race.Finish();
  }
}

// No traffic call while the camera of viewport 0 shows another car.
TEST_F(SpotterRace, TrafficCallsNeedTheCameraOnThePlayersCar) {
  StartWith(1);
  ::CameraSetFocusCar(1, 0);
  KZPhysicsPacket packet{};
  ::KZPhysicsGetPacket(&packet, 1);
  Move({{3.0f, -12.0f, 3.0f}});
  Run(6.0f);
  EXPECT_TRUE(TrafficCalls().empty()) << ::testing::PrintToString(TrafficCalls());
}

// Each race's begin appends a phrase per car, named by its painted number (the number + 1
// here), after the table's static phrases, and its end takes them off again: races of 40
// cars one after another never fill the 129 slots.
TEST(SpotterTable, EachRaceAddsItsCarsPhrasesAndTheEndTakesThemOff) {
  for (int cars : {40, 3, 40}) {
    SCOPED_TRACE(cars);
    InProcessRace race;
    InProcessRace::Options options;
    options.cars = cars;
    options.player_car_0 = true;
    race.Start(options);
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    const SpotterPhrase* last = SpotterFindPhrase(SP_CAR_BASE + cars - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->text), "car" + std::to_string(cars) + ".sfx");
    EXPECT_EQ(SpotterFindPhrase(SP_CAR_BASE + cars), nullptr);
    race.Finish();
    EXPECT_EQ(SpotterFindPhrase(SP_CAR_BASE), nullptr);
  }
}

}  // namespace
