// Bridge to the host's PX module (rigid-body engine): the library's copy of its callback
// table, the installers, one wrapper per operation and the pose conversions. The host's
// notifications from its step are routed to the cars by pxnotify.
#pragma once

#include "core/exportutil.h"
#include "core/math.h"

BRIDGE_DECLARE_TABLE(PX);

// Poses cross the boundary as a PXFrame: origin and quaternion. The quaternion of a non-unit
// length is taken as it comes, so the matrix is then scaled and not orthonormal.
void PXFrameFromFrame(PXFrame& out, const Frame& frame);
Frame FrameFromPXFrame(const PXFrame& pose);

// Returns the body id. The owner is the car the host names in its notifications.
int PXCreateCar(const Frame& frame, float mass, const Vector3D& inertia,
                const Vector3D& model_offset, void* owner);
void PXCreateGhostCar(const Frame& frame, const Vector3D& model_offset);
void PXSetFrame(int id, const Frame& frame);
void PXSetModelOffset(int id, const Vector3D& model_offset);   // m, object axes
void PXSetVelocity(int id, const Vector3D& velocity);          // m/s, world
void PXSetAV(int id, const Vector3D& angular_velocity);        // rad/s, world
void PXSetMass(int id, float mass);                            // kg
void PXSetCollisionEnabled(int id, int mask);
void PXApplyForce(int id, const Vector3D& force, const Vector3D& point);       // N, world point
void PXApplyImpulse(int id, const Vector3D& impulse, const Vector3D& point);   // N*s
void PXApplyTorque(int id, const Vector3D& torque);                            // N*m
// Never sent by the library; wrapped for completeness.
void PXStartNextTick();
void PXWait();
void PXDoPhysicsCollisionCallbacks();
void PXUpdatePXObjectState();
