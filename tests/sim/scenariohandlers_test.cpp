// The library's scenario handlers: ScenarioBegin registers them once per race, and they push,
// blow, wear and fuel a car as the host's values ask.
#include "sim/scenariohandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

void OtherHandler(const ScenarioEvent&) {}

TEST(ScenarioHandlers, BeginRegistersTheLibraryHandlersAndEndRemovesThem) {
  test_support::InstallRecordingLog();
  ScenarioEnd();
  const std::string repeat = "\\([0-9]+/bgscenario\\)\r\n\t\"!el.Contains\\(h\\)\"";
  ScenarioBegin();
  EXPECT_FATAL(ScenarioAddHandler(SCENARIO_EVENT_PUSH, ScenarioOnPush), repeat);
  EXPECT_FATAL(ScenarioBegin(), repeat) << "a second begin without an end registers twice";
  ScenarioEnd();
  ScenarioBegin();   // registers again
  ScenarioAddHandler(SCENARIO_EVENT_PUSH, OtherHandler);
  ScenarioEnd();
  ScenarioReset();
}

TEST(ScenarioPush, ImpulseAlongTheCarsXAtTheNose) {
  struct Case {
    float value;
    float scale;   // N*s along the car's X axis
  };
  const Case CASES[] = {{0.05f, 8900.0f}, {0.0f, 8900.0f},  {-0.1f, 8900.0f},
                        {-2.0f, -17800.0f}, {0.5f, 4450.0f}, {1.0f, 8900.0f}};
  Frame identity;
  Frame::SetIdentity(identity);
  Frame turned;   // yawed a quarter turn: local X is world -Z, local Z is world +X
  turned.rotation.row[0] = {0.0f, 0.0f, -1.0f};
  turned.rotation.row[1] = {0.0f, 1.0f, 0.0f};
  turned.rotation.row[2] = {1.0f, 0.0f, 0.0f};
  turned.origin = {5.0f, 1.0f, 2.0f};
  for (const Case& c : CASES) {
    Vector3D impulse, point;
    ScenarioPushOf(identity, c.value, impulse, point);
    EXPECT_FLOAT_EQ(impulse.x, c.scale) << c.value;
    EXPECT_EQ(impulse.y, 0.0f);
    EXPECT_EQ(impulse.z, 0.0f);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.z, 10.0f);

    ScenarioPushOf(turned, c.value, impulse, point);
    EXPECT_FLOAT_EQ(impulse.z, -c.scale) << c.value;
    EXPECT_EQ(impulse.x, 0.0f);
    EXPECT_EQ(point.x, 15.0f);
    EXPECT_EQ(point.y, 1.0f);
    EXPECT_EQ(point.z, 2.0f);
  }
}

TEST(ScenarioBlowTire, ValueNamesAWheelOnlyWhenItTruncatesIntoZeroToThree) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int wheel;   // -1: none
  };
  const Case CASES[] = {{3.9f, 3},    {-0.5f, 0},   {0.0f, 0},     {1.0f, 1},  {2.99f, 2},
                        {4.0f, -1},   {-1.0f, -1},  {-1.5f, -1},   {1e10f, -1}, {-1e10f, -1},
                        {inf, -1},    {-inf, -1},   {std::nanf(""), -1}};
  for (const Case& c : CASES) EXPECT_EQ(ScenarioBlowTireWheel(c.value), c.wheel) << c.value;
}

TEST(ScenarioWheel, TreadAndBlownFlag) {
  Wheel wheel;
  EXPECT_FALSE(wheel.IsTireBlown());
  EXPECT_EQ(wheel.GetTread(1), 1.0f);
  wheel.SetTread(0.1f, 0.2f, 0.3f);
  wheel.BlowTire();
  EXPECT_TRUE(wheel.IsTireBlown());
  EXPECT_EQ(wheel.GetTread(0), 0.1f);
  EXPECT_EQ(wheel.GetTread(2), 0.3f);
  wheel.NewTires();
  EXPECT_FALSE(wheel.IsTireBlown());
  EXPECT_EQ(wheel.GetTread(2), 1.0f);
  test_support::InstallRecordingLog();
  EXPECT_FATAL(wheel.GetTread(3), "zone >= 0 && zone < TREAD_ZONES");
}

// The handlers' wheel work, on four wheels standing for a car's.
class ScenarioWheelsTest : public ::testing::Test {
 protected:
  ScenarioWheelsTest() {
    for (int i = 0; i < WHEELS_PER_CAR; ++i) m_set[i] = &m_wheels[i];
  }
  Wheel m_wheels[WHEELS_PER_CAR];
  CarWheelSet m_set;
};

TEST_F(ScenarioWheelsTest, BlowTireBlowsTheNamedWheelOnly) {
  const struct {
    float value;
    int wheel;   // -1: none
  } CASES[] = {{3.9f, 3}, {-0.5f, 0}, {1.2f, 1}, {4.0f, -1}, {std::nanf(""), -1}, {1e30f, -1}};
  for (const auto& c : CASES) {
    for (Wheel& wheel : m_wheels) wheel.NewTires();
    ScenarioBlowTireOn(m_set, c.value);
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      EXPECT_EQ(m_wheels[i].IsTireBlown(), i == c.wheel) << c.value << " wheel " << i;
    }
  }
}

TEST_F(ScenarioWheelsTest, TireWearSetsEveryTreadClamped) {
  const struct {
    float value;
    float tread;
  } CASES[] = {{0.3f, 0.3f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {1.0f, 1.0f}};
  for (const auto& c : CASES) {
    ScenarioSetTireWearOn(m_set, c.value);
    for (const Wheel& wheel : m_wheels) {
      for (int zone = 0; zone < TREAD_ZONES; ++zone) EXPECT_EQ(wheel.GetTread(zone), c.tread) << c.value;
    }
  }
}

// The handlers reach the wheels through the car: each car has its own four.
TEST(ScenarioCarWheels, EachCarHasItsOwnFourWheels) {
  test_support::InstallRecordingLog();
  Car three;
  Car four;
  CarGetWheel(&three, 2)->BlowTire();
  EXPECT_TRUE(three.GetWheels()[2].IsTireBlown());
  EXPECT_FALSE(four.GetWheels()[2].IsTireBlown());
  EXPECT_FALSE(three.GetWheels()[1].IsTireBlown());
  EXPECT_FATAL(CarGetWheel(&three, 4), "idx >= 0 && idx < ARRAY_N\\(m_wheel\\)");
  EXPECT_FATAL(CarGetWheel(&three, -1), "idx >= 0 && idx < ARRAY_N\\(m_wheel\\)");
}

}  // namespace
