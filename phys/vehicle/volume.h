// Collision volume of a physics object: the shape the car's contact handling and the
// drafting pass test against. The phob that owns a volume deletes it (plain deletion: a
// volume has no virtual destructor). Its shape data arrive with the tethers and volumes.
#pragma once

#include <cstdint>

class PhobRoot;

struct Volume {
  PhobRoot* owner = nullptr;   // the phob whose volume list holds it
  uint32_t flags = 0;
};
