// The car's mechanical parts on their own, with the tuning of a ~700 hp, 4-speed stock car:
// the torque curve, idle, starter and heat of the engine, fuel burn and over-rev damage,
// clutch engagement and shift timing, the differential's split, the stability of a free
// shaft and of the clutch at the library's tick, and the checks on the tuning data.
#include "vehicle/carpart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/bgrandom.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "support/recording_vf.h"
#include "support/unit_log.h"

namespace {

using test_support::FakeTable;
using test_support::FakeVF;

// ---- The stock car's tuning ---------------------------------------------------------------

FakeTable StockEngineTable() {
  return {{"drag", 0.006f},               // lb-ft per rpm
          {"inertia", 4.0f},              // lb*ft^2
          {"idle_speed", 1100.0f},        // rpm
          {"cold_idle_speed", 1400.0f},   // rpm
          {"redline", 9000.0f},           // rpm
          {"power_rpm", 8000.0f},         // rpm
          {"engine_temp", 200.0f},        // degF
          {"oil_pressure", PhysVec3{20.0f, 8.0f, 80.0f}},
          {"power_max", 700.0f},          // hp
          {"torque_max", 520.0f},         // lb-ft
          {"torque_rpm", 6000.0f}};       // rpm
}

FakeTable StockTransmissionTable() {
  return {{"drag", 0.001f},             // lb-ft per rpm
          {"inertia", 0.5f},            // lb*ft^2
          {"num_gears", 4},
          {"clutch_torque", 700.0f},    // lb-ft
          {"clutch_rpm", 300.0f}};      // rpm of slip at full capacity
}

constexpr float GEAR_RATIOS[] = {2.9f, 2.0f, 1.5f, 1.0f};
constexpr float FINAL_DRIVE = 4.1f;
constexpr float NO_UPGRADES[18] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

std::vector<float> StockGarageSetup() {
  std::vector<float> setup(49, 0.0f);
  for (int i = 0; i < 4; ++i) setup[GARAGE_SETUP_FIRST_GEAR_RATIO + i] = GEAR_RATIOS[i];
  setup[GARAGE_SETUP_FINAL_DRIVE] = FINAL_DRIVE;
  return setup;
}

constexpr float STOCK_TORQUE_NM = 520.0f * NEWTON_METRES_PER_POUND_FOOT;
constexpr float STOCK_IDLE = 1100.0f;
constexpr float STOCK_REDLINE = 9000.0f;
constexpr float CAR_MASS = 1550.0f;        // kg
constexpr float TIRE_RADIUS = 0.33f;       // m
constexpr float WHEEL_INERTIA = 1.2f;      // kg*m^2

// A wheel as the drivetrain sees it: a spinning mass that integrates the torque it gets at
// once. On the ground it carries its share of the car through the tyre.
class TestWheel : public TorqueInput {
 public:
  explicit TestWheel(float inertia) : m_inertia(inertia) {}
  float GetRPM() const override { return m_rpm; }
  float GetTotalInertia() const override { return m_inertia; }
  void SetRPM(float rpm) override { m_rpm = rpm; }
  void ApplyTorque(float torque) override {
    m_torque = torque;
    if (m_spins) m_rpm += torque / m_inertia / RAD_PER_SEC_PER_RPM * SECONDS_PER_TICK;
  }
  float m_inertia;
  float m_rpm = 0.0f;
  float m_torque = 0.0f;
  bool m_spins = true;
};

float RoadWheelInertia() { return WHEEL_INERTIA + 0.5f * CAR_MASS * TIRE_RADIUS * TIRE_RADIUS; }

class RecordingDamage : public IEngineDamageSink {
 public:
  void RaiseEngineDamage(int state) override { raised.push_back(state); }
  std::vector<int> raised;
};

class CarPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::InstallRecordingVF();
    FakeVF().track_tables["Engine"] = StockEngineTable();
    FakeVF().track_tables["Transmission"] = StockTransmissionTable();
    BGRandomInit(2024);
    PhysicsSetTick(0);
  }
  static BGValueTable Table(const char* name) { return BGGameGetTrackInfoTable(name, false); }

  // A warm stock engine on its own, at rest.
  std::unique_ptr<Engine> WarmEngine(IEngineDamageSink* sink = nullptr) {
    auto engine = std::make_unique<Engine>();
    engine->Load(nullptr, Table("Engine"), sink, 1.0f, NO_UPGRADES);
    engine->Reset();
    engine->SetWarm();
    engine->UpdateThermal(SECONDS_PER_TICK, 0.0f, 0.0f, 50.0f);
    return engine;
  }
  static void AdvanceTick() { PhysicsSetTick(PhysicsGetTick() + 1); }
};

// The whole chain of one driven axle: engine, clutch, gearbox, differential, two wheels.
struct Drivetrain {
  explicit Drivetrain(float wheel_inertia) : left(wheel_inertia), right(wheel_inertia) {
    const std::vector<float> setup = StockGarageSetup();
    BGValueTable engine_table = BGGameGetTrackInfoTable("Engine", false);
    BGValueTable transmission_table = BGGameGetTrackInfoTable("Transmission", false);
    engine.Load(nullptr, engine_table, nullptr, 1.0f, NO_UPGRADES);
    transmission.Load(nullptr, transmission_table, setup.data(), &engine, &clutch);
    clutch.Load(transmission_table);
    differential.Setup(FinalDriveRatioFromSetup(setup.data()), 0.0f);
    differential.Connect(&left, &right);
    transmission.SetOutput(&differential);
    clutch.Connect(&engine, &transmission);
    engine.Reset();
    engine.SetWarm();
    engine.UpdateThermal(SECONDS_PER_TICK, 0.0f, 0.0f, 50.0f);
    transmission.Reset();
    clutch.Reset();
  }
  void RollAt(float wheel_rpm) {
    left.m_rpm = wheel_rpm;
    right.m_rpm = wheel_rpm;
  }
  float CarSpeed() const { return left.m_rpm * RAD_PER_SEC_PER_RPM * TIRE_RADIUS; }
  // One heavy tick of the drivetrain, as the car runs it.
  void Tick(bool auto_clutch, bool auto_shift, float throttle, float pedal) {
    transmission.SetThrottle(throttle);
    transmission.SetClutchPedal(pedal);
    transmission.UpdateShift(auto_clutch, auto_shift, CarSpeed());
    engine.UpdateFuelFeed(50.0f, CarSpeed(), clutch.GetEngagement(), backfire);
    clutch.Update();
    PhysicsSetTick(PhysicsGetTick() + 1);
  }

  Engine engine;
  Clutch clutch;
  Transmission transmission;
  Differential differential;
  TestWheel left, right;
  BackfireState backfire;
};

// ---- Torque curve -------------------------------------------------------------------------

TEST_F(CarPartTest, TorqueCurvePeaksAtTorqueRpmAndFallsToThreeTenthsAtIdle) {
  auto engine = WarmEngine();
  const TorqueCurve& curve = engine->GetSetup().curve;
  const float drag = engine->GetShaftSetup().drag;
  EXPECT_NEAR(curve.GetNetTorque(6000.0f), STOCK_TORQUE_NM, 0.01f);
  EXPECT_NEAR(curve.GetNetTorque(6001.0f), STOCK_TORQUE_NM, 0.05f);   // the upper branch meets it
  EXPECT_NEAR(curve.GetNetTorque(STOCK_IDLE), 0.3f * STOCK_TORQUE_NM, 0.01f);
  for (float rpm : {STOCK_IDLE + 100.0f, 3000.0f, 5000.0f, 7000.0f, 8000.0f, 8800.0f})
    EXPECT_LT(curve.GetNetTorque(rpm), STOCK_TORQUE_NM) << rpm;
  // Beyond the power peak the curve drops faster, and never below zero combustion torque.
  EXPECT_GT(curve.GetNetTorque(8000.0f) - curve.GetNetTorque(8500.0f),
            curve.GetNetTorque(7500.0f) - curve.GetNetTorque(8000.0f));
  EXPECT_EQ(curve.GetTorque(40000.0f), 0.0f);
  EXPECT_NEAR(curve.GetNetTorque(40000.0f), -drag * 40000.0f, 0.1f);

  // Peak power is the table's 700 hp (745.7 W each).
  EXPECT_NEAR(engine->GetMaxPower() / 745.7f, 700.0f, 7.0f);

  // No combustion above the redline, at any throttle.
  EXPECT_GT(engine->GetTorque(STOCK_REDLINE - 10.0f, 1.0f), 0.0f);
  EXPECT_EQ(engine->GetTorque(STOCK_REDLINE + 10.0f, 1.0f), 0.0f);
}

TEST_F(CarPartTest, UpgradesScaleTheCurveAndTheRedline) {
  float upgrades[18];
  std::copy(std::begin(NO_UPGRADES), std::end(NO_UPGRADES), upgrades);
  upgrades[UPGRADE_POWER_FACTOR] = 1.1f;
  upgrades[UPGRADE_REDLINE_FACTOR] = 1.05f;
  upgrades[UPGRADE_TORQUE_RPM_FACTOR] = 0.9f;
  Engine engine;
  engine.Load(nullptr, Table("Engine"), nullptr, 1.0f, upgrades);
  EXPECT_NEAR(engine.GetSetup().curve.GetNetTorque(5400.0f), 1.1f * STOCK_TORQUE_NM, 0.05f);
  EXPECT_FLOAT_EQ(engine.GetRedline(), 9450.0f);
  // The shift light uses the table's power rpm as it is.
  EXPECT_FLOAT_EQ(engine.GetShiftLightRPM(), 1.02f * 8000.0f);
}

// ---- Idle, starter, heat ------------------------------------------------------------------

TEST_F(CarPartTest, WarmEngineSettlesAtItsIdleSpeed) {
  auto engine = WarmEngine();
  engine->SetRPM(2500.0f);
  float low = 1e9f, high = -1e9f;
  for (int tick = 0; tick < 600; ++tick) {
    engine->SetThrottle(0.0f);
    engine->ApplyTorque(0.0f);
    if (tick >= 300) {
      low = std::min(low, engine->GetRPM());
      high = std::max(high, engine->GetRPM());
    }
  }
  EXPECT_NEAR(engine->GetRPM(), STOCK_IDLE, 25.0f);
  EXPECT_LT(high - low, 25.0f) << "idle hunts between " << low << " and " << high;
  EXPECT_FALSE(engine->IsNotRunning());
}

TEST_F(CarPartTest, StarterCranksAStoppedEngineUntilItRuns) {
  auto engine = WarmEngine();
  engine->ClearRPM();
  engine->ApplyTorque(0.0f);   // at rest: stalled
  ASSERT_TRUE(engine->IsNotRunning());
  bool cranked = false;
  for (int tick = 0; tick < 60 * 10; ++tick) {
    // As the car does with the clutch out and the throttle down: crank a stopped engine,
    // holding full throttle while the starter turns; then let the engine idle.
    if (engine->IsNotRunning()) engine->CheckStarter();
    cranked = cranked || engine->IsStarterOn();
    engine->SetThrottle(engine->IsStarterOn() ? 1.0f : 0.0f);
    engine->ApplyTorque(0.0f);
  }
  EXPECT_TRUE(cranked);
  EXPECT_FALSE(engine->IsStarterOn());
  EXPECT_FALSE(engine->IsNotRunning());
  EXPECT_NEAR(engine->GetRPM(), STOCK_IDLE, 25.0f);
  // A running engine does not engage the starter.
  engine->CheckStarter();
  EXPECT_FALSE(engine->IsStarterOn());
}

TEST_F(CarPartTest, HeatFlowsFromTheBlockAndTheThermostatHoldsTheCoolant) {
  Engine engine;
  engine.Load(nullptr, Table("Engine"), nullptr, 1.0f, NO_UPGRADES);
  engine.Reset();   // cold: everything at the air's temperature
  const float air = PhysicsGetAirTemperature();
  const float thermostat = FahrenheitToKelvin(200.0f);
  float radiator_at_thermostat_open = 0.0f;
  bool thermostat_opened = false;
  for (int tick = 0; tick < 60 * 300; ++tick) {   // five minutes at 7000 rpm, full throttle
    engine.SetRPM(7000.0f);
    engine.SetThrottle(1.0f);
    engine.ApplyTorque(0.0f);
    engine.UpdateThermal(SECONDS_PER_TICK, 60.0f, 0.0f, 50.0f);
    if (!thermostat_opened && engine.GetCoolant().GetTemperature() > thermostat - 1.0f) {
      thermostat_opened = true;
      radiator_at_thermostat_open = engine.GetRadiator().GetTemperature();
    }
    if (tick == 600) {
      // Heat leaves the block into the coolant and the oil; the closed thermostat keeps
      // the radiator cold.
      EXPECT_GT(engine.GetBlockTemperature(), engine.GetCoolant().GetTemperature());
      EXPECT_GT(engine.GetCoolant().GetTemperature(), air + 1.0f);
      EXPECT_GT(engine.GetOil().GetTemperature(), air + 1.0f);
      EXPECT_LT(engine.GetRadiator().GetTemperature(), air + 1.0f);
      EXPECT_GT(engine.GetIdleThrottle(), engine.GetSetup().warm_idle_throttle);
    }
  }
  ASSERT_TRUE(thermostat_opened);
  EXPECT_LT(radiator_at_thermostat_open, air + 5.0f);
  EXPECT_GT(engine.GetRadiator().GetTemperature(), air + 5.0f);
  EXPECT_NEAR(engine.GetCoolant().GetTemperature(), thermostat, 2.0f);
  EXPECT_LT(engine.GetBlockTemperature(), FahrenheitToKelvin(220.0f));   // no overheating
  EXPECT_FLOAT_EQ(engine.GetPowerFactor(), 1.0f);
  EXPECT_NEAR(engine.GetIdleThrottle(), engine.GetSetup().warm_idle_throttle, 1e-6f);
  EXPECT_GT(engine.GetOilPressure(), 60.0f);
}

TEST_F(CarPartTest, OverheatedBlockLosesPower) {
  auto engine = WarmEngine();
  // A damaged radiator cannot carry the heat away.
  engine->SetRadiatorDamaged(true);
  for (int tick = 0; tick < 60 * 300; ++tick) {
    engine->SetRPM(7000.0f);
    engine->SetThrottle(1.0f);
    engine->ApplyTorque(0.0f);
    engine->UpdateThermal(SECONDS_PER_TICK, 60.0f, 0.0f, 50.0f);
  }
  EXPECT_GT(engine->GetBlockTemperature(), FahrenheitToKelvin(240.0f));
  EXPECT_LT(engine->GetPowerFactor(), 0.9f);
  EXPECT_GE(engine->GetPowerFactor(), 0.2f);
}

// ---- Fuel ---------------------------------------------------------------------------------

TEST_F(CarPartTest, OnlyPositivePowerBurnsFuel) {
  constexpr float LITRES_PER_JOULE = 0.075f * LITRES_PER_GALLON / 2685600.0f;   // 0.075 gal/hp*h
  auto engine = WarmEngine();

  engine->SetThrottle(1.0f);
  for (int tick = 0; tick < 30; ++tick) {
    engine->SetRPM(7000.0f);
    engine->ApplyTorque(0.0f);
  }
  EXPECT_GT(engine->GetPower(), 400000.0f);
  // 0.075 gal per hp*h at about 725 hp (before the engine's own drag): 3.4 l a minute.
  EXPECT_NEAR(engine->FuelUsed(LITRES_PER_JOULE, 60.0f), 3.4f, 0.3f);

  // Starved: the engine drags and its stored power is negative.
  BackfireState backfire;
  float fuel = 0.005f;   // below 0.01 l at speed: the feed is cut
  for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(fuel, 30.0f, 1.0f, backfire);
  ASSERT_TRUE(engine->IsFuelCut());
  engine->SetRPM(7000.0f);
  engine->ApplyTorque(0.0f);
  EXPECT_LT(engine->GetPower(), 0.0f);
  EXPECT_EQ(engine->FuelUsed(LITRES_PER_JOULE, SECONDS_PER_TICK), 0.0f);

  // Stalled: the same.
  for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(50.0f, 30.0f, 1.0f, backfire);
  ASSERT_FALSE(engine->IsFuelCut());
  engine->ClearRPM();
  engine->ApplyTorque(0.0f);
  ASSERT_TRUE(engine->IsNotRunning());
  engine->SetRPM(3000.0f);
  engine->ApplyTorque(0.0f);
  EXPECT_LT(engine->GetPower(), 0.0f);
  EXPECT_EQ(engine->FuelUsed(LITRES_PER_JOULE, SECONDS_PER_TICK), 0.0f);
  EXPECT_EQ(engine->GetFuelBurnPower(), 0.0f);
}

TEST_F(CarPartTest, TankRunningDryStuttersAndThenCutsTheFeedAtSpeed) {
  auto engine = WarmEngine();
  BackfireState backfire;
  int cut_windows = 0;
  for (int window = 0; window < 200; ++window) {
    for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(0.5f, 30.0f, 1.0f, backfire);
    if (engine->IsFuelCut()) ++cut_windows;
  }
  EXPECT_GT(cut_windows, 20);    // about 3 in 11
  EXPECT_LT(cut_windows, 100);
  for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(50.0f, 30.0f, 1.0f, backfire);
  EXPECT_FALSE(engine->IsFuelCut());
  // Dry tank: cut while moving faster than 8.9 m/s, fed while slower.
  for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(0.0f, 9.0f, 1.0f, backfire);
  EXPECT_TRUE(engine->IsFuelCut());
  for (int tick = 0; tick < 10; ++tick) engine->UpdateFuelFeed(0.0f, 8.0f, 1.0f, backfire);
  EXPECT_FALSE(engine->IsFuelCut());
}

// ---- Over-rev ------------------------------------------------------------------------------

TEST_F(CarPartTest, OverRevvingForAboutTwentySecondsBreaksTheEngine) {
  RecordingDamage damage;
  auto engine = WarmEngine(&damage);
  const int ticks_per_second = static_cast<int>(1.0f / SECONDS_PER_TICK);   // 59
  auto over_rev = [&](int ticks) {
    for (int tick = 0; tick < ticks && damage.raised.empty(); ++tick) {
      engine->SetRPM(0.98f * STOCK_REDLINE);
      engine->SetThrottle(1.0f);
      engine->ApplyTorque(0.0f);
    }
  };
  over_rev(19 * ticks_per_second);
  EXPECT_TRUE(damage.raised.empty()) << "broke early";
  EXPECT_NEAR(engine->GetOverrev(), 0.95f, 0.02f);
  over_rev(2 * ticks_per_second);
  ASSERT_EQ(damage.raised.size(), 1u);
  EXPECT_GE(damage.raised[0], 2);
  EXPECT_LE(damage.raised[0], 4);
}

TEST_F(CarPartTest, OverRevAccumulatorDecaysOnlyBelowTheBand) {
  auto engine = WarmEngine();   // no car: the engine raises its own damage state
  for (int tick = 0; tick < 600; ++tick) {   // ten seconds of over-revving
    engine->SetRPM(0.98f * STOCK_REDLINE);
    engine->ApplyTorque(0.0f);
  }
  const float after_ten_seconds = engine->GetOverrev();
  EXPECT_NEAR(after_ten_seconds, 0.5f, 0.01f);
  for (int tick = 0; tick < 600; ++tick) {   // ten seconds at 6000 rpm
    engine->SetRPM(6000.0f);
    engine->ApplyTorque(0.0f);
  }
  EXPECT_NEAR(engine->GetOverrev(), after_ten_seconds * std::pow(0.998f, 600.0f), 1e-3f);
  EXPECT_EQ(engine->GetDamageState(), ENGINE_HEALTHY);
  for (int tick = 0; tick < 60 * 25; ++tick) {
    engine->SetRPM(0.98f * STOCK_REDLINE);
    engine->ApplyTorque(0.0f);
  }
  EXPECT_GE(engine->GetDamageState(), 2);
  // A damaged engine misfires but a healthy state is never given back by over-revving.
  const int state = engine->GetDamageState();
  for (int tick = 0; tick < 600; ++tick) {
    engine->SetRPM(0.98f * STOCK_REDLINE);
    engine->ApplyTorque(0.0f);
  }
  EXPECT_EQ(engine->GetDamageState(), state);
}

TEST_F(CarPartTest, AboveTheRedlineTheSmoothedThrottleCollapses) {
  auto engine = WarmEngine();
  engine->SetThrottle(1.0f);
  for (int tick = 0; tick < 30; ++tick) {
    engine->SetRPM(5000.0f);
    engine->ApplyTorque(0.0f);
  }
  ASSERT_GT(engine->GetSmoothThrottle(), 0.99f);
  engine->SetRPM(STOCK_REDLINE + 100.0f);
  engine->ApplyTorque(0.0f);
  EXPECT_NEAR(engine->GetSmoothThrottle(), 0.7f, 0.01f);
}

// ---- Differential -------------------------------------------------------------------------

TEST_F(CarPartTest, DifferentialSplitsTorqueAndItsLockActsOnlyOnDrive) {
  struct Case {
    const char* name;
    float lock;          // N*m per rpm
    float torque;        // N*m into the differential
    float rpm_a, rpm_b;  // wheel speeds
    float expect_a, expect_b;
  };
  const Case cases[] = {
      {"open, equal speeds", 0.0f, 100.0f, 500.0f, 500.0f, 205.0f, 205.0f},
      {"open, one wheel spinning", 0.0f, 100.0f, 500.0f, 900.0f, 205.0f, 205.0f},
      {"locked, b faster: a gets more", 0.2f, 100.0f, 500.0f, 600.0f, 225.0f, 185.0f},
      {"locked, a faster: b gets more", 0.2f, 100.0f, 600.0f, 500.0f, 185.0f, 225.0f},
      {"locked, braking: equal", 0.2f, -100.0f, 500.0f, 600.0f, -205.0f, -205.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWheel a(1.0f), b(1.0f);
    a.m_spins = b.m_spins = false;
    a.m_rpm = c.rpm_a;
    b.m_rpm = c.rpm_b;
    Differential differential;
    differential.Setup(FINAL_DRIVE, c.lock);
    differential.Connect(&a, &b);
    differential.ApplyTorque(c.torque);
    EXPECT_NEAR(a.m_torque, c.expect_a, 1e-3f);
    EXPECT_NEAR(b.m_torque, c.expect_b, 1e-3f);
    EXPECT_FLOAT_EQ(differential.GetRPM(), FINAL_DRIVE * (c.rpm_a + c.rpm_b) / 2.0f);
  }
}

TEST_F(CarPartTest, CentreDifferentialFeedsBothAxles) {
  TestWheel lf(1.0f), rf(1.0f), lr(1.0f), rr(1.0f);
  for (TestWheel* w : {&lf, &rf, &lr, &rr}) w->m_spins = false;
  Differential front, rear, centre;
  front.Setup(FINAL_DRIVE, 0.0f);
  rear.Setup(FINAL_DRIVE, 0.0f);
  centre.Setup(1.0f, 0.0f);
  front.Connect(&lf, &rf);
  rear.Connect(&lr, &rr);
  centre.Connect(&front, &rear);
  centre.ApplyTorque(200.0f);
  for (TestWheel* w : {&lf, &rf, &lr, &rr}) EXPECT_FLOAT_EQ(w->m_torque, 205.0f);
  // Two wheels of 1 kg*m^2 seen through the final drive.
  EXPECT_FLOAT_EQ(front.GetTotalInertia(), 2.0f * 2.0f / (FINAL_DRIVE * FINAL_DRIVE));
}

// ---- Stability at one tick ----------------------------------------------------------------

TEST_F(CarPartTest, FreeShaftSpinsDownAndSettlesWithoutOvershoot) {
  Drivetrain d(RoadWheelInertia());
  // The gearbox input in neutral, spinning alone against its drag.
  d.transmission.SetRPM(6000.0f);
  float previous = d.transmission.GetRPM();
  for (int tick = 0; tick < 60 * 120; ++tick) {
    d.transmission.ApplyTorque(0.0f);
    const float rpm = d.transmission.GetRPM();
    ASSERT_TRUE(std::isfinite(rpm));
    ASSERT_LE(rpm, previous) << "tick " << tick;
    ASSERT_GE(rpm, 0.0f) << "tick " << tick;
    previous = rpm;
  }
  EXPECT_LT(d.transmission.GetRPM(), 600.0f);
  // Under a steady torque it climbs to where the drag balances it, without overshoot.
  const float torque = 5.0f;
  const float balance = torque / d.transmission.GetShaftSetup().drag;
  d.transmission.ClearRPM();
  for (int tick = 0; tick < 60 * 300; ++tick) {
    d.transmission.ApplyTorque(torque);
    ASSERT_LE(d.transmission.GetRPM(), balance * 1.0001f);
  }
  EXPECT_NEAR(d.transmission.GetRPM(), balance, 0.01f * balance);
}

// Counts the sign changes of a series, ignoring values within the dead band.
int SignChanges(const std::vector<float>& values, float dead_band) {
  int changes = 0, last_sign = 0;
  for (float v : values) {
    const int sign = v > dead_band ? 1 : (v < -dead_band ? -1 : 0);
    if (sign != 0 && last_sign != 0 && sign != last_sign) ++changes;
    if (sign != 0) last_sign = sign;
  }
  return changes;
}

TEST_F(CarPartTest, ClutchInNeutralSpinsTheGearboxUpWithoutChatter) {
  // Engine and gearbox input are two small inertias: a stiff clutch between them must bring
  // them together, not slam them past each other tick after tick.
  Drivetrain d(RoadWheelInertia());
  d.engine.SetRPM(3000.0f);
  d.clutch.Set(1.0f);
  std::vector<float> slip, torque;
  for (int tick = 0; tick < 120; ++tick) {
    d.engine.SetThrottle(0.0f);
    d.clutch.Update();
    slip.push_back(d.transmission.GetRPM() - d.engine.GetRPM());
    torque.push_back(d.clutch.GetTorque());
    ASSERT_TRUE(std::isfinite(slip.back()));
  }
  EXPECT_EQ(SignChanges(torque, 1.0f), 0) << "the clutch torque reverses";
  for (size_t tick = 3; tick < slip.size(); ++tick)
    EXPECT_LT(std::fabs(slip[tick]), 20.0f) << "tick " << tick;
  EXPECT_GT(d.transmission.GetRPM(), 1000.0f);   // the gearbox runs with the engine
}

TEST_F(CarPartTest, ClutchInGearSettlesOnARollingCar) {
  Drivetrain d(RoadWheelInertia());
  d.RollAt(1000.0f / (GEAR_RATIOS[1] * FINAL_DRIVE));   // gearbox at 1000 rpm in second
  d.transmission.SyncToCar(2, 4000.0f);                 // engine 3000 rpm faster
  d.engine.SetRPM(4000.0f);
  d.clutch.Set(1.0f);
  std::vector<float> slip, torque;
  for (int tick = 0; tick < 240; ++tick) {
    d.engine.SetThrottle(0.5f);
    d.clutch.Update();
    slip.push_back(d.transmission.GetRPM() - d.engine.GetRPM());
    torque.push_back(d.clutch.GetTorque());
    ASSERT_TRUE(std::isfinite(slip.back()));
  }
  // The engine drives the car throughout: the torque never reverses, and once the clutch
  // has caught, the slip keeps its sign and the torque changes smoothly.
  EXPECT_EQ(SignChanges(torque, 1.0f), 0);
  EXPECT_EQ(SignChanges(std::vector<float>(slip.begin() + 30, slip.end()), 1.0f), 0);
  for (size_t tick = torque.size() - 60; tick < torque.size(); ++tick)
    EXPECT_LT(std::fabs(torque[tick] - torque[tick - 1]), 0.02f * std::fabs(torque[tick]));
  EXPECT_LT(std::fabs(slip.back()), 150.0f);
  EXPECT_GT(d.transmission.GetRPM(), 5000.0f);   // and the car has gathered speed
}

// ---- Shifting -----------------------------------------------------------------------------

TEST_F(CarPartTest, ManualGearChangePassesThroughNeutralForThreeTenths) {
  Drivetrain d(RoadWheelInertia());
  d.RollAt(300.0f);
  d.Tick(false, false, 0.3f, 1.0f);   // in neutral
  d.transmission.SetGear(2);
  d.Tick(false, false, 0.3f, 1.0f);
  EXPECT_EQ(d.transmission.GetEngagedGear(), 2) << "leaving neutral is immediate";
  EXPECT_FLOAT_EQ(d.clutch.GetEngagement(), 1.0f);   // the pedal, as it is
  for (int tick = 0; tick < 30; ++tick) d.Tick(false, false, 0.3f, 1.0f);

  d.transmission.SetGear(3);
  const float start = PhysicsGetElapsedSeconds();
  d.Tick(false, false, 0.3f, 1.0f);
  EXPECT_EQ(d.transmission.GetEngagedGear(), 0);
  float engaged_after = -1.0f;
  for (int tick = 0; tick < 60 && engaged_after < 0.0f; ++tick) {
    d.Tick(false, false, 0.3f, 1.0f);
    if (d.transmission.GetEngagedGear() == 3) engaged_after = PhysicsGetElapsedSeconds() - start;
  }
  EXPECT_NEAR(engaged_after, 0.3f, 2.0f * SECONDS_PER_TICK);
  EXPECT_FLOAT_EQ(d.transmission.GetRatio(), GEAR_RATIOS[2]);
}

TEST_F(CarPartTest, AutomaticDownshiftDeclutchesRevMatchesAndEngages) {
  Drivetrain d(RoadWheelInertia());
  d.RollAt(5000.0f / (GEAR_RATIOS[2] * FINAL_DRIVE));   // third gear at 5000 rpm
  d.transmission.SyncToCar(3, 5000.0f);
  d.engine.SetRPM(5000.0f);
  for (int tick = 0; tick < 30; ++tick) d.Tick(true, false, 0.2f, 1.0f);
  ASSERT_EQ(d.transmission.GetShiftState(), 0);

  d.transmission.SetGear(2);
  struct Sample {
    int state;
    float clutch, engine_rpm, throttle;
  };
  std::vector<Sample> samples;
  for (int tick = 0; tick < 120; ++tick) {
    const int state = d.transmission.GetShiftState();   // the state this tick runs
    d.Tick(true, false, 0.2f, 1.0f);
    samples.push_back({state, d.clutch.GetEngagement(), d.engine.GetRPM(), d.engine.GetThrottle()});
  }
  auto ticks_in = [&](int state) {
    int n = 0;
    for (const Sample& s : samples) n += s.state == state;
    return n;
  };
  // Declutch over 1/8 s with the throttle shut.
  EXPECT_NEAR(ticks_in(1), 0.125f / SECONDS_PER_TICK, 1.0f);
  for (const Sample& s : samples) {
    if (s.state == 1) {
      EXPECT_EQ(s.throttle, 0.0f);
    }
  }
  // Rev match at full throttle until the engine nears second gear's speed.
  const float second_gear_rpm = d.left.m_rpm * FINAL_DRIVE * GEAR_RATIOS[1];
  ASSERT_GT(ticks_in(3), 0);
  for (const Sample& s : samples) {
    if (s.state == 3) {
      EXPECT_EQ(s.throttle, 1.0f);
    }
  }
  size_t first_engage = 0;
  while (first_engage < samples.size() &&
         !(samples[first_engage].state == 4 && first_engage > 0 && samples[first_engage - 1].state == 3))
    ++first_engage;
  ASSERT_LT(first_engage, samples.size());
  EXPECT_GT(samples[first_engage].engine_rpm, 0.9f * second_gear_rpm * 0.97f);
  // Engage over 1/8 s, then back to driving in second.
  EXPECT_NEAR(ticks_in(4), 0.125f / SECONDS_PER_TICK, 1.5f);
  EXPECT_EQ(samples.back().state, 0);
  EXPECT_EQ(d.transmission.GetEngagedGear(), 2);
  EXPECT_FLOAT_EQ(samples.back().clutch, 1.0f);
}

TEST_F(CarPartTest, AutomaticClutchLaunchFollowsTheEngineSpeed) {
  Drivetrain d(RoadWheelInertia());   // at a standstill
  d.transmission.SyncToCar(0, 0.0f);
  d.transmission.SetGear(1);
  for (int tick = 0; tick < 60; ++tick) {
    d.engine.SetRPM(3100.0f);   // held at idle + 2000
    d.Tick(true, false, 1.0f, 1.0f);
    // Below idle + 4000 rpm at a standstill, engaged no further than (rpm - idle) / 4000.
    EXPECT_LE(d.clutch.GetEngagement(), (3100.0f - STOCK_IDLE) / 4000.0f + 1e-6f);
  }
  EXPECT_NEAR(d.clutch.GetEngagement(), 0.5f, 1e-3f);
  EXPECT_EQ(d.transmission.GetEngagedGear(), 1);
}

TEST_F(CarPartTest, AutoSelectGearPicksTheGearWithMostWheelTorque) {
  Drivetrain d(RoadWheelInertia());
  d.transmission.SyncToCar(0, 0.0f);
  d.transmission.AutoSelectGear();
  EXPECT_EQ(d.transmission.GetSelectedGear(), 1) << "from neutral: first";

  // Rolling in first at 8700 rpm, past redline - 400: second gives the most torque.
  d.RollAt(8700.0f / (GEAR_RATIOS[0] * FINAL_DRIVE));
  d.transmission.SyncToCar(1, 8700.0f);
  d.engine.SetRPM(8700.0f);
  PhysicsSetTick(600);
  d.transmission.ApplyTorque(0.0f);   // refreshes the speed the gear imposes
  d.transmission.AutoSelectGear();
  EXPECT_EQ(d.transmission.GetSelectedGear(), 2);
  // A shift under way: no new choice.
  d.transmission.AutoSelectGear();
  EXPECT_EQ(d.transmission.GetSelectedGear(), 2);
}

// ---- Data checks --------------------------------------------------------------------------

TEST_F(CarPartTest, TuningThatWouldDivideByZeroIsRefusedWhenRead) {
  struct Case {
    const char* table;
    const char* key;
    test_support::FakeValue value;
    const char* message;
  };
  const Case cases[] = {
      {"Engine", "power_rpm", 6000.0f, "power_rpm > torque_rpm"},
      {"Engine", "torque_rpm", 1100.0f, "torque_rpm > idle_speed"},
      {"Engine", "torque_max", 0.0f, "torque_max > 0.0f"},
      {"Engine", "redline", 0.0f, "redline > 0.0f"},
      {"Engine", "inertia", 0.0f, "inertia > 0.0f"},
      {"Transmission", "clutch_rpm", 0.0f, "clutch_rpm > 0.0f"},
      {"Transmission", "num_gears", 9, "m_num_gears <= MAX_GEARS"},
      {"Transmission", "num_gears", 0, "m_num_gears >= 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    FakeVF().track_tables["Engine"] = StockEngineTable();
    FakeVF().track_tables["Transmission"] = StockTransmissionTable();
    FakeVF().track_tables[c.table][c.key] = c.value;
    EXPECT_FATAL(Drivetrain d(RoadWheelInertia()), c.message);
  }
  std::vector<float> setup = StockGarageSetup();
  setup[GARAGE_SETUP_FINAL_DRIVE] = 0.0f;
  EXPECT_FATAL(FinalDriveRatioFromSetup(setup.data()), "final_drive > 0.0f");
  EXPECT_FATAL(Differential().Setup(-3.0f, 0.0f), "ratio > 0.0f");
}

TEST_F(CarPartTest, MisuseStopsFatally) {
  Drivetrain d(RoadWheelInertia());
  EXPECT_FATAL(d.transmission.SetGear(5), "gearno <= m_num_gears");
  EXPECT_FATAL(d.transmission.SetGear(-2), "gearno >= -1");
  EXPECT_FATAL(d.clutch.Set(1.5f), "clutch <= 1.0f");
  EXPECT_FATAL(d.clutch.Damage(1.1f), "damage_amount <= 1.0001f");
  EXPECT_FATAL(d.differential.SetRPM(100.0f), "BGPanic: Differential::SetRPM not impl");
  EXPECT_FATAL(Transmission().GetRPM(), "m_input");
  EXPECT_FATAL(d.engine.SetMode(5), "damage_state <= ENGINE_DAMAGE_MAX");
}

TEST_F(CarPartTest, DamagedClutchPassesLessTorque) {
  Drivetrain d(RoadWheelInertia());
  d.clutch.Damage(0.25f);
  EXPECT_FLOAT_EQ(d.clutch.GetCapacity(), 0.25f * d.clutch.GetSetup().max_capacity);
  d.clutch.Reset();   // repaired
  EXPECT_FLOAT_EQ(d.clutch.GetCapacity(), d.clutch.GetSetup().max_capacity);
}

// ---- Dampers ------------------------------------------------------------------------------

TEST_F(CarPartTest, DamperCurvePassesThroughItsLowAndHighSpeedRates) {
  DamperCurve damper;
  damper.Build(4000.0f, 9000.0f, 6000.0f, 12000.0f);
  EXPECT_NEAR(damper.GetRate(0.1016f), 4000.0f, 0.5f);
  EXPECT_NEAR(damper.GetRate(0.762f), 9000.0f, 0.5f);
  EXPECT_NEAR(damper.GetRate(-0.1016f), 6000.0f, 0.5f);
  EXPECT_NEAR(damper.GetRate(-0.762f), 12000.0f, 0.5f);
  damper.Build(4000.0f, 100.0f, 6000.0f, 12000.0f);   // falling bump line: never negative
  EXPECT_EQ(damper.GetRate(5.0f), 0.0f);
  EXPECT_FLOAT_EQ(WheelRateAtSpeed(1, 2, 3, 80000.0f, 5, 0.0f),
                  0.01f * 80000.0f * 1.25e-5f * 4.4444447f);
}

}  // namespace
