#include "core/bgpx.h"

BRIDGE_DEFINE_TABLE(PX)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, CreateCar)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, CreateGhostCar)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetFrame)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetModelOffset)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetVelocity)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetAV)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetMass)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, SetCollisionEnabled)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, ApplyForce)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, ApplyImpulse)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, ApplyTorque)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, StartNextTick)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, Wait)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, DoPhysicsCollisionCallbacks)
BRIDGE_DEFINE_SLOT_INSTALLER(PX, UpdatePXObjectState)

// ---- Pose conversions ---------------------------------------------------------------------

void PXFrameFromFrame(PXFrame& out, const Frame& frame) {
  out.position[0] = frame.origin.x;
  out.position[1] = frame.origin.y;
  out.position[2] = frame.origin.z;
  out.reserved = 0;
  Quaternion q;
  QuaternionFromMatrix(q, frame.rotation);
  out.rotation[0] = q.x;
  out.rotation[1] = q.y;
  out.rotation[2] = q.z;
  out.rotation[3] = q.w;
}

Frame FrameFromPXFrame(const PXFrame& pose) {
  Frame frame;
  frame.origin.Set(pose.position[0], pose.position[1], pose.position[2]);
  const Quaternion q(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
  MatrixFromQuaternion(frame.rotation, q);
  return frame;
}

// ---- Wrappers -----------------------------------------------------------------------------
// The poses live in a local record for the call only: the host copies what it keeps.

int PXCreateCar(const Frame& frame, float mass, const Vector3D& inertia,
                const Vector3D& model_offset, void* owner) {
  PXFrame pose;
  PXFrameFromFrame(pose, frame);
  return BRIDGE_CALL(PX, CreateCar, &pose, mass, AsPhysVec3(&inertia), AsPhysVec3(&model_offset), owner);
}

void PXCreateGhostCar(const Frame& frame, const Vector3D& model_offset) {
  PXFrame pose;
  PXFrameFromFrame(pose, frame);
  BRIDGE_CALL(PX, CreateGhostCar, &pose, AsPhysVec3(&model_offset));
}

void PXSetFrame(int id, const Frame& frame) {
  PXFrame pose;
  PXFrameFromFrame(pose, frame);
  BRIDGE_CALL(PX, SetFrame, id, &pose);
}

void PXSetModelOffset(int id, const Vector3D& model_offset) {
  BRIDGE_CALL(PX, SetModelOffset, id, AsPhysVec3(&model_offset));
}

void PXSetVelocity(int id, const Vector3D& velocity) {
  BRIDGE_CALL(PX, SetVelocity, id, AsPhysVec3(&velocity));
}

void PXSetAV(int id, const Vector3D& angular_velocity) {
  BRIDGE_CALL(PX, SetAV, id, AsPhysVec3(&angular_velocity));
}

void PXSetMass(int id, float mass) { BRIDGE_CALL(PX, SetMass, id, mass); }

void PXSetCollisionEnabled(int id, int mask) { BRIDGE_CALL(PX, SetCollisionEnabled, id, mask); }

void PXApplyForce(int id, const Vector3D& force, const Vector3D& point) {
  BRIDGE_CALL(PX, ApplyForce, id, AsPhysVec3(&force), AsPhysVec3(&point));
}

void PXApplyImpulse(int id, const Vector3D& impulse, const Vector3D& point) {
  BRIDGE_CALL(PX, ApplyImpulse, id, AsPhysVec3(&impulse), AsPhysVec3(&point));
}

void PXApplyTorque(int id, const Vector3D& torque) {
  BRIDGE_CALL(PX, ApplyTorque, id, AsPhysVec3(&torque));
}

void PXStartNextTick() { BRIDGE_CALL(PX, StartNextTick); }
void PXWait() { BRIDGE_CALL(PX, Wait); }
void PXDoPhysicsCollisionCallbacks() { BRIDGE_CALL(PX, DoPhysicsCollisionCallbacks); }
void PXUpdatePXObjectState() { BRIDGE_CALL(PX, UpdatePXObjectState); }

// The host asks whether its rigid-body engine must run; it always must, also after a failure.
PHYS_EXPORT int PhysPXIsRequired(void) { return 1; }
