// The player's driver in a race run in one process on flat pavement: from the green flag the
// player's car drives from the stand-in host's controller with the driving aids of the player
// options (automatic gearbox with automatic reverse, the clutch of a manual gearbox, the
// arcade helps and hard-core mode), is held on raceday, is put back on the track when stuck
// off it, reports hard hits as mayhem, rights itself when tipped, and sends the controller the
// documented force-feedback and rumble values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/player_race.h"

namespace {

using test_support::Control;
using test_support::DriverFlags;
using test_support::InProcessRace;
using test_support::Press;
using test_support::SurfaceEverywhere;

constexpr int TICKS_PER_SECOND = test_support::PLAYER_RACE_TICKS_PER_SECOND;
constexpr int GAMEOPTS_FLAG_RULES = 3;        // word: 2 penalties and cautions
constexpr int GAMEOPTS_FLAGS = 10;            // word: bit 0 the stuck car's reset
constexpr int SURFACE_GRASS = 10;             // off the racing surface
constexpr int SURFACE_KERB = 16;
constexpr uint32_t FLAGS_PLAYER = test_support::DRIVER_FLAGS_PLAYER;
constexpr uint32_t FLAGS_PLAYER_STUCK = 0x120;

// A wall contact the host reports for the car: the impulse (N*s, world) at its origin.
void Hit(Car* car, const Vector3D& impulse) {
  constexpr int CONTACT_WALL = 110;
  ::PhysPXNotifyContact(car, reinterpret_cast<const PhysVec3*>(&impulse),
                        reinterpret_cast<const PhysVec3*>(&car->GetFrame().origin), CONTACT_WALL,
                        nullptr);
}

class PlayerDriving : public test_support::PlayerRace {
 protected:
  // The computer drives for a tick and hands back: the player's driver reads its options again.
  void ReactivatePlayer() {
    ::PlayerCarForceAI(1);
    race.Tick();
    ::PlayerCarForceAI(0);
    race.Tick();
  }
};

TEST_F(PlayerDriving, TheCarDrivesFromTheControllersCleanInputs) {
  StartRace();
  const float start_speed = car->GetSpeed();
  Press(CT_DIGITAL_THROTTLE);
  for (int tick = 0; tick < 2 * TICKS_PER_SECOND; ++tick) {
    race.Tick();
    ASSERT_EQ(car->GetThrottlePedal(), di->GetThrottle()) << tick;
  }
  EXPECT_GT(car->GetSpeed(), start_speed + 5.0f);

  const Vector3D right = car->GetFrame().rotation.row[0];
  Control(CT_STEER_RIGHT).analog = 0.5f;
  for (int tick = 0; tick < TICKS_PER_SECOND; ++tick) {
    const float speed = std::fabs(car->GetForwardSpeed());
    race.Tick();
    ASSERT_NEAR(car->GetSteer(), di->GetSteer(speed), 1e-6f) << tick;
  }
  EXPECT_GT(car->GetSteer(), 0.1f);
  EXPECT_GT(Vector3D::Dot(car->GetFrame().rotation.row[2], right), 0.1f) << "turned right";
}

// Holding the brake at a crawl engages reverse with at least 30 % throttle and no brake;
// released, the car drives forward again at the next tick.
TEST_F(PlayerDriving, TheAutomaticGearboxReversesOnTheBrakeAtACrawl) {
  StartRace();
  Press(CT_BRAKE);
  Run(0.5f);
  ASSERT_GT(car->GetForwardSpeed(), 1.0f) << "braking, not yet reversing";
  EXPECT_GT(car->GetBrakePedal(), 0.5f);
  StopCar();
  race.Tick();
  EXPECT_EQ(car->GetCurrentGear(), -1);
  EXPECT_EQ(car->GetBrakePedal(), 0.0f);
  EXPECT_EQ(car->GetThrottlePedal(), 0.3f);
  Run(1.0f);
  EXPECT_LT(car->GetForwardSpeed(), -0.5f) << "backwards";
  Press(CT_BRAKE, false);
  Run(0.2f);   // the brake button falls below 0.1
  EXPECT_GE(car->GetCurrentGear(), 0);
}

// Without the automatic clutch a shift needs the clutch pressed (clean clutch below 0.8); a
// refused shift is undone in the controller's gear.
TEST_F(PlayerDriving, AManualGearboxShiftsWithTheClutchItNeeds) {
  struct Row {
    bool auto_clutch;
    float clutch_control;   // 1 fully pressed
    bool shifts;
  };
  const Row rows[] = {{false, 0.0f, false}, {false, 1.0f, true}, {true, 0.0f, true}};
  StartRace();
  host::OptModule().player_bool["auto_shifting"] = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.auto_clutch << ", clutch " << row.clutch_control);
    host::OptModule().player_bool["auto_clutch"] = row.auto_clutch;
    ReactivatePlayer();
    Control(CT_CLUTCH).analog = row.clutch_control;
    const int gear = car->GetCurrentGear();
    ASSERT_EQ(di->GetGear(), gear);
    Press(CT_SHIFT_UP);
    race.Tick();
    Press(CT_SHIFT_UP, false);
    race.Tick();
    EXPECT_EQ(car->GetCurrentGear(), row.shifts ? gear + 1 : gear);
    EXPECT_EQ(di->GetGear(), car->GetCurrentGear());
    Press(CT_SHIFT_DOWN);
    race.Tick();
    Press(CT_SHIFT_DOWN, false);
    race.Tick();
  }
}

TEST_F(PlayerDriving, ThePlayerOptionsChooseTheArcadeHelpsAndHardcoreTurnsThemOff) {
  struct Row {
    bool stability, braking, hardcore;
    bool has_stability, has_braking;
  };
  const Row rows[] = {
      {true, true, false, true, true},
      {false, true, false, false, true},
      {true, false, false, true, false},
      {true, true, true, false, false},
  };
  StartRace();
  EXPECT_TRUE(car->HasArcadeStabilityHelp()) << "the defaults";
  EXPECT_TRUE(car->HasArcadeBrakingHelp());
  EXPECT_FALSE(car->IsHardcore());
  EXPECT_TRUE(car->IsHeavyPhysics());
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.stability << row.braking << row.hardcore);
    host::OptModule().player_bool["arc_stability_help"] = row.stability;
    host::OptModule().player_bool["arcade_braking_help"] = row.braking;
    host::OptModule().player_bool["hardcore_mode"] = row.hardcore;
    ReactivatePlayer();
    EXPECT_EQ(car->HasArcadeStabilityHelp(), row.has_stability);
    EXPECT_EQ(car->HasArcadeBrakingHelp(), row.has_braking);
    EXPECT_EQ(car->IsHardcore(), row.hardcore);
  }
}

TEST_F(PlayerDriving, OnRacedayTheCarIsHeldWithoutControllerForces) {
  InProcessRace::Options options;
  options.before_begin = [] { host::OptModule().controller_bool["force_feedback"] = true; };
  StartRace(options);
  Press(CT_DIGITAL_THROTTLE);
  Control(CT_STEER_RIGHT).analog = 1.0f;
  Press(CT_DRIVER_SIGNAL);
  ::PhysicsSetRaceday(1);
  Run(1.0f);
  host::ControlModule().forces.clear();
  race.Tick();
  EXPECT_EQ(car->GetBrakePedal(), 1.0f);
  EXPECT_EQ(car->GetThrottlePedal(), 0.0f);
  EXPECT_LT(std::fabs(car->GetSteer()), 0.3f) << "steered back toward the centre";
  EXPECT_EQ(car->GetStatusFlags() & CAR_STATUS_DRIVER_SIGNAL, 0);
  ASSERT_FALSE(host::ControlModule().forces.empty());
  for (const host::ControlState::ForceOutput& force : host::ControlModule().forces)
    EXPECT_EQ(force.operation, "ControlClearForces");
  ::PhysicsSetRaceday(0);
  Run(0.5f);
  EXPECT_EQ(car->GetThrottlePedal(), 1.0f);
  EXPECT_NE(car->GetStatusFlags() & CAR_STATUS_DRIVER_SIGNAL, 0);
}

// With the reset allowed (game options' flags bit 0), a car stopped on the grass counts as
// stuck (driver flags 0x120) for 12 s and is then put back on the track; without it, never.
TEST_F(PlayerDriving, ACarStuckOffTheTrackIsPutBackAfterTwelveSeconds) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    InProcessRace::Options options;
    options.opts.words[GAMEOPTS_FLAGS] = allowed ? 1 : 0;
    StartRace(options);
    SurfaceEverywhere(SURFACE_GRASS);
    StopCar();
    int stuck_ticks = 0;
    Vector3D before = car->GetFrame().origin;
    bool reset = false;
    for (int tick = 0; tick < 14 * TICKS_PER_SECOND && !reset; ++tick) {
      race.Tick();
      const Vector3D& now = car->GetFrame().origin;
      reset = DistanceBetween(now, before) > 0.3f;   // placed back: it stood still
      before = now;
      const uint32_t flags = DriverFlags(car);
      if (flags == FLAGS_PLAYER_STUCK) {
        ++stuck_ticks;
      } else {
        EXPECT_EQ(flags, FLAGS_PLAYER) << tick;
      }
      if (reset) {
        EXPECT_EQ(flags, FLAGS_PLAYER) << "the timer starts again";
      }
    }
    EXPECT_EQ(reset, allowed);
    EXPECT_EQ(stuck_ticks, allowed ? 719 : 0) << "12 s of ticks";
    race.Finish();
  }
}

// A hit harder than 8000 N s is mayhem; two cars' mayhem side by side brings a caution.
TEST_F(PlayerDriving, HardHitsOfTwoCarsBringACaution) {
  InProcessRace::Options options;
  options.cars = 2;
  options.player_cars = 2;
  options.opts.words[GAMEOPTS_FLAG_RULES] = 2;
  StartRace(options);
  auto hit = [&](float impulse) {
    for (int number = 0; number < 2; ++number) {
      Car* c = FindCar(number);
      Vector3D across;
      Vector3D::Scale(across, c->GetFrame().rotation.row[0], impulse);
      Hit(c, across);
    }
  };
  hit(7999.0f);
  Run(5.0f);
  EXPECT_TRUE(DeityIsGreenFlag()) << "no mayhem";
  hit(9000.0f);
  Run(5.0f);
  DeityMessage message{};
  ::DeityGetMessage(&message);
  EXPECT_EQ(message.flag, DEITY_FLAG_YELLOW_MAYHEM);
}

// What the controller is sent at the begin-tick after the player's step: force feedback
// (0.25 x the front tyres' steering feedback, the jolt plus the shake, the speed) and rumble
// (kerb, jolt, rear skid, off-road, draft factor, speed). A contact's jolt lasts four ticks:
// 0.009 x 0.1 x the hit across the car, or 0.4 x the hit along it, signed by the side hit, x
// the "ff_jolt" gain (2 here); the shake is a quarter of the other rumbles, its sign flipping
// every two ticks.
TEST_F(PlayerDriving, TheControllerGetsTheDocumentedForcesAndRumbles) {
  struct Row {
    const char* what;
    int surface;
    float hit_across, hit_along;   // N*s in the car's axes, at the row's first tick
    float jolt;
  };
  const Row rows[] = {
      {"pavement", 0, 0.0f, 0.0f, 0.0f},
      {"kerb", SURFACE_KERB, 0.0f, 0.0f, 0.0f},
      {"grass", SURFACE_GRASS, 0.0f, 0.0f, 0.0f},
      {"hit on the right", 0, -1000.0f, 0.0f, 1.8f},
      {"hit on the left", 0, 1000.0f, 0.0f, -1.8f},
      {"hit from behind on the right", 0, -100.0f, 1000.0f, 0.9f},
      {"hit from behind on the left", 0, 100.0f, 1000.0f, -0.9f},
  };
  InProcessRace::Options options;
  options.before_begin = [] {
    host::OptModule().controller_bool["force_feedback"] = true;
    host::OptModule().controller_real["ff_jolt"] = 2.0f;
  };
  StartRace(options);
  Press(CT_DIGITAL_THROTTLE);
  Control(CT_STEER_RIGHT).analog = 0.3f;
  Run(1.0f);

  const std::vector<host::ControlState::ForceOutput>& sent = host::ControlModule().forces;
  const Row* row = nullptr;
  int row_tick = 0;
  bool expecting = false;
  float steering_force = 0.0f, jolt = 0.0f, kerb = 0.0f, rear_skid = 0.0f, off_road = 0.0f;
  float shake = 0.0f, kerb_seen = 0.0f, off_road_seen = 0.0f, steering_seen = 0.0f;
  size_t seen = sent.size();
  race.before_cars = [&] {
    if (expecting) {
      const float speed = car->GetSpeed();
      ASSERT_EQ(sent.size(), seen + 2);
      EXPECT_EQ(sent[seen].operation, "ControlSetForceFeedback");
      EXPECT_EQ(sent[seen].controller, 0);
      ASSERT_EQ(sent[seen].values.size(), 3u);
      EXPECT_NEAR(sent[seen].values[0], steering_force, 1e-6f);
      EXPECT_NEAR(sent[seen].values[1], jolt + shake, 1e-5f);
      EXPECT_EQ(sent[seen].values[2], speed);
      EXPECT_EQ(sent[seen + 1].operation, "ControlSetRumbleForce");
      const std::vector<float> rumble = {kerb,     jolt, rear_skid,
                                         off_road, car->GetDraftFactor(), speed};
      ASSERT_EQ(sent[seen + 1].values.size(), rumble.size());
      for (size_t i = 0; i < rumble.size(); ++i)
        EXPECT_NEAR(sent[seen + 1].values[i], rumble[i], 1e-5f) << "rumble " << i;
    }
    seen = sent.size();
    expecting = row != nullptr;
    if (row == nullptr) return;
    if (row_tick == 0 && (row->hit_across != 0.0f || row->hit_along != 0.0f)) {
      const Matrix3& axes = car->GetFrame().rotation;
      Vector3D hit;
      Vector3D::Scale(hit, axes.row[0], row->hit_across);
      Vector3D::AddScaled(hit, hit, axes.row[2], row->hit_along);
      Hit(car, hit);
    }
    // What this tick's player step computes from the car as it stands.
    const float speed = car->GetSpeed();
    const Wheel* wheels = car->GetWheels();
    steering_force = 0.25f * car->GetSteeringFeedback();
    steering_seen = Max(steering_seen, std::fabs(steering_force));
    jolt = row_tick < 4 ? row->jolt : 0.0f;
    const bool on_kerb = wheels[0].GetSurfaceClass() == 8 || wheels[1].GetSurfaceClass() == 8;
    const bool off_surface = ((wheels[0].GetFlags() | wheels[1].GetFlags()) & 4) != 0;
    kerb = on_kerb ? Min(speed / 44.444447f, 1.0f) : 0.0f;
    rear_skid = Min(wheels[2].GetSkid() + wheels[3].GetSkid(), 1.0f) * 0.28f;
    off_road = off_surface ? Min(speed / 17.777779f, 1.0f) * 0.4f : 0.0f;
    if (row->surface == SURFACE_KERB) kerb_seen = Max(kerb_seen, kerb);
    if (row->surface == SURFACE_GRASS) off_road_seen = Max(off_road_seen, off_road);
    shake = (kerb + jolt + rear_skid + off_road) * 0.25f * ((PhysicsGetTick() & 2) ? -1.0f : 1.0f);
    ++row_tick;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SurfaceEverywhere(r.surface);
    Run(0.5f);   // every wheel on the new surface
    row = &r;
    row_tick = 0;
    Run(0.5f);
    row = nullptr;
  }
  EXPECT_GT(steering_seen, 0.05f) << "the steering's force";
  EXPECT_GT(kerb_seen, 0.5f) << "the kerb's rumble";
  EXPECT_GT(off_road_seen, 0.3f) << "the grass's rumble";
}

// Every 256 ticks a tipped car going slower than 4.4 m/s starts righting itself; the
// right-car button starts it at once.
TEST_F(PlayerDriving, ATippedCarRightsItself) {
  StartRace();
  for (const bool button : {true, false}) {
    SCOPED_TRACE(button);
    Frame upside_down = car->GetFrame();
    Vector3D::Scale(upside_down.rotation.row[1], upside_down.rotation.row[1], -1.0f);
    Vector3D::Scale(upside_down.rotation.row[0], upside_down.rotation.row[0], -1.0f);
    upside_down.origin.y += 1.0f;
    car->TeleportTo(CarState{upside_down, ZERO_VECTOR});
    PhysTaskSyncCarsToPX();
    Press(CT_RIGHT_CAR, button);
    while (!button && PhysicsGetTick() % 256 != 0) {
      race.Tick();
      ASSERT_FALSE(car->IsRighting()) << PhysicsGetTick();
    }
    race.Tick();
    EXPECT_TRUE(car->IsRighting());
    Press(CT_RIGHT_CAR, false);
    for (int tick = 0; tick < 10 * TICKS_PER_SECOND && car->IsRighting(); ++tick) race.Tick();
    ASSERT_FALSE(car->IsRighting());
  }
}

}  // namespace
