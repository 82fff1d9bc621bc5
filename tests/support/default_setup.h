// The stand-in host's default garage set-up, for tests that set up a car's parts themselves.
#pragma once

#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace test_support {

// Every scale in the middle, 35 psi cold, even brake bias and weight.
inline GarageSetup HostDefaultSetup() {
  GarageSetup s{};
  for (int i = 0; i < 8; ++i) s.value[i] = 0.5f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    for (int k = 0; k < 4; ++k) s.value[8 + 5 * i + k] = 0.5f;
    s.value[12 + 5 * i] = 35.0f;   // psi cold
  }
  s.value[29] = 0.5f;   // brake bias
  s.value[39] = 0.5f;   // left weight fraction
  s.value[40] = 0.5f;   // front weight fraction
  return s;
}

}  // namespace test_support
