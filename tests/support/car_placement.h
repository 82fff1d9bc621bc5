// A car of a race run in one process (in_process_race.h), put where a test wants it and read
// as a test measures it: frames on flat ground, the height its springs hold it at, and its
// speed and yaw rate. The symmetric set-up lays the track's set-up keys over the oval's own,
// which is built for its left turns and pulls a car off a straight line on flat ground.
#pragma once

#include <cmath>

#include "sim/phystask.h"
#include "vehicle/car.h"

namespace test_support {

constexpr const char* SYMMETRIC_SETUP =
    "[Physics]\n"
    "tire_stagger = 0.0\n"
    "lcamber = 0.0\n"
    "rcamber = 0.0\n";

// A frame on the flat ground heading `heading` radians from +Z toward +X, its origin at
// (x, height, z). Rows: X lateral, Y up, Z forward, with X x Y = Z.
inline Frame Heading(float x, float height, float z, float heading) {
  Frame f;
  const float s = std::sin(heading), c = std::cos(heading);
  f.rotation.row[0].Set(c, 0.0f, -s);
  f.rotation.row[1].Set(0.0f, 1.0f, 0.0f);
  f.rotation.row[2].Set(s, 0.0f, c);
  f.origin.Set(x, height, z);
  return f;
}

// Moves the car and hands its new state to the host at once, as the restart does before a
// race's first step.
inline void PlaceCar(Car* car, const Frame& frame, float speed) {
  car->PlaceAt(frame, speed);
  PhysTaskSyncCarsToPX();
}

// Where the set-up puts the centre of mass above the ground: every spring carrying its
// static load at its static compression.
inline float StaticHeight(const Car& car) {
  float sum = 0.0f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const WheelSetup& s = car.GetWheels()[i].GetSetup();
    sum += -(s.m_attach.y + s.m_static_compression);
  }
  return sum / WHEELS_PER_CAR;
}

inline float Speed(const Car& car) { return Vector3D::Length(car.GetVelocity()); }
inline float ForwardSpeed(const Car& car) {
  return Vector3D::Dot(car.GetVelocity(), car.GetFrame().rotation.row[2]);
}
// rad/s about the car's up axis; positive turns toward +X.
inline float Yaw(const Car& car) {
  return Vector3D::Dot(car.GetAngularVelocity(), car.GetFrame().rotation.row[1]);
}

}  // namespace test_support
