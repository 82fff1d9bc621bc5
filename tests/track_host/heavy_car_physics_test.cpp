// The heavy stock car against facts its code does not restate, in one process on the host's
// rigid world: held on a circle of fixed radius its side acceleration is its speed times its
// yaw rate and never more than the friction its tyres' data allow at the loads they carry,
// and a left turn mirrors a right one; with the brakes locked it slides to a stop on what the
// library's own tyre gives a locked tread; a lap of the default oval rides the banking as a
// banked turn does; and at full throttle it burns the fuel the engine's data give for the
// engine's work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/track/track_model.h"
#include "host/values/value_store.h"
#include "support/car_placement.h"
#include "support/one_car_race.h"
#include "vehicle/car.h"
#include "vehicle/tire.h"

namespace {

using test_support::ForwardSpeed;
using test_support::Heading;
using test_support::InProcessRace;
using test_support::PlaceCar;
using test_support::Speed;
using test_support::StaticHeight;
using test_support::TICKS_PER_SECOND;
using test_support::Yaw;

constexpr float TICK = SECONDS_PER_TICK;
constexpr float GRAVITY = 9.81f;
constexpr float STOCK_WHEELBASE = 110.0f * 0.0254f;   // m
constexpr float STOCK_STEER_LOCK = 0.349f;            // rad of road wheel at full lock, set-up's middle

// The car's acceleration over its last tick, from its velocity.
class Accelerometer {
 public:
  explicit Accelerometer(const Car& car) : m_car(car), m_last(car.GetVelocity()) {}
  Vector3D Next() {
    Vector3D a;
    Vector3D::Sub(a, m_car.GetVelocity(), m_last);
    Vector3D::Scale(a, a, 1.0f / TICK);
    m_last = m_car.GetVelocity();
    return a;
  }

 private:
  const Car& m_car;
  Vector3D m_last;
};

// ---- A turn of fixed radius ---------------------------------------------------------------

// A driver holding the car on a circle at a speed that rises slowly: the steer that turns a
// car of its wheelbase on the circle, corrected for the distance off it and the heading off
// its tangent; the throttle against the speed asked.
class CircleDriver {
 public:
  static constexpr float RADIUS = 60.0f;              // m
  static constexpr float FIRST_SPEED = 15.0f;         // m/s
  static constexpr float SPEED_RISE = 0.2f;           // m/s per s: slow enough to stay steady
  static constexpr float STEER_PER_METRE_OFF = 0.05f;
  static constexpr float STEER_PER_HEADING_OFF = 1.0f;
  static constexpr float THROTTLE_PER_METRE_PER_SECOND = 0.3f;
  static constexpr float THROTTLE_HELD = 0.2f;

  // The car at the origin heading along +Z; the circle's centre to its +X side (side +1,
  // turning the way a positive steer turns) or to its -X side (side -1).
  explicit CircleDriver(float side) : side(side), centre(side * RADIUS, 0.0f, 0.0f) {}

  float Off(const Car& car) const {   // m outside the circle
    Vector3D d;
    Vector3D::Sub(d, car.GetPosition(), centre);
    d.y = 0.0f;
    return Vector3D::Length(d) - RADIUS;
  }
  void Steer(const Car& car, float seconds, test_support::TestDriver::Controls& controls) const {
    Vector3D d;
    Vector3D::Sub(d, car.GetPosition(), centre);
    d.y = 0.0f;
    const float distance = Vector3D::Length(d);
    const Vector3D tangent(side * d.z / distance, 0.0f, -side * d.x / distance);
    const Vector3D& forward = car.GetFrame().rotation.row[2];
    const float heading_off = forward.x * tangent.z - forward.z * tangent.x;   // toward +X positive
    const float kinematic = std::atan(STOCK_WHEELBASE / RADIUS) / STOCK_STEER_LOCK;
    controls.steer = std::clamp(side * (kinematic + STEER_PER_METRE_OFF * (distance - RADIUS)) -
                                    STEER_PER_HEADING_OFF * heading_off,
                                -1.0f, 1.0f);
    const float asked = FIRST_SPEED + SPEED_RISE * seconds;
    controls.throttle =
        std::clamp(THROTTLE_PER_METRE_PER_SECOND * (asked - Speed(car)) + THROTTLE_HELD, 0.0f, 1.0f);
  }

  const float side;
  const Vector3D centre;
};

// One second of the turn, averaged.
struct TurnSecond {
  float speed = 0.0f;       // m/s
  float side_accel = 0.0f;  // m/s^2 toward the centre, from the velocity's change
  float speed_x_yaw = 0.0f; // m/s^2, speed times the yaw rate toward the centre
  float off = 0.0f;         // m outside the circle, at the end
  float steer = 0.0f;       // toward the centre
  float grip_used = 0.0f;   // mass x side acceleration over the tyres' friction at their loads
};

// The tyres' friction at the loads they carry: what the tyre data allow them to push.
float TyreFriction(const Car& car) {
  float sum = 0.0f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = car.GetWheels()[i];
    sum += wheel.GetTire()->GetFriction(wheel.GetLoad()) * wheel.GetLoad();
  }
  return sum;
}

class HeavyCarPhysics : public test_support::OneCarRace {
 protected:
  // The started car driven round the circle until it runs wide of it: past its grip.
  std::vector<TurnSecond> DriveTheCircle(float side);
};

std::vector<TurnSecond> HeavyCarPhysics::DriveTheCircle(float side) {
  CircleDriver circle(side);
  PlaceCar(car, Heading(0.0f, StaticHeight(*car), 0.0f, 0.0f), CircleDriver::FIRST_SPEED);
  int ticks = 0;
  race.before_cars = [&] {
    circle.Steer(*car, ticks * TICK, driver.controls);
    driver.Apply();
  };
  Accelerometer accelerometer(*car);
  std::vector<TurnSecond> seconds;
  TurnSecond sum;
  while (ticks < 90 * TICKS_PER_SECOND && std::fabs(circle.Off(*car)) < 10.0f) {
    race.Tick();
    ++ticks;
    const Vector3D a = accelerometer.Next();
    const Vector3D& v = car->GetVelocity();
    const float speed = Speed(*car);
    const Vector3D inward(side * v.z / speed, 0.0f, -side * v.x / speed);
    const float side_accel = Vector3D::Dot(a, inward);
    sum.speed += speed;
    sum.side_accel += side_accel;
    sum.speed_x_yaw += side * speed * Yaw(*car);
    sum.steer += side * driver.controls.steer;
    sum.grip_used += car->GetMass() * side_accel / TyreFriction(*car);
    if (ticks % TICKS_PER_SECOND == 0) {
      TurnSecond mean;
      mean.speed = sum.speed / TICKS_PER_SECOND;
      mean.side_accel = sum.side_accel / TICKS_PER_SECOND;
      mean.speed_x_yaw = sum.speed_x_yaw / TICKS_PER_SECOND;
      mean.steer = sum.steer / TICKS_PER_SECOND;
      mean.grip_used = sum.grip_used / TICKS_PER_SECOND;
      mean.off = circle.Off(*car);
      seconds.push_back(mean);
      sum = TurnSecond{};
    }
    if (InProcessRace::Failed()) break;
  }
  return seconds;
}

TEST_F(HeavyCarPhysics, OnACircleTheSideAccelerationIsSpeedTimesYawAndWithinTheTyresFriction) {
  constexpr size_t ENTRY_SECONDS = 6;   // the car swings onto the circle and settles
  std::vector<TurnSecond> turn[2];   // toward +X, toward -X
  for (int i = 0; i < 2; ++i) {
    StartOneCar();
    StartEngine();
    turn[i] = DriveTheCircle(i == 0 ? 1.0f : -1.0f);
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "toward +X" : "toward -X");
    ASSERT_GT(turn[i].size(), 20u);
    float most_grip_used = 0.0f;
    int held = 0;
    for (size_t s = ENTRY_SECONDS; s < turn[i].size(); ++s) {
      SCOPED_TRACE(testing::Message() << "second " << s);
      const TurnSecond& t = turn[i][s];
      // Never more than the tyres' friction, whatever the car does at its limit.
      EXPECT_LT(t.grip_used, 1.0f);
      most_grip_used = std::max(most_grip_used, t.grip_used);
      if (std::fabs(t.off) > 1.0f) continue;
      // Held on the circle: a steady turn of its radius.
      ++held;
      EXPECT_NEAR(t.side_accel, t.speed_x_yaw, 0.02f * t.speed_x_yaw);
      EXPECT_NEAR(t.side_accel, t.speed * t.speed / (CircleDriver::RADIUS + t.off), 0.03f * t.side_accel);
    }
    EXPECT_GT(held, 10);
    // It reached its limit and used most of its tyres' grip there (the front tyres' grip ends
    // the turn: the rear ones keep some to spare).
    EXPECT_GT(most_grip_used, 0.75f);
    EXPECT_GT(turn[i].back().off, 5.0f) << "it ran wide at the end";
  }
  // The two turns mirror each other, second by second.
  const size_t seconds = std::min(turn[0].size(), turn[1].size());
  for (size_t s = ENTRY_SECONDS; s < seconds && std::fabs(turn[0][s].off) < 1.0f; ++s) {
    SCOPED_TRACE(testing::Message() << "second " << s);
    EXPECT_NEAR(turn[1][s].speed, turn[0][s].speed, 0.005f * turn[0][s].speed);
    EXPECT_NEAR(turn[1][s].side_accel, turn[0][s].side_accel, 0.01f * turn[0][s].side_accel);
    EXPECT_NEAR(turn[1][s].steer, turn[0][s].steer, 0.02f * turn[0][s].steer);
  }
}

// ---- Locked brakes ----------------------------------------------------------------------

// What the library's tyre pushes a locked tread with at each wheel's load: the car's
// deceleration, times its mass, while all four slide.
float LockedTyreForce(const Car& car) {
  float sum = 0.0f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = car.GetWheels()[i];
    const Tire& tyre = *wheel.GetTire();
    const TireGrip grip = tyre.GetGrip(wheel.GetLoad(), 1.0f, 1.0f, 0.0f, 0.0f);
    const TireSlip slip = TireNormaliseSlip(grip, 0.0f, -1.0f, 0.0f);
    sum += std::fabs(tyre.GetCombinedForce(grip, slip, std::fabs(slip.longitudinal)).longitudinal);
  }
  return sum;
}

// Full brake from 30 m/s with no anti-lock help: every wheel locks, the car slides straight
// to a stop on the locked treads' force, and never decelerates harder than the tyres' grip.
TEST_F(HeavyCarPhysics, LockedBrakesSlideTheCarToAStopOnTheLockedTyresForce) {
  constexpr float LOCKED_SPIN = 0.5f;   // rad/s: the tread creeps at under 0.2 m/s
  StartOneCar();
  const float initial_speed = 30.0f;
  const Frame start = Heading(-4000.0f, StaticHeight(*car), 0.0f, 1.5707964f);
  PlaceCar(car, start, initial_speed);
  Run(0.5f);
  driver.controls.hardcore = true;
  driver.controls.brake = 1.0f;
  Accelerometer accelerometer(*car);
  float locked_decel = 0.0f, locked_force = 0.0f, peak_friction = 0.0f;
  int locked_ticks = 0, ticks = 0;
  const float braked_from = Speed(*car);
  for (; ticks < 10 * TICKS_PER_SECOND && Speed(*car) > 1.0f; ++ticks) {
    race.Tick();
    const float decel = -Vector3D::Dot(accelerometer.Next(), car->GetFrame().rotation.row[2]);
    bool all_locked = Speed(*car) > 3.0f;
    for (int i = 0; i < WHEELS_PER_CAR; ++i) all_locked = all_locked && car->GetWheels()[i].GetSpin() < LOCKED_SPIN;
    if (!all_locked) continue;
    ++locked_ticks;
    locked_decel += decel;
    locked_force += LockedTyreForce(*car);
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      const Wheel& wheel = car->GetWheels()[i];
      peak_friction += wheel.GetTire()->GetLongFriction(wheel.GetLoad()) * wheel.GetLoad();
    }
  }
  ASSERT_GT(locked_ticks, TICKS_PER_SECOND) << "the brakes locked every wheel";
  const float mass = car->GetMass();
  EXPECT_NEAR(locked_decel / locked_ticks, locked_force / locked_ticks / mass,
              0.1f * locked_force / locked_ticks / mass);
  EXPECT_LT(braked_from / (ticks * TICK), peak_friction / locked_ticks / mass) << "within the grip";
  EXPECT_GT(ForwardSpeed(*car), -0.5f);
  EXPECT_GT(Vector3D::Dot(car->GetFrame().rotation.row[2], start.rotation.row[2]), 0.998f) << "straight";
}

// ---- A lap of the oval --------------------------------------------------------------------

// A driver along the oval's centre line at a steady speed: it steers for a point of the line
// ahead as a car of its wheelbase would turn onto it.
class CenterLineDriver {
 public:
  static constexpr double LOOK_AHEAD = 30.0;   // m of the line
  static constexpr float THROTTLE_PER_METRE_PER_SECOND = 0.3f;
  static constexpr float THROTTLE_HELD = 0.3f;

  CenterLineDriver(const host::TrackModel& track, float speed) : m_track(track), m_speed(speed) {}
  void Drive(const Car& car, test_support::TestDriver::Controls& controls) const {
    const Vector3D& p = car.GetPosition();
    const host::TrackCoordinates here = m_track.Locate(p.x, p.z);
    const PhysVec2 aim = m_track.GroundPoint(here.station + LOOK_AHEAD, 0.0);
    const Vector3D to_aim(aim.x - p.x, 0.0f, aim.z - p.z);
    const float x = Vector3D::Dot(to_aim, car.GetFrame().rotation.row[0]);
    const float z = Vector3D::Dot(to_aim, car.GetFrame().rotation.row[2]);
    const float wheel = std::atan(2.0f * STOCK_WHEELBASE * std::sin(std::atan2(x, z)) / std::hypot(x, z));
    controls.steer = std::clamp(wheel / STOCK_STEER_LOCK, -1.0f, 1.0f);
    controls.throttle =
        std::clamp(THROTTLE_PER_METRE_PER_SECOND * (m_speed - Speed(car)) + THROTTLE_HELD, 0.0f, 1.0f);
  }

 private:
  const host::TrackModel& m_track;
  const float m_speed;
};

// A frame standing on the track's surface at a station of its centre line, heading along it,
// the car's centre of mass at its springs' height above the surface.
Frame OnTheTrack(const host::TrackModel& track, double station, float height) {
  const PhysVec2 p = track.GroundPoint(station, 0.0), ahead = track.GroundPoint(station + 1.0, 0.0);
  const host::TrackModel::Ground ground = track.GroundAt(p.x, p.z);
  const Vector3D up(ground.normal.x, ground.normal.y, ground.normal.z);
  Vector3D forward(ahead.x - p.x, 0.0f, ahead.z - p.z);
  Vector3D::AddScaled(forward, forward, up, -Vector3D::Dot(forward, up));
  forward.Normalize();
  Frame f;
  Vector3D::Cross(f.rotation.row[0], up, forward);
  f.rotation.row[1] = up;
  f.rotation.row[2] = forward;
  f.origin.Set(p.x, ground.height, p.z);
  Vector3D::AddScaled(f.origin, f.origin, up, height);
  return f;
}

// rad by which the centre line turns from `half` metres before a station to `half` after.
float Turning(const host::TrackModel& track, double station, double half) {
  const PhysVec2 a = track.GroundPoint(station - half, 0.0), b = track.GroundPoint(station - half + 1.0, 0.0);
  const PhysVec2 c = track.GroundPoint(station + half, 0.0), d = track.GroundPoint(station + half + 1.0, 0.0);
  const float before = std::atan2(b.z - a.z, b.x - a.x), after = std::atan2(d.z - c.z, d.x - c.x);
  return std::fabs(std::remainder(after - before, 6.2831853f));
}

// At 40 m/s round the default oval (straights banked 5 degrees, turns of 225 m banked 24):
// the lap takes its length over the speed, the car keeps to the line, and in the middle of a
// turn and of a straight it presses on the surface and across it as a car on a banked curve
// does: across the surface (v^2/R cos b - g sin b), into it (v^2/R sin b + g cos b).
TEST_F(HeavyCarPhysics, ALapOfTheOvalRidesItsBanking) {
  constexpr float SPEED = 40.0f;                       // m/s
  constexpr float TURN_RADIUS = 225.05f;               // m, of the centre line
  constexpr float TURN_BANKING = 24.0f * 0.017453292f;
  constexpr float STRAIGHT_BANKING = 5.0f * 0.017453292f;
  constexpr double MIDDLE_HALF_LENGTH = 150.0;         // m
  InProcessRace::Options options;
  options.ground = InProcessRace::Ground::TRACK;
  StartOneCar(options);
  const host::TrackModel& track = *host::CurrentTrack();
  const double lap = track.LapLength();
  const double first_station = 10.0;
  PlaceCar(car, OnTheTrack(track, first_station, StaticHeight(*car)), SPEED);
  const CenterLineDriver line(track, SPEED);
  race.before_cars = [&] {
    line.Drive(*car, driver.controls);
    driver.Apply();
  };
  Accelerometer accelerometer(*car);
  double travelled = 0.0, station = first_station;
  float widest = 0.0f;
  struct Pressing {
    float across = 0.0f, into = 0.0f, speed = 0.0f;
    int ticks = 0;
  } turn, straight;
  int ticks = 0;
  for (; ticks < 2 * TICKS_PER_SECOND * lap / SPEED && travelled < lap; ++ticks) {
    race.Tick();
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    const Vector3D& p = car->GetPosition();
    const host::TrackCoordinates here = track.Locate(p.x, p.z);
    travelled += std::remainder(here.station - station, lap);
    station = here.station;
    widest = std::max(widest, static_cast<float>(std::fabs(here.latitude)));
    // What the body feels: its acceleration with gravity taken out, on its own axes.
    Vector3D felt = accelerometer.Next();
    felt.y += GRAVITY;
    // The middle of a turn or of a straight: 150 m either way lie in it.
    const float turning = Turning(track, here.station, MIDDLE_HALF_LENGTH);
    Pressing* where = nullptr;
    if (turning > 0.99f * 2.0f * MIDDLE_HALF_LENGTH / TURN_RADIUS) where = &turn;
    if (turning < 1e-3f) where = &straight;
    if (where == nullptr || ticks < TICKS_PER_SECOND) continue;
    where->across += std::fabs(Vector3D::Dot(felt, car->GetFrame().rotation.row[0]));
    where->into += Vector3D::Dot(felt, car->GetFrame().rotation.row[1]);
    where->speed += Speed(*car);
    ++where->ticks;
  }
  EXPECT_GE(travelled, lap);
  EXPECT_NEAR(ticks * TICK, lap / SPEED, 0.02 * lap / SPEED);
  EXPECT_LT(widest, 2.0f) << "m off the centre line";
  struct Expected {
    const char* where;
    const Pressing& pressing;
    float radius, banking;
  } cases[] = {{"turn", turn, TURN_RADIUS, TURN_BANKING}, {"straight", straight, 1e9f, STRAIGHT_BANKING}};
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_GT(c.pressing.ticks, TICKS_PER_SECOND);
    const float v = c.pressing.speed / c.pressing.ticks;
    const float centripetal = v * v / c.radius;
    const float across = std::fabs(centripetal * std::cos(c.banking) - GRAVITY * std::sin(c.banking));
    const float into = centripetal * std::sin(c.banking) + GRAVITY * std::cos(c.banking);
    EXPECT_NEAR(c.pressing.across / c.pressing.ticks, across, 0.02f * GRAVITY);
    EXPECT_NEAR(c.pressing.into / c.pressing.ticks, into, 0.02f * into);
  }
}

// ---- Fuel ---------------------------------------------------------------------------------

// Full throttle up through the gears: while the engine turns at its peak-power speed it does
// the data's peak power and its own friction's work, and burns the data's fuel per
// horsepower-hour of that work.
TEST_F(HeavyCarPhysics, FullThrottleBurnsTheEnginesFuelPerHorsepowerHour) {
  constexpr double WATTS_PER_HP = 2685600.0 / 3600.0;   // the library's horsepower-hour, 2.6856 MJ
  constexpr double LITRES_PER_GALLON = 3.79;
  constexpr double N_M_PER_LB_FT = 1.3515152;
  constexpr double RAD_PER_SEC_PER_RPM = 0.10471976;
  host::ValueStore& store = host::ValueStore::Instance();
  StartOneCar();
  const BGValueTableHandle engine = store.TryTable(store.TryFile("stock.car/physics.val"), "EngineNormal");
  ASSERT_NE(engine, nullptr);
  const double power_rpm = store.GetReal(engine, "power_rpm");
  const double friction_torque = store.GetReal(engine, "drag") * N_M_PER_LB_FT * power_rpm;   // N*m
  const double work_rate =   // W
      store.GetReal(engine, "power_max") * WATTS_PER_HP + friction_torque * power_rpm * RAD_PER_SEC_PER_RPM;
  const double litres_per_second =
      store.GetReal(engine, "fuel_consumption") * LITRES_PER_GALLON * work_rate / WATTS_PER_HP / 3600.0;

  const float start = -4700.0f;
  PlaceCar(car, Heading(start, StaticHeight(*car), start, 0.7853982f), 30.0f);
  driver.controls.throttle = 1.0f;
  Run(1.0f);   // the throttle fully open
  double burnt = 0.0;
  int ticks_at_peak = 0;
  for (int tick = 0; tick < 60 * TICKS_PER_SECOND && car->GetPosition().x < 4700.0f; ++tick) {
    const float fuel = car->GetFuel();
    const bool at_peak = std::fabs(car->GetEngineRPM() - power_rpm) < 0.01 * power_rpm;
    race.Tick();
    if (!at_peak || car->GetEngineThrottle() < 0.999f) continue;
    burnt += fuel - car->GetFuel();
    ++ticks_at_peak;
  }
  ASSERT_GT(ticks_at_peak, TICKS_PER_SECOND / 2);
  EXPECT_NEAR(burnt, litres_per_second * ticks_at_peak * TICK, 0.03 * litres_per_second * ticks_at_peak * TICK);
}

}  // namespace
