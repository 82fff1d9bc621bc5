#include "vehicle/wheel.h"

#include "core/bglog.h"
#include "core/phystask.h"
#include "vehicle/car.h"

namespace {
// One set per car number; the wheels move into the car once it holds its own.
Wheel g_wheels_of_car[MAX_CARS][WHEELS_PER_CAR];
}  // namespace

void Wheel::NewTires() {
  SetTread(1.0f, 1.0f, 1.0f);
  m_blown = false;
}

void Wheel::SetTread(float zone0, float zone1, float zone2) {
  m_tread_left[0] = zone0;
  m_tread_left[1] = zone1;
  m_tread_left[2] = zone2;
}

float Wheel::GetTread(int zone) const {
  BG_ASSERT(zone >= 0 && zone < TREAD_ZONES);
  return m_tread_left[zone];
}

Wheel* WheelsOfCar(int number) {
  BG_ASSERT(number >= 0);
  BG_ASSERT(number < MAX_CARS);
  return g_wheels_of_car[number];
}

Wheel* CarGetWheel(Car* car, int idx) {
  BG_ASSERT_TEXT(car != nullptr, "car != NULL");
  BG_ASSERT_TEXT(idx >= 0 && idx < WHEELS_PER_CAR, "idx >= 0 && idx < ARRAY_N(m_wheel)");
  return &WheelsOfCar(car->GetNumber())[idx];
}
