// PhobDyno: the rigid body of a physics object and its exchange with the host's body.
#include "vehicle/phobdyno.h"

#include "core/bgmem.h"
#include "core/bgpx.h"
#include "sim/phystask.h"

namespace {

// The host steps once per tick: a velocity change over one tick is an acceleration at this
// rate (1 / s). Between two replay records the rate is a sixth of it.
constexpr float PX_STEPS_PER_SECOND = 59.939995f;
constexpr float REPLAY_RECORDS_PER_SECOND = 9.989999f;

constexpr size_t REPLAY_VELOCITY = PHOB_ROOT_REPLAY_SIZE;

// Bits of the host's collision mask that the object clears.
constexpr uint32_t COLLISION_MASK_ALL = 0xFFFFFFFFu;
constexpr uint32_t COLLISION_MASK_FULL = 0x2;        // cleared in the lite model
constexpr uint32_t COLLISION_MASK_SOLID = 0x4;       // cleared while not collidable

void SetDiagonal(Matrix3& m, const float* diagonal) {
  Matrix3::SetIdentity(m);
  m.row[0].x = diagonal[0];
  m.row[1].y = diagonal[1];
  m.row[2].z = diagonal[2];
}

void Transpose(Matrix3& out, const Matrix3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.row[i][j] = m.row[j][i];
}

}  // namespace

PhobDyno::PhobDyno() {
  m_accel = ZERO_VECTOR;
  m_velocity = ZERO_VECTOR;
  m_av = ZERO_VECTOR;
  Matrix3::SetIdentity(m_inertia_tensor_inv_local);
  Matrix3::SetIdentity(m_inertia_tensor_inv);
}

void PhobDyno::Init(const PhobData* data) {
  PhobRoot::Init(data);
  BG_ASSERT_TEXT(data != nullptr, "data");
  BG_ASSERT(data->size >= sizeof(PhobDynoData));
  const PhobDynoData* dyno = static_cast<const PhobDynoData*>(data);
  m_mass = dyno->mass * KG_PER_POUND;              // lb -> kg
  m_inertia[0] = dyno->mx * KG_M2_PER_POUND_FOOT2;  // lb*ft^2 -> kg*m^2
  m_inertia[1] = dyno->my * KG_M2_PER_POUND_FOOT2;
  m_inertia[2] = dyno->mz * KG_M2_PER_POUND_FOOT2;
  m_inv_mass = 1.0f / m_mass;
  for (int i = 0; i < 3; ++i) m_inv_inertia[i] = 1.0f / m_inertia[i];
  ResetDynamics();
}

void PhobDyno::Reset() {
  PhobRoot::Reset();
  ResetDynamics();
}

size_t PhobDyno::GetReplaySize(const void*) const { return PHOB_DYNO_REPLAY_SIZE; }

void PhobDyno::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  PhobRoot::ReadReplay(a, b, size_a, size_b, t);
  Vector3D velocity_a;
  Vector3D velocity_b;
  MemCopy(&velocity_a, static_cast<const unsigned char*>(a) + REPLAY_VELOCITY, sizeof(Vector3D));
  MemCopy(&velocity_b, static_cast<const unsigned char*>(b) + REPLAY_VELOCITY, sizeof(Vector3D));
  Vector3D change;
  Vector3D::Sub(change, velocity_b, velocity_a);
  Vector3D::AddScaled(m_velocity, velocity_a, change, t);
  Vector3D::Scale(m_accel, change, REPLAY_RECORDS_PER_SECOND);
  *size_a = PHOB_DYNO_REPLAY_SIZE;
  *size_b = PHOB_DYNO_REPLAY_SIZE;
}

size_t PhobDyno::WriteReplay(void* out) const {
  PhobRoot::WriteReplay(out);
  MemCopy(static_cast<unsigned char*>(out) + REPLAY_VELOCITY, &m_velocity, sizeof(Vector3D));
  return PHOB_DYNO_REPLAY_SIZE;
}

void PhobDyno::ApplyContactForce(const Vector3D& force, const Vector3D& point, int, PhobRoot*) {
  BG_ASSERT(!HasPXObject());
  ApplyForce(force, point);
}

void PhobDyno::SetVelocity(const Vector3D& v) {
  m_velocity = v;
  m_px_dirty |= PX_DIRTY_VELOCITY;
}

void PhobDyno::SetAngularVelocity(const Vector3D& w) {
  m_av = w;
  m_px_dirty |= PX_DIRTY_AV;
}

void PhobDyno::SetMass(float mass) {
  m_mass = mass;
  m_inv_mass = 1.0f / mass;
  m_px_dirty |= PX_DIRTY_MASS;
}

void PhobDyno::SetFullCollision(bool full) {
  if (full == m_full_collision) return;
  m_full_collision = full;
  MarkCollisionDirty();
}

void PhobDyno::GetPointVelocity(Vector3D& out, const Vector3D& p) const {
  Vector3D arm;
  Vector3D::Sub(arm, p, GetPosition());
  Vector3D spin;
  Vector3D::Cross(spin, m_av, arm);
  Vector3D::Add(out, m_velocity, spin);
}

// The host takes a point against where its body is when the point arrives: a move of this
// tick goes to it first, or a force at the new place would turn the car about the old one.
void PhobDyno::SendMovedFrame() {
  if ((m_px_dirty & PX_DIRTY_FRAME) == 0) return;
  PXSetFrame(m_px_id, m_frame);
  m_px_dirty &= ~PX_DIRTY_FRAME;
}

void PhobDyno::ApplyForce(const Vector3D& force, const Vector3D& point) {
  if (IS_ZERO(VectorLengthSqr(force)) || !HasPXObject()) return;
  SendMovedFrame();
  PXApplyForce(m_px_id, force, point);
}

void PhobDyno::ApplyTorque(const Vector3D& torque) {
  if (!HasPXObject()) return;
  PXApplyTorque(m_px_id, torque);
}

void PhobDyno::ApplyImpulse(const Vector3D& impulse, const Vector3D& point) {
  if (!HasPXObject()) return;
  SendMovedFrame();
  PXApplyImpulse(m_px_id, impulse, point);
}

void PhobDyno::ResetDynamics() {
  SetVelocity(ZERO_VECTOR);
  SetAngularVelocity(ZERO_VECTOR);
  m_accel = ZERO_VECTOR;
  m_full_collision = true;
  SetDiagonal(m_inertia_tensor_inv_local, m_inv_inertia);
  m_inertia_tensor_inv = m_inertia_tensor_inv_local;
}

void PhobDyno::UpdateWorldInertia() {
  const Matrix3& rotation = m_frame.rotation;
  Matrix3 transposed;
  Transpose(transposed, rotation);
  Matrix3 half;
  Matrix3::Multiply(half, transposed, m_inertia_tensor_inv_local);
  Matrix3::Multiply(m_inertia_tensor_inv, half, rotation);
}

void PhobDyno::SetStateFromPX(const Frame& frame, const Vector3D& v, const Vector3D& w) {
  SetFrameFromPX(frame);
  const Vector3D old_velocity = m_velocity;
  m_velocity = v;
  m_av = w;
  Vector3D change;
  Vector3D::Sub(change, v, old_velocity);
  Vector3D::Scale(m_accel, change, PX_STEPS_PER_SECOND);
}

void PhobDyno::SyncToPX() {
  if (!HasPXObject() || m_px_dirty == 0) return;
  if (m_px_dirty & PX_DIRTY_FRAME) PXSetFrame(m_px_id, m_frame);
  if (m_px_dirty & PX_DIRTY_VELOCITY) PXSetVelocity(m_px_id, m_velocity);
  if (m_px_dirty & PX_DIRTY_AV) PXSetAV(m_px_id, m_av);
  if (m_px_dirty & PX_DIRTY_MASS) PXSetMass(m_px_id, m_mass);
  if (m_px_dirty & PX_DIRTY_COLLISION) {
    uint32_t mask = COLLISION_MASK_ALL;
    if (!m_full_collision) mask &= ~COLLISION_MASK_FULL;
    if (!IsCollidable()) mask &= ~COLLISION_MASK_SOLID;
    PXSetCollisionEnabled(m_px_id, static_cast<int>(mask));
  }
  m_px_dirty = 0;
}
