// The controller input of a player's car in a race run in one process: the stand-in host's
// CONTROL module holds raw values per control type of controller 0, its OPT module the
// controller options, and every tick the controller's interface turns them into the clean
// inputs the player's driver reads: dead spots and overshoot, the analog and digital rate
// limits, non-linear and speed-sensitive steering, the pedals' digital ramps, the clutch, the
// buttons, the look axis and both gearboxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "drivers/driver.h"
#include "host/modules/thin_modules.h"
#include "support/in_process_race.h"
#include "support/player_race.h"
#include "vehicle/car.h"

namespace {

using test_support::Control;
using test_support::InProcessRace;
using test_support::Press;

constexpr float DT = SECONDS_PER_TICK;
constexpr int SETTLE_TICKS = 40;   // any steering reaches any other at 4 full-scale units/s

class ControllerInput : public ::testing::Test {
 protected:
  void SetUp() override {
    InProcessRace::Options options;
    options.player_car_0 = true;
    race.Start(options);
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    di = DriverInterfaceGet(0, nullptr);
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }

  // Left negative, right positive, on the two analog steering controls.
  static void Steer(float raw) {
    Control(CT_STEER_LEFT).analog = raw < 0.0f ? -raw : 0.0f;
    Control(CT_STEER_RIGHT).analog = raw > 0.0f ? raw : 0.0f;
  }
  // The host answers these options from now on; the controller reads them again.
  static void SetOptions(const std::vector<std::pair<std::string, float>>& reals,
                         const std::vector<std::pair<std::string, bool>>& bools = {}) {
    host::OptState& opt = host::OptModule();
    opt.controller_real.clear();
    opt.controller_bool.clear();
    for (const auto& [key, value] : reals) opt.controller_real[key] = value;
    for (const auto& [key, value] : bools) opt.controller_bool[key] = value;
    DriverInterfacesReloadOptions();
  }
  void Run(int ticks) { race.Ticks(ticks); }

  InProcessRace race;
  IDriverInterface* di = nullptr;
};

// Dead spot 0.05 and overshoot 0.1 unless the row says otherwise; "nonlinear_steering" runs
// from 0 (linear) through 1 (first stage squared) to 2 (both stages).
TEST_F(ControllerInput, AnalogSteeringTakesItsDeadSpotOvershootAndNonLinearStages) {
  struct Row {
    const char* what;
    float dead, over, nonlinear, raw, steer;
  };
  const Row rows[] = {
      {"inside the dead spot", 0.05f, 0.1f, 0.0f, 0.04f, 0.0f},
      {"full lock before the end of the travel", 0.05f, 0.1f, 0.0f, 0.95f, 1.0f},
      {"full lock to the left", 0.05f, 0.1f, 0.0f, -0.95f, -1.0f},
      {"linear between", 0.05f, 0.1f, 0.0f, 0.5f, 0.5f * 1.15f - 0.05f},
      {"the first stage", 0.0f, 0.0f, 1.0f, 0.5f, 0.25f},
      {"the first stage to the left", 0.0f, 0.0f, 1.0f, -0.5f, -0.25f},
      {"both stages", 0.0f, 0.0f, 2.0f, 0.5f, 0.0625f},
      {"a wide dead spot", 0.3f, 0.0f, 0.0f, 0.2f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetOptions({{"steer_dead_spot", row.dead},
                {"steer_overshoot", row.over},
                {"nonlinear_steering", row.nonlinear}});
    Steer(row.raw);
    Run(SETTLE_TICKS);
    EXPECT_NEAR(di->GetSteer(0.0f), row.steer, 1e-6f);
  }
}

TEST_F(ControllerInput, TheHostsDefaultsSquareTheDeadSpottedSteering) {
  Steer(0.5f);
  Run(SETTLE_TICKS);
  const float dead_spotted = 0.5f * 1.15f - 0.05f;
  EXPECT_NEAR(di->GetSteer(0.0f), dead_spotted * dead_spotted, 1e-6f);
}

TEST_F(ControllerInput, AWheelTurnedToFullLockInOneTickMovesTheSteeringFourUnitsASecond) {
  Steer(1.0f);
  for (int tick = 1; tick <= 3; ++tick) {
    Run(1);
    EXPECT_NEAR(di->GetSteer(0.0f), tick * 4.0f * DT, 1e-6f) << tick;
  }
  Steer(-1.0f);
  Run(1);
  EXPECT_NEAR(di->GetSteer(0.0f), 2 * 4.0f * DT, 1e-6f) << "and back at the same rate";
}

// Controller 0's "smoothing" keeps 40 % of the last steering in every new value.
TEST_F(ControllerInput, SmoothingKeepsFortyPercentOfTheLastSteering) {
  SetOptions({{"steer_dead_spot", 0.0f}, {"steer_overshoot", 0.0f}, {"nonlinear_steering", 0.0f}},
             {{"smoothing", true}});
  Steer(0.5f);
  Run(2 * SETTLE_TICKS);
  EXPECT_NEAR(di->GetSteer(0.0f), 0.5f, 1e-5f);
  Steer(0.55f);
  Run(1);
  EXPECT_NEAR(di->GetSteer(0.0f), 0.55f + (0.5f - 0.55f) * 0.4f, 1e-5f);
}

// A held button pushes at 7.25 x steer speed per second against the centring of 4.75 x steer
// speed; released, the steering returns at the centring rate and stops at the centre.
TEST_F(ControllerInput, DigitalSteeringRampsOutAndCentresWithTheSteerSpeed) {
  for (float speed : {1.0f, 2.0f}) {
    SCOPED_TRACE(speed);
    SetOptions({{"steer_speed", speed}});
    Press(CT_STEER_LEFT, false);
    Press(CT_STEER_RIGHT, false);
    Run(SETTLE_TICKS);
    ASSERT_EQ(di->GetSteer(0.0f), 0.0f);
    Press(CT_STEER_RIGHT);
    Run(1);
    const float one_tick = 7.25f * speed * DT;
    EXPECT_NEAR(di->GetSteer(0.0f), one_tick, 1e-6f);
    Run(1);
    const float two_ticks = one_tick + 2.5f * speed * DT;
    EXPECT_NEAR(di->GetSteer(0.0f), two_ticks, 1e-6f);
    Press(CT_STEER_RIGHT, false);
    Run(1);
    EXPECT_NEAR(di->GetSteer(0.0f), two_ticks - 4.75f * speed * DT, 1e-6f);
    Run(SETTLE_TICKS);
    EXPECT_EQ(di->GetSteer(0.0f), 0.0f) << "exactly at the centre";
    Press(CT_STEER_LEFT);
    Run(SETTLE_TICKS);
    EXPECT_EQ(di->GetSteer(0.0f), -1.0f);
  }
}

TEST_F(ControllerInput, TheKeySteeringAddsToAnalogSteeringOnly) {
  SetOptions({{"nonlinear_steering", 0.0f}});
  Steer(0.5f);
  Press(CT_KEY_STEER_LEFT);
  Run(SETTLE_TICKS);
  const float analog = 0.5f * 1.15f - 0.05f;
  EXPECT_NEAR(di->GetSteer(0.0f), Clamp(analog - 1.0f, -1.0f, 1.0f), 1e-6f) << "held to full";
  Press(CT_KEY_STEER_LEFT, false);
  Run(SETTLE_TICKS);
  EXPECT_NEAR(di->GetSteer(0.0f), analog, 1e-6f);
  Press(CT_STEER_LEFT, false);
  Press(CT_STEER_RIGHT, false);
  Press(CT_KEY_STEER_RIGHT);
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetSteer(0.0f), 0.0f) << "digital steering, the key steering not added";
}

// At full lock: 1 up to 56 km/h, then linearly less down to half at 160 km/h and beyond, by
// the share of "speed_sens_steering" (clamped to 0..1).
TEST_F(ControllerInput, SpeedSensitiveSteeringTakesLockOffAboveFiftySixKmH) {
  struct Row {
    float sensitivity, speed, steer;
  };
  const Row rows[] = {
      {1.0f, 15.0f, 1.0f},      {1.0f, 15.555555f, 1.0f}, {1.0f, 30.0f, 0.75f},
      {1.0f, 44.444447f, 0.5f}, {1.0f, 60.0f, 0.5f},      {0.5f, 30.0f, 0.875f},
      {0.0f, 30.0f, 1.0f},      {2.0f, 30.0f, 0.75f},     {-1.0f, 60.0f, 1.0f},
  };
  Steer(1.0f);
  Run(SETTLE_TICKS);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.sensitivity << " at " << row.speed << " m/s");
    SetOptions({{"speed_sens_steering", row.sensitivity}});
    EXPECT_NEAR(di->GetSteer(row.speed), row.steer, 1e-5f);
    EXPECT_NEAR(di->GetSteer(-row.speed), 1.0f, 1e-6f) << "a negative speed is no speed";
  }
}

// The throttle button of the default options rises at 6 x 0.9 and falls at 9 x 0.9 per second.
TEST_F(ControllerInput, TheDigitalThrottleRampsUpAndDown) {
  Control(CT_THROTTLE).analog = 1.0f;   // not read: the digital throttle replaces it
  Press(CT_DIGITAL_THROTTLE);
  for (int tick = 1; tick <= 3; ++tick) {
    Run(1);
    EXPECT_NEAR(di->GetThrottle(), tick * 6.0f * 0.9f * DT, 1e-6f) << tick;
  }
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetThrottle(), 1.0f);
  Press(CT_DIGITAL_THROTTLE, false);
  Run(1);
  EXPECT_NEAR(di->GetThrottle(), 1.0f - 9.0f * 0.9f * DT, 1e-6f);
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetThrottle(), 0.0f);
}

// With pedals the analog controls count, through dead spot and overshoot: throttle 0.05 and
// 0.5, brake 0.15 and 0.1 by default.
TEST_F(ControllerInput, PedalsAreReadAnalogThroughTheirDeadSpots) {
  struct Row {
    float raw, throttle, brake;
  };
  const Row rows[] = {
      {0.03f, 0.0f, 0.0f},
      {0.1f, 0.1f * 1.55f - 0.05f, 0.0f},
      {0.5f, 0.5f * 1.55f - 0.05f, 0.5f * 1.25f - 0.15f},
      {0.95f, 1.0f, 1.0f},
  };
  SetOptions({}, {{"has_pedals", true}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw);
    Control(CT_THROTTLE).analog = row.raw;
    Control(CT_BRAKE).analog = row.raw;
    Run(1);
    EXPECT_NEAR(di->GetThrottle(), row.throttle, 1e-6f);
    EXPECT_NEAR(di->GetBrake(), row.brake, 1e-6f);
  }
  SetOptions({}, {{"has_pedals", true}, {"game_pad", true}});
  Run(1);
  EXPECT_NEAR(di->GetBrake(), 1.0f - 6.0f * 0.9f * DT, 1e-6f) << "a game pad's pedal is a button";
}

TEST_F(ControllerInput, AMissingPedalIsReplacedByItsButton) {
  SetOptions({}, {{"has_pedals", true}});
  Control(CT_THROTTLE).exists = false;
  Control(CT_BRAKE).exists = false;
  Press(CT_DIGITAL_THROTTLE);
  Press(CT_DIGITAL_BRAKE);
  Run(1);
  EXPECT_NEAR(di->GetThrottle(), 6.0f * 0.9f * DT, 1e-6f);
  EXPECT_NEAR(di->GetBrake(), 12.0f * 0.9f * DT, 1e-6f);
}

// A held brake button jumps by 12 x 0.9 x dt from 0, then rises by 6 x 0.9 x dt a tick (the
// push less the release) and is full at the eleventh tick; released it falls at 6 x 0.9.
TEST_F(ControllerInput, TheBrakeButtonRampsToFullAtTheEleventhTick) {
  SetOptions({}, {{"digital_braking", true}});
  Control(CT_BRAKE).analog = 1.0f;   // not read
  Press(CT_DIGITAL_BRAKE);
  for (int tick = 1; tick <= 11; ++tick) {
    Run(1);
    const float expected = Min(12.0f * 0.9f * DT + (tick - 1) * 6.0f * 0.9f * DT, 1.0f);
    EXPECT_NEAR(di->GetBrake(), expected, 1e-5f) << tick;
    EXPECT_EQ(di->GetBrake() == 1.0f, tick == 11) << tick;
  }
  Press(CT_DIGITAL_BRAKE, false);
  Run(1);
  EXPECT_NEAR(di->GetBrake(), 1.0f - 6.0f * 0.9f * DT, 1e-6f);
}

// The clean clutch is 1 engaged (control up) to 0 free (pressed): 1.1 - 1.2 x the control.
TEST_F(ControllerInput, TheClutchControlEngagesAndFrees) {
  struct Row {
    float raw, clutch;
  };
  for (const Row& row : {Row{0.0f, 1.0f}, Row{0.5f, 0.5f}, Row{0.9f, 0.02f}, Row{1.0f, 0.0f}}) {
    Control(CT_CLUTCH).analog = row.raw;
    Run(1);
    EXPECT_NEAR(di->GetClutch(), row.clutch, 1e-6f) << row.raw;
  }
  Control(CT_CLUTCH).analog = 0.0f;
  Run(1);
  Press(CT_CLUTCH);   // a button: pressed at 10 a second, released at 5
  Run(1);
  EXPECT_NEAR(di->GetClutch(), 1.1f - 1.2f * 10.0f * DT, 1e-5f);
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetClutch(), 0.0f);
  Press(CT_CLUTCH, false);
  Run(1);
  EXPECT_NEAR(di->GetClutch(), 1.1f - 1.2f * (1.0f - 5.0f * DT), 1e-5f);
}

TEST_F(ControllerInput, ButtonsAndTheLookAxisReachTheirReads) {
  Press(CT_RIGHT_CAR);
  Press(CT_DRIVER_SIGNAL);
  Press(CT_AUX_BUTTON);
  Press(CT_REVERSE);
  Press(CT_LOOK_BACK_SHARED);   // one local player: not read
  Control(CT_HANDBRAKE).analog = 0.3f;
  Control(CT_SHIFT_UP).analog = 0.25f;
  Control(CT_SHIFT_DOWN).analog = 0.75f;
  Control(CT_LOOK_LEFT).analog = 1.0f;   // dead spot 0.4, overshoot 0.07
  Run(1);
  EXPECT_TRUE(di->IsRightCarPressed());
  EXPECT_TRUE(di->GetDriverSignal());
  EXPECT_TRUE(di->IsAuxPressed());
  EXPECT_TRUE(di->IsReverseHeld());
  EXPECT_FALSE(di->IsLookingBack());
  EXPECT_EQ(di->GetHandbrake(), 0.3f);
  EXPECT_EQ(di->GetShiftAxis(), 0.5f);
  EXPECT_NEAR(di->GetLookAxis(), -4.0f * DT, 1e-6f) << "at 4 units a second";
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetLookAxis(), -1.0f);
  Control(CT_LOOK_LEFT).analog = 0.25f;
  Press(CT_LOOK_BACK);
  Run(SETTLE_TICKS);
  EXPECT_EQ(di->GetLookAxis(), 0.0f) << "inside the look's dead spot";
  EXPECT_TRUE(di->IsLookingBack());
}

// One press moves one gear, however long it is held; down from neutral is reverse; nothing
// above the top gear or below reverse.
TEST_F(ControllerInput, TheSequentialGearboxShiftsOneGearAPress) {
  const int top = FindCar(0)->GetNumGears();
  ASSERT_GT(top, 1);
  auto press = [this](int type) {
    Press(type);
    Run(20);
    Press(type, false);
    Run(1);
  };
  Run(1);   // the player's driver tells the controller the car's gears
  ASSERT_EQ(di->GetGear(), 0);
  press(CT_SHIFT_UP);
  EXPECT_EQ(di->GetGear(), 1);
  for (int gear = 2; gear <= top + 2; ++gear) press(CT_SHIFT_UP);
  EXPECT_EQ(di->GetGear(), top);
  for (int gear = top; gear >= -3; --gear) press(CT_SHIFT_DOWN);
  EXPECT_EQ(di->GetGear(), -1);
  press(CT_SHIFT_UP);
  EXPECT_EQ(di->GetGear(), 0);
}

TEST_F(ControllerInput, FreeShiftTakesTheHighestGearButtonHeld) {
  SetOptions({}, {{"free_shift", true}});
  Press(CT_REVERSE);   // not read in free-shift mode
  Run(1);
  EXPECT_EQ(di->GetGear(), 0) << "no button held: neutral";
  EXPECT_FALSE(di->IsReverseHeld());
  Press(FreeGearControl(1));
  Press(FreeGearControl(3));
  Run(1);
  EXPECT_EQ(di->GetGear(), 4);
  Press(CT_FREE_GEAR_REVERSE);
  Run(1);
  EXPECT_EQ(di->GetGear(), -1);
  Press(FreeGearControl(1), false);
  Press(FreeGearControl(3), false);
  Press(CT_FREE_GEAR_REVERSE, false);
  Press(FreeGearControl(5));   // the stock car has four gears
  Run(1);
  EXPECT_EQ(di->GetGear(), 0);
}

}  // namespace
