// Host module PX (rigid-body engine). Two engines stand behind the one table:
// - the recording engine (the default after every load): it keeps every body that CreateCar
//   makes (id = index), applies the setters at once, gathers forces, torques and impulses for
//   the next step, and Step(dt) integrates each body plainly (semi-implicit Euler) for tests
//   that want to see exactly what was set;
// - the rigid world (UseRigidWorld): every operation goes to a host::RigidWorld over Bullet,
//   built on the current track's ground and walls (the ground the TERRAIN module answers); a
//   step is one RigidWorld::Step, then PhysPXUpdatePXObject for every body, then the step's
//   contacts through PhysPXNotifyContact (110 wall, 1 car-car with the other car's
//   owner, 0 ground, the other owner null for static geometry).
// In both modes, while the host's call record is on, every call is recorded as "PX.<Operation>"
// (host call record and `calls` below); `bodies` mirrors each body: what was set, and after
// each step the state the engine handed back. Loading a library (MakePXTable) puts everything
// back to the recording engine with no bodies; the notification exports are resolved once per
// load.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/abi/phys_abi.h"
#include "host/track/track_collision.h"
#include "host/world/rigid_world.h"

namespace host {

constexpr float PX_GRAVITY = 9.81f;                            // m/s^2, down y, when on
constexpr float PX_TICK_SECONDS = RigidWorld::TICK_SECONDS;    // one step of the race

struct PxBody {
  int id = -1;
  PXFrame pose{};                  // rotation as the library gave it (normalised by steps)
  float mass = 0.0f;               // kg
  PhysVec3 inertia{};              // kg*m^2, principal moments about the body's axes
  PhysVec3 model_offset{};         // m, body axes
  void* owner = nullptr;           // handed back in every notification
  PhysVec3 velocity{};             // m/s, world
  PhysVec3 angular_velocity{};     // rad/s, world
  int collision_mask = -1;         // every bit until the library sets one
  // Gathered for the recording engine's next step, then cleared (the rigid world keeps its own).
  PhysVec3 force{};                // N, at the centre of mass
  PhysVec3 torque{};               // N*m, the forces' moments included
  PhysVec3 impulse{};              // N*s
  PhysVec3 angular_impulse{};      // N*m*s, the impulses' moments included
};

struct PxGhost {
  PXFrame pose{};
  PhysVec3 model_offset{};
};

// One call of the library, with the arguments it carried (unused ones stay zero).
struct PxCall {
  std::string op;                  // "SetFrame", "ApplyForce", ...
  int id = -1;
  PXFrame pose{};
  PhysVec3 a{}, b{};               // the first and second vector argument
  float value = 0.0f;              // mass
  int mask = 0;
  void* owner = nullptr;
};

class PxWorldState {
 public:
  std::vector<PxBody> bodies;      // by id
  std::vector<PxGhost> ghosts;
  std::vector<PxCall> calls;       // every call, in order (while the host records calls)
  std::vector<ContactReport> contacts;   // the rigid world's last step, as handed to the library
  int bad_ids = 0;                 // calls naming a body that does not exist (ignored)
  int refused = 0;                 // calls the rigid world refused for their values
  bool gravity = false;            // the recording engine's; the rigid world always has it

  // Chooses the engine: true a fresh rigid world on the current track's ground and walls
  // (without a usable track, an endless flat ground at height 0 and no walls), false the
  // recording engine. The second form builds a rigid world of the caller's: only what the
  // settings give. Either way the bodies and ghosts made so far are dropped (the call record
  // stays), so choose before the library creates its cars.
  void UseRigidWorld(bool on = true);
  void UseRigidWorld(const RigidWorldSettings& settings);
  bool UsesRigidWorld() const { return m_rigid != nullptr; }
  RigidWorld* Rigid() { return m_rigid.get(); }   // null with the recording engine
  // What the current track gave the rigid world (nothing: a world without a track).
  const TrackCollision& Collision() const { return m_collision; }

  // One tick of the engine in use, then every body reported to the library (and, in the rigid
  // world, the step's contacts). The recording engine integrates dt seconds and clears what
  // was gathered; the rigid world always steps exactly one tick, whatever dt says.
  void Step(float dt = PX_TICK_SECONDS);
  // Hand the library a contact or a trigger of a body, as the engine would during its step.
  void InjectContact(int id, const PhysVec3& impulse, const PhysVec3& point, int code,
                     void* other_owner);
  void InjectTrigger(int id, int trigger_id);

  PxBody* Find(int id);
  size_t Count(const std::string& op) const;
  const PxCall* Last(const std::string& op) const;   // null when never called
  void Clear();                                      // no bodies, the recording engine

 private:
  void StepRecording(float dt);
  void StartRigidWorld(const RigidWorldSettings& settings);
  std::unique_ptr<RigidWorld> m_rigid;
  TrackCollision m_collision;
};

PxWorldState& PxWorld();

}  // namespace host
