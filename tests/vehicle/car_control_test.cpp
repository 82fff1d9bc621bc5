// The car's controls and driving aids (steering rate and lock, the anti-lock help in the
// brake, the stability help, the arcade helps' lock and volume class, shifting, righting) and
// the LocalCar's terrain watch with its reset through race control.
#include <gtest/gtest.h>

#include <vector>

#include "core/bgterrain.h"
#include "drivers/driver.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/bgilres.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"
#include "vehicle/volume.h"

namespace {

constexpr float DEG = RADIANS_PER_DEGREE;
constexpr int LF = 0, RF = 1, LR = 2, RR = 3;

// Pointers to the protected state the tests pose; they name members of the real classes, so
// they apply to plain Car and Wheel objects.
struct CarFields : Car {
  static constexpr auto heavy = &CarFields::m_heavy_physics;
  static constexpr auto hardcore = &CarFields::m_hardcore;
  static constexpr auto steer_lock = &CarFields::m_steer_lock;
  static constexpr auto layout_steer_lock = &CarFields::m_layout_steer_lock;
  static constexpr auto steer_offset = &CarFields::m_steer_offset;
  static constexpr auto speed = &CarFields::m_speed;
  static constexpr auto brake_failure = &CarFields::m_brake_failure;
  static constexpr auto power_steering_failed = &CarFields::m_power_steering_failed;
  static constexpr auto front_axle = &CarFields::m_front_axle;
  static constexpr auto rear_axle = &CarFields::m_rear_axle;
  static constexpr auto volume = &CarFields::m_volume;
  static constexpr auto entry = &CarFields::m_entry;
  static constexpr auto type = &CarFields::m_type;
  static constexpr auto number = &CarFields::m_number;
  static constexpr auto righting_time = &CarFields::m_righting_time;
  static constexpr auto righting_height = &CarFields::m_righting_height;
  static constexpr auto wheels = &CarFields::m_wheels;
  static constexpr auto tc_init = &CarFields::m_tc_init;
  static constexpr auto tc = &CarFields::m_tc;
};
struct WheelFields : Wheel {
  static constexpr auto omega = &WheelFields::m_omega;
  static constexpr auto radius = &WheelFields::m_radius;
};

// A car on an upright identity frame with a 20 degree set-up lock and a 2.7 m wheelbase.
void PoseCar(Car& car, float forward_speed, bool heavy = true) {
  Frame frame;
  Frame::SetIdentity(frame);
  car.SetFrame(frame);
  car.SetVelocity(Vector3D(0.0f, 0.0f, forward_speed));
  car.*CarFields::speed = Abs(forward_speed);
  car.*CarFields::heavy = heavy;
  car.*CarFields::layout_steer_lock = 20.0f * DEG;
  car.*CarFields::steer_lock = 20.0f * DEG;
  car.*CarFields::front_axle = Vector3D(0.0f, 0.0f, 1.5f);
  car.*CarFields::rear_axle = Vector3D(0.0f, 0.0f, -1.2f);
}

// Each wheel's surface speed as a fraction of the body's speed.
void SetWheelRatios(Car& car, const float ratio[WHEELS_PER_CAR]) {
  Wheel* wheels = car.*CarFields::wheels;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    wheels[i].*WheelFields::radius = 0.33f;
    wheels[i].*WheelFields::omega = ratio[i] * car.GetSpeed() / 0.33f;
  }
}

class CarControl : public ::testing::Test {
 protected:
  void SetUp() override { CarModuleBegin(); }
  test_support::UnitHeap heap_;
};

// ---- Steering ----

TEST_F(CarControl, SteeringTowardATargetIsRateLimitedAndClamped) {
  Car car;
  PoseCar(car, 40.0f);
  const float expected[] = {0.25025028f, 0.50050056f, 0.75075084f, 1.0f, 1.0f};
  for (float e : expected) {
    car.SteerToward(3.0f);   // beyond full lock: still only one step, and never past 1
    EXPECT_FLOAT_EQ(car.GetSteer(), e);
  }
  car.SteerToward(0.9f);
  EXPECT_FLOAT_EQ(car.GetSteer(), 0.9f);   // a small change is taken whole
}

TEST_F(CarControl, FailedPowerSteeringSlowsOnlyTurningAwayFromCentre) {
  Car car;
  PoseCar(car, 40.0f);
  car.SetSteer(0.5f);
  car.*CarFields::power_steering_failed = true;
  car.SteerToward(1.0f);
  EXPECT_FLOAT_EQ(car.GetSteer(), 0.5f + 0.0033366703f);
  car.SteerToward(0.0f);
  EXPECT_FLOAT_EQ(car.GetSteer(), 0.5f + 0.0033366703f - 0.25025028f);
  // Across centre the wheel turns away from it again: slow once more.
  car.SetSteer(0.0f);
  car.SteerToward(-1.0f);
  EXPECT_FLOAT_EQ(car.GetSteer(), -0.25025028f);
  car.SteerToward(-1.0f);
  EXPECT_FLOAT_EQ(car.GetSteer(), -0.25025028f - 0.0033366703f);
}

// With the low-speed option on (its value when no race has read it), the lock widens to 30
// degrees at standstill and is back at the set-up's 20 degrees at 26.67 m/s.
TEST_F(CarControl, TheLowSpeedLockWidensAtStandstillOnly) {
  ASSERT_FLOAT_EQ(CarGetLowSpeedSteering(), 1.0f);
  const struct {
    float forward_speed;
    float angle_deg;
  } cases[] = {{0.0f, 30.0f}, {-5.0f, 30.0f}, {13.333333f, 25.0f}, {26.666666f, 20.0f}, {60.0f, 20.0f}};
  for (const auto& c : cases) {
    Car car;
    PoseCar(car, c.forward_speed);
    for (int i = 0; i < 4; ++i) car.SteerToward(1.0f);
    EXPECT_NEAR(car.GetWheels()[LF].GetSteerInput(), c.angle_deg * DEG, 1e-5f) << c.forward_speed;
    EXPECT_NEAR(car.GetWheels()[RF].GetSteerInput(), c.angle_deg * DEG, 1e-5f) << c.forward_speed;
    EXPECT_FLOAT_EQ(car.GetWheels()[LR].GetSteerInput(), 0.0f);
  }
}

TEST_F(CarControl, TheSetUpOffsetIsAddedInTheHeavyModelOnlyAndDirectSteeringHasNone) {
  for (bool heavy : {true, false}) {
    Car car;
    PoseCar(car, 40.0f, heavy);
    car.*CarFields::steer_offset = 0.01f;
    car.SteerToward(0.0f);
    EXPECT_FLOAT_EQ(car.GetWheels()[LF].GetSteerInput(), heavy ? 0.01f : 0.0f);
    car.SetSteer(0.5f);   // no rate limit, widening or offset
    EXPECT_FLOAT_EQ(car.GetSteer(), 0.5f);
    EXPECT_FLOAT_EQ(car.GetWheels()[RF].GetSteerInput(), 10.0f * DEG);
    EXPECT_FLOAT_EQ(car.GetSteerLock(), heavy ? 20.0f * DEG : 35.0f * DEG);
  }
}

// ---- Pedals and the anti-lock help ----

TEST_F(CarControl, AntiLockHelpEasesTheBrakeAsTheWheelsFallBehindTheBody) {
  const struct {
    float ratio[WHEELS_PER_CAR];
    float brake;
  } cases[] = {
      {{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f},      // rolling freely: l = 1, full brake
      {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},      // all locked: released
      {{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f},      // front axle locked: l = 0
      {{1.0f, 1.0f, 1.0f, 0.5f}, 0.65f},     // l = (1 + 0.5) / 2 = 0.75: 0.75 * 2 - 0.85
      {{0.9f, 0.7f, 0.8f, 0.6f}, 0.55f},     // m = 0.8, lowest 0.6: l = 0.7
      {{0.425f, 0.425f, 0.425f, 0.425f}, 0.0f},
      {{0.925f, 0.925f, 0.925f, 0.925f}, 1.0f},
  };
  for (const auto& c : cases) {
    Car car;
    PoseCar(car, 30.0f);
    SetWheelRatios(car, c.ratio);
    car.SetBrake(1.0f);
    EXPECT_NEAR(car.GetBrake(), c.brake, 1e-5f) << c.ratio[0] << " " << c.ratio[3];
    EXPECT_FLOAT_EQ(car.GetBrakePedal(), 1.0f);
  }
}

// Locked wheels keep the full (failure-reduced) brake without the help: the lite model,
// hardcore mode, or a forward speed of 5 m/s or less (reversing fast included).
TEST_F(CarControl, WithoutTheAntiLockHelpTheBrakeIsThePedalLessTheFailure) {
  const float locked[WHEELS_PER_CAR] = {0.0f, 0.0f, 0.0f, 0.0f};
  const struct {
    bool heavy;
    bool hardcore;
    float forward_speed;
  } cases[] = {{false, false, 30.0f}, {true, true, 30.0f}, {true, false, 5.0f}, {true, false, -20.0f}};
  for (const auto& c : cases) {
    Car car;
    PoseCar(car, c.forward_speed, c.heavy);
    car.*CarFields::hardcore = c.hardcore;
    car.*CarFields::brake_failure = 0.25f;
    SetWheelRatios(car, locked);
    car.SetBrake(0.8f);
    EXPECT_FLOAT_EQ(car.GetBrake(), 0.6f) << c.heavy << c.hardcore << " " << c.forward_speed;
  }
}

TEST_F(CarControl, PedalsAndSwitchesAreStoredAsGiven) {
  Car car;
  car.SetThrottle(0.7f);
  car.SetHandbrake(0.4f);
  car.SetClutch(0.2f);
  car.SetLookBack(true);
  car.SetLookAxis(-0.3f);
  car.SetPowerFactor(1.5f);
  EXPECT_FLOAT_EQ(car.GetThrottlePedal(), 0.7f);
  EXPECT_FLOAT_EQ(car.GetHandbrake(), 0.4f);
  EXPECT_FLOAT_EQ(car.GetClutchPedal(), 0.2f);
  EXPECT_TRUE(car.GetLookBack());
  EXPECT_FLOAT_EQ(car.GetLookAxis(), -0.3f);
  EXPECT_FLOAT_EQ(car.GetPowerFactor(), 1.5f);
}

// ---- Stability help ----

// At 20 m/s with half of a 20 degree lock on a 2.7 m wheelbase the steering asks for a yaw
// rate of 20 tan(10 deg) / 2.7 = 1.30607 rad/s.
TEST_F(CarControl, StabilityHelpBrakesOneWheelAgainstTheYawError) {
  const float expected_yaw = 20.0f * std::tan(10.0f * DEG) / 2.7f;
  const struct {
    int level;
    float steer;
    float yaw;
    int wheel;      // the one braked, -1 none
    float demand;
  } cases[] = {
      {1, 0.5f, 0.5f, RR, (expected_yaw - 0.5f) * 0.5f},   // turning too little, left
      {2, 0.5f, 0.5f, RR, (expected_yaw - 0.5f) * 5.0f},
      {1, 0.5f, 2.0f, LF, (2.0f - expected_yaw) * 5.0f},   // turning too much: the gain is 5
      {1, -0.5f, -0.5f, LR, (expected_yaw - 0.5f) * 0.5f}, // turning too little, right
      {2, -0.5f, -2.0f, RF, (2.0f - expected_yaw) * 5.0f},
      {0, 0.5f, 0.5f, -1, 0.0f},                           // off
  };
  for (const auto& c : cases) {
    Car car;
    PoseCar(car, 20.0f);
    car.SetSteer(c.steer);
    car.SetStabilityHelp(c.level);
    car.SetAngularVelocity(Vector3D(0.0f, c.yaw, 0.0f));
    float brake[WHEELS_PER_CAR] = {0.0f, 0.0f, 0.0f, 0.0f};
    car.ApplyStabilityBraking(brake);
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      EXPECT_NEAR(brake[i], i == c.wheel ? c.demand : 0.0f, 1e-4f)
          << "level " << c.level << " yaw " << c.yaw << " wheel " << i;
    }
  }
}

TEST_F(CarControl, StabilityHelpNeverLowersADemandAndRestsAtWalkingPace) {
  Car car;
  PoseCar(car, 20.0f);
  car.SetSteer(0.5f);
  car.SetStabilityHelp(2);
  car.SetAngularVelocity(Vector3D(0.0f, 0.5f, 0.0f));
  float brake[WHEELS_PER_CAR] = {0.1f, 0.2f, 0.3f, 9.0f};
  car.ApplyStabilityBraking(brake);
  EXPECT_FLOAT_EQ(brake[RR], 9.0f);
  EXPECT_FLOAT_EQ(brake[LF], 0.1f);
  car.*CarFields::speed = 0.8888889f;
  float slow[WHEELS_PER_CAR] = {};
  car.ApplyStabilityBraking(slow);
  for (float b : slow) EXPECT_FLOAT_EQ(b, 0.0f);
}

// ---- Arcade helps ----

TEST_F(CarControl, ArcadeHelpsWidenTheLockAndSetTheVolumeClass) {
  const struct {
    uint32_t type;
    uint32_t entry_flags;
    bool stability, braking, hardcore;
    float lock_deg;
    uint32_t volume_class;
  } cases[] = {
      {0xA1CA, 0, false, false, false, 20.0f, VOLUME_CLASS_NORMAL},
      {0xA1CA, 0, true, false, false, 24.5f, VOLUME_CLASS_HELPS},   // Lerp(20, 35, 0.3)
      {0xA1CA, 0, false, true, false, 24.5f, VOLUME_CLASS_HELPS},
      {0xA1CA, 0x4, false, false, false, 20.0f, VOLUME_CLASS_HELPS},
      {0xA1CA, 0, true, true, true, 20.0f, VOLUME_CLASS_HARDCORE},
      {0xACECA, 0x4, true, false, false, 24.5f, VOLUME_CLASS_PACE_CAR},
      {0xACECA, 0, false, false, true, 20.0f, VOLUME_CLASS_PACE_CAR},
  };
  for (const auto& c : cases) {
    Car car;
    PoseCar(car, 0.0f);
    Volume volume(&car);
    car.*CarFields::volume = &volume;
    car.*CarFields::type = c.type;
    (car.*CarFields::entry).flags = c.entry_flags;
    car.SetArcadeStabilityHelp(c.stability);
    car.SetArcadeBrakingHelp(c.braking);
    car.SetHardcoreMode(c.hardcore);
    EXPECT_NEAR(car.GetSteerLock(), c.lock_deg * DEG, 1e-6f) << std::hex << c.type << c.stability;
    EXPECT_EQ(volume.GetFlags(), c.volume_class) << std::hex << c.type << c.stability;
    car.*CarFields::volume = nullptr;
  }
}

// ---- Gear and shifting ----

TEST_F(CarControl, GearsOutsideTheTransmissionsRangeAreFatal) {
  Car car;   // no set-up: neutral and reverse only
  car.SetGear(-1);
  EXPECT_EQ(car.GetCurrentGear(), -1);
  car.SetGear(0);
  EXPECT_EQ(car.GetCurrentGear(), 0);
  EXPECT_FATAL(car.SetGear(-2), "gearno >= -1");
  EXPECT_FATAL(car.SetGear(1), "gearno <= m_num_gears");
}

TEST_F(CarControl, AutoShiftNeedsTheClutchHelpAndDoesNothingInTheLiteModel) {
  Car car;
  EXPECT_FATAL(car.AutoShift(), "m_clutch_help");
  EXPECT_FATAL(car.PlayerAutoShift(), "m_clutch_help");
  car.SetAutoClutch(true);
  car.SetGear(-1);
  car.AutoShift();
  car.PlayerAutoShift();
  EXPECT_EQ(car.GetCurrentGear(), -1);
  EXPECT_EQ(car.GetTransmission().GetSelectedGear(), -1);
}

// ---- Righting ----

TEST_F(CarControl, RightingStartsOnlyForACarOnItsSideAndNotTwice) {
  Car car;
  PoseCar(car, 0.0f);
  car.StartRighting();
  EXPECT_FALSE(car.IsRighting());   // upright
  Frame side;
  Frame::SetIdentity(side);
  side.rotation.row[0].Set(0.0f, 1.0f, 0.0f);
  side.rotation.row[1].Set(-1.0f, 0.0f, 0.0f);
  car.SetFrame(side);
  car.StartRighting();
  EXPECT_FLOAT_EQ(car.*CarFields::righting_time, 0.01f);
  EXPECT_FLOAT_EQ(car.*CarFields::righting_height, -1000.0f);
  car.*CarFields::righting_time = 0.5f;
  car.*CarFields::righting_height = 2.0f;
  car.StartRighting();   // a lift is running: left alone
  EXPECT_FLOAT_EQ(car.*CarFields::righting_time, 0.5f);
  EXPECT_FLOAT_EQ(car.*CarFields::righting_height, 2.0f);
}

// ---- LocalCar: the terrain watch ----

struct ScriptedTerrain {
  bool present = true;
  std::vector<int> probe_ticks;
};

ScriptedTerrain& Terrain() {
  static ScriptedTerrain terrain;
  return terrain;
}

void InstallTerrain() {
  static TERRAINCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.TerrainInvalidateCookie = [](int* cookie) { *cookie = -1; };
  table.TerrainQuery = [](TerrainResult* answer, const TerrainQuery*) {
    Terrain().probe_ticks.push_back(PhysicsGetTick());
    if (!Terrain().present) return false;
    *answer = TerrainResult{};
    answer->cookie = 1;
    answer->normal[1] = 1.0f;
    return true;
  };
  InstallCallbacks_TERRAIN(&table);
  Terrain() = ScriptedTerrain{};
}

class LocalCarTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTerrain();
    CarModuleBegin();
  }
  void TearDown() override { PhysicsSetTick(0); }

  LocalCar* MakeCar(int number) {
    LocalCar* car = new ("LocalCar (test)", NewTag{}) LocalCar(new ("NullDriver", NewTag{}) NullDriver);
    Car& base = *car;
    base.*CarFields::number = number;
    base.*CarFields::tc_init = true;   // the terrain cookie as Init leaves it
    base.*CarFields::tc = -1;
    Frame frame;
    Frame::SetIdentity(frame);
    car->SetFrame(frame);
    return car;
  }
  void Tick(LocalCar* car, int tick) {
    PhysicsSetTick(tick);
    car->UpdateDriver(nullptr);
  }

  test_support::UnitHeap heap_;
};

TEST_F(LocalCarTerrain, ACarOnTheGroundIsProbedEveryThirtyTwoTicksByItsNumber) {
  LocalCar* car = MakeCar(5);
  for (int tick = 0; tick < 100; ++tick) Tick(car, tick);
  EXPECT_EQ(Terrain().probe_ticks, (std::vector<int>{27, 59, 91}));
  EXPECT_EQ(car->GetTerrainFailCount(), 0);
  BGDelete(car);
}

// The first miss comes on the car's probe tick; from then on it is probed every tick, and the
// eleventh miss in a row, 10 ticks after the first, asks race control for a reset. Without a
// race control that request is the fatal path, which shows exactly when it is made.
TEST_F(LocalCarTerrain, TheEleventhMissInARowAsksRaceControlForAReset) {
  LocalCar* car = MakeCar(0);
  Terrain().present = false;
  Tick(car, 31);
  EXPECT_TRUE(Terrain().probe_ticks.empty());
  for (int tick = 32; tick < 42; ++tick) {
    Tick(car, tick);
    EXPECT_EQ(car->GetTerrainFailCount(), tick - 31);
  }
  EXPECT_EQ(Terrain().probe_ticks.size(), 10u);
  EXPECT_FATAL(Tick(car, 42), "g_deity_view != NULL");
  // Ground found again before the eleventh miss starts the count over.
  Terrain().present = true;
  Tick(car, 42);
  EXPECT_EQ(car->GetTerrainFailCount(), 0);
  Tick(car, 43);
  EXPECT_EQ(Terrain().probe_ticks.size(), 11u);   // back to one probe in 32
  BGDelete(car);
}

TEST_F(LocalCarTerrain, AfterTheResetTheCountStartsOverFromZero) {
  test_support::InstallScriptedTrack();
  GuardedExport([] { DeityCreate(); });
  LocalCar* car = MakeCar(0);
  GuardedExport([&] { DeityAddCar(car); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  Terrain().present = false;
  GuardedExport([&] {
    for (int tick = 32; tick <= 42; ++tick) Tick(car, tick);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(car->GetTerrainFailCount(), 0);
  // Race control put the car back on the terrain at tick 42: one probe of its own.
  EXPECT_EQ(Terrain().probe_ticks, (std::vector<int>{32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 42}));
  GuardedExport([&] { Tick(car, 43); });   // probed again only on the car's next turn
  EXPECT_EQ(Terrain().probe_ticks.size(), 12u);
  GuardedExport([&] { Tick(car, 64); });
  EXPECT_EQ(car->GetTerrainFailCount(), 1);
  GuardedExport([] {
    DeityDestroy();
    BGILResFree();
  });
  BGDelete(car);
}

// ---- LocalCar: the replay record ----

// A driver that adds `bytes` of its own after the car's record and remembers where it was asked
// for their size.
class ByteDriver : public NullDriver {
 public:
  explicit ByteDriver(size_t bytes) : m_bytes(bytes) {}
  size_t GetReplaySize(const void* record) const override {
    m_size_at = record;
    return m_bytes;
  }
  size_t WriteReplay(void* out) const override {
    for (size_t i = 0; i < m_bytes; ++i) static_cast<unsigned char*>(out)[i] = 0xAB;
    return m_bytes;
  }
  size_t m_bytes;
  mutable const void* m_size_at = nullptr;
};

TEST_F(LocalCarTerrain, TheReplayRecordIsTheCarsFollowedByTheDriversBytes) {
  for (size_t driver_bytes : {size_t{0}, size_t{6}}) {
    ByteDriver* driver = new ("ByteDriver", NewTag{}) ByteDriver(driver_bytes);
    LocalCar* car = new ("LocalCar (test)", NewTag{}) LocalCar(driver);
    Frame frame;
    Frame::SetIdentity(frame);
    car->SetFrame(frame);
    unsigned char a[128] = {};
    const size_t written = car->WriteReplay(a);
    EXPECT_EQ(written, 68 + driver_bytes);
    if (driver_bytes > 0) {
      EXPECT_EQ(a[68], 0xAB);
    }
    EXPECT_EQ(car->GetReplaySize(a), 68 + driver_bytes);
    EXPECT_EQ(driver->m_size_at, a + 68);
    BGDelete(car);
  }
}

TEST_F(LocalCarTerrain, ReplaySizeOfANullRecordIsFatal) {
  LocalCar* car = MakeCar(0);
  EXPECT_FATAL(car->GetReplaySize(nullptr), "p != NULL");
  BGDelete(car);
}

// The damage rules and the pit-road bits follow the driver's flags.
class FlagDriver : public NullDriver {
 public:
  explicit FlagDriver(uint32_t flags) : m_flags(flags) {}
  uint32_t GetFlags() const override { return m_flags; }
  uint32_t m_flags;
};

TEST_F(LocalCarTerrain, DamageAndPitRoadStatusFollowTheDriversFlags) {
  LocalCar with_rules(new ("FlagDriver", NewTag{}) FlagDriver(DRIVER_FLAG_RACE_RULES));
  LocalCar without(new ("FlagDriver", NewTag{}) FlagDriver(0));
  EXPECT_TRUE(with_rules.IsDamageEnabled());
  EXPECT_FALSE(without.IsDamageEnabled());
  // Neither pit phase: no bits, and race control's tracker is not even asked.
  EXPECT_EQ(with_rules.GetPitRoadFlags(), 0);
  EXPECT_EQ(without.GetPitRoadFlags(), 0);
}

}  // namespace
