// The tyre's life on the stock car's wheels over the oval's physics table: work wears and
// warms the tread (camber toward one edge), wear switched off still warms; the grip window of
// the tread temperature and the heat intake of a hot tread; a tyre worn through blows and is
// reported once; the wheel's replay state packed and interpolated back; new tyres at a pit
// stop; the wheel module's wear table; the computer drivers' grip curve.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <cmath>
#include <string>

#include "core/math.h"
#include "presentation/physrepl.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "support/default_setup.h"
#include "support/toml_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/layout.h"
#include "vehicle/tire.h"
#include "vehicle/wheel.h"

namespace {

constexpr float DT = SECONDS_PER_TICK;
constexpr int TICKS_PER_MINUTE = 3600;
constexpr float FULL_TURN = 6.2831855f;

// Viewport events of the car problems, as the host sees them.
int g_blown_events = 0;
int g_damaged_events = 0;

void InstallCountingEvents() {
  static EVENTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.EventSend = [](int) {};
  table.EventSendViewport = [](int, int event) {
    if (event == 7) ++g_blown_events;
    if (event == 6) ++g_damaged_events;
  };
  InstallCallbacks_EVENT(&table);
  g_blown_events = 0;
  g_damaged_events = 0;
}

// Car 0, which the first viewport's camera follows: the spotter reports its problems.
class StandingCar : public Car {
 public:
  StandingCar() {
    m_number = 0;
    for (float& f : m_upgrades.factor) f = 1.0f;
    m_upgrades.factor[11] = 0.0f;   // no compliance camber added
    m_upgrades.factor[12] = 0.0f;
  }
  void Pose(const Vector3D& origin, const Vector3D& velocity) {
    Frame frame;
    Frame::SetIdentity(frame);
    frame.origin = origin;
    SetStateFromPX(frame, velocity, ZERO_VECTOR);
  }
};

// A wheel whose last step the test writes: the slip, the drag and the brake that heat it, the
// camber against the ground, and the state the replay carries.
class WorkedWheel : public Wheel {
 public:
  // Sliding sideways at speed (m/s) under a lateral force (N), brake power in W.
  void Work(float lateral_force, float speed, float brake_power = 0.0f) {
    m_fy_smooth = lateral_force;
    m_v_lat = speed;
    m_brake_power = brake_power;
  }
  void SetGroundCamber(float radians) { m_camber_ground = radians; }
  void SetTreadTemperature(float kelvin) {
    for (HeatMass& zone : m_tread) zone.SetTemperature(kelvin);
  }
  float ZoneTemperature(int zone) const {
    float t[TREAD_ZONES];
    GetTreadTemperatures(&t[0], &t[1], &t[2]);
    return t[zone];
  }
  float MeanTreadTemperature() const {
    return (ZoneTemperature(0) + ZoneTemperature(1) + ZoneTemperature(2)) / 3.0f;
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) UpdateWear(DT);
  }

  using Wheel::m_attach_world;
  using Wheel::m_compression;
  using Wheel::m_damaged;
  using Wheel::m_detached;
  using Wheel::m_effects;
  using Wheel::m_omega;
  using Wheel::m_on_ground;
  using Wheel::m_replay_velocity;
  using Wheel::m_skid;
  using Wheel::m_spin_angle;
  using Wheel::m_surface;
};

using test_support::HostDefaultSetup;

class TireWearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallTomlVF();
    InstallCountingEvents();
    PhysReplayBegin();
    TireModuleBegin();
    WheelModuleBegin();
    car_file_ = test_support::ParseDataFile("cars/stock/physics.toml");
    track_file_ = test_support::ParseDataFile("tracks/oval.toml");
    layout_.chassis = test_support::TomlTableHandle(car_file_, "Chassis");
    layout_.front = test_support::TomlTableHandle(car_file_, "Front");
    layout_.rear = test_support::TomlTableHandle(car_file_, "Rear");
    layout_.transmission = test_support::TomlTableHandle(car_file_, "Transmission");
    layout_.track = test_support::TomlTableHandle(track_file_, "Physics");
    car_.SetMass((*car_file_["Chassis"].as_table())["mass"].value_or(0.0f) * 0.4545f);   // lb -> kg
    setup_ = HostDefaultSetup();
    for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car_, &layout_, i);
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      Wheel* partner = i >= 2 ? &wheels_[5 - i] : nullptr;
      wheels_[i].LoadSetup(&car_, &layout_, &setup_, i, &wheel_vectors_[i], partner);
    }
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  void TearDown() override {
    for (Wheel& w : wheels_) w.ReleaseTire();
    WheelModuleEnd();
    TireModuleEnd();
  }

  // The right front: the most worked tyre of an oval.
  WorkedWheel& RF() { return wheels_[1]; }
  float CompoundGrip() { return RF().GetSetup().m_compound_grip; }

  test_support::UnitHeap heap_;
  toml::table car_file_;
  toml::table track_file_;
  CarLayout layout_{};
  GarageSetup setup_{};
  StandingCar car_;
  Vector3D wheel_vectors_[WHEELS_PER_CAR] = {ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR};
  WorkedWheel wheels_[WHEELS_PER_CAR];
};

// ---- Wear and heat --------------------------------------------------------------------------

TEST_F(TireWearTest, WorkWearsAndWarmsTheTreadAndThePressureFollows) {
  WorkedWheel& worked = wheels_[1];
  WorkedWheel& idle = wheels_[3];
  WorkedWheel& unworn = wheels_[0];
  unworn.SetWearEnabled(false);
  const float air = PhysicsGetAirTemperature();
  const float track = PhysicsGetTrackTemperature();
  for (WorkedWheel* w : {&worked, &unworn}) w->Work(5000.0f, 3.0f, 20000.0f);
  for (WorkedWheel* w : {&worked, &idle, &unworn}) w->Run(2 * TICKS_PER_MINUTE);

  for (int z = 0; z < TREAD_ZONES; ++z) {
    SCOPED_TRACE(z);
    EXPECT_LT(worked.GetTread(z), 0.999f);
    EXPECT_GT(worked.GetTread(z), 0.9f);
    EXPECT_EQ(idle.GetTread(z), 1.0f);
    EXPECT_EQ(unworn.GetTread(z), 1.0f);
    // The idle tread settles toward the track; the worked one well above it.
    EXPECT_GT(idle.ZoneTemperature(z), air);
    EXPECT_LT(idle.ZoneTemperature(z), track + 0.01f);
    EXPECT_GT(worked.ZoneTemperature(z), track + 10.0f);
    EXPECT_NEAR(unworn.ZoneTemperature(z), worked.ZoneTemperature(z), 0.5f);
  }
  EXPECT_LT(worked.GetAverageTread(), 1.0f);
  EXPECT_GT(worked.GetGasTemperature(), idle.GetGasTemperature());
  EXPECT_GT(worked.GetPressure(), idle.GetPressure());
  EXPECT_GT(idle.GetPressure(), idle.GetColdPressure());   // the track is warmer than the air
  EXPECT_GT(worked.GetBrakeTemperature(), idle.GetBrakeTemperature() + 10.0f);
}

TEST_F(TireWearTest, CamberAgainstTheGroundHeatsAndWearsOneEdge) {
  // Side x camber positive moves the heat toward zone 0, on either side of the car.
  const struct {
    int wheel;
    float camber;
    int hot_edge;
  } cases[] = {{1, 0.2f, 0}, {1, -0.2f, 2}, {0, -0.2f, 0}, {0, 0.2f, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "wheel " << c.wheel << " camber " << c.camber);
    WorkedWheel& w = wheels_[c.wheel];
    w.NewTires();
    w.Work(5000.0f, 3.0f);
    w.SetGroundCamber(c.camber);
    w.Run(TICKS_PER_MINUTE);
    const int cool_edge = 2 - c.hot_edge;
    EXPECT_GT(w.ZoneTemperature(c.hot_edge), w.ZoneTemperature(1));
    EXPECT_GT(w.ZoneTemperature(1), w.ZoneTemperature(cool_edge));
    EXPECT_LT(w.GetTread(c.hot_edge), w.GetTread(1));
    EXPECT_LT(w.GetTread(1), w.GetTread(cool_edge));
  }
}

// ---- Grip and heat against the tread temperature ------------------------------------------------

TEST_F(TireWearTest, NewTyresGripFullyOnlyWithinTheTemperatureWindow) {
  const struct {
    float fahrenheit;
    float grip_share;   // of the grip within the window
  } cases[] = {
      {90.0f, 1.0f - 40.0f * 5.0f / 9.0f * 0.0025f},    // 5.6 % lost 40 degF below the window
      {130.0f, 1.0f},
      {200.0f, 1.0f},
      {290.0f, 1.0f},
      {330.0f, 1.0f - 40.0f * 5.0f / 9.0f * 0.0025f},
  };
  // New tyres: a loss of 0.001 of the wear table, 1.65 times over.
  const float window_grip = (1.0f - 0.001f * 1.65f) * CompoundGrip();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fahrenheit);
    RF().NewTires();
    RF().SetTreadTemperature(FahrenheitToKelvin(c.fahrenheit));
    RF().UpdateWear(DT);
    EXPECT_NEAR(RF().GetWearGrip(), window_grip * c.grip_share, 2e-5f);
  }
}

TEST_F(TireWearTest, AHotTreadTakesLessHeatButNeverUnderATenth) {
  // The heat a tread takes in one update, as the rise over that of an idle tread at the same
  // temperature, against the heat at 200 degF.
  auto heat_taken = [&](float fahrenheit) {
    const float start = FahrenheitToKelvin(fahrenheit);
    RF().NewTires();
    RF().SetTreadTemperature(start);
    RF().Work(0.0f, 0.0f);
    RF().UpdateWear(DT);
    const float idle_rise = RF().ZoneTemperature(1) - start;
    RF().SetTreadTemperature(start);
    RF().Work(20000.0f, 20.0f);
    RF().UpdateWear(DT);
    return RF().ZoneTemperature(1) - start - idle_rise;
  };
  const float full = heat_taken(200.0f);
  ASSERT_GT(full, 0.0f);
  const struct {
    float fahrenheit;
    float share;
  } cases[] = {{230.0f, 1.0f}, {276.0f, 1.0f - 20.0f / 60.0f}, {330.0f, 1.0f - 50.0f / 60.0f}, {600.0f, 0.1f}};
  for (const auto& c : cases) EXPECT_NEAR(heat_taken(c.fahrenheit) / full, c.share, 2e-3f) << c.fahrenheit;
}

// ---- Blow-out and reports ---------------------------------------------------------------------

TEST_F(TireWearTest, ATyreWornThroughBlowsOnceAndIsReportedOnce) {
  WorkedWheel& w = RF();
  w.SetTreadTemperature(FahrenheitToKelvin(200.0f));
  w.SetTread(0.0615f, 0.0615f, 0.0615f);   // weighted: 0.99 x 0.0615, just above 0.06
  w.Work(8000.0f, 5.0f);
  w.UpdateWear(DT);
  ASSERT_FALSE(w.IsTireBlown());
  // Near 0.44 of the grip just before the tyre goes.
  EXPECT_NEAR(w.GetWearGrip() / CompoundGrip(), 0.44f, 0.01f);

  int ticks = 0;
  while (!w.IsTireBlown() && ticks < 10 * TICKS_PER_MINUTE) {
    w.UpdateWear(DT);
    ++ticks;
  }
  ASSERT_TRUE(w.IsTireBlown());
  EXPECT_LT(w.GetAverageTread() * 0.99f, 0.06f);
  w.Run(600);
  EXPECT_TRUE(w.IsTireBlown());
  EXPECT_EQ(g_blown_events, 1);
  EXPECT_NE(test_support::JoinedLog().find("RF tire blown"), std::string::npos) << test_support::JoinedLog();
  // Blown, the tyre keeps a fifth of its grip (the temperature's loss apart).
  const float t = w.MeanTreadTemperature();
  const float window_loss = t > FahrenheitToKelvin(290.0f) ? 1.0f - (t - FahrenheitToKelvin(290.0f)) * 0.0025f : 1.0f;
  w.UpdateWear(DT);
  EXPECT_NEAR(w.GetWearGrip(), 0.2f * CompoundGrip() * window_loss, 1e-3f);

  // A tyre blown by anything else is not reported by the wear.
  WorkedWheel& lf = wheels_[0];
  lf.BlowTire();
  lf.Run(60);
  EXPECT_EQ(g_blown_events, 1);
  EXPECT_NEAR(lf.GetWearGrip() / CompoundGrip(), 0.2f * (1.0f - (FahrenheitToKelvin(130.0f) - lf.MeanTreadTemperature()) * 0.0025f),
              1e-3f);
}

TEST_F(TireWearTest, DamageIsReportedOnceUntilTheWheelIsRepaired) {
  RF().ReportDamage();
  RF().ReportDamage();
  EXPECT_TRUE(RF().IsDamaged());
  EXPECT_EQ(g_damaged_events, 1);
  RF().Repair();
  RF().ReportDamage();
  EXPECT_EQ(g_damaged_events, 2);
}

// ---- New tyres at a pit stop ------------------------------------------------------------------

TEST_F(TireWearTest, ChangeTireFitsANewTyreAtTheNewPressureAndKeepsTheBrakeHeat) {
  WorkedWheel& w = RF();
  w.Work(8000.0f, 5.0f, 30000.0f);
  w.Run(TICKS_PER_MINUTE);
  w.SetTread(0.05f, 0.04f, 0.03f);
  w.Run(2);
  w.m_detached = true;
  ASSERT_TRUE(w.IsTireBlown());
  const float brake = w.GetBrakeTemperature();
  ASSERT_GT(brake, PhysicsGetTrackTemperature() + 10.0f);

  w.SetColdPressure(31.5f);
  w.ChangeTire();
  const float air = PhysicsGetAirTemperature();
  EXPECT_FALSE(w.IsTireBlown());
  EXPECT_FALSE(w.IsDetached());
  EXPECT_EQ(w.GetAverageTread(), 3.0f * 0.33333f);
  for (int z = 0; z < TREAD_ZONES; ++z) {
    EXPECT_EQ(w.GetTread(z), 1.0f);
    EXPECT_EQ(w.ZoneTemperature(z), air);
  }
  EXPECT_EQ(w.GetGasTemperature(), air);
  EXPECT_EQ(w.GetPressure(), 31.5f);
  EXPECT_EQ(w.GetWearGrip(), 1.0f);
  EXPECT_EQ(w.GetBrakeTemperature(), brake);

  // The new tyre wears and grips as new again.
  w.Work(0.0f, 0.0f);
  w.SetTreadTemperature(FahrenheitToKelvin(200.0f));
  w.UpdateWear(DT);
  EXPECT_NEAR(w.GetWearGrip(), (1.0f - 0.001f * 1.65f) * CompoundGrip(), 2e-5f);
  EXPECT_EQ(g_blown_events, 1);
}

// ---- Replay state -----------------------------------------------------------------------------

TEST_F(TireWearTest, TheReplayStateComesBackWithinItsQuantisation) {
  car_.Pose(Vector3D(10.0f, 1.0f, -4.0f), Vector3D(0.0f, 0.0f, 30.0f));
  WorkedWheel& w = RF();
  w.m_compression = 0.137f;
  w.m_spin_angle = -2.5f;
  w.m_skid = 3.3f;
  w.m_omega = 61.0f;
  w.m_effects = WHEEL_EFFECT_SKID | WHEEL_EFFECT_OFF_SURFACE;
  w.m_on_ground = true;
  w.m_damaged = true;
  w.m_surface = 21;
  WheelReplayState packed;
  w.PackReplay(&packed);
  EXPECT_EQ(packed.flags, WHEEL_EFFECT_SKID | WHEEL_EFFECT_OFF_SURFACE | WHEEL_REPLAY_ON_GROUND | WHEEL_REPLAY_DAMAGED);

  WorkedWheel& shown = wheels_[3];
  shown.UnpackReplay(&packed, &packed, 0.4f);
  EXPECT_NEAR(shown.GetCompression(), 0.137f, 1.0f / 255.0f);
  EXPECT_NEAR(shown.GetSpinAngle(), -2.5f, 2.0f * FULL_TURN / 255.0f);
  EXPECT_NEAR(shown.GetSkid(), 3.3f, 10.0f / 255.0f);
  EXPECT_NEAR(shown.GetSpin(), 61.0f, 100.0f / 255.0f);
  EXPECT_EQ(shown.GetFlags(), packed.flags);
  EXPECT_EQ(shown.GetEffectSound(), 1);
  EXPECT_TRUE(shown.IsOnGround());
  EXPECT_TRUE(shown.IsDamaged());
  EXPECT_FALSE(shown.IsDetached());
  EXPECT_EQ(shown.GetSurface(), 21);
  EXPECT_EQ(shown.m_replay_velocity.z, 30.0f);
  Vector3D attach;
  car_.LocalPointToWorld(attach, shown.GetSetup().m_attach);
  EXPECT_EQ(shown.m_attach_world.x, attach.x);
  EXPECT_EQ(shown.m_attach_world.y, attach.y);
  EXPECT_EQ(shown.m_attach_world.z, attach.z);

  // A detached wheel and the surface codes a byte cannot hold.
  const struct {
    int surface;
    int stored;
  } surfaces[] = {{0, 0}, {255, 255}, {256, 0}, {300, 0}, {-1, 0}};
  w.m_detached = true;
  for (const auto& c : surfaces) {
    w.m_surface = c.surface;
    w.PackReplay(&packed);
    EXPECT_EQ(packed.surface, c.stored) << c.surface;
    shown.UnpackReplay(&packed, &packed, 0.0f);
    EXPECT_TRUE(shown.IsDetached());
  }
}

TEST_F(TireWearTest, TheReplayInterpolatesBetweenFramesAndTheSpinRunsTheShortWayRound) {
  WorkedWheel& w = RF();
  auto pack = [&](float compression, float spin_angle, float omega, bool on_ground) {
    w.m_compression = compression;
    w.m_spin_angle = spin_angle;
    w.m_omega = omega;
    w.m_on_ground = on_ground;
    WheelReplayState s;
    w.PackReplay(&s);
    return s;
  };
  const float step = 2.0f * FULL_TURN / 255.0f;
  const struct {
    float angle_a, angle_b, t, expected;
  } cases[] = {
      {1.0f, 2.0f, 0.5f, 1.5f},
      {2.0f, 1.0f, 0.25f, 1.75f},
      {6.2f, 0.017f, 0.5f, 6.25f},    // forward across the wrap, beyond a full turn
      {0.017f, 6.2f, 0.5f, 6.25f},    // backward across it
      {-3.0f, 3.0f, 0.5f, 0.5f * (-3.0f + FULL_TURN + 3.0f)},   // the short way is through pi
  };
  for (const auto& c : cases) {
    const WheelReplayState a = pack(0.1f, c.angle_a, -20.0f, true);
    const WheelReplayState b = pack(0.3f, c.angle_b, 40.0f, false);
    WorkedWheel& shown = wheels_[3];
    shown.UnpackReplay(&a, &b, c.t);
    EXPECT_NEAR(shown.GetSpinAngle(), c.expected, step) << c.angle_a << " -> " << c.angle_b;
    EXPECT_NEAR(shown.GetCompression(), 0.1f + 0.2f * c.t, 1.0f / 255.0f);
    EXPECT_NEAR(shown.GetSpin(), -20.0f + 60.0f * c.t, 100.0f / 255.0f);
    EXPECT_TRUE(shown.IsOnGround());   // the state bits come from the earlier frame
  }
}

// ---- The module and the curves ------------------------------------------------------------------

TEST_F(TireWearTest, TheModuleOwnsTheWearTableAndTheWearNeedsIt) {
  const uint64_t begun = heap_.heap().OutstandingCount();
  WheelModuleEnd();
  EXPECT_EQ(heap_.heap().OutstandingCount(), begun - 1);
  WheelModuleEnd();   // as after a car module begun without a race
  EXPECT_FATAL(RF().UpdateWear(DT), "g_wear_table");
  WheelModuleBegin();
  EXPECT_EQ(heap_.heap().OutstandingCount(), begun);
  RF().UpdateWear(DT);
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST(TireWearToGrip, FullUntilAFifthIsWornNotMonotonicAndNothingWhenWornThrough) {
  const struct {
    float tread;
    float grip;
  } cases[] = {
      {2.0f, 1.0f},
      {1.0f, 1.0f},
      {1.0f - 11.0f / 27.0f, 1.0f},
      {1.0f - 12.0f / 27.0f, 0.904091239f},
      {1.0f - 12.5f / 27.0f, 0.5f * (0.904091239f + 0.981599152f)},
      {1.0f - 13.0f / 27.0f, 0.981599152f},   // more worn, more grip
      {1.0f - 26.0f / 27.0f, 0.125253782f},
      {0.0f, 0.0f},
      {-1.0f, 0.0f},
      {std::nanf(""), 1.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(TireWearToGrip(c.tread), c.grip, 1e-5f) << c.tread;
}

}  // namespace
