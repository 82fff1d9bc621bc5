// PhobDyno: a physics object with a rigid body in the host's engine - mass and inertia from
// the creation message, velocities and an acceleration estimate, the forces, torques and
// impulses sent to the host, and the exchange of state with the host around its step.
#pragma once

#include "vehicle/phobroot.h"

class PhobDyno : public PhobRoot {
 public:
  PhobDyno();
  void Init(const PhobData* data) override;
  void Reset() override;
  size_t GetReplaySize(const void* record) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  bool IsDynamic() const override { return true; }
  virtual void ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                                 PhobRoot* other);

  const Vector3D& GetVelocity() const { return m_velocity; }
  void SetVelocity(const Vector3D& v);          // m/s, world
  const Vector3D& GetAngularVelocity() const { return m_av; }
  void SetAngularVelocity(const Vector3D& w);   // rad/s, world
  const Vector3D& GetAccel() const { return m_accel; }
  float GetMass() const { return m_mass; }
  void SetMass(float mass);                     // kg
  const float* GetInertia() const { return m_inertia; }
  void SetFullCollision(bool full);
  void GetPointVelocity(Vector3D& out, const Vector3D& p) const;
  void ApplyForce(const Vector3D& force, const Vector3D& point);
  void ApplyTorque(const Vector3D& torque);
  void ApplyImpulse(const Vector3D& impulse, const Vector3D& point);
  void ResetDynamics();
  void UpdateWorldInertia();
  void SetStateFromPX(const Frame& frame, const Vector3D& v, const Vector3D& w);
  void SyncToPX();

 protected:
  Vector3D m_accel;        // m/s^2
  Vector3D m_velocity;     // m/s, world
  Vector3D m_av;           // rad/s, world
  float m_mass = 0.0f;     // kg
  float m_inertia[3] = {}; // kg*m^2 about local X, Y, Z
  float m_inv_mass = 0.0f;
  float m_inv_inertia[3] = {};
  Matrix3 m_inertia_tensor_inv_local;
  Matrix3 m_inertia_tensor_inv;
  bool m_full_collision = true;

 private:
  void SendMovedFrame();
};
