// The hybrid driver of the player's car in a race run in one process: who drives (the computer
// under a caution, on the host's request and at a scenario's start; the player otherwise), the
// host's pit-road triggers (the computer takes the car for a stop on entering the pit road
// facing forward; the pit-out hands it back), the course penalty's message and slow-down, the
// pit-road messages at most every 2 s, a track without pit stops, the pit requests, the host's
// pit-task notices and the damage report after the race.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drivers/aicar.h"
#include "host/modules/pittasks.h"
#include "support/car_placement.h"
#include "support/player_race.h"
#include "track/ideal.h"

namespace {

using test_support::DriverFlags;
using test_support::InProcessRace;
using test_support::Press;
using test_support::ViewportEvents;

constexpr int TICKS_PER_SECOND = test_support::PLAYER_RACE_TICKS_PER_SECOND;
constexpr uint32_t FLAGS_PLAYER = test_support::DRIVER_FLAGS_PLAYER;
// The host's triggers of the player's car.
constexpr int PIT_ROAD_1_ENTRY = 1000;
constexpr int COURSE_PENALTY = 1001;
constexpr int ON_PIT_ROAD_1 = 1004;
constexpr int ON_PIT_ROAD_2 = 1005;
constexpr int PIT_OUT = 1006;
// Viewport events of the player's car.
constexpr int EVENT_COURSE_PENALTY = 1;
constexpr int EVENT_PIT_SPEEDING = 2;
constexpr int EVENT_WRONG_PIT_ROAD = 3;
constexpr float PENALTY_SPEED = 13.333333f;   // m/s
constexpr float PIT_SPEED = 20.0f;            // m/s, the oval's 45 mph

bool PlayerDrives(const Car* car) { return (DriverFlags(car) & FLAGS_PLAYER) != 0; }

class HybridDriving : public test_support::PlayerRace {
 protected:
  void Trigger(int code) { ::PhysPXNotifyTrigger(car, code); }
  // Turns the car on the spot to `degrees` from the track line's direction at its position.
  void FaceAlongLine(float degrees) {
    const Vec2 tangent = car->GetProxy()->GetCenterLine()->GetBead().GetTangent();
    const float heading = std::atan2(tangent.x, tangent.y) + degrees * 0.017453292f;
    const Vector3D& at = car->GetFrame().origin;
    car->TeleportTo(CarState{test_support::Heading(at.x, at.y, at.z, heading), ZERO_VECTOR});
    PhysTaskSyncCarsToPX();
  }
  // Full throttle until the car is faster than `speed` (m/s).
  void SpeedUpTo(float speed) {
    Press(CT_DIGITAL_THROTTLE);
    for (int tick = 0; tick < 20 * TICKS_PER_SECOND && car->GetSpeed() <= speed; ++tick)
      race.Tick();
    ASSERT_GT(car->GetSpeed(), speed);
  }
};

TEST_F(HybridDriving, TheComputerDrivesUnderTheCautionAndThePlayerFromTheGreenFlag) {
  InProcessRace::Options options;
  options.player_car_0 = true;
  race.Start(options);
  ::PhysicsRestartNewRaceMode(RM_RACE, PHYSRESTART_RESTART_WEEKEND);
  ::PhysicsUnpause();
  car = FindCar(0);
  int yellow_ticks = 0;
  while (!DeityIsGreenFlag() && yellow_ticks < test_support::PLAYER_RACE_GREEN_TICKS) {
    race.Tick();
    ++yellow_ticks;
    EXPECT_FALSE(PlayerDrives(car)) << yellow_ticks;
  }
  ASSERT_TRUE(DeityIsGreenFlag());
  EXPECT_FALSE(PlayerDrives(car)) << "chosen before the flag turned";
  race.Tick();
  EXPECT_TRUE(PlayerDrives(car)) << "from the next tick";
}

// The computer races the car the idle controller would let coast, and gives it back.
TEST_F(HybridDriving, TheHostHandsThePlayersCarToTheComputerAndBack) {
  StartRace();
  const float handed_at = car->GetSpeed();
  EXPECT_EQ(::PlayerCarForceAI(5), 1);
  EXPECT_TRUE(PlayerDrives(car)) << "from the next tick's choice";
  race.Tick();
  EXPECT_FALSE(PlayerDrives(car));
  Run(5.0f);
  EXPECT_FALSE(PlayerDrives(car));
  const float raced_to = car->GetSpeed();
  EXPECT_GT(raced_to, handed_at + 5.0f);
  EXPECT_EQ(::PlayerCarForceAI(0), 0);
  race.Tick();
  EXPECT_TRUE(PlayerDrives(car));
  Run(2.0f);
  EXPECT_LT(car->GetSpeed(), raced_to) << "coasting";
}

// Entering the pit road facing backwards (120 degrees off the line) changes nothing; facing
// forward, the computer takes the car for its stop, and a second entry changes nothing more.
// The pit-out event hands the car back and tells the host and race control.
TEST_F(HybridDriving, AForwardPitRoadEntryHandsTheCarToTheComputerUntilThePitOut) {
  StartRace();
  FaceAlongLine(120.0f);
  race.Tick();
  Trigger(PIT_ROAD_1_ENTRY);
  race.Tick();
  EXPECT_TRUE(PlayerDrives(car)) << "facing backwards";
  FaceAlongLine(0.0f);
  race.Tick();
  Trigger(PIT_ROAD_1_ENTRY);
  EXPECT_FALSE(PlayerDrives(car)) << "at once";
  Run(1.0f);
  EXPECT_FALSE(PlayerDrives(car));
  Trigger(PIT_ROAD_1_ENTRY);
  Run(1.0f);
  EXPECT_FALSE(PlayerDrives(car));
  const size_t left_before = host::PitCrew().Of("PitPhobLeavePitLane").size();
  Trigger(PIT_OUT);
  EXPECT_EQ(host::PitCrew().Of("PitPhobLeavePitLane").size(), left_before + 1);
  race.Tick();
  EXPECT_TRUE(PlayerDrives(car));
  EXPECT_EQ(car->GetProxy()->GetCarInfo()->in_pit, 0);
  Trigger(PIT_OUT);
  EXPECT_EQ(host::PitCrew().Of("PitPhobLeavePitLane").size(), left_before + 1) << "no visit";
}

// Two penalties 5 s apart give one message; the car is held to 48 km/h for 10 s from the first.
TEST_F(HybridDriving, ACoursePenaltyIsToldOnceAndHoldsTheCarToFortyEightKmHForTenSeconds) {
  StartRace();
  SpeedUpTo(25.0f);
  host::Host::Instance().log.Clear();
  Trigger(COURSE_PENALTY);
  const float penalty_at = PhysicsGetElapsedSeconds();
  bool second_sent = false;
  while (PhysicsGetElapsedSeconds() - penalty_at < 9.9f) {
    const float speed = car->GetForwardSpeed();
    race.Tick();
    if (speed > PENALTY_SPEED) {
      ASSERT_EQ(car->GetThrottlePedal(), 0.0f) << speed;
      ASSERT_NEAR(car->GetBrakePedal(), Min((speed - PENALTY_SPEED) / 22.222223f, 1.0f), 1e-6f);
    }
    if (PhysicsGetElapsedSeconds() - penalty_at > 5.0f && !second_sent) {
      Trigger(COURSE_PENALTY);
      second_sent = true;
    }
  }
  EXPECT_EQ(ViewportEvents(0, EVENT_COURSE_PENALTY), 1);
  const std::string log = InProcessRace::Log();
  const std::string message = "PhysTaskQueueViewportMessage(0,\001Course Penalty)";
  ASSERT_NE(log.find(message), std::string::npos) << log;
  EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << "once";
  EXPECT_LT(car->GetForwardSpeed(), PENALTY_SPEED + 1.0f);
  Run(3.0f);
  EXPECT_GT(car->GetForwardSpeed(), PENALTY_SPEED + 2.0f) << "free again";
}

// On the pit road of its stall the speeding player hears at most one call every 2 s, and none
// while the computer drives; on the other pit road, the wrong-road event every 2 s.
TEST_F(HybridDriving, PitRoadMessagesComeAtMostEveryTwoSeconds) {
  StartRace();
  ASSERT_EQ(car->GetProxy()->GetPitStall().pit, 1);
  ASSERT_NE(car->GetProxy()->GetCarInfo()->pit_open, 0);
  SpeedUpTo(PIT_SPEED + 2.3f);
  auto every_tick_for = [&](int code, float seconds) {
    for (int tick = 0; tick < static_cast<int>(seconds * TICKS_PER_SECOND); ++tick) {
      Trigger(code);
      race.Tick();
    }
  };
  every_tick_for(ON_PIT_ROAD_1, 5.0f);
  EXPECT_EQ(ViewportEvents(0, EVENT_PIT_SPEEDING), 3) << "at 0, 2 and 4 s";
  ::PlayerCarForceAI(1);
  race.Tick();
  every_tick_for(ON_PIT_ROAD_1, 3.0f);
  EXPECT_EQ(ViewportEvents(0, EVENT_PIT_SPEEDING), 3) << "the computer drives";
  ::PlayerCarForceAI(0);
  Run(2.0f);
  every_tick_for(ON_PIT_ROAD_2, 3.0f);
  EXPECT_EQ(ViewportEvents(0, EVENT_WRONG_PIT_ROAD), 2) << "at 0 and 2 s";
}

// With the track's "can_pit" false the pit-road events pass only during a visit; the course
// penalty always does.
TEST_F(HybridDriving, ATrackWithoutPitStopsIgnoresThePitRoadEvents) {
  InProcessRace::Options options;
  options.track_overrides = "[AI]\ncan_pit = false\n";
  StartRace(options);
  SpeedUpTo(PIT_SPEED + 2.3f);
  Trigger(PIT_ROAD_1_ENTRY);
  Trigger(ON_PIT_ROAD_2);
  race.Tick();
  EXPECT_TRUE(PlayerDrives(car));
  EXPECT_EQ(ViewportEvents(0, EVENT_WRONG_PIT_ROAD), 0);
  Trigger(COURSE_PENALTY);
  EXPECT_EQ(ViewportEvents(0, EVENT_COURSE_PENALTY), 1);
}

TEST_F(HybridDriving, InAScenarioTheComputerDrivesTheFirstThreeSeconds) {
  constexpr int GAMEOPTS_SESSION_KIND = 4;
  constexpr int SESSION_SCENARIO = 4;
  InProcessRace::Options options;
  options.player_car_0 = true;
  options.opts.words[GAMEOPTS_SESSION_KIND] = SESSION_SCENARIO;
  options.after_begin = [] {
    const PhysScenarioConfig config{1, 1.0f, 0};
    ::ScenarioSetConfig(&config);
    constexpr int PLACE_AT_POSITION = 0, NO_LINE = 2, SPEED_GIVEN = 1;
    const PhysScenarioCarConfig at_rest{PLACE_AT_POSITION, {0.0f, 0.0f, 0.0f}, NO_LINE,
                                        {0.0f, 0.0f, 1.0f}, SPEED_GIVEN, 0.0f, 0};
    ::ScenarioSetCarConfig(0, &at_rest);
  };
  race.Start(options);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  car = FindCar(0);
  for (int tick = 0; tick < 4 * TICKS_PER_SECOND; ++tick) {
    const float seconds = PhysicsGetElapsedSeconds();
    race.Tick();
    EXPECT_EQ(PlayerDrives(car), seconds >= 3.0f) << seconds;
  }
}

// A pit request asks the host for the player's service and states it to race control; another
// request withdraws it. The computer is not driving the car to a stop of its own choosing.
TEST_F(HybridDriving, ThePitRequestsStateThePlayersIntention) {
  StartRace();
  auto pitting = [] {
    YFLeaderboard board{};
    ::YFGetLeaderboard(&board);
    return board.entry[0].pitting != 0;
  };
  EXPECT_FALSE(pitting());
  const size_t asked = host::PitCrew().get_players.size();
  ::YF_PlayerCarRequestPit(0, 1);
  ASSERT_EQ(host::PitCrew().get_players.size(), asked + 1);
  EXPECT_EQ(host::PitCrew().get_players.back(), 0);
  Run(0.1f);
  EXPECT_TRUE(pitting());
  EXPECT_EQ(::YF_PlayerCarWillPit(0), 0);
  ::YF_PlayerCarRequestPit(0, 2);
  Run(0.1f);
  EXPECT_FALSE(pitting());
  EXPECT_FALSE(InProcessRace::Failed());
}

// Practice starts the player's car in its stall: the player drives it out, held to the pit
// speed (unless the game option says otherwise), and the visit ends past the pit road's exit.
TEST_F(HybridDriving, ThePlayerDrivesOutOfTheStartingStallAtThePitSpeed) {
  for (const bool enforced : {true, false}) {
    SCOPED_TRACE(enforced);
    InProcessRace::Options options;
    options.player_car_0 = true;
    options.before_begin = [enforced] {
      host::OptModule().game_bool["enforce_pitspeed"] = enforced;
    };
    race.Start(options);
    car = FindCar(0);
    Press(CT_DIGITAL_THROTTLE);
    race.Tick();
    EXPECT_TRUE(PlayerDrives(car));
    EXPECT_EQ(car->GetProxy()->GetCarInfo()->in_pit, 1);
    // Drive on from 50 m before the pit road's exit, just under the pit speed.
    CenterLine* line = car->GetProxy()->GetCenterLine();
    const PitRoadEnd exit = line->GetPitRoadEnds(1).exit;
    const Vec2 at(exit.point.x - exit.dir.x * 50.0f, exit.point.y - exit.dir.y * 50.0f);
    const Frame frame = test_support::Heading(at.x, test_support::StaticHeight(*car), at.y,
                                              std::atan2(exit.dir.x, exit.dir.y));
    const float speed = PIT_SPEED - 0.5f;
    car->TeleportTo(CarState{frame, Vector3D(exit.dir.x * speed, 0.0f, exit.dir.y * speed)});
    PhysTaskSyncCarsToPX();
    race.Tick();
    line->Resync();
    const size_t left_before = host::PitCrew().Of("PitPhobLeavePitLane").size();
    float fastest_on_pit_road = 0.0f;
    while (car->GetProxy()->GetCarInfo()->in_pit != 0 && line->GetDistance() < exit.dist + 20.0f) {
      race.Tick();
      fastest_on_pit_road = Max(fastest_on_pit_road, car->GetSpeed());
    }
    EXPECT_EQ(car->GetProxy()->GetCarInfo()->in_pit, 0) << "the visit ended";
    EXPECT_LT(line->GetDistance(), exit.dist + 10.0f) << "at the exit";
    EXPECT_EQ(host::PitCrew().Of("PitPhobLeavePitLane").size(), left_before + 1);
    if (enforced) {
      EXPECT_LT(fastest_on_pit_road, PIT_SPEED + 0.5f);
    } else {
      EXPECT_GT(fastest_on_pit_road, PIT_SPEED + 3.0f);
    }
    Run(2.0f);
    EXPECT_TRUE(PlayerDrives(car));
    EXPECT_GT(car->GetSpeed(), PIT_SPEED + 2.0f) << "free of the limit";
    race.Finish();
  }
}

// Handed to the computer, the player's car makes the stop the player asks for: it drives into
// its stall, takes the service the host's crew plan gives for the player, and leaves again.
TEST_F(HybridDriving, ThePlayersPitRequestIsMadeByTheComputerDrivingTheCar) {
  StartRace();
  ::PlayerCarForceAI(1);
  Run(1.0f);
  const size_t asked = host::PitCrew().get_players.size();
  ::YF_PlayerCarRequestPit(0, 1);
  EXPECT_EQ(::YF_PlayerCarWillPit(0), 1);
  bool serviced = false;
  for (int tick = 0; tick < 300 * TICKS_PER_SECOND && !serviced; ++tick) {
    race.Tick();
    serviced = car->IsPerformingPitTasks() || InProcessRace::Failed();
  }
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  ASSERT_TRUE(serviced) << InProcessRace::Log();
  EXPECT_EQ(host::PitCrew().get_players.back(), 0);
  EXPECT_GT(host::PitCrew().get_players.size(), asked + 1) << "the request and the service";
  for (int tick = 0; tick < 120 * TICKS_PER_SECOND && ::YF_PlayerCarWillPit(0) != 0; ++tick)
    race.Tick();
  EXPECT_EQ(::YF_PlayerCarWillPit(0), 0) << "the stop made";
  EXPECT_FALSE(car->IsPerformingPitTasks());
  ::PlayerCarForceAI(0);
}

// Every activation tells the host the car's pit-task values; after the race the host gets the
// player's damage report: the body (slots 2 to 5), slot 0, slot 6 and slot 1.
TEST_F(HybridDriving, TheHostHearsThePitTasksAndTheDamageReport) {
  constexpr int GAMEOPTS_DAMAGE_MODE = 1;
  constexpr int FULL_DAMAGE = 2;
  InProcessRace::Options options;
  options.opts.words[GAMEOPTS_DAMAGE_MODE] = FULL_DAMAGE;
  StartRace(options);
  const std::vector<host::PitTasksNotice> inits = host::PitCrew().Of("PitTasksNotifyInit");
  ASSERT_FALSE(inits.empty());
  EXPECT_EQ(inits.back().index, 0);
  Vector3D hit;
  Vector3D::Scale(hit, car->GetFrame().rotation.row[2], -30000.0f);
  ::PhysPXNotifyContact(car, reinterpret_cast<const PhysVec3*>(&hit),
                        reinterpret_cast<const PhysVec3*>(&car->GetFrame().origin), 110, nullptr);
  Run(0.5f);
  float accum[7];
  for (int slot = 0; slot < 7; ++slot) accum[slot] = car->GetDamageAccum(slot);
  race.Finish();
  const std::vector<host::RecordState::DamageReport>& reports = host::RecordModule().damage_reports;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].player, 0);
  EXPECT_EQ(reports[0].values[0], accum[2] + accum[3] + accum[4] + accum[5]);
  EXPECT_EQ(reports[0].values[1], accum[0]);
  EXPECT_EQ(reports[0].values[2], accum[6]);
  EXPECT_EQ(reports[0].values[3], accum[1]);
  EXPECT_GT(reports[0].values[0] + reports[0].values[1], 0.0f) << "the hit did damage";
}

}  // namespace

namespace {

// Taken over at the pit road's entry and then kept by the computer (the host's request), the
// player's car misses its stall and drives back onto the track: the visit ends there once, and
// race control's time on pit road stops counting then, however long the computer drives on.
TEST_F(HybridDriving, AVisitTheComputerDrivesOnFromEndsOnce) {
  InProcessRace::Options options;
  options.ground = InProcessRace::Ground::TRACK;
  StartRace(options);
  Trigger(PIT_ROAD_1_ENTRY);
  AIDriver* computer = AIDriverGetByCar(0);
  ASSERT_EQ(computer->GetMode(), M_PLAYER_PIT);
  ::PlayerCarForceAI(1);
  computer->SetPitState(PS_GETTING_OUT);
  const DeityCarInfo* info = car->GetProxy()->GetCarInfo();
  for (int tick = 0; tick < 20 * TICKS_PER_SECOND && info->in_pit; ++tick) race.Tick();
  ASSERT_FALSE(info->in_pit) << "back on the track";
  Run(1.0f);
  const float pit_time = info->pit_time;
  Run(10.0f);
  EXPECT_EQ(info->pit_time, pit_time);
  EXPECT_FALSE(PlayerDrives(car)) << "still the computer's";
  ::PlayerCarForceAI(0);
}

}  // namespace
