// The car kinds' value files as the stand-in host's value store serves them: every key the car
// must read is there and reads as the type the car asks for, the bone files pass the layout's
// checks, the track has the car's keys, and the stock car's explicit parts are stable at one
// tick. (Its top speed against the air: tests/vehicle/stock_car_top_speed_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/modules/thin_modules.h"
#include "host/values/value_store.h"

namespace {

using host::ValueStore;

enum class Type { REAL, INT, BOOL, VECTOR, SCALE };

struct KeyGroup {
  std::vector<const char*> tables;
  Type type;
  std::vector<const char*> keys;
};

const std::vector<const char*> BODIES = {"Chassis", "BodySpeedway"};
const std::vector<const char*> ENGINES = {"EngineNormal", "EngineRestrictor"};
const std::vector<const char*> AXLES = {"Front", "Rear"};

// Every must-read of a car's physics.val: the car, its set-up, engine, drivetrain, wheels and
// tyres. The layout picks the body and engine table by the track, so both of each are listed.
const std::vector<KeyGroup> MUST_READ = {
    {{"Chassis"}, Type::REAL,
     {"mass", "mx", "my", "mz", "wheelbase", "cm_height", "ftrack", "rtrack", "fuel_capacity",
      "head_pitch"}},
    {{"Chassis"}, Type::VECTOR, {"head_pos"}},
    {{"Chassis"}, Type::SCALE, {"wheel_lock"}},
    {BODIES, Type::REAL,
     {"cp_height", "cp_long", "frontal_area", "drag", "vert_drag", "lat_drag", "front_lift",
      "rear_lift"}},
    {BODIES, Type::SCALE, {"fspoiler_lift", "fspoiler_drag", "rspoiler_lift", "rspoiler_drag"}},
    {ENGINES, Type::REAL,
     {"fuel_consumption", "drag", "inertia", "idle_speed", "cold_idle_speed", "redline",
      "power_rpm", "engine_temp", "power_max", "torque_max", "torque_rpm"}},
    {ENGINES, Type::VECTOR, {"oil_pressure"}},
    {{"Transmission"}, Type::REAL,
     {"torque_balance", "fstiff", "rstiff", "cstiff", "drag", "inertia", "clutch_torque",
      "clutch_rpm"}},
    {{"Transmission"}, Type::INT, {"num_gears"}},
    {AXLES, Type::BOOL, {"solid_axle"}},
    {AXLES, Type::SCALE, {"sway", "rate", "bump", "rebound", "ride", "brake_force"}},
    {AXLES, Type::REAL,
     {"resistance", "aspect", "width", "tire_diameter", "rubber_rate", "rubber_height",
      "bump_toe", "bump_camber", "compliance_camber", "compliance_steer", "torque_steer",
      "anti_pitch", "rc_height", "friction", "moment", "mass", "damage_impulse",
      "removal_impulse"}},
    {AXLES, Type::REAL,   // the tyre record loaded from the axle table
     {"ref_width", "magic_b", "magic_c", "magic_d", "magic_e", "frict_load1", "frict_k1",
      "frict_load2", "frict_k2", "stiff_load1", "stiff_c1", "stiff_load2", "stiff_c2",
      "camber_stiff", "camber_peak", "camber_grip", "long_stiff", "long_frict"}},
    {{"Front"}, Type::SCALE, {"camber"}},
    {{"Front"}, Type::REAL, {"caster"}},
};

// Keys with a default that the files give all the same: when present, of the right type.
const std::vector<KeyGroup> OPTIONAL = {
    {{"Chassis"}, Type::REAL, {"breakdown_dist"}},
    {{"Chassis"}, Type::VECTOR, {"model_offset", "min_extents", "max_extents"}},
    {ENGINES, Type::REAL, {"radiator_area"}},
    {AXLES, Type::REAL, {"trackbar_len", "axle_arm", "trackbar_split"}},
};

const char* TypeName(Type type) {
  switch (type) {
    case Type::REAL: return "real";
    case Type::INT: return "int";
    case Type::BOOL: return "bool";
    case Type::VECTOR: return "vector";
    case Type::SCALE: return "scale";
  }
  return "?";
}

class CarDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store().Reset();
    store().SetDataRoot(PHYS_DATA_DIR);
  }
  void TearDown() override { store().Reset(); }

  static ValueStore& store() { return ValueStore::Instance(); }

  // The files as the stand-in host keeps them; the library names the same files
  // "<kind>.car/physics.val" and "<kind>.car/bone.val".
  static BGValueFileHandle Open(const std::string& kind, const std::string& file) {
    return store().TryFile(("cars/" + kind + "/" + file + ".toml").c_str());
  }
  static BGValueTableHandle Table(BGValueFileHandle file, const char* name) {
    return store().TryTable(file, name);
  }

  // True when the key reads as the type without an error from the store.
  static bool ReadsAs(BGValueTableHandle table, const char* key, Type type) {
    store().ClearErrors();
    switch (type) {
      case Type::REAL: store().GetReal(table, key); break;
      case Type::INT: store().GetInt(table, key); break;
      case Type::BOOL: store().GetBool(table, key); break;
      case Type::VECTOR: store().GetVector3D(table, key); break;
      case Type::SCALE: store().GetScale(table, key, 0.5f); break;
    }
    return store().Errors().empty();
  }

  static float Real(BGValueTableHandle table, const char* key) { return store().GetReal(table, key); }
};

class CarKindDataTest : public CarDataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CarKindDataTest, EveryMustReadKeyIsThereAndTypedRight) {
  BGValueFileHandle file = Open(GetParam(), "physics");
  ASSERT_NE(file, nullptr) << store().DataRoot();
  for (const KeyGroup& group : MUST_READ) {
    for (const char* table_name : group.tables) {
      BGValueTableHandle table = Table(file, table_name);
      ASSERT_NE(table, nullptr) << "no table [" << table_name << "]";
      for (const char* key : group.keys) {
        EXPECT_TRUE(store().HasValue(table, key)) << "[" << table_name << "] " << key << " is missing";
        EXPECT_TRUE(ReadsAs(table, key, group.type))
            << "[" << table_name << "] " << key << " is not a " << TypeName(group.type);
      }
    }
  }
  for (const KeyGroup& group : OPTIONAL) {
    for (const char* table_name : group.tables) {
      BGValueTableHandle table = Table(file, table_name);
      for (const char* key : group.keys) {
        if (!store().HasValue(table, key)) continue;
        EXPECT_TRUE(ReadsAs(table, key, group.type))
            << "[" << table_name << "] " << key << " is not a " << TypeName(group.type);
      }
    }
  }
  // The set-up's own checks: a gear count the gearbox and the shift table take, and tyres
  // whose friction stays positive up to the largest load a tyre sees (22250 N, 5000 lb).
  const int gears = store().GetInt(Table(file, "Transmission"), "num_gears");
  EXPECT_GE(gears, 1);
  EXPECT_LE(gears, 7);
  for (const char* axle : AXLES) {
    BGValueTableHandle t = Table(file, axle);
    const float slope = (Real(t, "frict_k2") - Real(t, "frict_k1")) /
                        (Real(t, "frict_load2") - Real(t, "frict_load1"));
    EXPECT_GT(Real(t, "frict_k1") + slope * (5000.0f - Real(t, "frict_load1")), 0.0f) << axle;
  }
}

TEST_P(CarKindDataTest, BoneFilePassesTheLayoutChecks) {
  BGValueFileHandle file = Open(GetParam(), "bone");
  ASSERT_NE(file, nullptr);
  for (int i = 1; i <= 19; ++i) {
    SCOPED_TRACE("bone_" + std::to_string(i));
    BGValueTableHandle bone = Table(file, ("bone_" + std::to_string(i)).c_str());
    ASSERT_NE(bone, nullptr);
    for (const char* key : {"travel_min", "travel_max", "link_center"})
      EXPECT_TRUE(ReadsAs(bone, key, Type::VECTOR)) << key;
    EXPECT_TRUE(ReadsAs(bone, "weakness", Type::REAL));
    if (store().HasValue(bone, "is_welded")) {
      EXPECT_TRUE(ReadsAs(bone, "is_welded", Type::BOOL));
    }
    const PhysVec3 lo = store().GetVector3D(bone, "travel_min");
    const PhysVec3 hi = store().GetVector3D(bone, "travel_max");
    EXPECT_TRUE(lo.x <= 0.0f && lo.y <= 0.0f && lo.z <= 0.0f) << "travel_min has a positive component";
    EXPECT_TRUE(hi.x >= 0.0f && hi.y >= 0.0f && hi.z >= 0.0f) << "travel_max has a negative component";
  }
  for (const char* wheel : {"wheel_lf", "wheel_rf", "wheel_lr", "wheel_rr"}) {
    SCOPED_TRACE(wheel);
    BGValueTableHandle table = Table(file, wheel);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(ReadsAs(table, "bone_id", Type::INT));
    const int bone = store().GetInt(table, "bone_id");
    EXPECT_TRUE(bone >= 1 && bone <= 19) << bone;
    for (const char* key : {"x_scale", "y_scale", "z_scale"}) EXPECT_TRUE(ReadsAs(table, key, Type::REAL));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CarKindDataTest, ::testing::Values("stock", "pacecar"));

TEST_F(CarDataTest, TrackPhysicsTableHasTheCarsKeys) {
  BGValueTableHandle physics = store().TryTrackInfoTable("Physics");
  ASSERT_NE(physics, nullptr);
  struct TrackKey {
    const char* key;
    Type type;
  };
  const TrackKey must_read[] = {{"restrictor_plate", Type::BOOL},
                                {"wear_factor", Type::REAL},
                                {"grip_factor", Type::REAL},
                                {"unified_track_type", Type::INT}};
  for (const TrackKey& k : must_read) {
    EXPECT_TRUE(store().HasValue(physics, k.key)) << k.key;
    EXPECT_TRUE(ReadsAs(physics, k.key, k.type)) << k.key << " is not a " << TypeName(k.type);
  }
  const TrackKey optional[] = {{"diff_lock", Type::BOOL}, {"tire_stagger", Type::REAL}};
  for (const TrackKey& k : optional) {
    if (!store().HasValue(physics, k.key)) continue;
    EXPECT_TRUE(ReadsAs(physics, k.key, k.type)) << k.key << " is not a " << TypeName(k.type);
  }
}

// The parts of the car that are integrated explicitly, one step per tick, each against the
// limit of its scheme (the small-signal loop gain per tick). The wheels' spin is not among
// them: it is stepped implicitly in the tyre's stiffness and holds at one tick whatever the
// wheel's moment (the wheel's own tests run it with the real wheel of this file).
TEST_F(CarDataTest, StockCarIsStableAtOneTick) {
  constexpr double TICK = 0.016683351;               // s
  constexpr double RPM = 0.10471976;                 // rad/s per rpm
  constexpr double LBFT = 1.3515152;
  constexpr double LBFT2 = 0.4545 * 0.305 * 0.305;   // lb*ft^2 -> kg*m^2 for the wheel
  constexpr double LBFT2_SHAFT = 0.4545 * 0.09302501;
  constexpr double DRIVELINE_INERTIA = 10.0;         // kg*m^2 a driven wheel adds to its moment
  // The clutch filters its torque (0.15 new, 0.85 old): stable for g < 3.7 / 0.15.
  constexpr double CLUTCH_LIMIT = 3.7 / 0.15;

  BGValueFileHandle file = Open("stock", "physics");
  ASSERT_NE(file, nullptr);
  BGValueTableHandle rear = Table(file, "Rear");
  BGValueTableHandle transmission = Table(file, "Transmission"), engine = Table(file, "EngineNormal");
  const double rear_inertia = Real(rear, "moment") * LBFT2 + DRIVELINE_INERTIA;   // kg*m^2

  // The locked rear differential pulls the two wheel speeds together by 2*lock*dt/I of their
  // difference per tick: below 1 it does not overshoot.
  const double lock = Real(transmission, "rstiff") * 4.45 * 0.305;   // N*m per rpm
  EXPECT_LT(2.0 * lock * TICK / (rear_inertia * RPM), 1.0);

  // The clutch's spring between the engine and the driven wheels, with the wheels in the air
  // (nothing but their own inertia behind them), in the host set-up's first gear and in
  // neutral with the clutch in.
  const double stiffness = Real(transmission, "clutch_torque") * LBFT / Real(transmission, "clutch_rpm");
  const double engine_mobility = TICK / (RPM * Real(engine, "inertia") * LBFT2_SHAFT);
  const double gearbox_mobility = TICK / (RPM * Real(transmission, "inertia") * LBFT2_SHAFT);
  const host::GarageSetupValues setup = host::DefaultGarageSetup();
  const double first_gear = setup[30] * setup[37];
  const double wheel_mobility = first_gear * first_gear * TICK / (2.0 * rear_inertia * RPM);
  EXPECT_LT(stiffness * (engine_mobility + wheel_mobility), CLUTCH_LIMIT);
  EXPECT_LT(stiffness * (engine_mobility + gearbox_mobility), CLUTCH_LIMIT);
}

// The library names a kind's files "<kind>.car/physics.val" and "<kind>.car/bone.val"; the
// store serves them from cars/<kind>/ once it maps those names.
TEST_F(CarDataTest, LibraryNamesOpenTheCarFolders) {
  for (const char* kind : {"stock", "pacecar"}) {
    for (const char* file : {"physics", "bone"}) {
      const std::string name = std::string(kind) + ".car/" + file + ".val";
      EXPECT_NE(store().TryFile(name.c_str()), nullptr) << name;
    }
  }
}

// The bone file's links are one array of tables named "link"; the layout finds them by
// walking the file's tables by index, so the store must serve each element as a table.
TEST_F(CarDataTest, LinkTablesAreServedByIndex) {
  BGValueFileHandle file = Open("stock", "bone");
  ASSERT_NE(file, nullptr);
  int links = 0;
  for (int i = 0;; ++i) {
    BGValueTableHandle table = store().TryTableByIndex(file, i);
    if (table == nullptr) break;
    if (store().TableName(table) != "link") continue;
    ++links;
    EXPECT_TRUE(ReadsAs(table, "i", Type::INT) && ReadsAs(table, "j", Type::INT));
    EXPECT_TRUE(ReadsAs(table, "linear", Type::REAL) && ReadsAs(table, "planar", Type::REAL));
  }
  EXPECT_EQ(links, 24);
}

}  // namespace
