// The race director fed official time and events directly, its decisions read from a recording
// observer: rounds and the rolling start of a reset, the early stop of time once every car is
// ready, the green-white-chequered extension, the time gap of two cars in one segment, the end
// of a race by a caution after an extension, and the hard time limit, which runs only under
// green.
#include "race/rd.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "race/deity-events.h"
#include "race/rd-impl.h"
#include "sim/physics.h"
#include "support/unit_heap.h"

namespace {

constexpr int CARS = 3;
constexpr int SEGMENTS = 40;
constexpr int GREEN_TICK = 239;
constexpr int SKIP_GREEN = 599;   // ticks from the stop of time to the restart's green flag

class RecordingObserver : public IDeityEventObserver {
 public:
  void OnLapEvent(const DeityLapEvent& e) override { laps.push_back(e); }
  void OnFinishEvent(const DeityFinishEvent& e) override { finishes.push_back(e); }
  void OnFinishedStageEvent(const DeityFinishedStageEvent&) override {}
  void OnCarPlaceChangedEvent(const DeityCarPlaceChangedEvent& e) override { places[e.car] = e.place; }
  void OnCarBlackFlagEvent(const DeityCarBlackFlagEvent&) override {}
  void OnNewRoundEvent(const DeityNewRoundEvent&) override {}
  void NotifyReadyToSkipYellowFlag() override { ++ready; }
  void OnSYFBeginEvent(const DeitySYFBeginEvent&) override {}
  int OnSYFCarEvent(const DeitySYFCarEvent&) override { return 0; }
  void OnSYFEndEvent(const DeitySYFEndEvent&) override {}
  void OnFlagEvent(const DeityFlagEvent& e) override { flags.push_back(e); }
  void OnPitStatusEvent(const DeityPitStatusEvent&) override {}
  void OnRollingStartPosEvent(const DeityRollingStartPosEvent& e) override { slots[e.car] = e.pos; }
  void OnStatus(const DeityStatus& e) override { status = e; }

  std::vector<DeityLapEvent> laps;
  std::vector<DeityFinishEvent> finishes;
  std::vector<DeityFlagEvent> flags;
  std::map<int, int> places, slots;
  DeityStatus status{};
  int ready = 0;
};

OfficialEvent Event(int car, int tick, uint8_t type) {
  OfficialEvent e;
  e.car = static_cast<int8_t>(car);
  e.time = FixedPointTime::FromTick(tick, 0.0f);
  e.type = type;
  return e;
}

class Director : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_deity != nullptr) GuardedExport([&] { BGDelete(m_deity); });
  }

  DeityConfiguration RaceConfig(int laps = 200) {
    DeityConfiguration config;
    config.race_mode = RM_RACE;
    config.flag_rules = 2;
    config.race_laps = laps;
    config.car_count = CARS;
    config.scoring_segments = SEGMENTS;
    config.pit_lane_time = FixedPointTime::FromSeconds(30.0f);
    config.pit_speed = 20.0f;
    config.ai_lap_time = 60.0f;
    config.grid_by_car_number = 1;
    // Cars of local players: qualifying makes up no times for them at the race's start (made-up
    // times are the AI manager's, which these tests do without).
    for (int car = 0; car < CARS; ++car) config.player_cars.Add(car);
    return config;
  }
  // A new director, then the reset of a start, as the race-control view makes them.
  void Make(const DeityConfiguration& config) {
    Guarded([&] {
      m_deity = MakeNDeity(config, &obs);
      round_made = m_deity->GetRound();
      m_deity->PreReset(config);
      const int16_t segments[CARS] = {0, 0, 0};
      m_deity->ResetScoreSegments(config, segments, CARS);
    });
  }
  IOfficialEventListener& Listener() { return *static_cast<NDeity*>(m_deity); }

  // Official time up to `to`, stopping where the director asks, as the generator does.
  void Advance(int to) {
    Guarded([&] {
      while (tick < to && !stopped) {
        ++tick;
        const TickResult r = Listener().OnTick(tick);
        if (r.kind == TickResult::STOP_TIME) stop_tick = r.tick;
        if (tick == stop_tick) {
          Listener().OnStopTime(tick);
          stopped = true;
        }
      }
    });
  }
  void Send(const OfficialEvent& e) {
    Guarded([&] { Listener().OnEvent(e); });
  }
  // Car `car` enters `segment` of lap `lap` at this tick.
  void Cross(int car, int lap, int segment) {
    OfficialEvent e = Event(car, tick, OE_SEGMENT_CROSS);
    e.lap_segment = LapSegment{static_cast<uint16_t>(lap), static_cast<int16_t>(segment)};
    Send(e);
  }
  void Caution(int car, int delay) {
    OfficialEvent e = Event(car, tick, OE_MAYHEM);
    e.mayhem = MayhemReport::Delayed(delay);
    Send(e);
  }
  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  test_support::UnitHeap heap{4ull << 20};
  RecordingObserver obs;
  IDeity* m_deity = nullptr;
  uint8_t round_made = 0;
  int tick = 0;
  int stop_tick = -1;
  bool stopped = false;
};

TEST_F(Director, AResetStartsARoundAndLaysOutTheRollingStart) {
  Make(RaceConfig());
  EXPECT_EQ(round_made, 254);
  EXPECT_EQ(m_deity->GetRound(), 0) << "254, then 0: 255 is no round";
  EXPECT_EQ(obs.status.gf_tick, GREEN_TICK);
  ASSERT_FALSE(obs.flags.empty());
  EXPECT_EQ(obs.flags.back().t, RF_YELLOW_ROLLING_START);
  EXPECT_EQ(obs.slots, (std::map<int, int>{{0, 0}, {1, 1}, {2, 2}}));
  Advance(GREEN_TICK - 1);
  EXPECT_EQ(obs.flags.back().t, RF_YELLOW_ROLLING_START);
  Advance(GREEN_TICK);
  EXPECT_EQ(obs.flags.back().t, RF_GREEN);
}

TEST_F(Director, AScenarioStartIsGreenAtOnceWithoutSlots) {
  DeityConfiguration config = RaceConfig();
  config.session_mode = SESSION_MODE_SCENARIO;
  Make(config);
  EXPECT_EQ(obs.flags.back().t, RF_GREEN);
  EXPECT_EQ(obs.slots, (std::map<int, int>{{0, -99}, {1, -99}, {2, -99}}));
  Advance(1);
  Cross(1, 1, 0);
  ASSERT_EQ(obs.laps.size(), 1u) << "every car counts laps from its first line crossing";
  EXPECT_EQ(obs.laps[0].car, 1);
}

TEST_F(Director, TimeStopsFiveTicksAfterEveryCarIsReady) {
  struct Case {
    bool all_ready;
    int stop_after;   // ticks from the caution's start
  } cases[] = {{false, 1798}, {true, 1 + 5}};   // ready on the tick after the caution started
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all_ready);
    obs = RecordingObserver{};
    tick = 0;
    stopped = false;
    stop_tick = -1;
    if (m_deity != nullptr) Guarded([&] { BGDelete(m_deity); });
    Make(RaceConfig());
    Advance(300);
    Caution(0, 1);
    Advance(301);
    ASSERT_EQ(obs.flags.back().t, RF_YELLOW_MAYHEM);
    if (c.all_ready) {
      // Car 2 retired: only the others must be ready.
      Send(Event(2, tick, OE_DNF));
      for (int car = 0; car < 2; ++car) {
        OfficialEvent ready = Event(car, tick, OE_READY_TO_SYF);
        ready.ready_to_syf.state = ReadyToSYF::READY;
        Send(ready);
      }
    }
    Advance(5000);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(tick, 301 + c.stop_after);
    EXPECT_EQ(obs.ready, 1);
  }
}

// A retirement can reach the director again, from another player or after the results were
// faked: the car stays retired and nothing else happens.
TEST_F(Director, ASecondRetirementOfARetiredCarChangesNothing) {
  Make(RaceConfig());
  Advance(300);
  Send(Event(2, tick, OE_DNF));
  const size_t reports = obs.finishes.size();
  Send(Event(2, tick + 1, OE_DNF));
  EXPECT_EQ(obs.finishes.size(), reports);
}

// A car whose lap count becomes d under a caution leaves at least two laps after the restart.
TEST_F(Director, ACautionNearTheEndLengthensTheRace) {
  Make(RaceConfig(200));
  Advance(GREEN_TICK);
  for (int lap = 1; lap <= 197; ++lap) {
    Advance(tick + 10);
    Cross(0, lap, 0);
  }
  Caution(0, 1);
  Advance(tick + 2);
  ASSERT_EQ(obs.flags.back().t, RF_YELLOW_MAYHEM);
  Cross(0, 198, 0);   // display lap 198: 200 laps still leave two
  Advance(tick + 1);
  EXPECT_EQ(obs.status.laps, 200);
  Cross(0, 199, 0);   // 199: two more than that
  Advance(tick + 1);
  EXPECT_EQ(obs.status.laps, 201);
  EXPECT_TRUE(obs.finishes.empty());
}

// After an extension, a caution while the leader is on the final lap ends the race at once in
// its current order, under the end-of-race flag, and time never stops for it.
TEST_F(Director, AfterAnExtensionACautionOnTheFinalLapEndsTheRace) {
  Make(RaceConfig(3));
  Advance(GREEN_TICK);
  for (int lap = 1; lap <= 2; ++lap) {
    Advance(tick + 10);
    for (int car = 0; car < CARS; ++car) Cross(car, lap, 0);
  }
  Caution(0, 1);
  Advance(tick + 2);
  Cross(0, 3, 0);   // display lap 3 under yellow: the race is lengthened to 5
  Advance(tick + 1800);
  ASSERT_TRUE(stopped);
  Guarded([&] { m_deity->SkipYellowFlag(SKIP_GREEN, 60.0f); });
  stopped = false;
  Advance(stop_tick + SKIP_GREEN);
  ASSERT_EQ(obs.flags.back().t, RF_GREEN);
  ASSERT_TRUE(obs.flags.back().has_gwc_extension_occurred);
  // The leader runs on to its final lap (the skip credited laps, and each lengthened the race).
  int display = 0;
  for (const DeityLapEvent& lap : obs.laps)
    if (lap.car == 0) display = lap.lap + 1;
  for (int lap = display + 1; lap <= obs.status.laps; ++lap) {
    Advance(tick + 10);
    Cross(0, lap, 0);
  }
  ASSERT_TRUE(obs.finishes.empty());
  Caution(1, 1);
  Advance(tick + 2);
  EXPECT_EQ(obs.flags.back().t, RF_YELLOW_END_OF_RACE);
  EXPECT_EQ(obs.finishes.size(), static_cast<size_t>(CARS));
  EXPECT_EQ(obs.status.syf_tick, -1) << "no stop of time for the skip";
}

TEST_F(Director, TheGapOfTwoCarsInOneSegmentIsTheTimeBetweenThem) {
  Make(RaceConfig());
  Advance(GREEN_TICK);
  Advance(400);
  Cross(1, 0, 1);
  Advance(400 + 90);   // 1.5 s later
  Cross(0, 0, 1);
  for (int later : {490, 520}) {
    Advance(later);
    DeityGap gap;
    Guarded([&] { m_deity->GetGap(gap, 0, 1, tick); });
    EXPECT_EQ(gap.kind, DeityGap::TIME);
    EXPECT_NEAR(gap.time.GetSeconds(), 90 * SECONDS_PER_TICK, 1e-4f) << "at tick " << later;
  }
}

// The hard limit runs out on the next green tick once it is zero, never under a caution.
TEST_F(Director, AForcedEndWaitsForTheGreenFlag) {
  Make(RaceConfig());
  Guarded([&] { m_deity->ForceRaceOver(); });
  Advance(GREEN_TICK);
  EXPECT_TRUE(obs.finishes.empty()) << "not under the rolling start's yellow";
  Advance(GREEN_TICK + 1);
  EXPECT_EQ(obs.finishes.size(), static_cast<size_t>(CARS));
  EXPECT_EQ(obs.finishes[0].place, 0);
}

}  // namespace
