// Qualifying as a host runs it through the QM exports: a classic format whose computer cars'
// runs are completed unseen and whose players share the last stage, a timed format's stage run
// on track, run again and moved past, a computer car's own run watched on track, the cars each
// round's cut takes, the host's misuses that are fatal, and the race's grid taken from the
// results.
#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

constexpr int GAMEOPTS_QUALIFY_FORMAT_WORD = 0;
constexpr int RM_QUALIFY = 1;
constexpr int RM_RACE = 2;
constexpr int RESTART_CONTINUE = 0;

class Qualifying : public RaceFixture {
 protected:
  // Computer cars 0 .. ai-1, then the local players' cars; format word 0 classic, else the
  // track's (the default oval: an intermediate track).
  void StartWeekend(int ai, int players, int format) {
    RaceOnTheRigidWorld();
    GameOpts opts = host::MakeGameOpts();
    opts.words[GAMEOPTS_QUALIFY_FORMAT_WORD] = format;
    loop.Begin(opts, 3);
    for (int i = 0; i < ai + players; ++i) {
      const bool player = i >= ai;
      host::CarMessage m = host::CarMessage::Make(
          player ? host::HOST_PHOB_PLAYER_CAR : host::HOST_PHOB_AI_CAR,
          player ? host::HOST_KIND_PLAYER : host::HOST_KIND_AI, i,
          player ? static_cast<uint32_t>(i - ai) : 0u);
      loop.Create(m);
    }
    loop.Start();
    PHYS(PhysicsUnpause)();
    ASSERT_FALSE(Failed()) << host().log.Joined();
  }
  static QMQualifyStatus Status() {
    QMQualifyStatus s;
    PHYS(QMGetQualifyStatus)(&s);
    return s;
  }
  static QMQualifyResult Result(int car) {
    QMQualifyResult r;
    PHYS(QMGetQualifyResult)(&r, car);
    return r;
  }
  static bool AnyResult(int cars) {
    for (int car = 0; car < cars; ++car)
      if (Result(car).has_result) return true;
    return false;
  }
  void RunStage() {
    PHYS(PhysicsRestartNewRaceMode)(RM_QUALIFY, RESTART_CONTINUE);
    PHYS(PhysicsUnpause)();
  }
};

TEST_F(Qualifying, ClassicRunsAreCompletedUnseenThePlayersShareTheLastAndTheGridFollows) {
  StartWeekend(4, 2, 0);
  EXPECT_EQ(Status().state, QM_STATUS_IDLE);
  PHYS(QMStartQualifySequence)();
  const QMQualifyStatus first = Status();
  EXPECT_EQ(first.state, QM_STATUS_ACTIVE);
  EXPECT_EQ(first.timed, 0);
  EXPECT_EQ(first.round_count, 1);
  EXPECT_EQ(first.next_cut, 0);
  EXPECT_EQ(first.stage_laps, 1);

  std::vector<int> advances, players_in;
  for (int stage = 0; stage < 6 && Status().state == QM_STATUS_ACTIVE; ++stage) {
    players_in.push_back(PHYS(QMIsAnyPlayerParticipatingInCurrentStage)());
    PHYS(QMNotifyQualifyStageIsComplete)(0);
    advances.push_back(PHYS(QMAdvance)());
  }
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(advances, (std::vector<int>{0, 0, 0, 0, QM_ADVANCE_DONE}));
  EXPECT_EQ(players_in, (std::vector<int>{0, 0, 0, 0, 1}));
  const QMQualifyStatus done = Status();
  EXPECT_EQ(done.state, QM_STATUS_DONE);
  EXPECT_EQ(done.round_count, 0) << "no round fields once done";
  EXPECT_EQ(done.stage_laps, 0);

  // The computer cars got made-up times, fastest first; the players, who ran nothing, are
  // placed after them without a time.
  float last_time = 0.0f;
  std::vector<int> grid(6, -1);
  for (int car = 0; car < 6; ++car) {
    const QMQualifyResult r = Result(car);
    ASSERT_GE(r.place, 1);
    grid[r.place - 1] = car;
    if (car < 4) {
      EXPECT_EQ(r.has_result, 1) << car;
      EXPECT_EQ(r.round, 0) << car;
      EXPECT_GT(r.time, 30.0f) << car;
      EXPECT_LE(r.place, 4) << car;
    } else {
      EXPECT_EQ(r.has_result, 0) << car;
      EXPECT_EQ(r.round, -1) << car;
      EXPECT_EQ(r.time, 0.0f) << car;
      EXPECT_GE(r.place, 5) << car;
    }
  }
  for (int place = 0; place < 4; ++place) {
    const float time = Result(grid[place]).time;
    EXPECT_GE(time, last_time) << "place " << place + 1;
    last_time = time;
  }

  PHYS(PhysicsRestartNewRaceMode)(RM_RACE, RESTART_CONTINUE);
  KZPlaceList places;
  PHYS(KZPhysicsGetPlaceList)(&places);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  for (int place = 0; place < 6; ++place)
    EXPECT_EQ(places.car[place], grid[place]) << "grid slot " << place + 1;
  loop.Finish();
}

// Running again a stage that has not been on track yet undoes nothing: the times the stages
// completed unseen before it made up are kept.
TEST_F(Qualifying, RunningAgainAStageNotYetRunKeepsTheEarlierStagesTimes) {
  StartWeekend(4, 1, 0);
  PHYS(QMStartQualifySequence)();
  while (!PHYS(QMIsAnyPlayerParticipatingInCurrentStage)()) {
    PHYS(QMNotifyQualifyStageIsComplete)(0);
    ASSERT_EQ(PHYS(QMAdvance)(), 0);
  }
  PHYS(QMNotifyQualifyStageIsComplete)(1);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  for (int car = 0; car < 4; ++car) EXPECT_EQ(Result(car).has_result, 1) << car;
  EXPECT_EQ(Status().state, QM_STATUS_ACTIVE);
  loop.Finish();
}

TEST_F(Qualifying, ATimedStageRunsOnTrackCanBeRunAgainAndLeadsToTheNextRound) {
  constexpr int CARS = 4;
  constexpr int MOST_FRAMES = 40000;
  StartWeekend(CARS, 0, 1);
  PHYS(QMStartQualifySequence)();
  RunStage();
  const QMQualifyStatus s = Status();
  EXPECT_EQ(s.timed, 1);
  EXPECT_EQ(s.round, 0);
  EXPECT_EQ(s.round_count, 3);
  EXPECT_EQ(s.next_cut, CARS) << "a field smaller than the cut of 24 goes on whole";
  EXPECT_EQ(s.stage_laps, 1000000);
  EXPECT_NEAR(s.stage_time, 1200.0f, 0.01f);

  int frames = 0;
  while (!AnyResult(CARS) && frames < MOST_FRAMES && !Failed()) {
    loop.Frame();
    ++frames;
  }
  ASSERT_TRUE(AnyResult(CARS)) << "no lap time in " << frames << " frames";

  // Run again: the stage's times are undone and it is current again.
  PHYS(QMNotifyQualifyStageIsComplete)(1);
  EXPECT_FALSE(AnyResult(CARS));
  EXPECT_EQ(Status().round, 0);
  RunStage();
  loop.Frames(600);
  PHYS(PhysicsPostRace)();
  PHYS(QMNotifyQualifyStageIsComplete)(0);
  EXPECT_EQ(PHYS(QMAdvance)(), QM_ADVANCE_NEXT_ROUND);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  const QMQualifyStatus next = Status();
  EXPECT_EQ(next.round, 1);
  EXPECT_NEAR(next.stage_time, 600.0f, 0.01f);
  EXPECT_EQ(next.cutoff_time, 0.0f) << "nobody has a time of this round yet";
  // The post-race step made up the laps of the cars still out: every car has a time.
  for (int car = 0; car < CARS; ++car) EXPECT_EQ(Result(car).round, 0) << car;
  loop.Finish();
}

// A host may watch a computer car's own run: the car starts at the pit road's exit, drives its
// lap and sets its time, while the cars waiting for their runs set none.
TEST_F(Qualifying, AComputerCarsSingleCarRunCanBeRunOnTrack) {
  constexpr int MOST_FRAMES = 20000;
  StartWeekend(2, 1, 0);
  PHYS(QMStartQualifySequence)();
  EXPECT_EQ(PHYS(QMIsAnyPlayerParticipatingInCurrentStage)(), 0);
  RunStage();
  int frames = 0;
  while (!Result(0).has_result && frames < MOST_FRAMES && !Failed()) {
    loop.Frame();
    ++frames;
  }
  ASSERT_FALSE(Failed()) << host().log.Joined();
  const QMQualifyResult run = Result(0);
  EXPECT_EQ(run.round, 0) << "no lap in " << frames << " frames";
  EXPECT_GT(run.time, 30.0f);
  EXPECT_EQ(Result(1).has_result, 0);
  EXPECT_EQ(Result(2).has_result, 0);
  PHYS(PhysicsPostRace)();
  PHYS(QMNotifyQualifyStageIsComplete)(0);
  EXPECT_EQ(PHYS(QMAdvance)(), QM_ADVANCE_NEXT_STAGE);
  EXPECT_EQ(Result(0).time, run.time) << "the time driven stands";
  ASSERT_FALSE(Failed()) << host().log.Joined();
  loop.Finish();
}

// Thirteen cars on the intermediate track: every car in rounds 0 and 1, the best 12 in round 2.
// The stages are completed unseen, so the players' cars set no time unless handed to the
// computer for a stage run on track. The cut takes the round's timed cars first and fills the
// places left with its cars without a time; a player's own time competes like any other.
TEST_F(Qualifying, TheCutTakesTheTimedCarsThenFillsUpWithTheRoundsCarsWithoutATime) {
  constexpr int CARS = 13;
  constexpr int MOST_FRAMES = 20000;
  struct Case {
    int players;
    int drives_in_round;   // the round whose stage the players drive on track, -1 none
    std::vector<int> players_in;   // rounds 0, 1, 2; -1: decided by the player's time
  };
  const Case cases[] = {
      {1, -1, {1, 1, 0}},   // the cut is full with the computer cars
      {2, -1, {1, 1, 1}},   // one place left for a player without a time
      {4, -1, {1, 1, 1}},   // three places left for four
      {1, 1, {1, 1, -1}},   // a time of round 1 goes on when it is among the best 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " player(s), driving in round " +
                 std::to_string(c.drives_in_round));
    Reload();
    StartWeekend(CARS - c.players, c.players, 1);
    PHYS(QMStartQualifySequence)();
    std::vector<int> players_in;
    int player_place = 0;
    while (Status().state == QM_STATUS_ACTIVE && !Failed()) {
      const int round = Status().round;
      players_in.push_back(PHYS(QMIsAnyPlayerParticipatingInCurrentStage)());
      if (round == c.drives_in_round) {
        RunStage();
        PHYS(PlayerCarForceAI)(1);
        for (int frame = 0; frame < MOST_FRAMES && Result(CARS - 1).round != round; ++frame)
          loop.Frame();
        PHYS(PlayerCarForceAI)(0);
        ASSERT_EQ(Result(CARS - 1).round, round) << "no lap in " << MOST_FRAMES << " frames";
        PHYS(PhysicsPostRace)();
      }
      PHYS(QMNotifyQualifyStageIsComplete)(0);
      if (round == c.drives_in_round) player_place = Result(CARS - 1).place;
      PHYS(QMAdvance)();
    }
    ASSERT_FALSE(Failed()) << host().log.Joined();
    std::vector<int> expected = c.players_in;
    if (expected[2] < 0) expected[2] = player_place <= 12 ? 1 : 0;
    EXPECT_EQ(players_in, expected) << "player's place after round 1: " << player_place;
    // Every computer car went on to the last round and has its time; a player without a time
    // of its own stands after every car with one.
    for (int car = 0; car < CARS - c.players; ++car) EXPECT_EQ(Result(car).round, 2) << car;
    for (int car = CARS - c.players; car < CARS; ++car) {
      const QMQualifyResult r = Result(car);
      if (!r.has_result) {
        EXPECT_GT(r.place, CARS - c.players) << car;
      }
    }
    loop.Finish();
  }
}

// Outside a race the running order is the session's results: in practice the best laps, the
// cars without a lap after them in number order.
TEST_F(Qualifying, PracticeIsOrderedByBestLap) {
  constexpr int CARS = 6;
  StartWeekend(CARS, 0, 1);
  int timed = 0;
  for (int frame = 0; frame < 30000 && timed < 3 && !Failed(); ++frame) {
    loop.Frame();
    timed = 0;
    for (int car = 0; car < CARS; ++car) {
      KZCarStats stats;
      PHYS(KZPhysicsGetCarStats)(&stats, car);
      timed += stats.best_lap_time > 0.0f;
    }
  }
  ASSERT_GE(timed, 3) << host().log.Joined();
  std::vector<std::pair<float, int>> expected;   // (best lap or none, car)
  for (int car = 0; car < CARS; ++car) {
    KZCarStats stats;
    PHYS(KZPhysicsGetCarStats)(&stats, car);
    expected.push_back({stats.best_lap_time > 0.0f ? stats.best_lap_time : 1e9f, car});
  }
  std::sort(expected.begin(), expected.end());
  KZPlaceList places;
  PHYS(KZPhysicsGetPlaceList)(&places);
  for (int place = 0; place < CARS; ++place)
    EXPECT_EQ(places.car[place], expected[place].second) << "place " << place + 1;
  loop.Finish();
}

// Each misuse leaves the library failed with the master's message.
TEST_F(Qualifying, TheHostsMisusesAreFatal) {
  struct Case {
    const char* what;
    std::function<void()> misuse;
    const char* text;
  };
  const Case cases[] = {
      {"advance past a stage not completed",
       [] {
         PHYS(QMStartQualifySequence)();
         PHYS(QMAdvance)();
       },
       "m_state == MS_COMPLETED_STAGE"},
      {"complete a live stage without its post-race step",
       [this] {
         PHYS(QMStartQualifySequence)();
         RunStage();
         PHYS(QMNotifyQualifyStageIsComplete)(0);
       },
       "Did you forget to invoke postrace?"},
      {"run qualifying before starting the sequence", [this] { RunStage(); },
       "m_state == MS_ACTIVE_STAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reload();
    StartWeekend(2, 0, 1);
    c.misuse();
    EXPECT_TRUE(Failed());
    EXPECT_TRUE(host().log.Contains(c.text)) << host().log.Joined();
    EXPECT_EQ(PHYS(QMAdvance)(), QM_ADVANCE_DONE);
  }
}

}  // namespace
