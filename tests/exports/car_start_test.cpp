// A car through the exports with the stand-in host: how it stands at every (re)start, what its
// layout and the host's set-up give it, the controller option of the car module, the pit fuel
// window, and the set-up data the car refuses.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/modules/px.h"
#include "host/modules/thin_modules.h"
#include "host/values/value_store.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

// The stock car's data (data/cars/stock/physics.toml) in the library's units.
constexpr float KG_PER_POUND = 0.4545f;
constexpr float KG_M2_PER_POUND_FOOT2 = 0.4545f * 0.09302501f;
constexpr float STOCK_MASS_LB = 3500.0f;
constexpr float STOCK_MX_LB_FT2 = 73300.0f;
constexpr float STOCK_MY_LB_FT2 = 79000.0f;
constexpr float STOCK_MZ_LB_FT2 = 15400.0f;
constexpr float STOCK_TANK_LITRES = 22.0f * 3.79f;
constexpr float STOCK_WHEELBASE_M = 110.0f * 0.0254f;
constexpr float STOCK_FRONT_TRACK_M = 60.5f * 0.0254f;
constexpr float STOCK_REAR_TRACK_M = 60.0f * 0.0254f;
constexpr float STOCK_CM_HEIGHT_M = 16.5f * 0.0254f;
constexpr float STOCK_TYRE_RADIUS_M = 28.0f * 0.0254f / 2.0f;
constexpr float OVAL_LAPS_PER_TANK = 60.0f;   // data/tracks/oval.toml

constexpr int RM_PRACTICE = 0;
constexpr int RM_RACE = 2;
constexpr int GAMEOPTS_WORD_PIT_FUEL_WINDOW = 12;   // byte 48
constexpr int SETUP_LEFT_WEIGHT = 39;
constexpr int SETUP_FRONT_WEIGHT = 40;

float Distance(const PXFrame& a, const PXFrame& b) {
  const float dx = a.position[0] - b.position[0];
  const float dy = a.position[1] - b.position[1];
  const float dz = a.position[2] - b.position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class CarStart : public RaceFixture {
 protected:
  KZCarPacket Packet(int car) {
    KZCarPacket packet;
    PHYS(KZPhysicsGetCarPacket)(&packet, car);
    return packet;
  }
  KZCarComponentStatus Status(int car) {
    KZCarComponentStatus status;
    PHYS(KZPhysicsGetCarComponentStatus)(&status, car);
    return status;
  }
  const host::PxCall* FirstCall(const std::string& op) {
    for (const host::PxCall& call : host::PxWorld().calls)
      if (call.op == op) return &call;
    return nullptr;
  }
  const host::PxCall* LastCall(const std::string& op) {
    const host::PxCall* last = nullptr;
    for (const host::PxCall& call : host::PxWorld().calls)
      if (call.op == op) last = &call;
    return last;
  }
};

// In a stall (practice) the car stands cold and silent; on the grid (race) it rolls at the
// pit speed limit in first gear at 5000 rpm with the engine warm and the wheels at road speed.
TEST_F(CarStart, StallAndGridStartsGiveTheirEngineAndWheelStates) {
  BeginWithCars(2);
  loop.Start();
  for (int car = 0; car < 2; ++car) {
    const KZCarPacket stall = Packet(car);
    const KZCarComponentStatus cold = Status(car);
    EXPECT_EQ(stall.engine_rpm, 0.0f);
    EXPECT_EQ(stall.forward_speed, 0.0f);
    EXPECT_EQ(stall.gear, 0);
    for (const KZWheelInfo& wheel : stall.wheel) EXPECT_EQ(wheel.spin, 0.0f);
    // A cold engine stands at the air's temperature.
    EXPECT_EQ(cold.oil_temperature, cold.water_temperature);
    EXPECT_LT(cold.oil_temperature, 120.0f);
    EXPECT_FLOAT_EQ(cold.fuel, STOCK_TANK_LITRES);
    EXPECT_FLOAT_EQ(cold.fuel_laps, OVAL_LAPS_PER_TANK);
    // The wheels stand at the corners: a track apart across the car, a wheelbase along it.
    EXPECT_NEAR(Distance(stall.wheel[0].pose, stall.wheel[1].pose), STOCK_FRONT_TRACK_M, 1e-3f);
    EXPECT_NEAR(Distance(stall.wheel[2].pose, stall.wheel[3].pose), STOCK_REAR_TRACK_M, 1e-3f);
    EXPECT_NEAR(Distance(stall.wheel[0].pose, stall.wheel[2].pose), STOCK_WHEELBASE_M, 0.05f);
    KZPitStopStatus pit;
    PHYS(KZPhysicsGetPitStopStatus)(&pit, car);
    EXPECT_EQ(pit.phase, 0);
    EXPECT_EQ(pit.total_time, 0.0f);
  }

  PHYS(PhysicsRestartNewRaceMode)(RM_RACE, 0);
  for (int car = 0; car < 2; ++car) {
    const KZCarPacket grid = Packet(car);
    const KZCarComponentStatus warm = Status(car);
    EXPECT_EQ(grid.engine_rpm, 5000.0f);
    EXPECT_GT(grid.forward_speed, 15.0f) << "rolling at the pit speed limit";
    for (const KZWheelInfo& wheel : grid.wheel) {
      // The stagger makes the right tyres a little larger: within 2 % of the nominal radius.
      EXPECT_NEAR(wheel.spin * STOCK_TYRE_RADIUS_M, grid.forward_speed, 0.02f * grid.forward_speed);
    }
    EXPECT_NEAR(warm.oil_temperature, 200.0f, 1e-3f);
    EXPECT_NEAR(warm.water_temperature, 180.0f, 1e-3f);
  }

  PHYS(PhysicsRestartNewRaceMode)(RM_PRACTICE, 0);
  EXPECT_EQ(Packet(0).engine_rpm, 0.0f);
  EXPECT_NEAR(Status(0).oil_temperature, Status(0).water_temperature, 1e-6f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// The chassis table's mass and inertia replace the message's; the body is made with them and
// every reset sets the mass of the car with its tank full.
TEST_F(CarStart, TheChassisTableGivesMassAndInertiaWhateverTheMessageSays) {
  loop.Begin(host::MakeGameOpts(), 1234);
  host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  m.SetF32(12, 1000.0f);   // lb
  for (int i = 0; i < 3; ++i) m.SetF32(16 + 4 * i, 1.0f);   // lb*ft^2
  loop.Create(m);
  loop.Start();
  const host::PxCall* create = FirstCall("CreateCar");
  ASSERT_NE(create, nullptr);
  EXPECT_FLOAT_EQ(create->value, STOCK_MASS_LB * KG_PER_POUND);
  EXPECT_FLOAT_EQ(create->a.x, STOCK_MX_LB_FT2 * KG_M2_PER_POUND_FOOT2);
  EXPECT_FLOAT_EQ(create->a.y, STOCK_MY_LB_FT2 * KG_M2_PER_POUND_FOOT2);
  EXPECT_FLOAT_EQ(create->a.z, STOCK_MZ_LB_FT2 * KG_M2_PER_POUND_FOOT2);
  // Default set-up: weight fractions one half, no "model_offset": the model sits cm_height down.
  EXPECT_FLOAT_EQ(create->b.x, 0.0f);
  EXPECT_FLOAT_EQ(create->b.y, -STOCK_CM_HEIGHT_M);
  EXPECT_FLOAT_EQ(create->b.z, 0.0f);
  const host::PxBody* body = host::PxWorld().Find(0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->mass, STOCK_MASS_LB * KG_PER_POUND, 1e-3f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// The weight fractions as a garage's scales would read them off a standing car: the share of
// the weight on the front wheels, and on the left ones (the same on both axles), that hold the
// car with no moment about its centre of mass, the host's body. Found from where that centre
// stands between the wheels of the car record, on the ground plane.
struct WeightShares {
  float front;
  float left;
};

WeightShares SharesAtRest(const KZCarPacket& car) {
  float x[4], z[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = car.wheel[i].pose.position[0] - car.body_frame.position[0];
    z[i] = car.wheel[i].pose.position[2] - car.body_frame.position[2];
  }
  // Along the car: from the rear axle's middle to the front axle's.
  const float rear_x = 0.5f * (x[2] + x[3]), rear_z = 0.5f * (z[2] + z[3]);
  float fx = 0.5f * (x[0] + x[1]) - rear_x, fz = 0.5f * (z[0] + z[1]) - rear_z;
  const float wheelbase = std::hypot(fx, fz);
  fx /= wheelbase;
  fz /= wheelbase;
  const float front = -(rear_x * fx + rear_z * fz) / wheelbase;
  // Across the car, toward the right wheels: each wheel's lever about the centre.
  float rx = fz, rz = -fx;
  if ((x[1] - x[0]) * rx + (z[1] - z[0]) * rz < 0.0f) rx = -rx, rz = -rz;
  float arm[4];
  for (int i = 0; i < 4; ++i) arm[i] = x[i] * rx + z[i] * rz;
  // front (l arm0 + (1 - l) arm1) + (1 - front) (l arm2 + (1 - l) arm3) = 0
  const float left = (front * arm[1] + (1.0f - front) * arm[3]) /
                     (front * (arm[1] - arm[0]) + (1.0f - front) * (arm[3] - arm[2]));
  return {front, left};
}

// The host's set-up asks for 0.6 front and 0.4 left: a car is built with them clamped to 0.55
// and 0.458; a player car's reset reads the host's set-up again and takes it as it is.
TEST_F(CarStart, TheSetUpsWeightFractionsAreClampedWhenBuiltAndTakenAsGivenAtAPlayersReset) {
  host::CardataModule().default_setup[SETUP_FRONT_WEIGHT] = 0.6f;
  host::CardataModule().default_setup[SETUP_LEFT_WEIGHT] = 0.4f;
  loop.Begin(host::MakeGameOpts(), 1234);
  host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  host::CarMessage player = host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, 1);
  loop.Create(ai);
  loop.Create(player);
  loop.Start();
  ASSERT_FALSE(Failed()) << host().log.Joined();
  const WeightShares built = SharesAtRest(Packet(0));
  EXPECT_NEAR(built.front, 0.55f, 1e-3f);
  EXPECT_NEAR(built.left, 0.458f, 1e-3f);
  const size_t asked = host::CardataModule().setup_asked.size();
  PHYS(PhysicsUpdatePlayerSetups)();
  EXPECT_EQ(host::CardataModule().setup_asked.size(), asked + 1) << "the player's car only";
  const WeightShares reloaded = SharesAtRest(Packet(1));
  EXPECT_NEAR(reloaded.front, 0.6f, 1e-3f);
  EXPECT_NEAR(reloaded.left, 0.4f, 1e-3f);
  const WeightShares kept = SharesAtRest(Packet(0));
  EXPECT_NEAR(kept.front, 0.55f, 1e-3f);
  // The host's body moved with the centre of mass: the model offset it was sent.
  const host::PxCall* reload = LastCall("SetModelOffset");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->id, 1);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// Each car's wheels take their tyres once; set-ups at every restart and reload keep them.
TEST_F(CarStart, RestartsAndReloadsSetUpAgainWithoutTakingNewTyres) {
  loop.Begin(host::MakeGameOpts(), 1234);
  host::CarMessage player = host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, 0);
  host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 1);
  loop.Create(player);
  loop.Create(ai);
  loop.Start();
  for (int i = 0; i < 3; ++i) {
    PHYS(PhysicsRestartNewRaceMode)(i % 2 == 0 ? RM_RACE : RM_PRACTICE, 0);
    PHYS(PhysicsUpdatePlayerSetups)();
  }
  EXPECT_FALSE(Failed()) << host().log.Joined();
  EndRace();
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// The option is asked with the value kept so far as the default: 1 before any host gave one,
// then the last one, clamped to 0..1.
TEST_F(CarStart, LowSpeedSteeringIsKeptFromRaceToRaceAndClamped) {
  std::vector<float> asked_defaults;
  const auto race = [&](const float* host_value) {
    host::OptModule().controller_real.clear();
    if (host_value) host::OptModule().controller_real["low_speed_steering"] = *host_value;
    host::OptModule().asked.clear();
    BeginWithCars(1);
    loop.Start();
    loop.Finish();
    for (const host::OptState::Ask& ask : host::OptModule().asked)
      if (ask.key == "low_speed_steering") asked_defaults.push_back(ask.default_value);
  };
  const float too_high = 1.7f, some = 0.4f, negative = -0.5f;
  race(nullptr);
  race(&too_high);
  race(&some);
  race(nullptr);
  race(&negative);
  race(nullptr);
  EXPECT_EQ(asked_defaults, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.4f, 0.4f, 0.0f}));
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// With the pit fuel window on in a race, a car starts with 0.51 of the race's fuel; a race of
// no laps has no fuel to plan and leaves the tank full.
TEST_F(CarStart, PitFuelWindowFillsHalfTheRaceAndNeverEmptiesTheTank) {
  const struct {
    int laps;
    float fuel;
  } cases[] = {
      {10, STOCK_TANK_LITRES / OVAL_LAPS_PER_TANK * 0.51f * 10.0f},
      {0, STOCK_TANK_LITRES},
  };
  for (const auto& c : cases) {
    Reload();
    GameOpts opts = host::MakeGameOpts(c.laps);
    opts.words[GAMEOPTS_WORD_PIT_FUEL_WINDOW] = 1;
    loop.Begin(opts, 1234);
    host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
    loop.Create(m);
    loop.Start();
    EXPECT_FLOAT_EQ(Status(0).fuel, STOCK_TANK_LITRES) << "practice: a full tank";
    PHYS(PhysicsRestartNewRaceMode)(RM_RACE, 0);
    PHYS(PhysicsRestartNewRaceMode)(RM_RACE, 0);
    EXPECT_NEAR(Status(0).fuel, c.fuel, 1e-3f) << c.laps << " laps";
    int logged = 0;
    for (const std::string& line : host().log.Lines()) logged += line == "car: Using pit fuel window hack";
    EXPECT_EQ(logged, 1) << "once per library load";
    EXPECT_FALSE(Failed()) << host().log.Joined();
  }
}

// A chassis mass or moment of inertia of zero or less would divide every mass-based quantity,
// or the body's inverse inertia, by nothing.
host::ValueStore& Store() { return host::ValueStore::Instance(); }
float (*g_real_getter)(BGValueTableHandle, const char*) = nullptr;
const char* g_chassis_key = "";
float g_chassis_value = 0.0f;

float ChassisValueOverride(BGValueTableHandle table, const char* key) {
  if (std::strcmp(key, g_chassis_key) == 0 && Store().TableName(table) == "Chassis") return g_chassis_value;
  return g_real_getter(table, key);
}

TEST_F(CarStart, AChassisMassOrInertiaOfZeroOrLessIsFatalWhenRead) {
  for (const char* key : {"mass", "mx", "my", "mz"}) {
    for (float value : {0.0f, -3500.0f}) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(value));
      ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));
      g_real_getter = host().tables.VF.ValueTableGetReal;
      g_chassis_key = key;
      g_chassis_value = value;
      host().tables.VF.ValueTableGetReal = &ChassisValueOverride;
      host().InstallAll();
      host().MemInit(test_support::RACE_HEAP_BYTES);
      BeginWithCars(1);
      loop.Start();
      EXPECT_TRUE(Failed());
      EXPECT_TRUE(host().log.Contains("\"" + std::string(key) + " > 0\"")) << host().log.Joined();
    }
  }
}

}  // namespace
