// Host module PX (rigid-body engine): the recording engine and the wiring of the rigid world.
#include "host/modules/px.h"

#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "host/track/track_model.h"

namespace host {
namespace {

PxWorldState g_world;

// ---- Small vector and quaternion helpers (the host keeps its own maths) ----

PhysVec3 Add(const PhysVec3& a, const PhysVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
PhysVec3 Sub(const PhysVec3& a, const PhysVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
PhysVec3 Scale(const PhysVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
PhysVec3 Cross(const PhysVec3& a, const PhysVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const PhysVec3& a, const PhysVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
PhysVec3 Position(const PXFrame& pose) { return {pose.position[0], pose.position[1], pose.position[2]}; }

// Rows of the body's rotation: its local axes in world coordinates (q carries body to world).
void AxesFromQuaternion(PhysVec3 (&rows)[3], const float* q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  rows[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
  rows[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
  rows[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

// The world inverse inertia applied to v: rotate into body axes, divide, rotate back.
PhysVec3 ApplyInverseInertia(const PxBody& body, const PhysVec3& v) {
  PhysVec3 rows[3];
  AxesFromQuaternion(rows, body.pose.rotation);
  const float moments[3] = {body.inertia.x, body.inertia.y, body.inertia.z};
  PhysVec3 out{};
  for (int i = 0; i < 3; ++i) {
    const float inverse = moments[i] > 0.0f ? 1.0f / moments[i] : 0.0f;
    out = Add(out, Scale(rows[i], Dot(rows[i], v) * inverse));
  }
  return out;
}

// q += 0.5 * (w, 0) * q * dt, then normalised.
void IntegrateRotation(float* q, const PhysVec3& w, float dt) {
  const float x = q[0], y = q[1], z = q[2], s = q[3];
  const float h = 0.5f * dt;
  q[0] += h * (w.x * s + w.y * z - w.z * y);
  q[1] += h * (w.y * s + w.z * x - w.x * z);
  q[2] += h * (w.z * s + w.x * y - w.y * x);
  q[3] += h * (-w.x * x - w.y * y - w.z * z);
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length > 0.0f)
    for (int i = 0; i < 4; ++i) q[i] /= length;
}

// The library's notification exports (null while no library that has them is loaded).
decltype(&::PhysPXUpdatePXObject) UpdateObject() {
  return PHYS_CALL(Host::Instance().Lib(), PhysPXUpdatePXObject);
}
decltype(&::PhysPXNotifyContact) NotifyContact() {
  return PHYS_CALL(Host::Instance().Lib(), PhysPXNotifyContact);
}
decltype(&::PhysPXNotifyTrigger) NotifyTrigger() {
  return PHYS_CALL(Host::Instance().Lib(), PhysPXNotifyTrigger);
}

RigidWorld* RigidEngine() { return g_world.Rigid(); }

// Runs a command on the rigid world when it is in use. False when the world refused it (a
// value it cannot take: not finite, a zero quaternion, a mass that is not positive); the
// mirror then keeps what the engine has.
template <class Command>
bool Taken(Command command) {
  RigidWorld* rigid = RigidEngine();
  if (!rigid || command(*rigid)) return true;
  ++g_world.refused;
  return false;
}

// With the host's record switched off the call's arguments go to a scratch record.
PxCall& Record(const char* op, int id = -1) {
  CallRecord& record = Host::Instance().calls;
  if (!record.enabled) {
    static PxCall scratch;
    return scratch;
  }
  record.Add("PX", op);
  PxCall call;
  call.op = op;
  call.id = id;
  g_world.calls.push_back(call);
  return g_world.calls.back();
}

PxBody* BodyOf(int id) {
  PxBody* body = g_world.Find(id);
  if (!body) ++g_world.bad_ids;
  return body;
}

// ---- The operations ----

int CreateCar(const PXFrame* pose, float mass, const PhysVec3* inertia, const PhysVec3* model_offset,
              void* owner) {
  PxBody body;
  body.id = static_cast<int>(g_world.bodies.size());
  if (RigidWorld* rigid = RigidEngine()) {
    // The rigid world numbers its bodies as the mirror does; one it refuses gets no id.
    body.id = rigid->CreateBody(*pose, mass, *inertia, *model_offset, owner);
    if (body.id < 0) {
      ++g_world.refused;
      std::fprintf(stderr, "PX: the rigid world refused a body (mass %g kg, inertia %g %g %g)\n",
                   mass, inertia->x, inertia->y, inertia->z);
    }
  }
  body.pose = *pose;
  body.mass = mass;
  body.inertia = *inertia;
  body.model_offset = *model_offset;
  body.owner = owner;
  PxCall& call = Record("CreateCar", body.id);
  call.pose = *pose;
  call.value = mass;
  call.a = *inertia;
  call.b = *model_offset;
  call.owner = owner;
  if (body.id >= 0) g_world.bodies.push_back(body);
  return body.id;
}

void CreateGhostCar(const PXFrame* pose, const PhysVec3* model_offset) {
  PxCall& call = Record("CreateGhostCar");
  call.pose = *pose;
  call.b = *model_offset;
  g_world.ghosts.push_back({*pose, *model_offset});
}

void SetFrame(int id, const PXFrame* pose) {
  Record("SetFrame", id).pose = *pose;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) { return engine.SetPose(id, *pose); }))
    body->pose = *pose;
}

void SetModelOffset(int id, const PhysVec3* model_offset) {
  Record("SetModelOffset", id).b = *model_offset;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) { return engine.SetModelOffset(id, *model_offset); }))
    body->model_offset = *model_offset;
}

void SetVelocity(int id, const PhysVec3* velocity) {
  Record("SetVelocity", id).a = *velocity;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) { return engine.SetVelocity(id, *velocity); }))
    body->velocity = *velocity;
}

void SetAV(int id, const PhysVec3* angular_velocity) {
  Record("SetAV", id).a = *angular_velocity;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) {
        return engine.SetAngularVelocity(id, *angular_velocity);
      }))
    body->angular_velocity = *angular_velocity;
}

void SetMass(int id, float mass) {
  Record("SetMass", id).value = mass;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) { return engine.SetMass(id, mass); }))
    body->mass = mass;
}

void SetCollisionEnabled(int id, int mask) {
  Record("SetCollisionEnabled", id).mask = mask;
  PxBody* body = BodyOf(id);
  if (body && Taken([&](RigidWorld& engine) {
        return engine.SetCollisionMask(id, static_cast<uint32_t>(mask));
      }))
    body->collision_mask = mask;
}

// Forces, impulses and torques act in the next step: the rigid world gathers its own, the
// recording engine gathers them in the mirror.
void ApplyForce(int id, const PhysVec3* force, const PhysVec3* point) {
  PxCall& call = Record("ApplyForce", id);
  call.a = *force;
  call.b = *point;
  PxBody* body = BodyOf(id);
  if (!body) return;
  if (RigidEngine()) {
    Taken([&](RigidWorld& engine) { return engine.ApplyForce(id, *force, *point); });
  } else {
    body->force = Add(body->force, *force);
    body->torque = Add(body->torque, Cross(Sub(*point, Position(body->pose)), *force));
  }
}

void ApplyImpulse(int id, const PhysVec3* impulse, const PhysVec3* point) {
  PxCall& call = Record("ApplyImpulse", id);
  call.a = *impulse;
  call.b = *point;
  PxBody* body = BodyOf(id);
  if (!body) return;
  if (RigidEngine()) {
    Taken([&](RigidWorld& engine) { return engine.ApplyImpulse(id, *impulse, *point); });
  } else {
    body->impulse = Add(body->impulse, *impulse);
    body->angular_impulse =
        Add(body->angular_impulse, Cross(Sub(*point, Position(body->pose)), *impulse));
  }
}

void ApplyTorque(int id, const PhysVec3* torque) {
  Record("ApplyTorque", id).a = *torque;
  PxBody* body = BodyOf(id);
  if (!body) return;
  if (RigidEngine()) {
    Taken([&](RigidWorld& engine) { return engine.ApplyTorque(id, *torque); });
  } else {
    body->torque = Add(body->torque, *torque);
  }
}

void StartNextTick() { Record("StartNextTick"); }
void Wait() { Record("Wait"); }
void DoPhysicsCollisionCallbacks() { Record("DoPhysicsCollisionCallbacks"); }
void UpdatePXObjectState() { Record("UpdatePXObjectState"); }

}  // namespace

void PxWorldState::UseRigidWorld(bool on) {
  bodies.clear();
  ghosts.clear();
  m_rigid.reset();
  m_collision = TrackCollision{};
  if (!on) return;
  const TrackModel* track = CurrentTrack();
  if (!track) {
    RigidWorldSettings flat;
    flat.ground_plane = true;
    flat.ground_height = 0.0f;
    flat.wall_inner_half_size = 0.0f;
    StartRigidWorld(flat);
    return;
  }
  StartRigidWorld(TrackWorldSettings());
  m_collision = AddTrackCollision(*m_rigid, *track);
  if (!m_collision.ok)
    std::fprintf(stderr, "PX: the rigid world did not take all of the track's ground and walls\n");
}

void PxWorldState::UseRigidWorld(const RigidWorldSettings& settings) {
  bodies.clear();
  ghosts.clear();
  m_collision = TrackCollision{};
  StartRigidWorld(settings);
}

void PxWorldState::StartRigidWorld(const RigidWorldSettings& settings) {
  m_rigid = std::make_unique<RigidWorld>(settings);
  // The world reports in id order after its step: the mirror takes the state over and the
  // library hears of it; then the contacts, each with the other car's owner or null.
  m_rigid->SetUpdateCallback([this](const BodyUpdate& update) {
    PxBody* body = Find(update.id);
    if (!body) return;
    body->pose = update.pose;
    body->velocity = update.velocity;
    body->angular_velocity = update.angular_velocity;
    if (const auto update_object = UpdateObject())
      update_object(body->owner, &body->pose, &body->velocity, &body->angular_velocity);
  });
  m_rigid->SetContactCallback([this](const ContactReport& contact) {
    contacts.push_back(contact);
    if (const auto notify_contact = NotifyContact())
      notify_contact(contact.owner, &contact.impulse, &contact.point, contact.code,
                     contact.other_owner);
  });
}

void PxWorldState::Step(float dt) {
  if (m_rigid) {
    contacts.clear();
    m_rigid->Step();
  } else {
    StepRecording(dt);
  }
}

void PxWorldState::StepRecording(float dt) {
  for (PxBody& body : bodies) {
    const float inverse_mass = body.mass > 0.0f ? 1.0f / body.mass : 0.0f;
    PhysVec3 dv = Add(Scale(body.force, inverse_mass * dt), Scale(body.impulse, inverse_mass));
    if (gravity && inverse_mass > 0.0f) dv.y -= PX_GRAVITY * dt;
    body.velocity = Add(body.velocity, dv);
    const PhysVec3 spin = Add(Scale(body.torque, dt), body.angular_impulse);
    body.angular_velocity = Add(body.angular_velocity, ApplyInverseInertia(body, spin));
    body.pose.position[0] += body.velocity.x * dt;
    body.pose.position[1] += body.velocity.y * dt;
    body.pose.position[2] += body.velocity.z * dt;
    IntegrateRotation(body.pose.rotation, body.angular_velocity, dt);
    body.force = body.torque = body.impulse = body.angular_impulse = PhysVec3{};
  }
  const auto update_object = UpdateObject();
  if (!update_object) return;
  // By index: a notification may not add bodies, but keep to the ones that stepped.
  const size_t count = bodies.size();
  for (size_t i = 0; i < count; ++i) {
    const PxBody& body = bodies[i];
    update_object(body.owner, &body.pose, &body.velocity, &body.angular_velocity);
  }
}

void PxWorldState::InjectContact(int id, const PhysVec3& impulse, const PhysVec3& point, int code,
                                 void* other_owner) {
  PxBody* body = Find(id);
  const auto notify_contact = NotifyContact();
  if (body && notify_contact) notify_contact(body->owner, &impulse, &point, code, other_owner);
}

void PxWorldState::InjectTrigger(int id, int trigger_id) {
  PxBody* body = Find(id);
  const auto notify_trigger = NotifyTrigger();
  if (body && notify_trigger) notify_trigger(body->owner, trigger_id);
}

PxBody* PxWorldState::Find(int id) {
  if (id < 0 || static_cast<size_t>(id) >= bodies.size()) return nullptr;
  return &bodies[static_cast<size_t>(id)];
}

size_t PxWorldState::Count(const std::string& op) const {
  size_t n = 0;
  for (const PxCall& call : calls) n += call.op == op;
  return n;
}

const PxCall* PxWorldState::Last(const std::string& op) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->op == op) return &*it;
  return nullptr;
}

void PxWorldState::Clear() {
  // The rigid world's callbacks hold this object, so it is emptied in place.
  m_rigid.reset();
  m_collision = TrackCollision{};
  bodies.clear();
  ghosts.clear();
  calls.clear();
  contacts.clear();
  bad_ids = 0;
  refused = 0;
  gravity = false;
}

PxWorldState& PxWorld() { return g_world; }

PXCallbacks MakePXTable() {
  g_world.Clear();
  PXCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.CreateCar = &CreateCar;
  table.CreateGhostCar = &CreateGhostCar;
  table.SetFrame = &SetFrame;
  table.SetModelOffset = &SetModelOffset;
  table.SetVelocity = &SetVelocity;
  table.SetAV = &SetAV;
  table.SetMass = &SetMass;
  table.SetCollisionEnabled = &SetCollisionEnabled;
  table.ApplyForce = &ApplyForce;
  table.ApplyImpulse = &ApplyImpulse;
  table.ApplyTorque = &ApplyTorque;
  table.StartNextTick = &StartNextTick;
  table.Wait = &Wait;
  table.DoPhysicsCollisionCallbacks = &DoPhysicsCollisionCallbacks;
  table.UpdatePXObjectState = &UpdatePXObjectState;
  return table;
}

}  // namespace host
