// The spotter's event calls in a one-player race run in one process, as the stand-in host plays
// them: the laps to go and the finishing place of a race the computer drives for the player,
// best laps, car problems (phrase, viewport message and event, or nothing for a car no
// viewport shows), tyres worn through by a scenario event, low fuel and worn tyres, a pitting
// car ahead, the incident call of an oval, and calls waiting until the host has played the
// queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/modules/thin_modules.h"
#include "race/ndeity.h"
#include "support/spotter_race.h"

namespace {

// What a row expects said: its phrase, or nothing for a negative one.
std::vector<int> Phrases(int phrase) {
  return phrase < 0 ? std::vector<int>{} : std::vector<int>{phrase};
}

using test_support::InProcessRace;
using test_support::Mover;
using test_support::SpotterRace;
using test_support::ViewportEvents;

constexpr int RACE_LAPS = 40;
constexpr float RACE_SECONDS_LIMIT = 4000.0f;   // s: 40 laps of the oval take about 2400

bool Logged(const std::string& text) { return host::Host::Instance().log.Contains(text); }

// A 40-lap race of the player's car alone, driven by the computer: "Half way!" comes at 20 to
// go, so "Twenty to go!" is never said; the last lap's crossing gives the place and no best
// lap (the record time to beat is 1 s: no new best lap is called).
TEST_F(SpotterRace, ARaceCountsItsLapsDownToTheFinishingPlace) {
  InProcessRace::Options options;
  options.opts = host::MakeGameOpts(RACE_LAPS);
  options.track_overrides = "[Physics]\nspotter_time_to_beat = 1.0\n";
  StartWith(0, options);
  ::PlayerCarForceAI(1);
  for (float t = 0.0f; t < RACE_SECONDS_LIMIT && DeityGetLeaderLap() <= RACE_LAPS; t += 1.0f)
    Run(1.0f);
  ASSERT_GT(DeityGetLeaderLap(), RACE_LAPS);
  std::vector<int> laps;
  for (int id : Said())
    if (id >= SP_BEST_LAP_EVER && id <= SP_NEXT_TIME) laps.push_back(id);
  EXPECT_EQ(laps, (std::vector<int>{SP_HALF_WAY, SP_TEN_TO_GO, SP_FIVE_TO_GO, SP_TWO_TO_GO,
                                    SP_LAST_LAP, SP_WON}));
  EXPECT_GT(::SpotterGetCheerTimeRemaining(), 25.0f) << "30 s of cheering at the race's end";
  ::PlayerCarForceAI(0);
}

struct LapRow {
  int lap;
  float seconds;
  int phrase;   // -1: nothing said
};

// The host's best lap on record is 1000 s and the track's record to beat 50 s; each row's lap
// lowers the best lap the spotter remembers.
TEST_F(SpotterRace, BestLapsAreCalledFromTheFourthLap) {
  InProcessRace::Options options;
  options.opts = host::MakeGameOpts(100);
  options.track_overrides = "[Physics]\nspotter_time_to_beat = 50.0\n";
  StartWith(0, options);
  const LapRow rows[] = {
      {4, 60.0f, -1},                 // beats the remembered 1000 s, not the record
      {2, 45.0f, -1},                 // laps 1 to 3 are no measure, but are remembered
      {5, 46.0f, SP_YOUR_BEST_LAP},   // slower: the player has no best lap of record yet
      {6, 44.0f, SP_BEST_LAP_EVER},   // beats both
  };
  for (const LapRow& row : rows) {
    SCOPED_TRACE(row.lap);
    Forget();
    SpotterNotifyLap(row.lap, row.seconds);
    race.Tick();
    EXPECT_EQ(Said(), Phrases(row.phrase));
  }
}

struct ProblemRow {
  int message, param;
  int phrase;           // -1: none
  int event;            // -1: none
  const char* text;     // viewport 0's message, or null
};

// Each problem of the player's car as its phrase, viewport event and message.
TEST_F(SpotterRace, CarProblemsAreSaidShownAndSentToTheViewport) {
  StartWith(1);
  // A phrase is next said no sooner than its repeat interval after -10 s, where every reset
  // puts it: "Wrong way" waits 90 s. The computer keeps the car on the track meanwhile, so
  // that the player's driver calls no wrong way.
  ::PlayerCarForceAI(1);
  Run(90.0f);
  const ProblemRow rows[] = {
      {SPOTTER_WHEEL_DAMAGED, 2, -1, 6, "LR wheel damaged"},
      {SPOTTER_TIRE_BLOWN, 1, SP_TIRE_BLOWN, 7, "RF tire blown"},
      {SPOTTER_ENGINE, 0, SP_ENGINE_BLOWN, -1, nullptr},
      {SPOTTER_ENGINE, 1, -1, 8, "Engine's running rough"},
      {SPOTTER_RADIATOR, 0, SP_RADIATOR, -1, nullptr},
      {SPOTTER_CLUTCH, 0, SP_CLUTCH, 9, "Clutch failure"},
      {SPOTTER_BRAKES, 40, SP_BRAKES, 10, "Brake failure"},
      {SPOTTER_GRILLE_DEBRIS, 0, SP_GRILLE_DEBRIS, 11, "Debris on grille"},
      {SPOTTER_TIRE_LEAK, 3, -1, -1, "Leaking RR tire"},
      {SPOTTER_POWER_STEERING, 0, SP_POWER_STEERING, 12, "Power steering failure"},
      {11, 0, 51, -1, nullptr},
      {SPOTTER_RACE_CONTROL, SPOTTER_RACE_CONTROL_WRONG_WAY, SP_WRONG_WAY, -1, nullptr},
      {SPOTTER_RACE_CONTROL, SPOTTER_RACE_CONTROL_BLACK_FLAG, SP_BLACK_FLAG, -1, nullptr},
      {21, 0, SP_GO_GO, -1, nullptr},
      {16, 0, -1, -1, nullptr},
      {SPOTTER_WRONG_PIT_LANE, 0, SP_WRONG_PIT_LANE, -1, nullptr},
      {SPOTTER_SLOW_DOWN, 0, SP_SLOW_DOWN, -1, nullptr},
      {22, 0, SP_GET_SET, -1, nullptr},
  };
  for (const ProblemRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.message << "/" << row.param);
    Forget();
    host::EventModule().events.clear();
    host::Host::Instance().log.Clear();
    SpotterReportCarProblem(row.message, row.param, 0);
    race.Tick();

    EXPECT_EQ(Said(), Phrases(row.phrase));
    EXPECT_EQ(ViewportEvents(0, row.event), row.event < 0 ? 0 : 1);
    if (row.text != nullptr)
      EXPECT_TRUE(Logged(std::string("PhysTaskQueueViewportMessage(0,") + row.text + ")"));
    else
      EXPECT_FALSE(Logged("PhysTaskQueueViewportMessage("));
  }
  // A car no viewport shows, and a message of no meaning.
  Forget();
  host::EventModule().events.clear();
  SpotterReportCarProblem(SPOTTER_CLUTCH, 0, 1);
  SpotterReportCarProblem(4, 7, 0);
  race.Tick();
  EXPECT_TRUE(Said().empty());
  EXPECT_TRUE(host::EventModule().events.empty());
  EXPECT_TRUE(Logged("Unhandled spotter message: 4 (7)"));
  ::PlayerCarForceAI(0);
}

// A scenario event wears the player's tyres through: the first wheel that blows tells the
// spotter, the others are shown but not said again within 10 s.
TEST_F(SpotterRace, TyresWornThroughByTheScenarioAreCalled) {
  InProcessRace::Options options;
  options.after_begin = [] {
    constexpr int SCENARIO_TIRE_WEAR = 5;
    const PhysScenarioEvent wear{8.0f, 0, SCENARIO_TIRE_WEAR, 0.0f};   // s after the restart
    ::ScenarioAddEvent(&wear);
  };
  StartWith(0, options);
  host::EventModule().events.clear();
  Run(10.0f);
  const std::vector<int> said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), SP_TIRE_BLOWN), 1)
      << ::testing::PrintToString(said);
  EXPECT_EQ(ViewportEvents(0, 7), WHEELS_PER_CAR);
  EXPECT_TRUE(Logged("PhysTaskQueueViewportMessage(0,LF tire blown)"));
}

// Low fuel and worn tyres, set by scenario events at 30 s, are each drawn on about one quiet
// tick of three and then wait their repeat intervals (35 s and 40 s).
TEST_F(SpotterRace, LowFuelAndWornTyresAreCalledAndThenWaitTheirIntervals) {
  InProcessRace::Options options;
  options.after_begin = [] {
    constexpr int SCENARIO_TIRE_WEAR = 5, SCENARIO_FUEL = 6;
    const PhysScenarioEvent wear{30.0f, 0, SCENARIO_TIRE_WEAR, 0.14f};   // of new tread
    const PhysScenarioEvent fuel{30.0f, 0, SCENARIO_FUEL, 0.02f};        // of a full tank
    ::ScenarioAddEvent(&wear);
    ::ScenarioAddEvent(&fuel);
  };
  StartWith(0, options);
  ::PlayerCarForceAI(1);   // the computer keeps the car on the track
  const auto count = [this](int id) {
    const std::vector<int> said = Said();
    return std::count(said.begin(), said.end(), id);
  };
  while (PhysicsGetElapsedSeconds() < 29.0f) Run(1.0f);
  EXPECT_EQ(count(SP_LOW_FUEL) + count(SP_WATCH_TIRES), 0);
  while (PhysicsGetElapsedSeconds() < 63.0f) Run(1.0f);
  EXPECT_EQ(count(SP_LOW_FUEL), 1) << ::testing::PrintToString(Said());
  EXPECT_EQ(count(SP_WATCH_TIRES), 1);
  while (PhysicsGetElapsedSeconds() < 75.0f) Run(1.0f);
  EXPECT_EQ(count(SP_LOW_FUEL), 2) << ::testing::PrintToString(Said());
  ::PlayerCarForceAI(0);
}

// A computer car that reaches pit road is called when it is ahead of the player's car, within
// 3 s at the player's speed; one behind is not. (The pitting calls wait 20 s, counted from
// -10 s at the restart.)
TEST_F(SpotterRace, APittingCarAheadIsCalled) {
  StartWith(3);
  Move({{0.0f, 30.0f, 0.0f, 30.0f}, {0.0f, 60.0f, 0.0f, 60.0f}, {0.0f, -30.0f, 0.0f, -30.0f}});
  Run(8.0f);
  ASSERT_EQ(DeityGetCarAtPlace(0), 2) << "the car farthest ahead leads";
  struct Row {
    int car;
    std::vector<int> said;
  };
  for (const Row& row : {Row{3, {}}, Row{1, {SP_PITTING_CAR}}, Row{2, {SP_LEADER_PITTING}}}) {
    SCOPED_TRACE(row.car);
    Forget();
    SpotterNotifyCarPitting(row.car);
    Run(1.0f);
    EXPECT_EQ(Said(), row.said);
  }
}

// The spotter speaks only once the host has played all it queued: while the host is busy
// (here: it took one id and then no more for 9 s), a pitting car and a due incident wait;
// then the traffic checks come first, the pitting car next and the incident a quarter second
// after it.
TEST_F(SpotterRace, CallsWaitUntilTheHostHasPlayedTheQueueAndComeInTurn) {
  StartWith(2);
  Move({{0.0f, 30.0f, 0.0f, 30.0f}, {0.0f, -40.0f, 0.0f, -40.0f}});
  Run(12.0f);
  race.pull_spotter_phrases = false;
  SpotterReportCarProblem(SPOTTER_RADIATOR, 0, 0);
  ASSERT_NE(::SpotterGrabNextPhrase(), 0);
  Forget();
  SpotterNotifyCarPitting(1);
  SpotterReportMayhem(1, 0);
  Run(9.0f);
  const int resumed = race.TicksRun();
  race.pull_spotter_phrases = true;
  Run(2.0f);
  std::vector<InProcessRace::SpotterPhrase> calls;
  for (size_t i = from_; i < race.spotter_phrases.size(); ++i) {
    const int id = race.spotter_phrases[i].id;
    if (id == SP_PITTING_CAR || id == SP_LEADER_PITTING || id == SP_SPIN || id >= SP_TURN_BASE)
      calls.push_back(race.spotter_phrases[i]);
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].id == SP_PITTING_CAR || calls[0].id == SP_LEADER_PITTING);
  // The host takes what waited at the end of the first tick; the spotter finds the queue played
  // at the next.
  EXPECT_GE(calls[0].tick, resumed + 2) << "asked for only once the queue was played";
  EXPECT_EQ(calls[1].id, SP_SPIN);
  EXPECT_GE(calls[1].tick - calls[0].tick, 15) << "a quarter second after the last call";
  EXPECT_GE(calls[2].id, SP_TURN_BASE);
  EXPECT_EQ(calls[2].tick, calls[1].tick) << "one message";
}

// On an oval an incident is called 3 to 8 s after its report, with the turn it happened in
// (of the track file's turns; a count out of reason still names one of the four); a second
// report meanwhile is ignored.
TEST_F(SpotterRace, AnIncidentIsCalledWithItsTurnAfterAFewSeconds) {
  struct Row {
    const char* turns;
    int turn;   // -1: any
  };
  for (const Row& row : {Row{"4.0", -1}, Row{"1.0", 0}, Row{"-3.0", 0}, Row{"1e30", -1},
                         Row{"50.0", -1}}) {
    SCOPED_TRACE(row.turns);
    InProcessRace::Options options;
    options.track_overrides = std::string("[Physics]\nspotter_num_turns = ") + row.turns + "\n";
    StartWith(1, options);
    Move({{0.0f, 40.0f, 0.0f, 40.0f}});
    Run(10.0f);   // reports are 10 s apart, counted from the restart
    Forget();
    SpotterReportMayhem(1, 1);
    SpotterReportMayhem(1, 0);
    Run(2.9f);
    EXPECT_TRUE(Said().empty());
    Run(5.5f);
    const std::vector<int> said = Said();
    ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0], SP_WRECK);
    EXPECT_GE(said[1], SP_TURN_BASE);
    EXPECT_LE(said[1], SP_TURN_BASE + SP_TURN_PHRASES - 1);
    if (row.turn >= 0) {
      EXPECT_EQ(said[1], SP_TURN_BASE + row.turn);
    }
    race.before_cars = nullptr;
    race.Finish();
  }
}

}  // namespace
