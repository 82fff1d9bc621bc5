// Tether: attachment and the per-tick spring-damper force.
#include "vehicle/obstacle.h"

#include "core/bglog.h"
#include "core/util.h"
#include "vehicle/phobdyno.h"

namespace {

// Damping per unit of stiffness (s), kept as the two factors it is tuned by.
constexpr float TETHER_DAMPING_RATIO = 0.02f;
constexpr float TETHER_DAMPING_SCALE = 0.1f;

constexpr float TETHER_MIN_LENGTH = 0.001f;   // m: closer anchors give no direction

// Contact code of the tether's reaction on a second object without a host body.
constexpr int TETHER_CONTACT_CODE = 100;

}  // namespace

void Tether::Set(const Vector3D& far, PhobDyno* other, const Vector3D& local, float k,
                 float range) {
  m_anchor = far;
  m_other = other;
  m_local_anchor = local;
  m_k = k;
  m_range = range;
  m_damping = k * TETHER_DAMPING_RATIO * TETHER_DAMPING_SCALE;
}

void Tether::Attach(const Vector3D& local, PhobDyno* other, const Vector3D& far, float k,
                    float range) {
  BG_ASSERT_TEXT(m_phob != nullptr, "phob");
  Vector3D near_world;
  m_phob->LocalPointToWorld(near_world, local);
  Vector3D far_world = far;
  if (other != nullptr) other->LocalPointToWorld(far_world, far);
  m_rest = DistanceBetween(near_world, far_world);
  Set(far, other, local, k, range);
}

void Tether::AdjustRestLength(float change) { m_rest = Max(m_rest + change, 0.0f); }

void Tether::Update() {
  BG_ASSERT_TEXT(m_phob != nullptr, "phob");
  Vector3D near_world;
  m_phob->LocalPointToWorld(near_world, m_local_anchor);
  Vector3D far_world = m_anchor;
  if (m_other != nullptr) m_other->LocalPointToWorld(far_world, m_anchor);

  Vector3D span;
  Vector3D::Sub(span, far_world, near_world);
  const float length = Vector3D::Length(span);
  m_horizontal = Sqrt(span.x * span.x + span.z * span.z);
  m_stretch = length - m_rest;
  // Beyond its reach the tether lets go entirely.
  if (!(length > TETHER_MIN_LENGTH && length < m_rest + m_range)) return;

  Vector3D direction;
  Vector3D::Scale(direction, span, 1.0f / length);
  Vector3D near_velocity;
  m_phob->GetPointVelocity(near_velocity, near_world);
  Vector3D far_velocity = ZERO_VECTOR;
  if (m_other != nullptr) m_other->GetPointVelocity(far_velocity, far_world);

  // Damps relative motion in any direction; pulls only when stretched.
  Vector3D force;
  Vector3D::Sub(force, far_velocity, near_velocity);
  Vector3D::Scale(force, force, m_damping);
  if (length > m_rest) Vector3D::AddScaled(force, force, direction, (length - m_rest) * m_k);
  m_phob->ApplyForce(force, near_world);

  if (m_other == nullptr) return;
  // The reaction acts at the tethered object's anchor point. A second object with a host
  // body takes it as a plain force: the contact path accepts only objects without one.
  Vector3D reaction;
  Vector3D::Scale(reaction, force, -1.0f);
  if (m_other->HasPXObject()) {
    m_other->ApplyForce(reaction, near_world);
  } else {
    m_other->ApplyContactForce(reaction, near_world, TETHER_CONTACT_CODE, nullptr);
  }
}
