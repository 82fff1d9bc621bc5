// Host module PX (rigid-body engine), for now a recording engine: it keeps every body that
// CreateCar makes (id = index), applies the setters at once, gathers forces, torques and
// impulses for the next step, and records every call as "PX.<Operation>" with its arguments.
// Step(dt), called between the begin-tick and the end-tick, integrates each body plainly and
// hands its new state back through PhysPXUpdatePXObject. Loading a library clears it.
#pragma once

#include <string>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

constexpr float PX_GRAVITY = 9.81f;   // m/s^2, down y, when the world's gravity is on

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
  // Gathered for the next step, then cleared.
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
  std::vector<PxCall> calls;       // every call, in order
  int bad_ids = 0;                 // calls naming a body that does not exist (ignored)
  bool gravity = false;

  // Integrates every body over dt seconds (semi-implicit Euler), clears what was gathered
  // and reports each body to the library.
  void Step(float dt);
  // Hand the library a contact or a trigger of a body, as the engine would during its step.
  void InjectContact(int id, const PhysVec3& impulse, const PhysVec3& point, int code,
                     void* other_owner);
  void InjectTrigger(int id, int trigger_id);

  PxBody* Find(int id);
  size_t Count(const std::string& op) const;
  const PxCall* Last(const std::string& op) const;   // null when never called
  void Clear();
};

PxWorldState& PxWorld();

}  // namespace host
