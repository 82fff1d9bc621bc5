#include "sim/scenariohandlers.h"

#include "core/util.h"
#include "sim/phystask.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

static_assert(sizeof(CarWheelSet) / sizeof(Wheel*) == WHEELS_PER_CAR);

namespace {

constexpr float PUSH_IMPULSE = 8900.0f;        // N*s, a standard push
constexpr float PUSH_MIN_SCALE = 0.1f;         // |value| at or below it gives the standard push
constexpr float PUSH_POINT_AHEAD = 10.0f;      // m ahead of the car's origin along its Z axis

void GetWheels(Car* car, CarWheelSet& out) {
  Wheel* wheels = car->GetWheels();
  for (int i = 0; i < WHEELS_PER_CAR; ++i) out[i] = &wheels[i];
}

}  // namespace

void ScenarioBegin() {
  ScenarioReset();
  ScenarioAddHandler(SCENARIO_EVENT_BLOW_TIRE, ScenarioOnBlowTire);
  ScenarioAddHandler(SCENARIO_EVENT_PUSH, ScenarioOnPush);
  ScenarioAddHandler(SCENARIO_EVENT_TIRE_WEAR, ScenarioOnTireWear);
  ScenarioAddHandler(SCENARIO_EVENT_FUEL, ScenarioOnFuel);
}

int ScenarioBlowTireWheel(float value) {
  // Range first: converting NaN or a float beyond any int is undefined. Every value in
  // (-1, 4) truncates into -0..3, so no valid wheel is lost.
  if (!(value > -1.0f && value < static_cast<float>(WHEELS_PER_CAR))) return -1;
  return static_cast<int>(value);
}

void ScenarioPushOf(const Frame& frame, float value, Vector3D& impulse, Vector3D& point) {
  const float scale = Abs(value) > PUSH_MIN_SCALE ? PUSH_IMPULSE * value : PUSH_IMPULSE;
  Vector3D::Scale(impulse, frame.rotation.row[0], scale);
  Vector3D::AddScaled(point, frame.origin, frame.rotation.row[2], PUSH_POINT_AHEAD);
}

void ScenarioBlowTireOn(const CarWheelSet& wheels, float value) {
  const int w = ScenarioBlowTireWheel(value);
  if (w >= 0) wheels[w]->BlowTire();
}

void ScenarioSetTireWearOn(const CarWheelSet& wheels, float value) {
  const float tread = Clamp(value, 0.0f, 1.0f);
  for (Wheel* wheel : wheels) wheel->SetTread(tread, tread, tread);
}

void ScenarioOnBlowTire(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  CarWheelSet wheels;
  GetWheels(car, wheels);
  ScenarioBlowTireOn(wheels, e.value);
}

void ScenarioOnPush(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  Vector3D impulse;
  Vector3D point;
  ScenarioPushOf(car->GetFrame(), e.value, impulse, point);
  car->ApplyImpulse(impulse, point);
}

void ScenarioOnTireWear(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  CarWheelSet wheels;
  GetWheels(car, wheels);
  ScenarioSetTireWearOn(wheels, e.value);
}

void ScenarioOnFuel(const ScenarioEvent& e) {
  if (Car* car = FindCar(e.car)) car->SetFuelFraction(e.value);
}
