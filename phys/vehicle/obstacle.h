// Tether: a damped spring that pulls a point of one physics object toward a fixed world point
// or a point of a second object. A plain record embedded in its user (the computer driver's
// stall tethers): attached once, updated every tick while in use, its rest length and
// stiffness changed by the user as it goes.
#pragma once

#include "core/math.h"

class PhobDyno;

struct Tether {
  // Stores the anchors, stiffness and reach; the damping follows the stiffness. The rest
  // length is left as it is.
  void Set(const Vector3D& far, PhobDyno* other, const Vector3D& local, float k, float range);
  // Set, with the rest length the anchors' present distance: attached slack-free.
  void Attach(const Vector3D& local, PhobDyno* other, const Vector3D& far, float k, float range);
  // Once per tick: the spring and damping force on the tethered object (and its opposite on
  // the second object).
  void Update();

  void SetPhob(PhobDyno* phob) { m_phob = phob; }
  void SetStiffness(float k) { m_k = k; }   // the damping stays as it was set
  void AdjustRestLength(float change);      // never below 0
  float GetRestLength() const { return m_rest; }
  float GetHorizontalDistance() const { return m_horizontal; }
  float GetStretch() const { return m_stretch; }

  Vector3D m_anchor = ZERO_VECTOR;         // m: in m_other's frame, else a world point
  PhobDyno* m_other = nullptr;             // second object, or null
  Vector3D m_local_anchor = ZERO_VECTOR;   // m, in the tethered object's frame
  float m_k = 0.0f;                        // N/m
  float m_damping = 0.0f;                  // N*s/m
  float m_range = 0.0f;                    // m beyond the rest length that it still acts
  float m_rest = 0.0f;                     // m
  float m_stretch = 0.0f;                  // m, length - rest length at the last update
  float m_horizontal = 0.0f;               // m, x-z distance of the anchors at the last update
  PhobDyno* m_phob = nullptr;              // the tethered object (not owned)
};
