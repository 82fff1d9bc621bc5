// Collision volumes: the pair test of two collision classes, the heading overlap that scales
// the car's spin correction, and the contact impulse against the ground.
#include "vehicle/volume.h"

#include "core/bglog.h"
#include "core/util.h"
#include "vehicle/phobdyno.h"

namespace {

// Heading overlap: nothing at 60 degrees apart (cos = 0.5), full share within about 31
// degrees (cos >= 0.857).
constexpr float OVERLAP_HEADING_COS_MIN = 0.5f;
constexpr float OVERLAP_HEADING_SLOPE = 2.8f;
constexpr float OVERLAP_SHARE_MAX = 0.8f;

constexpr float IMPULSE_MIN_EFFECTIVE_MASS_TERM = 1e-7f;   // 1/kg
constexpr float IMPULSE_MAX = 100000.0f;                   // N*s

// The world inverse inertia tensor times a world vector.
void ApplyTensor(Vector3D& out, const Matrix3& tensor, const Vector3D& v) {
  out.Set(Vector3D::Dot(tensor.row[0], v), Vector3D::Dot(tensor.row[1], v),
          Vector3D::Dot(tensor.row[2], v));
}

}  // namespace

int VolumeTestPair(const Volume* a, const Volume* b) {
  BG_ASSERT_TEXT(a != nullptr, "a != NULL");
  BG_ASSERT_TEXT(b != nullptr, "b != NULL");
  const uint32_t fa = a->GetFlags();
  const uint32_t fb = b->GetFlags();
  if (!(fa & VOLUME_CLASS_PAIRS) || !(fb & VOLUME_CLASS_PAIRS)) return 0;
  // Across groups only the first response bit counts; within a group either does.
  const bool same_group = ((fa ^ fb) & VOLUME_CLASS_GROUP) == 0;
  const uint32_t mask =
      same_group ? VOLUME_CLASS_RESPONSE_1 | VOLUME_CLASS_RESPONSE_2 : VOLUME_CLASS_RESPONSE_1;
  int result = 0;
  if (fa & mask) result |= VOLUME_PAIR_A_RESPONDS;
  if (fb & mask) result |= VOLUME_PAIR_B_RESPONDS;
  return result;
}

float VolumeApplyOverlap(float* out_a, float* out_b, const Volume* a, const Volume* b) {
  *out_a = 0.0f;
  *out_b = 0.0f;
  const int responds = VolumeTestPair(a, b);
  if (responds == 0) return 0.0f;
  const PhobDyno* a_owner = a->GetOwner();
  const PhobDyno* b_owner = b->GetOwner();
  BG_ASSERT_TEXT(a_owner != nullptr, "sdyno != NULL");
  BG_ASSERT_TEXT(b_owner != nullptr, "bdyno != NULL");
  const float heading_cos =
      Vector3D::Dot(a_owner->GetFrame().rotation.row[2], b_owner->GetFrame().rotation.row[2]);
  const float share =
      OVERLAP_SHARE_MAX *
      Clamp((heading_cos - OVERLAP_HEADING_COS_MIN) * OVERLAP_HEADING_SLOPE, 0.0f, 1.0f);
  if (responds & VOLUME_PAIR_A_RESPONDS) *out_a = share;
  if (responds & VOLUME_PAIR_B_RESPONDS) *out_b = share;
  return share;
}

float VolumeContactImpulse(const Vector3D& centre, const Vector3D& velocity, float mass,
                           const Matrix3& inv_inertia, const Vector3D& point,
                           const Vector3D& normal, float restitution) {
  if (Vector3D::Dot(velocity, normal) >= 0.0f) return 0.0f;   // separating
  Vector3D unit_normal = normal;
  unit_normal.Normalize();
  Vector3D arm;
  Vector3D::Sub(arm, point, centre);
  Vector3D arm_cross_normal;
  Vector3D::Cross(arm_cross_normal, arm, unit_normal);
  Vector3D spin_per_impulse;
  ApplyTensor(spin_per_impulse, inv_inertia, arm_cross_normal);
  Vector3D point_velocity_per_impulse;
  Vector3D::Cross(point_velocity_per_impulse, spin_per_impulse, arm);
  // The ground does not move: only this body's mass and inertia resist the impulse.
  const float effective_mass_term =
      1.0f / mass + Vector3D::Dot(unit_normal, point_velocity_per_impulse);
  if (Abs(effective_mass_term) <= IMPULSE_MIN_EFFECTIVE_MASS_TERM) return 0.0f;
  const float impulse =
      -(1.0f + restitution) * Vector3D::Dot(velocity, unit_normal) / effective_mass_term;
  return Min(IMPULSE_MAX, impulse);
}
