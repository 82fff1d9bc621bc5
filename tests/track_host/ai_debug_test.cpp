// A computer driver seen and steered by the host's debugging, in a race run in one process on
// the default oval: the diagnostic record of the driver's last frame, the named commands, the
// hated car, and the contacts that make a crash, a bump and the angry incident with the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "drivers/aicar.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "support/all_bytes.h"
#include "support/in_process_race.h"
#include "track/prox.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

using test_support::AllBytes;
using test_support::InProcessRace;

constexpr int TICKS_PER_SECOND = 60;
constexpr int GREEN_TICKS = 600;    // the rolling start is over well before
constexpr int FIELD = 3;
constexpr int PLAYER = 0;           // with a player, car 0 is the player's
constexpr int COMPUTER = 1;

AIDiags DiagsOf(int car) {
  AIDiags d;
  std::memset(&d, 0xAB, sizeof d);
  ::AIGetDiags(&d, car);
  return d;
}

bool Logged(const std::string& text) { return InProcessRace::Log().find(text) != std::string::npos; }

class AIDebugging : public ::testing::Test {
 protected:
  // A race of three cars under green, a few seconds after the rolling start.
  void StartRace(bool with_player = false, bool cautions = false) {
    constexpr int FLAG_RULES_CAUTIONS = 2;
    InProcessRace::Options options;
    if (cautions) options.opts.words[GAMEOPTS_WORD_FLAG_RULES] = FLAG_RULES_CAUTIONS;
    options.cars = FIELD;
    options.ground = InProcessRace::Ground::TRACK;
    options.player_car_0 = with_player;
    race.Start(options);
    ::PhysicsRestartNewRaceMode(RM_RACE, PHYSRESTART_RESTART_WEEKEND);
    ::PhysicsUnpause();
    for (int tick = 0; tick < GREEN_TICKS && !DeityIsGreenFlag(); ++tick) race.Tick();
    ASSERT_TRUE(DeityIsGreenFlag()) << InProcessRace::Log();
    Run(3.0f);
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
  void Run(float seconds) { race.Ticks(static_cast<int>(seconds * TICKS_PER_SECOND)); }

  InProcessRace race;
};

// The record of a racing car is its driver's last frame: where it aimed, what it sent, who was
// near. A number outside the field reads zeros.
TEST_F(AIDebugging, TheDiagnosticsShowTheDriversLastFrame) {
  StartRace();
  const AIDriver* driver = AIDriverGetByCar(COMPUTER);
  const Car* car = FindCar(COMPUTER);
  const AIDiags d = DiagsOf(COMPUTER);
  EXPECT_EQ(d.reasons, driver->GetReasons());
  EXPECT_NEAR(std::hypot(d.target_axis.x, d.target_axis.z), 1.0f, 1e-3f);
  const Vector3D& at = car->GetFrame().origin;
  for (const PhysVec2& p : {d.line_point, d.avoid_point, d.lockin_point}) {
    const float ahead = std::hypot(p.x - at.x, p.z - at.z);
    EXPECT_GT(ahead, 5.0f) << "m: a point ahead of the car";
    EXPECT_LT(ahead, 150.0f);
  }
  Proxer* proxer = Proxer::GetGlobal();
  EXPECT_EQ(d.prox_pos.x, proxer->GetObjPos(COMPUTER).x);
  EXPECT_EQ(d.prox_vel.z, proxer->GetObjVel(COMPUTER).y);
  EXPECT_GT(d.prox_vel.z, 20.0f) << "m/s along the track";
  EXPECT_EQ(d.applied_steer, car->GetSteer());
  EXPECT_LE(std::fabs(d.steer), 1.0f);
  EXPECT_EQ(d.brake, car->GetBrake());
  EXPECT_EQ(d.throttle, car->GetThrottlePedal());
  EXPECT_EQ(d.skill, driver->GetSkillUsed());
  EXPECT_GT(d.road_width, 10.0f) << "m: the oval is 15 m wide";
  EXPECT_EQ(d.hated_car, -1);
  EXPECT_TRUE(d.contact_car == -1 || (d.contact_car >= 0 && d.contact_car < FIELD));
  ASSERT_GE(d.neighbour_count, 1) << "a field of three";
  ASSERT_LE(d.neighbour_count, 8);
  for (int i = 0; i < d.neighbour_count; ++i) {
    EXPECT_NE(d.neighbour[i].car, COMPUTER);
    EXPECT_GE(d.neighbour[i].car, 0);
    EXPECT_LT(d.neighbour[i].car, FIELD);
  }
  for (int i = d.neighbour_count; i < 8; ++i) EXPECT_EQ(d.neighbour[i].car, 0);
  EXPECT_EQ(d.reserved0, 0);
  EXPECT_EQ(d.reserved1, 0);
  for (int number : {-1, FIELD, 48}) EXPECT_TRUE(AllBytes(DiagsOf(number), 0)) << number;
  EXPECT_EQ(::AIIsAngryIncidentTriggered(48), 0);
}

TEST_F(AIDebugging, TheHatedCarIsStoredAndLoggedByItsTag) {
  StartRace();
  ::AISetHatingCar(1, 2);
  EXPECT_TRUE(Logged("AISetHatingCar: Car A001 will actively hate car A002."));
  EXPECT_EQ(DiagsOf(1).hated_car, 2);
  ::AISetHatingCar(1, 30);
  EXPECT_TRUE(Logged("AISetHatingCar: Car A001 will actively hate car !BAD."));
  EXPECT_EQ(DiagsOf(1).hated_car, 30) << "stored though no such car runs";
  ::AISetHatingCar(40, 1);
  EXPECT_TRUE(Logged("AISetHatingCar: There is no such ai driver as !BAD"));
}

TEST_F(AIDebugging, TheSpeedFactorCommandSetsTheDriversPace) {
  StartRace();
  ::AIDebugCommand(COMPUTER, "SPEED_FACTOR", 0);
  Run(15.0f);
  EXPECT_LT(FindCar(COMPUTER)->GetSpeed(), 6.0f) << "m/s: crawling at the least rabbit speed";
  ::AIDebugCommand(COMPUTER, "speed_factor", 100);
  Run(10.0f);
  EXPECT_GT(FindCar(COMPUTER)->GetSpeed(), 20.0f);
}

// A stop asked twice keeps the last length; forbidden, it is refused until allowed again.
TEST_F(AIDebugging, ThePitCommandsAskForAStopUnlessForbidden) {
  StartRace();
  AIDriver* driver = AIDriverGetByCar(COMPUTER);
  const int stall_pit = FindCar(COMPUTER)->GetProxy()->GetPitStall().pit;
  ASSERT_NE(stall_pit, 0);
  ::AIDebugCommand(COMPUTER, "pit_disable", 0);
  ::AIDebugCommand(COMPUTER, "Pit", 25);
  EXPECT_TRUE(Logged("aicmd(Pit): A001: I am not allowed to pit. This has no effect."));
  EXPECT_EQ(driver->GetWantPit(), 0);
  ::AIDebugCommand(COMPUTER, "pit_enable", 0);
  ::AIDebugCommand(COMPUTER, "pit", 25);
  ::AIDebugCommand(COMPUTER, "pit", 40);
  EXPECT_EQ(driver->GetWantPit(), stall_pit);
  PitTasks tasks{};
  driver->GetPitTasks(&tasks);
  EXPECT_EQ(tasks.stop_time, 40.0f) << "s, the last argument";
  race.Tick();
  race.Tick();
  ::AIDebugCommand(COMPUTER, "pit_disable", 0);
  EXPECT_TRUE(Logged("aicmd(pit_disable): A001: I'm already pitting. Won't pit again."));
}

struct CommandCase {
  const char* command;
  int argument;
  const char* logged;   // "" for none
};

TEST_F(AIDebugging, TheOtherCommandsLogAsTheyAct) {
  StartRace();
  const CommandCase cases[] = {
      {"drive_backwards", 1, "aicmd(drive_backwards): driving backwards"},
      {"Drive_Backwards", 0, "aicmd(Drive_Backwards): NOT driving backwards"},
      {"dnf", 0, "aicmd(dnf): A002: dnf command may have no effect if there is no reason to pit."},
      {"launch", 3, "aicmd(launch): unknown command."},
  };
  for (const CommandCase& c : cases) {
    ::AIDebugCommand(2, c.command, c.argument);
    EXPECT_TRUE(Logged(c.logged)) << c.command;
  }
  ::AIDebugCommand(COMPUTER, "disable", 0);
  EXPECT_TRUE(FindCar(COMPUTER)->GetWheels()[3].IsDamaged());
  const float speed_z = FindCar(2)->GetVelocity().z;
  const float yaw_rate = FindCar(2)->GetAngularVelocity().y;
  ::AIDebugCommand(2, "WRECK", 0);
  race.Tick();
  // 13350 N*s along world z, 10 m to the side of the car's origin.
  EXPECT_GT(FindCar(2)->GetVelocity().z - speed_z, 4.0f) << "m/s";
  EXPECT_GT(std::fabs(FindCar(2)->GetAngularVelocity().y - yaw_rate), 1.0f) << "rad/s";
}

// ---- Contacts ----

// A small touch from the side: no crash, no bump, counted against the player when it is one.
void Touch(int car, const Car* other, float impulse = 100.0f, int kind = 1) {
  Car* me = FindCar(car);
  const Vector3D& side = me->GetFrame().rotation.row[0];
  Vector3D push;
  Vector3D::Scale(push, side, impulse);
  AsLocalCar(me)->GetDriver()->OnContact(push, me->GetFrame().origin, kind,
                                         const_cast<Car*>(other));
}

constexpr int CRASH_BIT = 11;
constexpr int AIDS_OFF_BIT = 7;

struct ContactCase {
  const char* what;
  int kind;
  float impulse;   // N*s
  bool crash;
  bool bump;
};

// The crash threshold (7000 N*s) is doubled for kind 109; anything over 750 N*s is a bump.
TEST_F(AIDebugging, ContactsAboveTheirThresholdsAreCrashesAndBumps) {
  const ContactCase cases[] = {
      {"kind 109 at 10000: a bump, no crash", 109, 10000.0f, false, true},
      {"kind 1 at 10000: both", 1, 10000.0f, true, true},
      {"kind 1 at 500: neither", 1, 500.0f, false, false},
      {"kind 0 at 10000: not looked at", 0, 10000.0f, false, false},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartRace();
    Touch(COMPUTER, nullptr, c.impulse, c.kind);
    race.Tick();
    race.Tick();
    const uint64_t reasons = DiagsOf(COMPUTER).reasons;
    EXPECT_EQ((reasons >> CRASH_BIT) & 1, c.crash ? 1u : 0u);
    EXPECT_EQ((reasons >> AIDS_OFF_BIT) & 1, c.bump ? 1u : 0u);
    race.Finish();
  }
}

struct AngryCase {
  const char* what;
  int touches;
  int ticks_apart;
  bool crash_after;   // then a hard wall hit
  bool triggered;
};

TEST_F(AIDebugging, ContactsWithThePlayerTriggerTheAngryIncident) {
  const AngryCase cases[] = {
      {"three touches 300 ticks apart", 3, 300, false, true},
      {"two touches 300 ticks apart", 2, 300, false, false},
      {"three touches within 299 ticks count once", 3, 100, false, false},
      {"a crash right after a touch", 1, 0, true, true},
  };
  for (const AngryCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartRace(true);
    EXPECT_TRUE(AllBytes(DiagsOf(PLAYER), 0)) << "the player drives: its computer does not";
    const Car* player = FindCar(PLAYER);
    for (int i = 0; i < c.touches; ++i) {
      if (i > 0) race.Ticks(c.ticks_apart);
      Touch(COMPUTER, player);
    }
    if (c.crash_after) Touch(COMPUTER, nullptr, 7500.0f, 110);
    EXPECT_EQ(::AIIsAngryIncidentTriggered(COMPUTER), c.triggered ? 1 : 0);
    EXPECT_EQ(::AIIsAngryIncidentTriggered(2), 0) << "untouched";
    race.Finish();
  }
}

}  // namespace

namespace {

// Stopped, a car pushed from behind more than 50 times (two counts each) backs out in its
// recovery mode, its count starting over from -200; fewer pushes leave it driving.
TEST_F(AIDebugging, ACarPushedFromBehindWhileStoppedBacksOut) {
  for (int pushes : {49, 51}) {
    SCOPED_TRACE(pushes);
    StartRace();
    Car* car = FindCar(COMPUTER);
    car->TeleportTo(CarState{car->GetFrame(), ZERO_VECTOR});
    PhysTaskSyncCarsToPX();
    race.Tick();
    race.Tick();
    const Frame& frame = car->GetFrame();
    Vector3D behind;
    Vector3D::AddScaled(behind, frame.origin, frame.rotation.row[2], -2.5f);
    Vector3D push;
    Vector3D::Scale(push, frame.rotation.row[2], 100.0f);
    for (int i = 0; i < pushes; ++i)
      AsLocalCar(car)->GetDriver()->OnContact(push, behind, 1, FindCar(2));
    race.Tick();
    race.Tick();
    EXPECT_EQ(AIDriverGetByCar(COMPUTER)->GetMode() == M_RECOVER, pushes > 50);
    race.Finish();
  }
}

// A caution does not keep a disabled car from its stop.
TEST_F(AIDebugging, UnderACautionADisabledCarStillHeadsForItsStall) {
  StartRace(false, true);
  ::YFDebugTriggerYellowFlag();
  for (int tick = 0; tick < 10 * TICKS_PER_SECOND && !DeityIsYellowFlag(); ++tick) race.Tick();
  ASSERT_TRUE(DeityIsYellowFlag());
  AIDriver* driver = AIDriverGetByCar(COMPUTER);
  ASSERT_EQ(driver->GetWantPit(), 0);
  ::AIDebugCommand(COMPUTER, "disable", 0);
  Run(5.0f);   // the disabled check runs every 128 frames
  EXPECT_EQ(driver->GetWantPit(), FindCar(COMPUTER)->GetProxy()->GetPitStall().pit);
}

}  // namespace
