// The lite car model driven by a test driver, in one process on the host's rigid world: its
// brakes hold a car still on a banked surface and let go at once, full throttle drives it up
// through its gears with only the rear contacts driving and 40 % of the drive on an empty tank,
// a car placed at speed keeps it, drag opposes the motion either way, a car in the air
// collides fully until it lands, the change to the heavy model and back keeps the car's pose
// and speed while the wheels take over the road speed, and both models roll against the same
// resistance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/modules/px.h"
#include "host/modules/terrain.h"
#include "sim/phystask.h"
#include "support/car_placement.h"
#include "support/in_process_race.h"
#include "support/test_driver.h"
#include "vehicle/car.h"

namespace {

using test_support::InProcessRace;
using test_support::PlaceCar;
using test_support::Speed;
using test_support::StaticHeight;
using test_support::TestDriver;

constexpr int TICKS_PER_SECOND = 60;
constexpr int LF = 0, RF = 1, LR = 2, RR = 3;
constexpr uint32_t FULL_COLLISION_BIT = 0x2;

// A frame rolled by `bank` about +Z (its up axis the bank's normal), heading along +Z, its
// origin `height` above the ground at (0, 0, z).
Frame Banked(float bank, float height, float z) {
  Frame f;
  const float s = std::sin(bank), c = std::cos(bank);
  f.rotation.row[0].Set(c, s, 0.0f);
  f.rotation.row[1].Set(-s, c, 0.0f);
  f.rotation.row[2].Set(0.0f, 0.0f, 1.0f);
  f.origin.Set(-s * height, c * height, z);
  return f;
}

const host::PxBody* BodyOf(const Car* car) {
  for (const host::PxBody& body : host::PxWorld().bodies)
    if (body.owner == static_cast<const PhobRoot*>(car)) return &body;
  return nullptr;
}

// One contact's force of a step, as the car handed it to the host.
struct AppliedForce {
  Vector3D force;   // N, world
  Vector3D point;   // m, world
};

class LiteCar : public ::testing::Test {
 protected:
  // One car in the lite model, on flat ground, or on ground banked by `bank` rad about the
  // Z axis (rising toward +X) with nothing else to stand on.
  void StartOneCar(float bank = 0.0f) {
    InProcessRace::Options options;
    if (bank != 0.0f) {
      options.ground = InProcessRace::Ground::TRACK;
      options.before_begin = [bank] {
        host::TerrainState& terrain = host::Terrain();
        const float slope = std::tan(bank);
        terrain.height = [slope](float x, float) { return x * slope; };
        terrain.normal = [bank](float, float) { return PhysVec3{-std::sin(bank), std::cos(bank), 0.0f}; };
        terrain.surface = [](float, float) { return test_support::IN_PROCESS_PAVED_SURFACE; };
        terrain.ground = [](float, float) { return true; };
        host::RigidWorldSettings nothing;
        nothing.ground_plane = false;
        nothing.wall_inner_half_size = 0.0f;
        host::PxWorld().UseRigidWorld(nothing);
      };
    }
    race.Start(options);
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    car = FindCar(0);
    ASSERT_NE(car, nullptr);
    driver.Bind(car);
    driver.controls.heavy = false;
    race.before_cars = [this] { driver.Apply(); };
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
  void Run(float seconds) { race.Ticks(static_cast<int>(seconds * TICKS_PER_SECOND)); }

  // One tick whose forces on the car are kept: the race's tick with a look between the
  // cars' step and the host's.
  std::vector<AppliedForce> InspectTick() {
    ::KZPhysicsUpdate();
    ::PhysTaskPXSectionA_BeginTick();
    race.before_cars();
    ::PhysTaskPXSectionB();
    std::vector<AppliedForce> out;
    for (const host::PxCall& call : host::PxWorld().calls) {
      if (call.op != "ApplyForce") continue;
      out.push_back({Vector3D(call.a.x, call.a.y, call.a.z), Vector3D(call.b.x, call.b.y, call.b.z)});
    }
    race.StepWorld();
    ::PhysTaskPXSectionA_EndTick();
    return out;
  }
  // The force along the car's heading of a wheel's contact; with every wheel on the ground
  // the contacts come first, in the wheel order, before the force at the centre of mass.
  float ForwardForceAt(const std::vector<AppliedForce>& forces, int wheel) const {
    EXPECT_EQ(car->CountWheelsOnGround(), WHEELS_PER_CAR);
    if (forces.size() < WHEELS_PER_CAR) {
      ADD_FAILURE() << forces.size() << " forces";
      return 0.0f;
    }
    return Vector3D::Dot(forces[wheel].force, car->GetFrame().rotation.row[2]);
  }

  InProcessRace race;
  TestDriver driver;
  Car* car = nullptr;
};

// A 10 degree bank: the brakes' holding forces keep the car where it stopped; releasing the
// brake drops them at once and the car slides down the bank.
TEST_F(LiteCar, BrakesHoldTheCarOnABankAndLetGoAtOnce) {
  const float bank = 10.0f * RADIANS_PER_DEGREE;
  StartOneCar(bank);
  PlaceCar(car, Banked(bank, StaticHeight(*car), 0.0f), 0.0f);
  driver.controls.brake = 1.0f;
  Run(3.0f);
  ASSERT_EQ(car->CountWheelsOnGround(), WHEELS_PER_CAR);
  const Vector3D held = car->GetPosition();
  Run(3.0f);
  Vector3D creep;
  Vector3D::Sub(creep, car->GetPosition(), held);
  EXPECT_LT(Vector3D::Length(creep), 0.02f);
  EXPECT_LT(Speed(*car), 0.02f);
  EXPECT_GT(car->GetFrame().rotation.row[1].y, std::cos(bank) - 0.01f);

  driver.controls.brake = 0.0f;
  Run(2.0f);
  Vector3D slide;
  Vector3D::Sub(slide, car->GetPosition(), held);
  EXPECT_LT(slide.x, -0.05f) << "down the bank";
  EXPECT_LT(car->GetVelocity().x, 0.0f);
}

// Full throttle from a standstill: the car shifts up one gear at a time at its shift points,
// gains speed all the way, and its engine stays below the redline.
TEST_F(LiteCar, FullThrottleDrivesUpThroughTheGears) {
  StartOneCar();
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), 0.0f);
  driver.controls.throttle = 1.0f;
  int gear = 0;
  float last_speed = 0.0f;
  const float redline = car->GetEngine().GetRedline();
  for (int tick = 0; tick < 40 * TICKS_PER_SECOND; ++tick) {
    race.Tick();
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    const int now = car->GetCurrentGear();
    if (now != gear) {
      ASSERT_EQ(now, gear + 1) << "at tick " << tick;
      if (gear >= 1) {
        const float output_rpm = car->GetForwardSpeed() / car->GetSpeedPerRPM();
        EXPECT_NEAR(output_rpm, car->GetGearInfo()[gear - 1].upshift, 0.05f * car->GetGearInfo()[gear - 1].upshift);
      }
      gear = now;
    }
    ASSERT_LE(car->GetEngineRPM(), redline) << "at tick " << tick;
    if (tick % TICKS_PER_SECOND == 0 && tick > 0) {
      EXPECT_GT(Speed(*car), last_speed) << "at tick " << tick;
      last_speed = Speed(*car);
    }
  }
  EXPECT_GE(gear, 3);
  EXPECT_GT(Speed(*car), 50.0f);
  EXPECT_FALSE(car->IsEngineDead());
  EXPECT_EQ(car->GetGear(), car->GetCurrentGear());
  for (int i = 0; i < WHEELS_PER_CAR; ++i) EXPECT_TRUE(car->GetWheels()[i].IsOnGround()) << i;
}

// At speed in top gear: only the rear contacts drive (the front ones carry only their share
// of the rolling and air drag), and with the tank run dry the drive is 40 % of what it was.
TEST_F(LiteCar, OnlyTheRearWheelsDriveAndAnEmptyTankLeavesFortyPercent) {
  StartOneCar();
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), 40.0f);
  driver.controls.throttle = 1.0f;
  for (int tick = 0; tick < 20 * TICKS_PER_SECOND && car->GetCurrentGear() < car->GetNumGears(); ++tick) race.Tick();
  const int gear = car->GetCurrentGear();
  ASSERT_EQ(gear, car->GetNumGears());

  const std::vector<AppliedForce> fuelled = InspectTick();
  const float front_full = ForwardForceAt(fuelled, LF);
  const float drive_full = ForwardForceAt(fuelled, LR) - front_full;
  EXPECT_LT(front_full, 0.0f);
  EXPECT_NEAR(ForwardForceAt(fuelled, RF), front_full, 1.0f);
  EXPECT_NEAR(ForwardForceAt(fuelled, RR) - front_full, drive_full, 1.0f);
  EXPECT_GT(drive_full, 500.0f);

  car->SetFuelFraction(0.0f);
  const std::vector<AppliedForce> empty = InspectTick();
  ASSERT_EQ(car->GetCurrentGear(), gear);
  EXPECT_EQ(car->GetFuel(), 0.0f);
  const float drive_empty = ForwardForceAt(empty, LR) - ForwardForceAt(empty, LF);
  // Fuelled again, one tick later: the mean of the two fuelled ticks stands for the empty one.
  car->SetFuelFraction(1.0f);
  const std::vector<AppliedForce> refuelled = InspectTick();
  const float drive_after = ForwardForceAt(refuelled, LR) - ForwardForceAt(refuelled, LF);
  EXPECT_NEAR(drive_empty / (0.5f * (drive_full + drive_after)), 0.4f, 0.01f);
}

// A car placed at speed runs on at that speed: the step after the placement takes no road
// speed from before it for a change of speed.
TEST_F(LiteCar, ACarPlacedAtSpeedKeepsItsSpeed) {
  StartOneCar();
  ASSERT_LT(Speed(*car), 0.1f);
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), 40.0f);
  EXPECT_FLOAT_EQ(car->GetForwardSpeed(), 40.0f);
  race.Tick();
  EXPECT_NEAR(Speed(*car), 40.0f, 1.0f);
}

// Rolling resistance and air drag oppose the motion either way: coasting backwards, the front
// contacts (which do not drive) push the car forwards as hard as they hold it back coasting
// forwards.
TEST_F(LiteCar, DragOpposesTheMotionBackwardsToo) {
  StartOneCar();
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), 30.0f);
  const float forwards = ForwardForceAt(InspectTick(), LF);
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), -30.0f);
  const float backwards = ForwardForceAt(InspectTick(), LF);
  EXPECT_LT(forwards, 0.0f);
  EXPECT_NEAR(backwards, -forwards, 0.02f * -forwards);
}

// Dropped from a metre up the car collides fully while in the air, and goes back to the lite
// model's collision once it stands on its wheels.
TEST_F(LiteCar, CollidesFullyInTheAirUntilItLands) {
  StartOneCar();
  PlaceCar(car, Banked(0.0f, StaticHeight(*car) + 1.0f, 0.0f), 0.0f);
  race.Ticks(2);
  const host::PxBody* body = BodyOf(car);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(car->CountWheelsOnGround(), 0);
  EXPECT_NE(static_cast<uint32_t>(body->collision_mask) & FULL_COLLISION_BIT, 0u);
  Run(3.0f);
  EXPECT_EQ(car->CountWheelsOnGround(), WHEELS_PER_CAR);
  EXPECT_EQ(static_cast<uint32_t>(BodyOf(car)->collision_mask) & FULL_COLLISION_BIT, 0u);
  EXPECT_LT(Speed(*car), 0.1f);
}

// The change of model leaves the body alone: at the change to the heavy model each wheel
// takes over the road speed as its spin and the gearbox the lite model's gear, and the car runs
// on at its speed and heading; back in the lite model the working camber is the set-up's again
// and the car still runs on.
TEST_F(LiteCar, ChangingModelsKeepsPoseAndSpeed) {
  StartOneCar();
  PlaceCar(car, Banked(0.0f, StaticHeight(*car), -4000.0f), 30.0f);
  driver.controls.throttle = 0.5f;
  Run(2.0f);
  const Frame before = car->GetFrame();
  const Vector3D velocity = car->GetVelocity();
  const int gear = car->GetCurrentGear();
  ASSERT_GE(gear, 1);

  car->SetHeavyPhysics(true);
  driver.controls.heavy = true;
  driver.controls.auto_shift = false;
  driver.controls.gear = gear;
  EXPECT_TRUE(car->IsHeavyPhysics());
  EXPECT_EQ(car->GetFrame().origin.z, before.origin.z);
  EXPECT_EQ(car->GetVelocity().z, velocity.z);
  EXPECT_EQ(car->GetTransmission().GetSelectedGear(), gear);
  const float road_speed = Vector3D::Dot(velocity, before.rotation.row[2]);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = car->GetWheels()[i];
    EXPECT_NEAR(wheel.GetSpin() * wheel.GetRadius(), road_speed, 0.01f * road_speed) << i;
  }

  // Half a second of the heavy model at the same throttle: no jump, no spin, no stop.
  race.Ticks(30);
  EXPECT_NEAR(Speed(*car), Vector3D::Length(velocity), 2.0f);
  EXPECT_GT(car->GetFrame().rotation.row[2].z, 0.999f);
  EXPECT_GT(car->GetFrame().rotation.row[1].y, 0.999f);
  EXPECT_NEAR(car->GetPosition().y, before.origin.y, 0.05f);
  EXPECT_EQ(car->CountWheelsOnGround(), WHEELS_PER_CAR);

  car->SetHeavyPhysics(false);
  driver.controls.heavy = false;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = car->GetWheels()[i];
    EXPECT_EQ(wheel.GetCamberAngle(), wheel.GetSetup().m_static_camber) << i;
  }
  const float heavy_speed = Speed(*car);
  race.Ticks(30);
  EXPECT_NEAR(Speed(*car), heavy_speed, 2.0f);
  EXPECT_GT(car->GetFrame().rotation.row[2].z, 0.999f);
  EXPECT_NEAR(car->GetPosition().y, before.origin.y, 0.05f);
  EXPECT_EQ(car->CountWheelsOnGround(), WHEELS_PER_CAR);
}

// The lite model's rolling resistance is the heavy model's four wheels' together: the same
// car loses as much to its tyres in either model.
TEST_F(LiteCar, RollsAgainstTheHeavyModelsRollingResistance) {
  StartOneCar();
  float wheels = 0.0f;   // N per m/s
  for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels += car->GetWheels()[i].GetSetup().m_roll_resistance;
  EXPECT_GT(wheels, 0.0f);
  EXPECT_NEAR(car->GetRollingResistance(), wheels, 1e-4f * wheels);
}

}  // namespace
