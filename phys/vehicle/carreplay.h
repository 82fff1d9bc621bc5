// The car's replay events: the payloads of its three event types, how a car writes them and
// how one is replayed on its car. The car queues them (damaging contacts; resets, placements
// and solidity restarts; backfires); the car module's hooks replay them (car.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"

class Car;

// REV_CAR_IMPACT: one damaging contact, in the car's axes.
struct CarImpactEvent {
  uint8_t point[3];      // m, each component over -5..5
  uint8_t unused_3;
  uint16_t impulse[3];   // N*s, each component over -15000..15000
  uint8_t unused_10[2];
  int32_t zero;
  int8_t car_number;
  uint8_t unused_17[3];
};
static_assert(sizeof(CarImpactEvent) == 20 && offsetof(CarImpactEvent, impulse) == 4 &&
              offsetof(CarImpactEvent, zero) == 12 && offsetof(CarImpactEvent, car_number) == 16);

// REV_CAR_REPAIR: the car is shown repaired.
struct CarRepairEvent {
  int8_t car_number;
  uint8_t zero;
};
static_assert(sizeof(CarRepairEvent) == 2);

// REV_CAR_STATE: a backfire.
struct CarStateEvent {
  uint8_t car_number;
  uint8_t unused_1[3];
  uint8_t unused_4[12];
  float velocity[3];         // m/s, world
  float backfire_strength;
};
static_assert(sizeof(CarStateEvent) == 32 && offsetof(CarStateEvent, velocity) == 16 &&
              offsetof(CarStateEvent, backfire_strength) == 28);

// Unused bytes are zero.
void CarImpactEventEncode(CarImpactEvent& out, int car_number, const Vector3D& local_impulse,
                          const Vector3D& local_point);
void CarImpactEventDecode(const CarImpactEvent& event, Vector3D& local_impulse, Vector3D& local_point);
// Rewinding over an impact repairs the car; playing or fast-forwarding applies the damage
// again. A car that is not there (null) is left alone.
void CarImpactEventReplay(Car* car, const CarImpactEvent& event, int direction);
void CarStateEventEncode(CarStateEvent& out, const Car& car, float backfire_strength);
