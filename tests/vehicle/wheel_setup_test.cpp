// The wheel's set-up over scripted tables and over the stock and pace-car value files: the
// tyre records the wheels share and release, the radius with stagger, the weight shares and
// the static compression, ride, camber, driven wheels and compound, the fatal checks of the
// set-up, and fresh tyres.
#include "vehicle/wheel.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "sim/physics.h"
#include "support/recording_vf.h"
#include "support/toml_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/layout.h"
#include "vehicle/tire.h"

namespace {

using test_support::FakeTable;

constexpr float INCH = 0.0254f;
constexpr float N_PER_LB = 4.45f;
constexpr float CAR_MASS = 1500.0f;   // kg
constexpr float GRAVITY = 9.81f;

// A car with a number, a mass and neutral upgrades, as the car's creation would leave it.
class TestCar : public Car {
 public:
  explicit TestCar(int number) {
    m_number = number;
    SetMass(CAR_MASS);
    for (float& f : m_upgrades.factor) f = 1.0f;
    m_upgrades.factor[11] = 0.0f;   // compliance camber added, front and rear
    m_upgrades.factor[12] = 0.0f;
  }
  CarUpgrades& upgrades() { return m_upgrades; }
};

// Neutral positions: the scripted scales read their file value at position 0.
GarageSetup NeutralSetup() {
  GarageSetup s{};
  for (int i = 0; i < WHEELS_PER_CAR; ++i) s.value[12 + 5 * i] = 35.0f;   // psi cold
  s.value[29] = 0.5f;   // brake bias
  s.value[39] = 0.5f;   // left weight fraction
  s.value[40] = 0.5f;   // front weight fraction
  return s;
}

FakeTable Axle(bool front) {
  FakeTable t{{"tire_diameter", 28.0f}, {"width", 305.0f},       {"aspect", 54.0f},
              {"ref_width", 305.0f},    {"magic_b", 0.69f},      {"magic_c", 1.45f},
              {"magic_d", 1.0f},        {"magic_e", -1.5f},      {"frict_load1", 800.0f},
              {"frict_k1", 1.2f},       {"frict_load2", 1600.0f}, {"frict_k2", 1.05f},
              {"stiff_load1", 1000.0f}, {"stiff_c1", 360.0f},    {"stiff_load2", 2000.0f},
              {"stiff_c2", 560.0f},     {"camber_stiff", 0.08f}, {"camber_peak", 3.5f},
              {"camber_grip", 0.06f},   {"long_stiff", 0.5f},    {"long_frict", 1.0f},
              {"rate", 700.0f},         {"bump", 200.0f},        {"rebound", 300.0f},
              {"ride", 5.0f},           {"rubber_rate", 3000.0f}, {"rubber_height", 1.0f},
              {"bump_toe", 0.05f},      {"bump_camber", 0.4f},   {"compliance_camber", 0.1f},
              {"compliance_steer", 0.05f}, {"torque_steer", 0.0f}, {"anti_pitch", 0.3f},
              {"rc_height", 3.0f},      {"brake_force", 3000.0f}, {"resistance", 0.2f},
              {"friction", 20.0f},      {"moment", 220.0f},      {"mass", 95.0f},
              {"damage_impulse", 0.6f}, {"removal_impulse", 1.2f}};
  if (front) {
    t["camber"] = 1.0f;
    t["caster"] = 4.5f;
  }
  return t;
}

BGValueTable AsTable(FakeTable& t) { return reinterpret_cast<BGValueTable>(&t); }

// Tables of one car kind, scripted, and the layout that points at them.
struct ScriptedKind {
  FakeTable chassis{{"wheelbase", 110.0f}, {"ftrack", 60.5f}, {"rtrack", 60.0f}};
  FakeTable front = Axle(true);
  FakeTable rear = Axle(false);
  FakeTable transmission{{"torque_balance", 1.0f}};
  FakeTable track{{"wear_factor", 1.0f}, {"grip_factor", 1.0f}};
  CarLayout layout;

  ScriptedKind() {
    layout.chassis = AsTable(chassis);
    layout.front = AsTable(front);
    layout.rear = AsTable(rear);
    layout.transmission = AsTable(transmission);
    layout.track = AsTable(track);
  }
};

class WheelSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    CarModuleBegin();
    TireModuleBegin();
  }
  void TearDown() override {
    for (Wheel& w : wheels_) w.ReleaseTire();
    TireModuleEnd();
  }

  // SetupTire then LoadSetup on the four wheels, the rear pair a solid axle.
  void SetUpCar(Car& car, const GarageSetup& setup) {
    for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car, &kind_.layout, i);
    LoadCar(car, setup);
  }
  void LoadCar(Car& car, const GarageSetup& setup) {
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      Wheel* partner = i >= 2 ? &wheels_[5 - i] : nullptr;
      wheels_[i].LoadSetup(&car, &kind_.layout, &setup, i, &wheel_vectors_[i], partner);
    }
  }
  const WheelSetup& S(int i) const { return wheels_[i].GetSetup(); }

  test_support::UnitHeap heap_;
  ScriptedKind kind_;
  Vector3D wheel_vectors_[WHEELS_PER_CAR] = {ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR};
  Wheel wheels_[WHEELS_PER_CAR];
};

// ---- Tyre records and radius --------------------------------------------------------------

TEST_F(WheelSetupTest, FrontWheelsShareOneRecordRearWheelsAnotherAndCarsShareBoth) {
  TestCar car(7);
  SetUpCar(car, NeutralSetup());
  EXPECT_EQ(wheels_[0].GetTire(), wheels_[1].GetTire());
  EXPECT_EQ(wheels_[2].GetTire(), wheels_[3].GetTire());
  EXPECT_NE(wheels_[0].GetTire(), wheels_[2].GetTire());

  TestCar other(8);
  Wheel second[WHEELS_PER_CAR];
  for (int i = 0; i < WHEELS_PER_CAR; ++i) second[i].SetupTire(&other, &kind_.layout, i);
  EXPECT_EQ(second[0].GetTire(), wheels_[0].GetTire());
  EXPECT_EQ(second[3].GetTire(), wheels_[3].GetTire());
  EXPECT_EQ(wheels_[0].GetTire()->ref_count, 4);
  for (Wheel& w : second) w.ReleaseTire();
  EXPECT_EQ(wheels_[0].GetTire()->ref_count, 2);

  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    EXPECT_EQ(wheels_[i].GetIndex(), i);
    EXPECT_EQ(wheels_[i].GetCarNumber(), 7);
    EXPECT_EQ(wheels_[i].GetSide(), i == 0 || i == 2 ? -1.0f : 1.0f);
    EXPECT_FLOAT_EQ(wheels_[i].GetRadius(), 14.0f * INCH);
  }
}

TEST_F(WheelSetupTest, StaggerGrowsTheRightTyresAndShrinksTheLeftOnes) {
  kind_.track["tire_stagger"] = 0.75f;   // in of circumference
  TestCar car(0);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car, &kind_.layout, i);
  const float half = 0.75f * INCH / (2.0f * 6.2831855f);
  EXPECT_FLOAT_EQ(wheels_[0].GetRadius(), 14.0f * INCH - half);
  EXPECT_FLOAT_EQ(wheels_[1].GetRadius(), 14.0f * INCH + half);
  EXPECT_FLOAT_EQ(wheels_[2].GetRadius(), 14.0f * INCH - half);
  EXPECT_FLOAT_EQ(wheels_[3].GetRadius(), 14.0f * INCH + half);
}

TEST_F(WheelSetupTest, TheTyreIsAcquiredOnceAndReleasedWithTheCar) {
  TestCar car(3);
  SetUpCar(car, NeutralSetup());
  const Tire* front = wheels_[0].GetTire();
  // Setting the car up again takes no new references.
  LoadCar(car, NeutralSetup());
  LoadCar(car, NeutralSetup());
  EXPECT_EQ(front->ref_count, 2);
  EXPECT_FATAL(wheels_[0].SetupTire(&car, &kind_.layout, 0), "m_tire == NULL");

  // Another car's wheels take their own references and give them back, released or
  // destroyed.
  {
    TestCar other(4);
    Wheel kept[WHEELS_PER_CAR];
    for (int i = 0; i < WHEELS_PER_CAR; ++i) kept[i].SetupTire(&other, &kind_.layout, i);
    EXPECT_EQ(front->ref_count, 4);
    kept[0].ReleaseTire();
    EXPECT_EQ(kept[0].GetTire(), nullptr);
    EXPECT_EQ(front->ref_count, 3);
  }
  EXPECT_EQ(front->ref_count, 2);
}

// ---- Set-up -------------------------------------------------------------------------------

TEST_F(WheelSetupTest, WeightSharesFollowTheLeftAndFrontFractions) {
  const struct {
    float left, front;
    float share[WHEELS_PER_CAR];
  } cases[] = {
      {0.5f, 0.5f, {0.25f, 0.25f, 0.25f, 0.25f}},
      {0.55f, 0.5f, {0.275f, 0.225f, 0.275f, 0.225f}},
      {0.5f, 0.54f, {0.27f, 0.27f, 0.23f, 0.23f}},
  };
  TestCar car(1);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car, &kind_.layout, i);
  for (const auto& c : cases) {
    GarageSetup setup = NeutralSetup();
    setup.value[39] = c.left;
    setup.value[40] = c.front;
    LoadCar(car, setup);
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      SCOPED_TRACE(testing::Message() << c.left << " " << c.front << " wheel " << i);
      const WheelSetup& s = S(i);
      EXPECT_NEAR(s.m_static_load, CAR_MASS * GRAVITY * c.share[i], 0.01f);
      // The spring alone carries the static load at the static compression; travel and ride
      // grew by the same amount.
      EXPECT_NEAR(s.m_spring * s.m_static_compression, s.m_static_load, 1e-3f * s.m_static_load);
      EXPECT_FLOAT_EQ(s.m_static_compression, s.m_ride);
      EXPECT_NEAR(s.m_travel - s.m_ride, 5.0f * INCH, 1e-6f);
    }
  }
}

TEST_F(WheelSetupTest, RideIsRaisedToItsMinimumBeforeTheRightSideOffset) {
  kind_.front["ride"] = 3.0f;   // in, below the 0.127 m minimum
  GarageSetup setup = NeutralSetup();
  setup.value[45] = 1.0f;       // in on the right wheels
  TestCar car(1);
  SetUpCar(car, setup);
  EXPECT_NEAR(S(0).m_travel - S(0).m_ride, 0.127f, 1e-6f);
  EXPECT_NEAR(S(1).m_travel - S(1).m_ride, 0.127f + INCH, 1e-6f);
  EXPECT_NEAR(S(3).m_travel - S(3).m_ride, 5.0f * INCH + INCH, 1e-6f);
}

// The front wheels' camber and toe are mirror images across the car; the rear wheels' default
// camber leans both the same way, and the track's own rear camber is mirrored again. The
// camber's size follows the data: twice the degrees, twice the angle.
TEST_F(WheelSetupTest, CamberAndToeAreMirroredExceptTheDefaultRearCamber) {
  TestCar car(1);
  SetUpCar(car, NeutralSetup());
  EXPECT_GT(S(0).m_static_camber, 0.0f);
  EXPECT_EQ(S(1).m_static_camber, -S(0).m_static_camber);
  EXPECT_NE(S(2).m_static_camber, 0.0f);
  EXPECT_EQ(S(3).m_static_camber, S(2).m_static_camber);
  EXPECT_EQ(S(1).m_static_toe, -S(0).m_static_toe);
  EXPECT_EQ(S(3).m_static_toe, -S(2).m_static_toe);
  EXPECT_EQ(S(1).m_caster, S(0).m_caster);

  kind_.track["lcamber"] = 2.0f;   // deg, the front's is 1
  kind_.track["rcamber"] = 2.0f;
  LoadCar(car, NeutralSetup());
  EXPECT_FLOAT_EQ(S(2).m_static_camber, 2.0f * S(0).m_static_camber);
  EXPECT_EQ(S(3).m_static_camber, -S(2).m_static_camber);
}

TEST_F(WheelSetupTest, TorqueBalanceChoosesTheDrivenWheels) {
  const struct {
    float balance;
    bool front_driven, rear_driven;
  } cases[] = {
      {0.5f, true, true}, {1.0f, false, true}, {0.0f, true, false},
      {0.9f, false, true}, {0.1f, true, false},
  };
  TestCar car(1);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car, &kind_.layout, i);
  const float wheel_inertia = 220.0f * 0.4545f * 0.305f * 0.305f;   // lb*ft^2 -> kg*m^2
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    kind_.transmission["torque_balance"] = c.balance;
    LoadCar(car, NeutralSetup());
    EXPECT_NEAR(S(0).m_inertia, wheel_inertia + (c.front_driven ? 10.0f : 0.0f), 1e-4f);
    EXPECT_NEAR(S(3).m_inertia, wheel_inertia + (c.rear_driven ? 10.0f : 0.0f), 1e-4f);
    EXPECT_FLOAT_EQ(S(3).m_inv_inertia * S(3).m_inertia, 1.0f);
  }
}

TEST_F(WheelSetupTest, CompoundPerCornerWinsOverPerSide) {
  kind_.track["compound_lf"] = 1.25f;
  kind_.track["compound_l"] = 0.8f;    // LR has no corner key
  kind_.track["grip_lf"] = 1.1f;
  kind_.track["wear_factor"] = 2.0f;
  TestCar car(1);
  SetUpCar(car, NeutralSetup());
  // Hardness 1.25: k = 0.8.
  EXPECT_NEAR(S(0).m_compound_grip, 0.86f * 1.1f, 1e-5f);
  EXPECT_NEAR(S(0).m_compound_stiff, 0.94f, 1e-5f);
  EXPECT_NEAR(S(0).m_compound_heat, 0.78f, 1e-5f);
  EXPECT_NEAR(S(0).m_compound_wear, 0.9f / 0.78f * 2.0f, 1e-5f);
  // Hardness 0.8: k = 1.25.
  EXPECT_NEAR(S(2).m_compound_grip, 1.175f, 1e-5f);
  EXPECT_NEAR(S(2).m_compound_roll, 1.075f, 1e-5f);
  // No key: hardness 1.
  EXPECT_FLOAT_EQ(S(1).m_compound_grip, 1.0f);
  EXPECT_FLOAT_EQ(S(3).m_compound_wear, 2.0f);
}

TEST_F(WheelSetupTest, ConversionsOfTheSuspensionKeys) {
  TestCar car(1);
  car.upgrades().factor[13] = 0.8f;   // brake upgrade
  car.upgrades().factor[7] = 1.1f;    // front grip
  SetUpCar(car, NeutralSetup());
  const WheelSetup& lf = S(0);
  EXPECT_FLOAT_EQ(lf.m_spring, 700.0f * N_PER_LB / INCH);
  EXPECT_FLOAT_EQ(lf.m_rubber_rate, 3000.0f * N_PER_LB / INCH);
  EXPECT_GT(lf.m_caster, 0.0f);
  EXPECT_EQ(S(2).m_caster, 0.0f);   // a rear wheel does not steer
  EXPECT_FLOAT_EQ(lf.m_bump_toe, DegToRad(0.05f) / INCH);
  EXPECT_FLOAT_EQ(S(1).m_bump_toe, -DegToRad(0.05f) / INCH);
  EXPECT_FLOAT_EQ(lf.m_brake_force, (3000.0f + 0.5f) * N_PER_LB * 0.8f);   // scale at the bias
  EXPECT_FLOAT_EQ(lf.m_grip, 1.1f);
  EXPECT_FLOAT_EQ(lf.m_bearing_friction, 0.25f * 20.0f * N_PER_LB / lf.m_static_load);
  EXPECT_FLOAT_EQ(lf.m_cold_pressure, 35.0f);
  // Attach point at the corner, below the body by the travel; the links push up.
  EXPECT_FLOAT_EQ(lf.m_attach.x, -60.5f * INCH / 2.0f);
  EXPECT_FLOAT_EQ(lf.m_attach.y, -lf.m_travel);
  EXPECT_FLOAT_EQ(lf.m_attach.z, 55.0f * INCH);
  EXPECT_FLOAT_EQ(S(3).m_attach.z, -55.0f * INCH);
  EXPECT_NEAR(Vector3D::Length(lf.m_force_axis), 1.0f, 1e-6f);
  EXPECT_GE(lf.m_force_axis.y, 0.0f);
  EXPECT_EQ(wheels_[2].GetPartner(), &wheels_[3]);
  EXPECT_FLOAT_EQ(WheelGetArcadeGrip(), 1.0f);
}

TEST_F(WheelSetupTest, SetUpThatLeavesNoSpringLoadOrSafeDivisorIsFatal) {
  TestCar car(1);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car, &kind_.layout, i);
  GarageSetup all_left_front = NeutralSetup();
  all_left_front.value[39] = 1.0f;
  all_left_front.value[40] = 1.0f;
  EXPECT_FATAL(LoadCar(car, all_left_front), "static_load > 1.0f");

  const struct {
    FakeTable* table;
    const char* key;
    float value;
    const char* message;
  } cases[] = {
      {&kind_.front, "rate", 0.0f, "m_spring > 1.0f"},
      {&kind_.track, "compound_lf", 0.75f, "compound_hardness > .75f"},
      {&kind_.track, "compound_r", 1.5f, "compound_hardness < 1.5f"},
      {&kind_.rear, "trackbar_len", 0.0f, "trackbar_len > 0"},
      {&kind_.front, "axle_arm", -3.0f, "axle_arm > 0"},
      {&kind_.front, "moment", 0.0f, "moment > 0"},
      {&kind_.chassis, "wheelbase", 0.0f, "wheelbase > 0.0f"},
      {&kind_.chassis, "rtrack", 0.0f, "rtrack != 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const FakeTable saved = *c.table;
    (*c.table)[c.key] = c.value;
    EXPECT_FATAL(LoadCar(car, NeutralSetup()), c.message);
    *c.table = saved;
  }

  Wheel fresh;
  GarageSetup setup = NeutralSetup();
  EXPECT_FATAL(fresh.LoadSetup(&car, &kind_.layout, &setup, 0, &wheel_vectors_[0], nullptr),
               "index == m_index");
  kind_.front["tire_diameter"] = 0.0f;
  EXPECT_FATAL(fresh.SetupTire(&car, &kind_.layout, 0), "tire_diameter > 0");
}

// ---- Fresh tyres --------------------------------------------------------------------------

TEST_F(WheelSetupTest, NewTiresRenewTheTreadPressureAndTemperaturesButNotTheCompound) {
  kind_.track["compound_rf"] = 1.2f;
  TestCar car(1);
  SetUpCar(car, NeutralSetup());
  Wheel& rf = wheels_[1];
  const float air = PhysicsGetAirTemperature();
  EXPECT_FALSE(rf.IsTireBlown());   // the set-up ends with new tyres
  EXPECT_EQ(rf.GetPressure(), 35.0f);

  const WheelSetup before = rf.GetSetup();
  rf.SetTread(0.2f, 0.05f, -0.1f);
  rf.BlowTire();
  rf.NewTires();
  EXPECT_FALSE(rf.IsTireBlown());
  float kelvin[TREAD_ZONES];
  rf.GetTreadTemperatures(&kelvin[0], &kelvin[1], &kelvin[2]);
  for (int z = 0; z < TREAD_ZONES; ++z) {
    EXPECT_EQ(rf.GetTread(z), 1.0f);
    EXPECT_EQ(kelvin[z], air);
  }
  EXPECT_EQ(rf.GetGasTemperature(), air);
  EXPECT_EQ(rf.GetPressure(), rf.GetColdPressure());
  EXPECT_EQ(rf.GetWearGrip(), 1.0f);
  EXPECT_EQ(rf.GetSetup().m_compound_grip, before.m_compound_grip);
  EXPECT_EQ(rf.GetSetup().m_compound_wear, before.m_compound_wear);

  rf.BlowTire();
  LoadCar(car, NeutralSetup());
  EXPECT_FALSE(rf.IsTireBlown());
}

// ---- The shipped car kinds ----------------------------------------------------------------

class ShippedCarTest : public WheelSetupTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    WheelSetupTest::SetUp();
    test_support::InstallTomlVF();
    const std::string kind = GetParam();
    car_file_ = test_support::ParseDataFile("cars/" + kind + "/physics.toml");
    track_file_ = test_support::ParseDataFile("tracks/oval.toml");
    kind_.layout.chassis = test_support::TomlTableHandle(car_file_, "Chassis");
    kind_.layout.front = test_support::TomlTableHandle(car_file_, "Front");
    kind_.layout.rear = test_support::TomlTableHandle(car_file_, "Rear");
    kind_.layout.transmission = test_support::TomlTableHandle(car_file_, "Transmission");
    kind_.layout.track = test_support::TomlTableHandle(track_file_, "Physics");
  }

  toml::table car_file_;
  toml::table track_file_;
};

// The host's default set-up: every scale in the middle, 35 psi, even weight.
GarageSetup HostDefaultSetup() {
  GarageSetup s = NeutralSetup();
  for (int i = 0; i < 8; ++i) s.value[i] = 0.5f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i)
    for (int k = 0; k < 4; ++k) s.value[8 + 5 * i + k] = 0.5f;
  return s;
}

TEST_P(ShippedCarTest, SetsUpSaneWheelsWhoseTyresPeakNearSixDegrees) {
  TestCar car(2);
  SetUpCar(car, HostDefaultSetup());
  EXPECT_EQ(wheels_[0].GetTire(), wheels_[1].GetTire());
  EXPECT_GT(wheels_[1].GetRadius(), wheels_[0].GetRadius());   // the oval's stagger
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    SCOPED_TRACE(i);
    const WheelSetup& s = S(i);
    for (float v : {s.m_spring, s.m_travel, s.m_ride, s.m_static_compression, s.m_inertia,
                    s.m_brake_force, s.m_bearing_friction, s.m_roll_resistance, s.m_rumble_a,
                    s.m_rumble_b, s.m_force_axis.x, s.m_force_axis.y, s.m_force_axis.z,
                    s.m_trackbar_share, s.m_trackbar_steer}) {
      EXPECT_TRUE(std::isfinite(v)) << v;
    }
    EXPECT_NEAR(s.m_static_load, CAR_MASS * GRAVITY / 4.0f, 1.0f);
    EXPECT_GT(s.m_static_compression, 0.0f);
    EXPECT_LT(s.m_static_compression, s.m_travel);
    EXPECT_GT(s.m_travel - s.m_static_compression, 0.1f);   // at least 4 in to full extension
    EXPECT_NEAR(Vector3D::Length(s.m_force_axis), 1.0f, 1e-5f);
    EXPECT_TRUE(s.m_driven == (i >= 2));                      // rear drive

    // Peak lateral grip at the static load comes at a few degrees of slip angle.
    const Tire& tire = *wheels_[i].GetTire();
    float best_alpha = 0.0f;
    float best = 0.0f;
    for (float a = 0.1f; a < 20.0f; a += 0.1f) {
      const float tan_alpha = std::tan(DegToRad(a));
      const TireGrip grip = tire.GetGrip(s.m_static_load, 1.0f, 1.0f, tan_alpha, 0.0f);
      const TireSlip slip = TireNormaliseSlip(grip, tan_alpha, 0.0f, 0.0f);
      const float f = tire.GetCombinedForce(grip, slip, std::fabs(slip.lateral)).lateral;
      if (f > best) {
        best = f;
        best_alpha = a;
      }
    }
    EXPECT_GT(best_alpha, 4.5f);
    EXPECT_LT(best_alpha, 7.5f);
    EXPECT_GT(best / s.m_static_load, 0.9f);
    EXPECT_LT(best / s.m_static_load, 1.4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShippedCarTest, ::testing::Values("stock", "pacecar"));

}  // namespace
