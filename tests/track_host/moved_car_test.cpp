// A car moved while it runs at speed - teleported into a stall as a departed player's car is
// parked, placed by race control at rest or at speed, put back on the track - stays on the
// ground where it is put and comes to rest there, in the lite model and the heavy one. The
// move comes between the drivers' tick and the cars' step, as the drivers' own moves do, so
// the step's forces are the first ones at the new place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "race/ndeity.h"
#include "support/one_car_race.h"
#include "track/placer.h"

namespace {

using test_support::Heading;
using test_support::OneCarRace;
using test_support::PlaceCar;
using test_support::Speed;
using test_support::StaticHeight;
using test_support::TICKS_PER_SECOND;

constexpr float RACING_SPEED = 40.0f;   // m/s
constexpr float STALL_LIFT = 0.127f;    // m, as the network driver parks a car
// m above the higher of where the car was put and where its springs hold it: the stall's
// placement puts it a little below that, and the springs lift it back with a small overshoot.
constexpr float MAX_RISE = 0.15f;
constexpr float AT_REST = 0.1f;         // m/s

struct MoveCase {
  const char* name;
  bool heavy;
  // Moves the car; returns the height it was put at.
  std::function<float(Car&)> move;
  bool comes_to_rest;
};

// Where race control puts the car in its pit stall.
Frame Stall(const Car& car) {
  PlaceInfo info;
  info.Clear();
  PlacerPlaceInStall(info, car.GetNumber(), car.GetEntry().kind);
  return info.frame;
}

float ParkInStall(Car& car) {
  Frame to = Stall(car);
  Frame::TranslateLocal(to, Vector3D{0.0f, STALL_LIFT, 0.0f});
  car.TeleportTo(CarState{to, ZERO_VECTOR});
  return to.origin.y;
}
float PlaceInStall(Car& car) {
  const Frame to = Stall(car);
  car.PlaceAt(to, 0.0f);
  return to.origin.y;
}
float PlaceOnGridAtSpeed(Car& car) {
  Frame to;
  PlacerGetGridFrame(to, 0);
  car.PlaceAt(to, RACING_SPEED);
  return to.origin.y;
}
float PutBackOnTrack(Car& car) {
  DeityResetCar(&car);
  return car.GetFrame().origin.y;
}

class MovedCar : public OneCarRace {};

TEST_F(MovedCar, ACarMovedFromRacingSpeedStaysOnTheGroundWhereItIsPut) {
  const MoveCase cases[] = {
      {"parked in its stall, lite", false, ParkInStall, true},
      {"parked in its stall, heavy", true, ParkInStall, true},
      {"placed in its stall, lite", false, PlaceInStall, true},
      {"placed in its stall, heavy", true, PlaceInStall, true},
      {"placed on the grid at racing speed, lite", false, PlaceOnGridAtSpeed, false},
      {"put back on the track, lite", false, PutBackOnTrack, true},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOneCar();
    driver.controls.heavy = c.heavy;
    driver.Apply();
    PlaceCar(car, Heading(0.0f, StaticHeight(*car), 0.0f, 0.0f), RACING_SPEED);
    Run(0.5f);   // coasting on its wheels
    ASSERT_GT(Speed(*car), 0.8f * RACING_SPEED);
    ASSERT_TRUE(car->GetWheels()[0].IsOnGround());

    float put_at = 0.0f;   // m, the height of the centre of mass
    race.before_cars = [&] {
      driver.Apply();
      put_at = c.move(*car);
      race.before_cars = [this] { driver.Apply(); };
    };
    driver.controls.brake = 1.0f;
    float rise = -1e9f;
    int moving_until = 0;
    for (int tick = 1; tick <= 3 * TICKS_PER_SECOND; ++tick) {
      race.Tick();
      rise = std::max(rise, car->GetFrame().origin.y - std::max(put_at, StaticHeight(*car)));
      if (Speed(*car) >= AT_REST) moving_until = tick;
    }
    EXPECT_LT(rise, MAX_RISE) << "m above where it was put or rests";
    if (c.comes_to_rest) {
      EXPECT_LT(moving_until, 3 * TICKS_PER_SECOND / 2) << "ticks before it is at rest";
    }
    EXPECT_FALSE(test_support::InProcessRace::Failed()) << test_support::InProcessRace::Log();
    race.Finish();
  }
}

}  // namespace
