// The heavy car model driven by a test driver, in one process on the host's rigid world: a
// stock car settles on its springs and stands still, launches from rest as a real car of its
// class does, accelerates through its gears to the speed where the air takes all its power,
// holds a straight line there, stops from speed in a straight line, turns the way its
// steering points, and runs its periodic step whatever its number.
//
// The car runs with the track's set-up made symmetric. The oval's own set-up is built for its
// left turns (larger right-side tyres on the locked rear axle, both rear wheels cambered the
// same way) and pulls a car off a straight line on flat ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bgrandom.h"
#include "host/modules/thin_modules.h"
#include "sim/phystask.h"
#include "support/car_placement.h"
#include "support/in_process_race.h"
#include "support/one_car_race.h"
#include "support/test_driver.h"
#include "vehicle/car.h"

namespace {

using test_support::ForwardSpeed;
using test_support::Heading;
using test_support::TICKS_PER_SECOND;
using test_support::InProcessRace;
using test_support::PlaceCar;
using test_support::Speed;
using test_support::StaticHeight;
using test_support::TestDriver;
using test_support::Yaw;

constexpr float TICK = SECONDS_PER_TICK;
constexpr float GRAVITY = 9.81f;
constexpr float DRAG_LIMITED_SPEED = 88.0f;   // m/s, what the stock car's data is chosen for
// m/s by which the driven rear wheels' tread runs ahead of the car.
float RearOverspeed(const Car& car) {
  const Wheel* w = car.GetWheels();
  return 0.5f * (w[2].GetSurfaceSpeed() + w[3].GetSurfaceSpeed()) - ForwardSpeed(car);
}

// A careful driver's right foot: it opens the throttle while the rear tyres run no more than
// a little ahead of the road (a tenth of the speed, never less than 2.5 m/s) and eases off as
// they spin up past that.
class CarefulThrottle {
 public:
  float Next(const Car& car) {
    constexpr float SHARE_OF_SPEED = 0.1f;
    constexpr float LEAST_ALLOWANCE = 2.5f;   // m/s
    constexpr float OPEN_PER_METRE_PER_SECOND = 0.02f;
    constexpr float OPEN_RATE = 0.2f;         // per second, per m/s of margin
    const float margin = std::max(SHARE_OF_SPEED * ForwardSpeed(car), LEAST_ALLOWANCE) - RearOverspeed(car);
    m_held = std::clamp(m_held + OPEN_RATE * margin * TICK, 0.0f, 1.0f);
    return std::clamp(m_held + OPEN_PER_METRE_PER_SECOND * margin, 0.0f, 1.0f);
  }

 private:
  float m_held = 0.2f;   // the throttle the foot settles on
};

class HeavyCar : public test_support::OneCarRace {
 protected:
  Vector3D travel_ = ZERO_VECTOR;
};

TEST_F(HeavyCar, SettlesOnItsSpringsAndStandsStill) {
  StartOneCar();
  const float height = StaticHeight(*car);
  PlaceCar(car, Heading(0.0f, height + 0.05f, 0.0f, 0.0f), 0.0f);
  // Neutral, the foot on the brake: the tyres roll on the flat with almost no drag at a
  // walking pace, so the nudge of landing on the springs would otherwise roll it away slowly.
  driver.controls.auto_shift = false;
  driver.controls.brake = 1.0f;
  Run(4.0f);
  const Vector3D settled = car->GetPosition();
  Run(2.0f);
  const Vector3D& p = car->GetPosition();
  EXPECT_NEAR(p.y, height, 0.01f);
  EXPECT_LT(Speed(*car), 0.02f);
  EXPECT_LT(std::hypot(p.x - settled.x, p.z - settled.z), 0.02f);
  EXPECT_GT(car->GetFrame().rotation.row[1].y, 0.999f);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    EXPECT_TRUE(car->GetWheels()[i].IsOnGround()) << i;
    EXPECT_GT(car->GetWheels()[i].GetLoad(), 0.0f) << i;
  }
}


// A wheel over a hole in the ground finds nothing to stand on: it carries no load and puts no
// tyre force on the car while the car rests on the others.
TEST_F(HeavyCar, AWheelOffTheGroundCarriesNoLoad) {
  StartOneCar();
  const float height = StaticHeight(*car);
  PlaceCar(car, Heading(0.0f, height, 0.0f, 0.0f), 0.0f);
  driver.controls.auto_shift = false;
  driver.controls.handbrake = 1.0f;
  race.Ticks(1);
  // The hole under the right-front wheel (+X, +Z of a car heading along +Z).
  const Vector3D& contact = car->GetWheels()[1].GetContact();
  host::Terrain().no_ground.push_back({contact.x - 0.3f, contact.z - 0.3f, contact.x + 0.3f, contact.z + 0.3f});
  for (int tick = 0; tick < 2 * TICKS_PER_SECOND; ++tick) {
    race.Tick();
    const Wheel& lifted = car->GetWheels()[1];
    ASSERT_FALSE(lifted.IsOnGround()) << tick;
    ASSERT_EQ(lifted.GetLoad(), 0.0f) << tick;
    ASSERT_EQ(VectorLengthSqr(lifted.GetTireForce()), 0.0f) << tick;
  }
  EXPECT_GE(car->CountWheelsOnGround(), 2);
}

// From rest, a careful driver's launch in first gear: 100 km/h in the 3.8 s of a real car of
// its class (within a fifth), without the rear wheels running away from the road.
TEST_F(HeavyCar, ACarefulLaunchReachesOneHundredKilometresAnHourAsARealCarDoes) {
  constexpr float REAL_CAR_SECONDS = 3.8f;
  constexpr float HUNDRED_KMH = 100.0f / 3.6f;   // m/s
  StartOneCar();
  StartEngine();
  CarefulThrottle foot;
  race.before_cars = [&] {
    driver.controls.throttle = foot.Next(*car);
    driver.Apply();
  };
  int ticks = 0;
  float worst_overspeed = 0.0f;
  for (; ticks < 10 * TICKS_PER_SECOND && ForwardSpeed(*car) < HUNDRED_KMH; ++ticks) {
    race.Tick();
    worst_overspeed = std::max(worst_overspeed, RearOverspeed(*car));
  }
  EXPECT_NEAR(ticks * TICK, REAL_CAR_SECONDS, 0.2f * REAL_CAR_SECONDS);
  EXPECT_LT(worst_overspeed, 8.0f);                          // m/s: a spin-up, never a runaway
  EXPECT_LT(RearOverspeed(*car), 0.15f * ForwardSpeed(*car));   // and gripping at the end
  EXPECT_GT(car->GetFrame().rotation.row[2].z, 0.999f);          // straight ahead
}

// Full throttle from a rolling 30 m/s along the diagonal of the flat world: the automatic
// gearbox shifts up through the gears near the set-up's shift points, the speed keeps rising, the
// engine never passes its redline and the car tops out where the air takes all its power.
TEST_F(HeavyCar, FullThrottleShiftsUpAndTopsOutAgainstTheAir) {
  StartOneCar();
  const float start = -4700.0f;
  PlaceCar(car, Heading(start, StaticHeight(*car), start, 0.7853982f), 30.0f);
  driver.controls.throttle = 1.0f;
  struct Shift {
    int from;
    float output_rpm;
  };
  std::vector<Shift> shifts;
  int gear = 0;
  float max_rpm = 0.0f;
  float top = 0.0f;
  float worst_drop = 0.0f;
  float last_sample = 0.0f;
  const float redline = car->GetEngine().GetRedline();
  for (int tick = 0; tick < 100 * TICKS_PER_SECOND && car->GetPosition().x < 4700.0f; ++tick) {
    race.Tick();
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    const int now = car->GetCurrentGear();
    if (now != gear) {
      if (gear >= 1 && now == gear + 1) shifts.push_back({gear, car->GetForwardSpeed() / car->GetSpeedPerRPM()});
      gear = now;
    }
    max_rpm = std::max(max_rpm, car->GetEngineRPM());
    const float v = ForwardSpeed(*car);
    top = std::max(top, v);
    if (tick % TICKS_PER_SECOND == 0) {
      worst_drop = std::max(worst_drop, last_sample - v);
      last_sample = v;
    }
  }
  ASSERT_FALSE(shifts.empty());
  EXPECT_EQ(shifts.back().from, car->GetNumGears() - 1);
  for (const Shift& s : shifts) {
    if (&s != shifts.data()) { EXPECT_EQ(s.from, (&s - 1)->from + 1); }
    EXPECT_NEAR(s.output_rpm, car->GetGearInfo()[s.from - 1].upshift,
                0.1f * car->GetGearInfo()[s.from - 1].upshift) << "shift from gear " << s.from;
  }
  EXPECT_LE(max_rpm, redline);
  EXPECT_LT(worst_drop, 0.1f);   // m/s a second: only the air's pull while the clutch is out for a shift
  EXPECT_NEAR(top, DRAG_LIMITED_SPEED, 0.02f * DRAG_LIMITED_SPEED);
}

// Near top speed a short steering pulse, a twentieth of the lock for a quarter of a second,
// turns the car a little; with the wheel straight again the car comes back to a straight line
// on its own, flat out or coasting.
TEST_F(HeavyCar, AfterASteeringPulseNearTopSpeedTheCarRunsStraightAgain) {
  constexpr float PULSE_SPEED = 85.0f;   // m/s
  for (float throttle : {1.0f, 0.0f}) {
    SCOPED_TRACE(throttle);
    StartOneCar();
    const float start = -4700.0f;
    PlaceCar(car, Heading(start, StaticHeight(*car), start, 0.7853982f), 30.0f);
    driver.controls.throttle = 1.0f;
    for (int tick = 0; tick < 60 * TICKS_PER_SECOND && ForwardSpeed(*car) < PULSE_SPEED; ++tick) race.Tick();
    ASSERT_GE(ForwardSpeed(*car), PULSE_SPEED);
    driver.controls.throttle = throttle;
    Run(1.0f);
    driver.controls.steer = 0.05f;
    race.Ticks(TICKS_PER_SECOND / 4);
    driver.controls.steer = 0.0f;
    Run(3.0f);
    const Vector3D heading = car->GetFrame().rotation.row[2];
    float worst_yaw = 0.0f;
    for (int tick = 0; tick < 5 * TICKS_PER_SECOND; ++tick) {
      race.Tick();
      worst_yaw = std::max(worst_yaw, std::fabs(Yaw(*car)));
    }
    EXPECT_LT(worst_yaw, 0.002f);   // rad/s: under 0.02 g of turn at this speed
    EXPECT_GT(Vector3D::Dot(heading, car->GetFrame().rotation.row[2]), 0.99999f);
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
}

// Full brake from 60 m/s: the car stops in a straight line within a distance its tyres allow,
// without turning round.
TEST_F(HeavyCar, FullBrakeFromSixtyStopsStraight) {
  StartOneCar();
  const float initial_speed = 60.0f;
  const Frame start = Heading(-4000.0f, StaticHeight(*car), 0.0f, 1.5707964f);
  PlaceCar(car, start, initial_speed);
  driver.controls.hardcore = false;   // the brake's anti-lock help
  driver.controls.brake = 1.0f;
  int ticks = 0;
  for (; ticks < 20 * TICKS_PER_SECOND && (ticks < 10 || Speed(*car) > 0.2f); ++ticks) race.Tick();
  Vector3D travel;
  Vector3D::Sub(travel, car->GetPosition(), start.origin);
  const float along = Vector3D::Dot(travel, start.rotation.row[2]);
  const float across = Vector3D::Dot(travel, start.rotation.row[0]);
  const float heading_change =
      std::acos(std::min(1.0f, Vector3D::Dot(car->GetFrame().rotation.row[2], start.rotation.row[2])));
  EXPECT_LT(Speed(*car), 0.2f);
  // Between 1.5 g and 0.8 g of mean deceleration.
  EXPECT_GT(along, initial_speed * initial_speed / (2.0f * 1.5f * GRAVITY));
  EXPECT_LT(along, initial_speed * initial_speed / (2.0f * 0.8f * GRAVITY));
  EXPECT_LT(std::fabs(across), 1.0f);
  EXPECT_LT(heading_change, 0.05f);
}

// Steering held at constant speed, well inside the tyres' grip: the yaw rate settles, and a
// positive steer turns the car toward its +X side (positive yaw about Y).
TEST_F(HeavyCar, SteadySteerGivesASteadyTurnTheWayItPoints) {
  struct Case {
    float steer;
    float sign;
  };
  for (const Case& c : {Case{0.1f, 1.0f}, Case{-0.1f, -1.0f}}) {
    SCOPED_TRACE(c.steer);
    StartOneCar();
    StartEngine();
    const float speed = 20.0f;
    const Frame start = Heading(0.0f, StaticHeight(*car), 0.0f, 0.0f);
    PlaceCar(car, start, speed);
    driver.controls.steer = c.steer;
    race.before_cars = [&] {
      driver.controls.throttle = std::clamp((speed - Speed(*car)) * 0.2f, 0.0f, 1.0f);
      driver.Apply();
    };
    Run(1.0f);
    Vector3D::Sub(travel_, car->GetPosition(), start.origin);
    const float early_side = Vector3D::Dot(travel_, start.rotation.row[0]);
    Run(7.0f);
    float low = 1e9f, high = -1e9f;
    for (int tick = 0; tick < 2 * TICKS_PER_SECOND; ++tick) {
      race.Tick();
      low = std::min(low, Yaw(*car));
      high = std::max(high, Yaw(*car));
    }
    EXPECT_GT(c.sign * low, 0.05f);
    EXPECT_GT(c.sign * high, 0.05f);
    EXPECT_LT(high - low, 0.1f * std::fabs(high));   // the road's fine bumps stir it a little
    EXPECT_GT(c.sign * early_side, 0.0f);
    EXPECT_NEAR(Speed(*car), speed, 1.0f);
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
}

// The periodic step's counter starts at the car's number: in the heavy model every car runs
// it every tick from the first; in the lite model car k < 7 first runs it on tick 8 - k and
// every other car on the first tick, then every eighth tick.
TEST(CarPeriodicStep, RunsForEveryCarNumber) {
  InProcessRace race;
  race.Start(MAX_CARS);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  for (int number = 0; number < MAX_CARS; ++number) {
    SCOPED_TRACE(number);
    Car* car = FindCar(number);
    ASSERT_NE(car, nullptr);
    TestDriver lite;
    lite.Bind(car);
    lite.controls.heavy = false;
    lite.Apply();
    std::vector<int> passes;
    for (int tick = 1; tick <= 16; ++tick) {
      car->StepPeriodic();
      if (car->GetPeriodicCount() == 0) passes.push_back(tick);
    }
    const int first = number < 7 ? 8 - number : 1;
    EXPECT_EQ(passes, (std::vector<int>{first, first + 8})) << "lite";
    TestDriver heavy;
    heavy.Bind(car);
    heavy.Apply();
    for (int tick = 1; tick <= 3; ++tick) {
      car->StepPeriodic();
      EXPECT_EQ(car->GetPeriodicCount(), 0) << "heavy, tick " << tick;
    }
  }
  EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
}


// A player car whose upgrades make a breakdown certain at every roll: each 100 m draws the
// roll and then the kind from the physics stream (and the brakes one more, for their
// failure). The kind without an effect draws the same and changes nothing, so the stream
// stays in step whatever kinds come up.
TEST(CarBreakdowns, EveryRollDrawsItsKindAndTheKindWithoutAnEffectBreaksNothing) {
  constexpr int GAMEOPTS_WORD_BREAKDOWNS = 2;
  constexpr int UPGRADE_BREAKDOWN = 15;
  constexpr int KIND_BY_TENTH[] = {0, 1, 3, 2, 5, 4};   // the table's rows of 10 of 60
  InProcessRace race;
  InProcessRace::Options options;
  options.player_car_0 = true;
  options.opts.words[GAMEOPTS_WORD_BREAKDOWNS] = 1;
  options.before_begin = [] { host::CardataModule().default_upgrades[UPGRADE_BREAKDOWN] = 1.0e6f; };
  race.Start(options);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  Car* car = FindCar(0);
  ASSERT_NE(car, nullptr);
  ASSERT_GT(car->GetBreakdownChance(), 1.0f);
  TestDriver lite;   // the lite model: its periodic step draws nothing but the breakdowns
  lite.Bind(car);
  lite.controls.heavy = false;
  lite.Apply();
  PlaceCar(car, Heading(0.0f, StaticHeight(*car), 0.0f, 0.0f), 100.0f);
  car->PostStep();   // the car's speed, 100 m/s

  constexpr uint32_t SEED = 0x1234567u;
  BGRandomSeed(RANDOM_STREAM_PHYSICS, SEED);
  RanmarState expected;
  RanmarInit(&expected, SEED);
  int rolls = 0, without_effect = 0;
  for (int call = 0; call < 4000; ++call) {
    const float distance = car->GetBreakdownDistance();
    const float damage = car->GetDamage(0), brakes = car->GetBrakeFailure();
    const float clutch = car->GetClutch().GetCapacity();
    const bool steering = car->IsPowerSteeringFailed();
    const int engine = car->GetEngineDamageState();
    car->StepPeriodic();
    if (!(car->GetBreakdownDistance() < distance)) continue;
    ++rolls;
    RanmarNext(&expected);   // the roll
    const int kind = KIND_BY_TENTH[std::min(5, static_cast<int>(RanmarNext(&expected) * 60.0f / 10.0f))];
    if (kind == 3) RanmarNext(&expected);   // the brakes' failure
    ASSERT_EQ(BGRandomStateHash(RANDOM_STREAM_PHYSICS), HashBytes(&expected, sizeof expected))
        << "roll " << rolls << ", kind " << kind;
    if (kind == 2) {
      ++without_effect;
      EXPECT_EQ(car->GetDamage(0), damage);
      EXPECT_EQ(car->GetBrakeFailure(), brakes);
      EXPECT_EQ(car->GetClutch().GetCapacity(), clutch);
      EXPECT_EQ(car->IsPowerSteeringFailed(), steering);
      EXPECT_EQ(car->GetEngineDamageState(), engine);
    }
  }
  // 4000 ticks' calls, a pass every eighth: 6.7 km at 100 m/s, one roll per 100 m.
  EXPECT_NEAR(rolls, 4000 * TICK * 100.0f / 100.0f, 1.0f);
  EXPECT_GT(without_effect, 0);
  EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
}

}  // namespace
