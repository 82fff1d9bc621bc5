// The ghost car: the car that shows a recorded ghost lap. It registers its number like every
// car, but never collides; the host hands the module an initial ghost lap, which it keeps until
// the race is closed (PhysicsEnd).
#pragma once

#include "vehicle/car.h"

class GhostCar : public Car {
 public:
  bool IsCollidable() const override { return false; }
};

// Creator of the phob type PHOB_TYPE_GHOST_CAR: a new, not yet initialised ghost car.
GhostCar* CreateGhostCarPhob();
// Frees the initial ghost data kept from the host.
void GhostCarFreeInitialGhost();
