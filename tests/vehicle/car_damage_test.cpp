// The car's damage and pit stops: contacts around the damage threshold, impact damage by
// where the car is hit, the damage amounts and accumulators, breakdowns, the two repairs, the
// component status and damage report, and the pit stop's length, timers and service.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/bgpittasks.h"
#include "core/bgrandom.h"
#include "core/bgrecord.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/volume.h"

namespace {

constexpr float NOT_SET = std::numeric_limits<float>::quiet_NaN();
constexpr int GAMEOPTS_WORD_DAMAGE_MODE = 1;
constexpr int LF = 0, RF = 1, LR = 2, RR = 3;

// What the host's pit crew and records heard.
struct HostHeard {
  std::vector<std::string> calls;
  std::vector<int> cars;
  int tyre_work = -1;
  float stop_time = -1.0f;
  float report[4] = {};
  int report_player = -1;
};
HostHeard g_heard;

void InstallHost() {
  g_heard = HostHeard{};
  static const PITTASKSCallbacks pit_crew{
      sizeof(PITTASKSCallbacks), BG_CALLBACKS_VERSION,
      [](PitTasks*, int) {}, [](int) {}, [](const PitTasks*, int) {}, [](int) {}, [](int) {},
      [](int) {},
      [](int car, int tyre_work, float stop_time) {
        g_heard.calls.push_back("PitPhobStart");
        g_heard.cars.push_back(car);
        g_heard.tyre_work = tyre_work;
        g_heard.stop_time = stop_time;
      },
      [](int car) {
        g_heard.calls.push_back("NotifyDamageRepaired");
        g_heard.cars.push_back(car);
      }};
  InstallCallbacks_PITTASKS(&pit_crew);
  static const RECORDCallbacks records{
      sizeof(RECORDCallbacks), BG_CALLBACKS_VERSION, [] {}, [](int, int, float, int, int32_t) {},
      [](int, int, int, float, int, int32_t) {},
      [](const float* report, int player) {
        for (int i = 0; i < 4; ++i) g_heard.report[i] = report[i];
        g_heard.report_player = player;
      },
      [](int) { return 0.0f; }};
  InstallCallbacks_RECORD(&records);
}

struct WheelFields : Wheel {
  static constexpr auto bend = &WheelFields::m_bend;
  static constexpr auto grip_scale = &WheelFields::m_grip_scale;
  static constexpr auto damaged = &WheelFields::m_damaged;
};

// A car without a race behind it: the tests pose the state the damage model reads.
class DamageCar : public Car {
 public:
  explicit DamageCar(int32_t kind = AI_CAR, int number = 3) {
    m_entry.kind = kind;
    m_number = number;
    m_upgrades.pitcrew_speed = 1.0f;
    m_upgrades.factor[14] = 1.0f;   // the damage upgrade
    m_fuel_capacity = 100.0f;
    m_fuel = 100.0f;
    Frame frame;
    Frame::SetIdentity(frame);
    SetFrame(frame);
  }
  void SetDamage(int slot, float amount) { m_damage_amount[slot] = amount; }
  void SetFuel(float litres) { m_fuel = litres; }
  void SetCrewSpeed(float speed) { m_upgrades.pitcrew_speed = speed; }
  void SetDamageUpgrade(float factor) { m_upgrades.factor[14] = factor; }
  void SetAccumulate(bool on) { m_accumulate_damage = on; }
  void SetBrakeFailure(float failure) { m_brake_failure = failure; }
  void SetPitTasks(const PitTasks& tasks) { m_pit_tasks = tasks; }
  void SetPitTimers(float service, float repair, float penalty) {
    m_pit_stop_time = service;
    m_pit_damage_time = repair;
    m_pit_penalty_time = penalty;
  }
  void SetHostBody(Volume* volume) {
    m_px_id = 0;
    m_volume = volume;
  }
  float Drag(int i) const { return m_damage_drag[i]; }
  float ServiceLeft() const { return m_pit_stop_time; }
  float RepairLeft() const { return m_pit_damage_time; }
  float PenaltyLeft() const { return m_pit_penalty_time; }
  Wheel& WheelAt(int i) { return m_wheels[i]; }
  bool RadiatorDamaged() const { return m_engine.IsRadiatorDamaged(); }
  float Misfire() const { return m_engine.GetMisfireTimer(); }
  void SetEngineState(int state) { m_engine.SetMode(state); }
};

PitTasks Tasks(int pf, int tyre_change, int no_repair = 0, float stop_time = 0.0f) {
  PitTasks tasks{};
  tasks.pf = pf;
  tasks.tyre_change = tyre_change;
  tasks.no_repair = no_repair;
  tasks.cross_weight = NOT_SET;
  for (float& pressure : tasks.tyre_pressure) pressure = NOT_SET;
  tasks.front_spoiler = NOT_SET;
  tasks.stop_time = stop_time;
  return tasks;
}

class CarDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHost();
    BGRandomInit(1234);
    Begin(2);
    GuardedExport([] { DeityCreate(); });
  }
  void TearDown() override { GuardedExport([] { DeityDestroy(); }); }
  // The car module as a race with the given damage mode begins it.
  static void Begin(int damage_mode) {
    PhysicsGetGameOpts()->words[GAMEOPTS_WORD_DAMAGE_MODE] = damage_mode;
    CarModuleBegin();
  }
  test_support::UnitHeap heap_;
};

// ---- Contacts ----

// A contact at the car's middle, along its length: below the threshold nothing happens; above
// it the car needs repair and misfires for 5e-5 s per N*s. A player car's damage impulse is
// scaled by the damage mode and its damage upgrade first.
TEST_F(CarDamage, OnlyContactsAboveTheThresholdDamageAndMisfire) {
  const struct {
    int32_t kind;
    int mode;
    float upgrade;
    float impulse;    // N*s
    bool damaging;
    float misfire;    // s
  } cases[] = {
      {AI_CAR, 2, 1.0f, 741.0f, false, 0.0f},
      {AI_CAR, 2, 1.0f, 742.0f, true, 0.0371f},
      {AI_CAR, 0, 1.0f, 742.0f, true, 0.0371f},           // the mode concerns player cars only
      {AI_CAR, 2, 1.0f, 100000.0f, true, 2.0f},           // misfire at most 2 s a contact
      {PLAYER_CAR, 2, 1.0f, 742.0f, true, 0.0371f},
      {PLAYER_CAR, 0, 1.0f, 50000.0f, false, 0.0f},
      {PLAYER_CAR, 1, 1.0f, 1482.0f, false, 0.0f},        // halved: 741
      {PLAYER_CAR, 1, 1.0f, 1500.0f, true, 0.0375f},
      {PLAYER_CAR, 2, 0.5f, 1500.0f, true, 0.0375f},      // the upgrade halves it
  };
  for (const auto& c : cases) {
    Begin(c.mode);
    DamageCar car(c.kind);
    car.SetDamageUpgrade(c.upgrade);
    car.OnContact(Vector3D(0.0f, 0.0f, -c.impulse), ZERO_VECTOR, 0, nullptr);
    const std::string label = "kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) +
                              " impulse " + std::to_string(c.impulse);
    EXPECT_EQ(car.IsRepairPending(), c.damaging) << label;
    EXPECT_NEAR(car.Misfire(), c.misfire, 1e-6f) << label;
    // |z| <= 1 m hits only the sides, which need more than 4000 N*s.
    for (int slot = 0; slot < CAR_DAMAGE_SLOTS; ++slot)
      EXPECT_EQ(car.GetDamage(slot), slot == 5 && c.damaging && c.impulse > 4000.0f ? 0.75f : 0.0f) << label;
  }
}

// A hard hit on the nose: the grille or the engine (7 draws in 10 the grille), the front body
// at once to the level the hit reaches, and the side the impulse points to; the drag follows
// at the next effects update. The impact is taken in the car's own axes.
TEST_F(CarDamage, AHardFrontHitDamagesTheFrontAndASide) {
  DamageCar car;
  Frame frame;
  Matrix3::SetRotationY(frame.rotation, 3.14159265f);   // facing -Z: the car's nose is at world -z
  frame.origin = Vector3D(100.0f, 0.0f, 50.0f);
  car.SetFrame(frame);
  // The nose at world z 48, pushed toward world +z and -x: backwards and toward +X in the
  // car's axes.
  car.OnContact(Vector3D(-2000.0f, 0.0f, 10000.0f), Vector3D(100.0f, 0.0f, 48.0f), 0, nullptr);
  EXPECT_NEAR(car.GetDamage(0) + car.GetDamage(1), 0.1638f, 1e-6f);   // one of the two
  EXPECT_EQ(car.GetDamage(2), 1.0f);                                   // 1.08, clamped
  EXPECT_EQ(car.GetDamage(3), 0.0f);
  const float side = (std::sqrt(2000.0f * 2000.0f + 10000.0f * 10000.0f) + 0.75f * 2000.0f) * 7.5e-6f;
  EXPECT_NEAR(car.GetDamage(4), side, 1e-6f);
  EXPECT_EQ(car.GetDamage(5), 0.0f);
  car.UpdateDamageEffects();
  EXPECT_NEAR(car.Drag(0), 3204.0f / (88.888893f * 88.888893f), 1e-6f);
  EXPECT_EQ(car.Drag(1), 0.0f);
  EXPECT_NEAR(car.Drag(2), side * 534.0f / (88.888893f * 88.888893f), 1e-7f);
  EXPECT_EQ(car.Drag(3), car.Drag(2));
  float status[CMDA_MAX];
  EXPECT_EQ(car.GetComponentStatus(status, CMDA_MAX), 20);
  EXPECT_EQ(status[6], 1.0f);
  EXPECT_NEAR(status[8], side, 1e-6f);
}

TEST_F(CarDamage, RearHitsRaiseTheRearBodyBySixTenths) {
  DamageCar car;
  car.ApplyImpactDamage(Vector3D(0.0f, 0.0f, 500.0f), Vector3D(0.0f, 0.0f, -2.0f), false);
  EXPECT_NEAR(car.GetDamage(3), 500.0f * 1.08e-4f * 0.6f, 1e-6f);
  // The same hit again reaches no higher, and its soft share is below the 0.02 that counts.
  car.ApplyImpactDamage(Vector3D(0.0f, 0.0f, 500.0f), Vector3D(0.0f, 0.0f, -2.0f), false);
  EXPECT_NEAR(car.GetDamage(3), 500.0f * 1.08e-4f * 0.6f, 1e-6f);
  // A harder one lifts the slot to its own level; the impulse's sign does not matter.
  car.ApplyImpactDamage(Vector3D(0.0f, 0.0f, 1000.0f), Vector3D(0.0f, 0.0f, -2.0f), true);
  EXPECT_NEAR(car.GetDamage(3), 1000.0f * 1.08e-4f * 0.6f, 1e-6f);
  EXPECT_EQ(car.GetDamage(2), 0.0f);
  EXPECT_TRUE(car.IsRepairPending());
}

// Two cars side by side: the contact's spin is taken back by the share the volumes give
// (0.8 for cars heading the same way), unless the anti-torque is off.
TEST_F(CarDamage, ContactsBetweenAlignedCarsLoseMostOfTheirSpin) {
  DamageCar me;
  DamageCar him;
  Volume my_volume(&me);
  Volume his_volume(&him);
  my_volume.SetFlags(VOLUME_CLASS_NORMAL);
  his_volume.SetFlags(VOLUME_CLASS_NORMAL);
  me.SetHostBody(&my_volume);
  him.SetHostBody(&his_volume);
  // Identity inertia: the spin equals the torque, arm (1, 0, 0) x (0, 0, 100) = (0, -100, 0).
  me.OnContact(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(1.0f, 0.0f, 0.0f), 0, &him);
  EXPECT_NEAR(me.GetAngularVelocity().y, 80.0f, 1e-4f);
  g_anti_torque = false;
  me.OnContact(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(1.0f, 0.0f, 0.0f), 0, &him);
  g_anti_torque = true;
  EXPECT_NEAR(me.GetAngularVelocity().y, 80.0f, 1e-4f);
  // A contact with the world has no volumes to compare.
  me.OnContact(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(1.0f, 0.0f, 0.0f), 0, nullptr);
  EXPECT_NEAR(me.GetAngularVelocity().y, 80.0f, 1e-4f);
}

// ---- Damage amounts, breakdowns and repairs ----

TEST_F(CarDamage, AddDamageClampsTheSlotButNotItsTotal) {
  DamageCar car;
  car.SetAccumulate(true);
  car.SetDamage(0, 0.6f);
  EXPECT_TRUE(car.AddDamage(0, 0.5f, 1.0f));
  EXPECT_EQ(car.GetDamage(0), 1.0f);
  EXPECT_FALSE(car.AddDamage(0, 0.5f, 1.0f));   // already at the threshold
  EXPECT_EQ(car.GetDamageAccum(0), 1.0f);
  car.SetAccumulate(false);
  car.AddDamage(0, 0.5f, 1.0f);
  EXPECT_EQ(car.GetDamageAccum(0), 1.0f);
}

TEST_F(CarDamage, EngineDamageOnlyRisesAndIsBookedByState) {
  DamageCar car;
  car.SetAccumulate(true);
  car.ApplyRandomBreakdown(BREAKDOWN_ROUGH_ENGINE);
  EXPECT_EQ(car.GetEngineDamageState(), 1);
  car.RaiseEngineDamage(2);
  car.RaiseEngineDamage(3);
  car.RaiseEngineDamage(2);   // lower: nothing
  car.ApplyRandomBreakdown(BREAKDOWN_ROUGH_ENGINE);   // only a healthy engine runs rough
  EXPECT_EQ(car.GetEngineDamageState(), 3);
  EXPECT_FLOAT_EQ(car.GetDamageAccum(1), 0.25f + 0.5f + 1.0f);
  float status[CMDA_MAX];
  car.GetComponentStatus(status, CMDA_MAX);
  EXPECT_EQ(status[1], 1.0f);
}

TEST_F(CarDamage, BreakdownsKeepTheWorstFailureAndHappenOnce) {
  DamageCar car;
  car.SetBrakeFailure(0.95f);
  car.ApplyRandomBreakdown(BREAKDOWN_BRAKES);
  EXPECT_EQ(car.GetBrakeFailure(), 0.95f);
  car.SetBrakeFailure(0.0f);
  car.ApplyRandomBreakdown(BREAKDOWN_BRAKES);
  EXPECT_GE(car.GetBrakeFailure(), 0.6f);
  EXPECT_LE(car.GetBrakeFailure(), 0.9f);
  car.ApplyRandomBreakdown(BREAKDOWN_STEERING);
  car.ApplyRandomBreakdown(BREAKDOWN_STEERING);
  EXPECT_TRUE(car.IsPowerSteeringFailed());
  car.ApplyRandomBreakdown(BREAKDOWN_CANDYWRAPPER);
  EXPECT_FLOAT_EQ(car.GetDamage(0), 0.1f);
  car.ApplyRandomBreakdown(BREAKDOWN_CLUTCH);
  EXPECT_EQ(car.GetClutch().GetCapacity(), 0.3f * car.GetClutch().GetSetup().max_capacity);
  car.ApplyRandomBreakdown(BREAKDOWN_NONE);
}

TEST_F(CarDamage, AFullRepairClearsEverythingAndTellsTheCrew) {
  DamageCar car(AI_CAR, 7);
  for (int slot = 0; slot < CAR_DAMAGE_SLOTS; ++slot) car.SetDamage(slot, 0.9f);
  car.SetBrakeFailure(0.7f);
  car.ApplyRandomBreakdown(BREAKDOWN_STEERING);
  car.SetEngineState(3);
  car.WheelAt(RF).*WheelFields::bend = 0.01f;
  car.WheelAt(LR).*WheelFields::grip_scale = 0.5f;
  car.ApplyImpactDamage(Vector3D(0.0f, 0.0f, 50000.0f), Vector3D(0.0f, 0.0f, 2.0f), false);
  ASSERT_TRUE(car.RadiatorDamaged() || car.GetDamage(1) == 1.0f);
  car.RepairDamage();
  for (int slot = 0; slot < CAR_DAMAGE_SLOTS; ++slot) EXPECT_EQ(car.GetDamage(slot), 0.0f) << slot;
  EXPECT_EQ(car.GetBrakeFailure(), 0.0f);
  EXPECT_FALSE(car.IsPowerSteeringFailed());
  EXPECT_FALSE(car.IsRepairPending());
  EXPECT_FALSE(car.RadiatorDamaged());
  EXPECT_EQ(car.GetEngineDamageState(), 0);
  EXPECT_FLOAT_EQ(car.GetEngine().GetBlockTemperature(), ENGINE_OVERHEAT_LIMIT - 5.5555556f);
  EXPECT_FALSE(car.IsEngineOverheating());
  float status[CMDA_MAX];
  car.GetComponentStatus(status, CMDA_MAX);
  for (float value : status) EXPECT_EQ(value, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car.Drag(i), 0.0f) << i;
  EXPECT_EQ(g_heard.calls, std::vector<std::string>{"NotifyDamageRepaired"});
  EXPECT_EQ(g_heard.cars, std::vector<int>{7});
}

TEST_F(CarDamage, ComponentStatusOfTheWheelsAndABiggerBuffer) {
  DamageCar car;
  car.WheelAt(LF).*WheelFields::bend = 0.043633231f;   // 2.5 degrees
  car.WheelAt(RR).*WheelFields::grip_scale = 0.6f;
  float status[12];
  for (float& value : status) value = 9.0f;
  EXPECT_EQ(car.GetComponentStatus(status, 12), 20);
  EXPECT_FLOAT_EQ(status[2 + LF], 1.0f);
  EXPECT_EQ(status[2 + RF], 0.0f);
  EXPECT_FLOAT_EQ(status[2 + RR], 0.3f);
  EXPECT_EQ(status[10], 0.0f);
  EXPECT_EQ(status[11], 0.0f);
}

TEST_F(CarDamage, TheDamageReportSumsTheBody) {
  DamageCar car;
  car.SetAccumulate(true);
  const float added[CAR_DAMAGE_SLOTS] = {0.5f, 0.25f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0f};
  for (int slot = 0; slot < CAR_DAMAGE_SLOTS; ++slot) car.AddDamage(slot, added[slot], 1.0f);
  car.AddDamage(2, 1.0f, 1.0f);   // the total goes on past a full slot
  car.SendDamageReport(1);
  EXPECT_EQ(g_heard.report_player, 1);
  EXPECT_FLOAT_EQ(g_heard.report[0], 2.0f + 0.5f + 0.25f + 0.125f);
  EXPECT_EQ(g_heard.report[1], 0.5f);
  EXPECT_EQ(g_heard.report[2], 0.0f);
  EXPECT_EQ(g_heard.report[3], 0.25f);
}

// ---- Pit stops ----

// Without the crew's variation and with a crew speed of 1: the longer of tyres and fuel, then
// 3..30 s.
TEST_F(CarDamage, PitStopTimesOfTheDocumentedTasks) {
  const struct {
    const char* what;
    int pf;
    int tyre_change;
    float fuel;          // l in the 100 l tank
    float crew_speed;
    float stop_time;     // s
  } cases[] = {
      {"four tyres", 6, 0, 100.0f, 1.0f, 16.0f},
      {"right side", 6, 1, 100.0f, 1.0f, 8.5f},
      {"any other tyre code changes none", 6, 7, 100.0f, 1.0f, 3.0f},
      {"splash alone", 1, 2, 100.0f, 1.0f, 3.0f},
      {"splash with four tyres", 1, 0, 0.0f, 1.0f, 16.0f},
      {"two units of fuel", 0, 2, 0.0f, 1.0f, 2.0f * 41.69f / 6.4051003f},
      {"fuel up to the tank only", 3, 2, 80.0f, 1.0f, 20.0f / 6.4051003f},
      {"a full tank takes none", 0, 2, 100.0f, 1.0f, 3.0f},
      {"a slow crew", 6, 0, 100.0f, 0.5f, 30.0f},
      {"a fast crew", 6, 0, 100.0f, 2.0f, 8.0f},
  };
  for (const auto& c : cases) {
    DamageCar car;
    car.SetFuel(c.fuel);
    car.SetCrewSpeed(c.crew_speed);
    const PitTasks tasks = Tasks(c.pf, c.tyre_change);
    float damage_time = -1.0f;
    EXPECT_NEAR(car.ComputePitStopTime(&tasks, &damage_time, true), c.stop_time, 1e-4f) << c.what;
    EXPECT_EQ(damage_time, 0.0f) << c.what;
  }
}

TEST_F(CarDamage, TheCrewsVariationStaysWithinTheClamp) {
  for (int kind : {PLAYER_CAR, AI_CAR}) {
    DamageCar car(kind);
    for (int i = 0; i < 2000; ++i) {
      const PitTasks right_side = Tasks(6, 1);
      float damage_time;
      const float t = car.ComputePitStopTime(&right_side, &damage_time, false);
      EXPECT_GE(t, 3.0f);
      EXPECT_LE(t, 30.0f);
      // A player's crew never fumbles: at most 8.5 + (1.2 + 1) / 2.
      if (kind == PLAYER_CAR) {
        EXPECT_LE(t, 8.5f + 1.1f + 1e-4f);
        EXPECT_GE(t, 8.5f - 2.2f - 1e-4f);
      }
      const PitTasks nothing = Tasks(6, 2);
      EXPECT_GE(car.ComputePitStopTime(&nothing, &damage_time, false), 3.0f);
    }
  }
}

// stop_time above 1 is the stop's length whatever the damage and fuel; 1 itself is not.
TEST_F(CarDamage, AFixedStopTimeReplacesTheComputedOne) {
  DamageCar car;
  car.SetFuel(0.0f);
  car.SetDamage(0, 1.0f);
  car.SetEngineState(3);
  float damage_time = -1.0f;
  const PitTasks fixed = Tasks(0, 0, 0, 12.0f);
  EXPECT_EQ(car.ComputePitStopTime(&fixed, &damage_time, false), 12.0f);
  EXPECT_EQ(damage_time, 0.0f);
  const PitTasks long_fixed = Tasks(0, 0, 0, 45.0f);   // not clamped either
  EXPECT_EQ(car.ComputePitStopTime(&long_fixed, &damage_time, false), 45.0f);
  const PitTasks one = Tasks(6, 0, 0, 1.0f);
  EXPECT_EQ(car.ComputePitStopTime(&one, &damage_time, true), 16.0f);
  EXPECT_GT(damage_time, 0.0f);
}

TEST_F(CarDamage, RepairTimeByDamageAndItsCap) {
  const struct {
    const char* what;
    int32_t kind;
    int mode;
    float radiator, engine, front, rear, side;
    int engine_state;
    float crew_speed;
    float repair_time;   // s
  } cases[] = {
      {"nothing", AI_CAR, 2, 0, 0, 0, 0, 0, 0, 1.0f, 0.0f},
      {"body", AI_CAR, 1, 0.5f, 0.5f, 0.3f, 1.0f, 0.4f, 0, 1.0f,
       12.7f * 0.5f + 6.0f * 0.5f + 9.3f * 0.25f + 8.1f * 0.4f},
      {"front below its remainder", AI_CAR, 1, 0, 0, 0.04f, 0, 0, 0, 1.0f, 0.0f},
      {"a fast crew", AI_CAR, 1, 1.0f, 0, 0, 0, 0, 0, 2.0f, 6.35f},
      {"rough engine", PLAYER_CAR, 1, 0, 0, 0, 0, 0, 1, 1.0f, 20.0f},
      {"failed engine, capped", PLAYER_CAR, 1, 0, 0, 0, 0, 0, 3, 1.0f, 30.0f},
      {"a new engine, full damage", PLAYER_CAR, 2, 0, 0, 0, 0, 0, 3, 1.0f, 120.0f},
      {"state 2, full damage", PLAYER_CAR, 2, 0, 0, 0, 0, 0, 2, 1.0f, 50.0f},
  };
  for (const auto& c : cases) {
    Begin(c.mode);
    DamageCar car(c.kind);
    car.SetDamage(0, c.radiator);
    car.SetDamage(1, c.engine);
    car.SetDamage(2, c.front);
    car.SetDamage(3, c.rear);   // does not count
    car.SetDamage(4, c.side);
    car.SetDamage(6, 1.0f);     // does not count
    car.SetEngineState(c.engine_state);
    car.SetCrewSpeed(c.crew_speed);
    EXPECT_NEAR(car.ComputeRepairTime(), c.repair_time, 1e-4f) << c.what;
  }
}

TEST_F(CarDamage, WheelDamageTakesRepairTime) {
  DamageCar car;
  car.WheelAt(LF).*WheelFields::damaged = true;
  car.WheelAt(RF).*WheelFields::bend = 0.01f;
  car.WheelAt(LR).*WheelFields::grip_scale = 0.8f;
  EXPECT_NEAR(car.ComputeRepairTime(), 6.0f + 2.5f + 1.0f, 1e-4f);
}

// The stop's timers run out in order; the phases follow them; the end serves the stop.
TEST_F(CarDamage, TheStopsTimersRunOutInOrder) {
  DamageCar car;
  EXPECT_EQ(car.GetPitStopPhase(), 0);
  car.SetPitTasks(Tasks(6, 2));
  car.SetPitTimers(3.0f, 4.0f, 1.0f);
  EXPECT_EQ(car.GetPitStopPhase(), 1);
  car.AdvancePitTasks(5.0f);
  EXPECT_EQ(car.ServiceLeft(), 0.0f);
  EXPECT_EQ(car.RepairLeft(), 2.0f);
  EXPECT_EQ(car.PenaltyLeft(), 1.0f);
  EXPECT_EQ(car.GetPitStopPhase(), 2);
  car.AdvancePitTasks(2.5f);
  EXPECT_EQ(car.GetPitStopPhase(), 3);
  EXPECT_TRUE(g_heard.calls.empty());
  car.AdvancePitTasks(0.5f);
  EXPECT_EQ(car.GetPitStopPhase(), 0);
  EXPECT_EQ(g_heard.calls, std::vector<std::string>{"NotifyDamageRepaired"});   // served
  car.AdvancePitTasks(1.0f);   // nothing more
  EXPECT_EQ(g_heard.calls.size(), 1u);
}

TEST_F(CarDamage, StartingAStopTellsTheCrewAndSetsTheTimers) {
  DamageCar car(AI_CAR, 5);
  car.SetDamage(0, 1.0f);   // 12.7 s of repair
  const PitTasks tasks = Tasks(6, 1);
  car.BeginPitStop(&tasks, true);
  EXPECT_EQ(g_heard.calls, std::vector<std::string>{"PitPhobStart"});
  EXPECT_EQ(g_heard.cars, std::vector<int>{5});
  EXPECT_EQ(g_heard.tyre_work, PIT_TYRE_WORK_RIGHT_SIDE);
  EXPECT_EQ(g_heard.stop_time, 8.5f);
  EXPECT_EQ(car.ServiceLeft(), 8.5f);
  EXPECT_FLOAT_EQ(car.RepairLeft(), 12.7f);
  EXPECT_FLOAT_EQ(car.GetPitStopTotalTime(), 8.5f + 12.7f);
  car.CompletePitTasks();
  EXPECT_FALSE(car.IsPerformingPitTasks());
  EXPECT_EQ(car.GetPitStopTotalTime(), 0.0f);
  EXPECT_EQ(car.GetDamage(0), 0.0f);
}

// A pit repair leaves a trace of front damage and the breakdowns; four tyres take the
// record's real pressures; code 1 adds 12 gallons with tyres.
TEST_F(CarDamage, TheEndOfAStopServicesTheCar) {
  DamageCar car(AI_CAR, 2);
  for (int slot = 0; slot < CAR_DAMAGE_SLOTS; ++slot) car.SetDamage(slot, 0.3f);
  car.SetBrakeFailure(0.7f);
  car.ApplyRandomBreakdown(BREAKDOWN_STEERING);
  car.ApplyImpactDamage(Vector3D(0.0f, 0.0f, 5000.0f), Vector3D(0.0f, 0.0f, -2.0f), false);
  car.SetEngineState(2);
  car.SetFuel(10.0f);
  car.WheelAt(RF).*WheelFields::damaged = true;
  car.WheelAt(LR).BlowTire();
  const float pressure_before = car.WheelAt(LR).GetColdPressure();
  PitTasks tasks = Tasks(1, 0);
  tasks.tyre_pressure[LF] = 30.0f;
  tasks.tyre_pressure[RF] = 40.0f;
  tasks.tyre_pressure[LR] = std::numeric_limits<float>::infinity();
  tasks.tyre_pressure[RR] = 35.0f;
  car.BeginPitStop(&tasks, true);
  car.CompletePitTasks();

  EXPECT_EQ(car.GetDamage(0), 0.0f);
  EXPECT_EQ(car.GetDamage(1), 0.0f);
  EXPECT_EQ(car.GetDamage(2), 0.05f);
  for (int slot = 3; slot < CAR_DAMAGE_SLOTS; ++slot) EXPECT_EQ(car.GetDamage(slot), 0.0f) << slot;
  EXPECT_EQ(car.GetEngineDamageState(), 0);
  EXPECT_EQ(car.GetBrakeFailure(), 0.7f);
  EXPECT_TRUE(car.IsPowerSteeringFailed());
  EXPECT_TRUE(car.IsRepairPending());
  EXPECT_FLOAT_EQ(car.GetFuel(), 10.0f + 45.48f);
  EXPECT_EQ(car.WheelAt(LF).GetColdPressure(), 30.0f);
  EXPECT_EQ(car.WheelAt(RF).GetColdPressure(), 40.0f);
  EXPECT_EQ(car.WheelAt(LR).GetColdPressure(), pressure_before);
  EXPECT_EQ(car.WheelAt(RR).GetColdPressure(), 35.0f);
  EXPECT_FALSE(car.WheelAt(LR).IsTireBlown());
  EXPECT_FALSE(car.WheelAt(RF).IsDamaged());
  EXPECT_EQ(car.GetStatusFlags() & CAR_STATUS_WHEEL_DAMAGED, 0);
  EXPECT_NE(car.GetStatusFlags() & CAR_STATUS_REPAIR_PENDING, 0);
  float status[CMDA_MAX];
  car.GetComponentStatus(status, CMDA_MAX);
  EXPECT_EQ(status[6], 0.05f);
  EXPECT_EQ(g_heard.calls, (std::vector<std::string>{"PitPhobStart", "NotifyDamageRepaired"}));
}

TEST_F(CarDamage, AStopWithoutRepairOrTyresOnlyFuels) {
  DamageCar car;
  car.SetDamage(3, 0.5f);
  car.SetFuel(80.0f);
  car.WheelAt(RF).*WheelFields::damaged = true;
  car.WheelAt(RR).BlowTire();
  const PitTasks splash = Tasks(1, 2, 1);
  car.BeginPitStop(&splash, true);
  EXPECT_EQ(car.RepairLeft(), 0.0f);
  car.CompletePitTasks();
  EXPECT_EQ(car.GetDamage(3), 0.5f);
  EXPECT_TRUE(car.WheelAt(RF).IsDamaged());
  EXPECT_TRUE(car.WheelAt(RR).IsTireBlown());
  EXPECT_FLOAT_EQ(car.GetFuel(), 80.0f + 11.37f);
  EXPECT_EQ(g_heard.calls, std::vector<std::string>{"PitPhobStart"});
  // Right-side tyres, fuel code 0 (two units) up to the tank.
  const PitTasks right = Tasks(0, 1, 1);
  car.BeginPitStop(&right, true);
  car.CompletePitTasks();
  EXPECT_EQ(car.GetFuel(), 100.0f);
  EXPECT_FALSE(car.WheelAt(RR).IsTireBlown());
}

TEST_F(CarDamage, TheRecordOfTheCarAsItStands) {
  DamageCar car;
  PitTasks record;
  for (float& pressure : record.tyre_pressure) pressure = -1.0f;
  EXPECT_EQ(car.FillPitTasksRecord(&record), &record);
  EXPECT_EQ(record.pf, 2);
  EXPECT_EQ(record.tyre_change, 0);
  EXPECT_EQ(record.no_repair, 0);
  EXPECT_EQ(record.stop_time, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record.tyre_pressure[i], car.WheelAt(i).GetColdPressure());
  EXPECT_EQ(record.cross_weight, car.GetSetup().value[38]);
  EXPECT_EQ(record.front_spoiler, car.GetSetup().value[3]);
}

// ---- Fatal checks ----

TEST_F(CarDamage, FuelCodesOutsideTheTableAreFatal) {
  for (int pf = 0; pf < PIT_FUEL_MAX; ++pf) EXPECT_GE(GetPitFuel(pf), 0.0f);
  EXPECT_FLOAT_EQ(GetPitFuel(0), 83.38f);
  EXPECT_FATAL(GetPitFuel(7), "pf < ARRAY_N\\(fuel_array\\)");
  EXPECT_FATAL(GetPitFuel(-1), "pf >= 0");
  EXPECT_FATAL(
      {
        DamageCar car;
        const PitTasks tasks = Tasks(9, 0);
        float damage_time;
        car.ComputePitStopTime(&tasks, &damage_time, true);
      },
      "pf < ARRAY_N\\(fuel_array\\)");
  EXPECT_FATAL(
      {
        DamageCar car;
        const PitTasks tasks = Tasks(-2, 0);
        car.StartPitTasks(&tasks);
      },
      "pf >= 0");
}

TEST_F(CarDamage, BadSlotsBuffersAndStopsAreFatal) {
  float status[CMDA_MAX];
  EXPECT_FATAL(
      {
        DamageCar car;
        car.GetComponentStatus(status, 9);
      },
      "n >= CMDA_MAX");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.AddDamage(7, 0.1f, 1.0f);
      },
      "slot < ARRAY_N\\(m_damage_amount\\)");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.AddDamage(-1, 0.1f, 1.0f);
      },
      "slot >= 0");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.GetDamage(7);
      },
      "\\(uint\\)slot < ARRAY_N\\(m_damage_amount\\)");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.GetDamageAccum(-1);
      },
      "slot >= 0");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.GetDamageAccum(7);
      },
      "\\(uint\\)slot < ARRAY_N\\(m_damage_amount_accum\\)");
  EXPECT_FATAL(
      {
        DamageCar car;
        const PitTasks tasks = Tasks(0, 0);
        car.ComputePitStopTime(&tasks, nullptr, true);
      },
      "pdamage_time != NULL");
  EXPECT_FATAL(
      {
        DamageCar car;
        car.CompletePitTasks();
      },
      "IsPerformingPitTasks\\(\\)");
}

}  // namespace
