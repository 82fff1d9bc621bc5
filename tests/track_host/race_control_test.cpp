// Race control in a race run in one process on the stand-in host, read back through the
// exports as a host reads it. The test moves the cars itself: every tick, before the cars'
// step, each car is put on the track line at the distance the test drives it to, at its speed.
// A rolling start shows its flag until the green tick; every lap gives a lap record with the
// car's place; the places agree with the place list; the winner gets race-over place 1; a
// debug caution shows after its delay, freezes the order and stops official time for the skip,
// which restarts the field in its restart order; pit-road speeding costs a penalty; a caution
// near the end lengthens the race; post-race completes the computer cars' laps and retires the
// others; and the queries outside a race or for the pace car, the fuel figure and the rolling
// start's pull across the line hold.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "core/bgpitinfo.h"
#include "drivers/driver.h"
#include "host/modules/thin_modules.h"
#include "race/ndeity.h"
#include "race/rd.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "support/in_process_race.h"
#include "track/ideal.h"
#include "track/placer.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

using test_support::InProcessRace;

constexpr int GREEN_TICK = 239;
constexpr int CAUTION_DELAY_TICKS = 30;       // of the debug caution
constexpr int CAUTION_STOP_TICKS = 1798;      // from a caution's start to the stop of time
constexpr int SKIP_GREEN_TICKS = 599;         // from the stop to the restart's green flag
constexpr int GAMEOPTS_WORD_FLAG_RULES = 3;
constexpr float ROLLING_SPEED = 12.0f;        // m/s, the field before the green flag
constexpr float RACE_SPEED = 80.0f;           // m/s

struct Runner {
  float lon;     // m along the loop, unwrapped
  float speed;   // m/s
  float lat;     // m from the line
};

DeityMessage Message() {
  DeityMessage m{};
  ::DeityGetMessage(&m);
  return m;
}

KZPlaceList Places() {
  KZPlaceList list{};
  ::KZPhysicsGetPlaceList(&list);
  return list;
}

KZCarStats Stats(int car) {
  KZCarStats stats{};
  ::KZPhysicsGetCarStats(&stats, car);
  return stats;
}

std::vector<int> Order() {
  const KZPlaceList list = Places();
  return std::vector<int>(list.car, list.car + list.count);
}

const host::RecordState& Records() { return host::RecordModule(); }

class RaceControl : public ::testing::Test {
 protected:
  // A race of `laps` laps of `cars` cars from a rolling start, the field lined up behind the
  // start/finish line in car-number order, 12 m apart.
  void StartRace(int cars, int laps, int flag_rules = 2, bool player_car_0 = false,
                 bool pace_car = false) {
    InProcessRace::Options options;
    options.pace_car = pace_car;
    options.cars = cars;
    options.ground = InProcessRace::Ground::FLAT;
    options.opts = host::MakeGameOpts(laps);
    options.opts.words[GAMEOPTS_WORD_FLAG_RULES] = flag_rules;
    options.player_car_0 = player_car_0;
    race.Start(options);
    ::PhysicsRestartNewRaceMode(RM_RACE, PHYSRESTART_RESTART_WEEKEND);
    ::PhysicsUnpause();
    ASSERT_EQ(PhysicsGetTick(), 0);
    loop_length = PlacerGetUtilityLine()->GetLoopLength(0);
    runners.clear();
    for (int i = 0; i < cars; ++i) runners.push_back({loop_length - 100.0f - 12.0f * i, ROLLING_SPEED, 0.0f});
    // The test drives the cars: no computer driver steers one or tells race control its
    // intentions under a caution.
    for (int i = 0; i < cars; ++i)
      if (LocalCar* local = AsLocalCar(FindCar(i))) local->GetDriver()->Deactivate();
    race.before_cars = [this] { MoveCars(); };
  }

  void MoveCars() {
    for (int i = 0; i < static_cast<int>(runners.size()); ++i) {
      Runner& r = runners[i];
      r.lon += r.speed * SECONDS_PER_TICK;
      PlaceInfo info;
      info.Clear();
      PlacerPlaceOnTrackLine(info, *PlacerGetUtilityLine(), r.lat, std::fmod(r.lon, loop_length));
      Vector3D velocity;
      Vector3D::Scale(velocity, info.frame.rotation.row[2], r.speed);
      FindCar(i)->TeleportTo(CarState{info.frame, velocity});
    }
  }

  // One tick; returns the tick that ended.
  int Tick() {
    race.Tick();
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    return PhysicsGetTick() - 1;
  }
  void TicksUntil(int tick) {
    while (PhysicsGetTick() <= tick && !InProcessRace::Failed()) Tick();
  }
  void AllAt(float speed) {
    for (Runner& r : runners) r.speed = speed;
  }
  // The place list and every car's own place agree.
  void ExpectPlacesAgree() {
    const KZPlaceList list = Places();
    for (int place = 0; place < list.count; ++place)
      EXPECT_EQ(Stats(list.car[place]).place, place + 1) << "car " << list.car[place];
  }

  InProcessRace race;
  std::vector<Runner> runners;
  float loop_length = 0.0f;
};

TEST_F(RaceControl, ARollingStartTurnsGreenAtItsTickAndTheWinnerTakesTheFlag) {
  constexpr int LAPS = 2;
  StartRace(3, LAPS);
  EXPECT_EQ(Message().flag, DEITY_FLAG_YELLOW_ROLLING_START);
  EXPECT_EQ(Message().laps, LAPS);
  while (PhysicsGetTick() < GREEN_TICK) {
    Tick();
    ASSERT_EQ(Message().flag, DEITY_FLAG_YELLOW_ROLLING_START) << "after tick " << PhysicsGetTick() - 1;
  }
  EXPECT_EQ(Tick(), GREEN_TICK);
  EXPECT_EQ(Message().flag, DEITY_FLAG_GREEN);
  EXPECT_TRUE(Records().laps.empty()) << "no line crossing counts before the green flag";

  // Car 2 starts last and is the fastest: it passes the others on the first lap and wins.
  AllAt(RACE_SPEED);
  runners[2].speed = RACE_SPEED + 8.0f;
  while (Records().race_overs.size() < 3 && PhysicsGetTick() < 20000) {
    Tick();
    ExpectPlacesAgree();
    if (HasFailure()) return;
  }
  ASSERT_EQ(Records().race_overs.size(), 3u);
  EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1}));
  const host::RecordState::RaceOver& winner = Records().race_overs[0];
  EXPECT_EQ(winner.car, 2);
  EXPECT_EQ(winner.place, 1);
  EXPECT_EQ(winner.laps_down, 0);
  for (int car = 0; car < 3; ++car) {
    std::vector<int> laps;
    for (const host::RecordState::NewLap& lap : Records().laps)
      if (lap.car == car) laps.push_back(lap.lap);
    // The crossing after the green flag starts lap 1; LAPS more finish the race.
    EXPECT_EQ(laps, (std::vector<int>{0, 1, 2})) << "car " << car;
  }
  EXPECT_EQ(Records().laps.back().place, 3) << "the last car's last lap in third place";
}

// A caution waits its delay, holds the order, stops official time for the skip, and the skip
// restarts the field in the order it decides: here the frozen order, which is not the order of
// the car numbers.
TEST_F(RaceControl, ADebugCautionFreezesTheOrderAndWaitsForTheSkip) {
  StartRace(3, 50);
  TicksUntil(GREEN_TICK);
  AllAt(RACE_SPEED);
  runners[2].speed = RACE_SPEED + 10.0f;   // car 2 passes both others before the caution
  TicksUntil(600);
  ASSERT_EQ(Order(), (std::vector<int>{2, 0, 1}));
  ASSERT_EQ(Message().flag, DEITY_FLAG_GREEN);

  const int triggered = PhysicsGetTick();
  ::YFDebugTriggerYellowFlag();
  const int caution = triggered + CAUTION_DELAY_TICKS;
  TicksUntil(caution - 1);
  EXPECT_EQ(Message().flag, DEITY_FLAG_GREEN);
  EXPECT_EQ(Tick(), caution);
  EXPECT_EQ(Message().flag, DEITY_FLAG_YELLOW_MAYHEM);

  // Under the caution car 1 drives through the field; the order stays as it was.
  runners[1].speed = RACE_SPEED + 40.0f;
  TicksUntil(caution + 600);
  EXPECT_GT(runners[1].lon, runners[2].lon) << "car 1 went by on the track";
  EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1}));
  ExpectPlacesAgree();
  AllAt(RACE_SPEED);

  const int stop = caution + CAUTION_STOP_TICKS;
  TicksUntil(stop - 1);
  EXPECT_FALSE(::DeityCanSkipYellowFlag());
  ::DeitySkipYellowFlag();   // not yet: nothing happens
  EXPECT_EQ(Message().flag, DEITY_FLAG_YELLOW_MAYHEM);
  EXPECT_EQ(Tick(), stop);
  EXPECT_TRUE(::DeityCanSkipYellowFlag());
  Tick();   // the host may take its time

  ::DeitySkipYellowFlag();
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_FALSE(::DeityCanSkipYellowFlag());
  EXPECT_EQ(PhysicsGetTick(), stop) << "the race goes on from the tick official time stopped at";
  EXPECT_EQ(Message().flag, DEITY_FLAG_YELLOW_ROLLING_START);
  // Cars on one lap and segment at the restart keep their restart order, not their numbers.
  EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1}));
  ExpectPlacesAgree();
  for (int car = 0; car < 3; ++car) {
    runners[car].lon = FindCar(car)->GetProxy()->GetCenterLine()->GetDistance();
    runners[car].speed = ROLLING_SPEED;
  }
  TicksUntil(stop + SKIP_GREEN_TICKS - 1);
  EXPECT_EQ(Message().flag, DEITY_FLAG_YELLOW_ROLLING_START);
  EXPECT_EQ(Tick(), stop + SKIP_GREEN_TICKS);
  EXPECT_EQ(Message().flag, DEITY_FLAG_GREEN);
}

// Entering the pit road faster than the limit allows costs 15 s in the pit; leaving clears it.
TEST_F(RaceControl, SpeedingOnThePitRoadIsPenalised) {
  struct Case {
    float over;          // m/s above the limit
    int flag_rules;
    uint16_t mask;
  } cases[] = {
      {2.2f, 1, 0},   // within the 5 mph allowed
      {2.3f, 1, 1},
      {2.3f, 0, 0},   // without flag rules no penalty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "+" << c.over << " m/s, flag rules " << c.flag_rules);
    StartRace(2, 10, c.flag_rules);
    TicksUntil(GREEN_TICK + 10);
    const float limit = BGPitInfoGetPitSpeed();   // m/s
    IDeityProxy* proxy = FindCar(1)->GetProxy();
    proxy->NotifyPitStatus(PhysicsGetTick(), limit + c.over, true);
    Tick();
    Tick();
    EXPECT_EQ(proxy->GetCarInfo()->black_flag_mask, c.mask);
    EXPECT_EQ(proxy->GetPenaltySeconds(), c.mask != 0 ? 15.0f : 0.0f);
    EXPECT_EQ(proxy->GetCarInfo()->in_pit, 1);
    proxy->NotifyPitStatus(PhysicsGetTick(), limit, false);
    Tick();
    Tick();
    EXPECT_EQ(proxy->GetCarInfo()->black_flag_mask, 0);
    EXPECT_NEAR(proxy->GetCarInfo()->pit_time, 2 * SECONDS_PER_TICK, 1e-4f);
    race.Finish();
  }
}

// The drivers tell of one visit more than once (the fork and the wake, the pit road's exit
// and the driver's own): only the first entry and the first exit count toward the time.
TEST_F(RaceControl, AVisitToldTwiceCountsItsTimeOnce) {
  StartRace(2, 10, 1);
  TicksUntil(GREEN_TICK + 10);
  const float limit = BGPitInfoGetPitSpeed();   // m/s
  IDeityProxy* proxy = FindCar(1)->GetProxy();
  const int entry = PhysicsGetTick();
  proxy->NotifyPitStatus(entry, limit, true);
  proxy->NotifyPitStatus(entry + 30, limit, true);
  proxy->NotifyPitStatus(entry + 600, limit, false);
  proxy->NotifyPitStatus(entry + 610, limit, false);
  EXPECT_EQ(proxy->GetCarInfo()->in_pit, 0);
  EXPECT_NEAR(proxy->GetCarInfo()->pit_time, 600 * SECONDS_PER_TICK, 1e-3f);
  race.Finish();
}

// A caution on the last laps gives the race two more laps after the restart.
TEST_F(RaceControl, ACautionNearTheEndExtendsTheRace) {
  constexpr int LAPS = 3;
  StartRace(2, LAPS);
  TicksUntil(GREEN_TICK);
  AllAt(RACE_SPEED);
  // The leader counts its second crossing (one lap run), then the caution comes.
  while (Stats(0).lap < 2) Tick();
  ::YFDebugTriggerYellowFlag();
  TicksUntil(PhysicsGetTick() + CAUTION_DELAY_TICKS);
  ASSERT_EQ(Message().flag, DEITY_FLAG_YELLOW_MAYHEM);
  EXPECT_EQ(Message().has_gwc_extension_occurred, 0);
  // Under the caution the leader counts its third crossing: two laps would be left, and the
  // race must not end under yellow. The flag reports the extension with the restart.
  while (Stats(0).lap < 3) Tick();
  EXPECT_EQ(Message().laps, 3 + 2);
  while (!::DeityCanSkipYellowFlag() && PhysicsGetTick() < 10000) Tick();
  EXPECT_TRUE(Records().race_overs.empty()) << "nobody finishes under the caution";
  ::DeitySkipYellowFlag();
  const DeityMessage restart = Message();
  EXPECT_EQ(restart.flag, DEITY_FLAG_YELLOW_ROLLING_START);
  EXPECT_EQ(restart.has_gwc_extension_occurred, 1);
  EXPECT_EQ(restart.laps, Stats(0).lap + 2) << "the skip's laps count too";
}

// Post-race completes the session on paper: the computer cars run on at their lap times until
// they have finished, and the car no computer drives is retired.
TEST_F(RaceControl, PostRaceFakesTheComputerCarsLapsAndRetiresThePlayer) {
  constexpr int LAPS = 5;
  StartRace(3, LAPS, 2, true);
  TicksUntil(GREEN_TICK);
  AllAt(RACE_SPEED);
  while (Stats(1).lap < 2) Tick();
  ASSERT_TRUE(Records().race_overs.empty());
  const size_t laps_before = Records().laps.size();
  race.Finish();   // post-race, then the end of the session
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  ASSERT_EQ(Records().race_overs.size(), 3u);
  std::vector<int> last_lap(3, -1);
  for (size_t i = laps_before; i < Records().laps.size(); ++i) {
    EXPECT_NE(Records().laps[i].car, 0) << "the player's car runs no faked lap";
    last_lap[Records().laps[i].car] = Records().laps[i].lap;
  }
  EXPECT_EQ(last_lap[1], LAPS);
  EXPECT_EQ(last_lap[2], LAPS);
  const host::RecordState::RaceOver& winner = Records().race_overs[0];
  EXPECT_EQ(winner.place, 1);
  EXPECT_EQ(winner.laps_down, 0);
  EXPECT_NE(winner.car, 0);
  EXPECT_EQ(Records().race_overs.back().car, 0) << "the retired car is classified last";
  EXPECT_EQ(Records().race_overs.back().place, 3);
}

// Outside a race, and for a car that is no race car, there are no gaps and no laps behind: the
// queries answer 0 instead of failing the library.
TEST_F(RaceControl, GapsOutsideARaceAndOfThePaceCarReadZero) {
  InProcessRace::Options options;
  options.cars = 3;
  race.Start(options);   // practice
  for (int i = 0; i < 30; ++i) race.Tick();
  KZAheadBehindList list{};
  ::KZPhysicsGetAheadBehindList(&list, 0);
  YFLeaderboard board{};
  ::YFGetLeaderboard(&board);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_EQ(board.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.entry[i].place, i + 1);
    EXPECT_EQ(list.entry[i].gap, 0.0f);
    EXPECT_EQ(board.entry[i].laps_behind, 0);
    EXPECT_EQ(board.entry[i].syf_code, 1);
  }
  EXPECT_EQ(list.entry[3].car, -1);
  EXPECT_EQ(Stats(0).gap_to_leader, 0.0f);
}

TEST_F(RaceControl, ThePaceCarHasNoGapInARace) {
  StartRace(2, 10, 2, false, true);
  TicksUntil(GREEN_TICK + 100);
  const KZCarStats pace = Stats(2);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_EQ(pace.gap_to_leader, 0.0f);
  EXPECT_EQ(Places().count, 2);
}

// A car that uses no fuel per lap never runs dry: its laps of fuel are the largest int.
TEST_F(RaceControl, TheFuelFigureOfACarWithoutFuelUseIsFinite) {
  race.Start(1);
  FindCar(0)->SetWearEnabled(false);   // fuel wear off: no fuel used
  ASSERT_EQ(FindCar(0)->GetFuelUsePerLap(), 0.0f);
  YFCarStatus status{};
  ::YFGetCarStatus(&status, 0);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_EQ(status.fuel_laps, INT_MAX);
  EXPECT_EQ(status.laps_to_go, Message().laps - Stats(0).lap + 1);
  // The component record's figure is a float: the largest one, not inf or NaN.
  KZCarComponentStatus components{};
  ::KZPhysicsGetCarComponentStatus(&components, 0);
  EXPECT_EQ(components.fuel_laps, FLT_MAX);
  FindCar(0)->SetFuelFraction(0.0f);
  ::KZPhysicsGetCarComponentStatus(&components, 0);
  EXPECT_EQ(components.fuel_laps, FLT_MAX) << "an empty tank that uses nothing: not 0/0";
}

// A car just past the start/finish line whose slot is still behind it is ahead of its slot by
// the few metres between them, not behind it by most of a lap: it is told to ease off.
TEST_F(RaceControl, TheRollingStartPullsAcrossTheLineByTheShortWay) {
  StartRace(1, 10);
  runners[0].lon = loop_length + 1.0f;   // 1 m past the line
  runners[0].speed = 0.0f;
  Tick();
  ASSERT_EQ(Message().flag, DEITY_FLAG_YELLOW_ROLLING_START);
  Vec2 slot;
  DeityGetRollingStartSlot(slot, 0);
  ASSERT_GT(slot.y, loop_length / 2) << "the slot lies behind the line, within half a lap";
  float lateral = 0.0f, acceleration = 0.0f;
  const int kind = DeityGetRollingStartTarget(0, 0.0f, lateral, acceleration);
  EXPECT_EQ(kind, YT_OBEY_LAT_AND_ACC);
  EXPECT_EQ(acceleration, -4.905f) << "more than 10.668 m ahead of its slot: full braking";
  EXPECT_EQ(lateral, slot.x);
}

// Official events flow every tick through laps and race resets, each a new round: a car that
// laps many times across two restarts never fills its stream.
TEST_F(RaceControl, OfficialEventsFlowThroughLapsAndResets) {
  StartRace(2, 100);
  TicksUntil(GREEN_TICK);
  AllAt(RACE_SPEED);
  while (Stats(0).lap < 3) Tick();
  for (int reset = 0; reset < 2; ++reset) {
    ::PhysicsRestartNewRaceMode(RM_RACE, PHYSRESTART_CONTINUE);
    ::PhysicsUnpause();
    for (int i = 0; i < 2; ++i) runners[i].lon = loop_length - 100.0f - 12.0f * i;
  }
  ASSERT_EQ(PhysicsGetTick(), 0);
  AllAt(ROLLING_SPEED);
  TicksUntil(GREEN_TICK);
  AllAt(RACE_SPEED);
  while (Stats(0).lap < 2) Tick();
  EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_EQ(Stats(0).place, 1);
}

}  // namespace
