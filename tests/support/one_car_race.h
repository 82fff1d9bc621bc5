// One stock car of a race run in one process (in_process_race.h), bound to a test driver
// whose controls the test sets; the race ends, and must not have failed, when the test does.
#pragma once

#include <gtest/gtest.h>

#include "support/car_placement.h"
#include "support/in_process_race.h"
#include "support/test_driver.h"

namespace test_support {

constexpr int TICKS_PER_SECOND = 60;

// Each component of a within the tolerance of b's.
inline void ExpectNear(const Vector3D& a, const Vector3D& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class OneCarRace : public ::testing::Test {
 protected:
  // Flat ground with the symmetric set-up unless the options say otherwise.
  void StartOneCar() {
    InProcessRace::Options options;
    options.track_overrides = SYMMETRIC_SETUP;
    StartOneCar(options);
  }
  void StartOneCar(const InProcessRace::Options& options) {
    race.Start(options);
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    car = FindCar(0);
    ASSERT_NE(car, nullptr);
    driver.Bind(car);
    race.before_cars = [this] { driver.Apply(); };
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
  void Run(float seconds) { race.Ticks(static_cast<int>(seconds * TICKS_PER_SECOND)); }
  // A placed car stands with its engine off: the driver starts it in neutral at rest on the
  // flat and lets it settle to idle, as before leaving the pits.
  void StartEngine() {
    PlaceCar(car, Heading(0.0f, StaticHeight(*car), 0.0f, 0.0f), 0.0f);
    driver.controls.auto_shift = false;
    driver.controls.throttle = 1.0f;
    for (int tick = 0; tick < TICKS_PER_SECOND && car->GetEngineRPM() < 2000.0f; ++tick) race.Tick();
    driver.controls.throttle = 0.0f;
    Run(1.0f);
    driver.controls.auto_shift = true;
    ASSERT_GT(car->GetEngineRPM(), 500.0f);
  }

  InProcessRace race;
  TestDriver driver;
  Car* car = nullptr;
};

}  // namespace test_support
