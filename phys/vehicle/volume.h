// Collision volume of a physics object: a collision-class tag that decides, for a pair of
// objects in contact, whether and on which side the car's contact handling takes back spin;
// also the contact impulse of one body against immovable ground (the wheel's bottoming out).
// The phob that owns a volume deletes it (plain deletion: a volume has no virtual destructor).
#pragma once

#include <cstdint>

#include "core/math.h"

class PhobDyno;

// Collision class bits.
enum : uint32_t {
  VOLUME_CLASS_RESPONSE_1 = 0x1,   // response bit that counts across groups
  VOLUME_CLASS_RESPONSE_2 = 0x2,   // response bit that counts within a group only
  VOLUME_CLASS_GROUP = 0x4,
  VOLUME_CLASS_PAIRS = 0x8,        // takes part in volume pairs at all
};

// The classes a car gives its own volume.
enum : uint32_t {
  VOLUME_CLASS_PACE_CAR = 0,
  VOLUME_CLASS_HARDCORE = VOLUME_CLASS_PAIRS,                                       // 8
  VOLUME_CLASS_HELPS = VOLUME_CLASS_PAIRS | VOLUME_CLASS_RESPONSE_1,                // 9
  VOLUME_CLASS_NORMAL = VOLUME_CLASS_PAIRS | VOLUME_CLASS_GROUP | VOLUME_CLASS_RESPONSE_2,  // 14
};

// Bits of VolumeTestPair's result: which side of the pair responds.
enum : int {
  VOLUME_PAIR_A_RESPONDS = 0x1,
  VOLUME_PAIR_B_RESPONDS = 0x2,
};

struct Volume {
  explicit Volume(PhobDyno* volume_owner = nullptr) : m_owner(volume_owner) {}

  PhobDyno* GetOwner() const { return m_owner; }
  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }

  uint32_t m_flags = 0;   // collision class bits
  PhobDyno* m_owner;      // the phob whose volume list holds it
};

// Which sides of the pair respond (VOLUME_PAIR_ bits); 0 unless both take part in pairs.
int VolumeTestPair(const Volume* a, const Volume* b);

// The share (0..0.8) of the contact's spin that the car's contact handling takes back, by how
// closely the two owners' headings agree; written to the responding sides' outputs, the other
// outputs 0. Returns the share, or 0 when the pair does not respond at all.
float VolumeApplyOverlap(float* out_a, float* out_b, const Volume* a, const Volume* b);

// Impulse (N*s, along the unit normal) that stops a point of one body moving into an immovable
// surface with normal `normal` (any length), bounced by `restitution`; 0 when the point moves
// away. centre: the body's origin, velocity: the point's velocity, inv_inertia: the body's world
// inverse inertia tensor.
float VolumeContactImpulse(const Vector3D& centre, const Vector3D& velocity, float mass,
                           const Matrix3& inv_inertia, const Vector3D& point,
                           const Vector3D& normal, float restitution);
