// The stand-in host's rigid-body world over Bullet: one dynamic body per car (origin at its centre
// of mass, a box for collisions), static ground and walls, one fixed step per tick, and after each
// step a pose update per body and the contacts of the step handed to two callbacks. The PX module
// drives it for the library; tests and benchmarks drive it directly, with no library loaded.
//
// Conventions are the library's (see the boundary header): SI units, world y up, gravity
// 9.81 m/s^2 down y. A pose is a PXFrame: the position of the centre of mass and the unit
// quaternion (x, y, z, w) that carries the world axes onto the body's local axes, which is also
// how Bullet reads a quaternion, so it passes through unchanged. Moments of inertia, the model
// offset and the collision box are in the body's own axes; forces, impulses, torques and their
// points of application are in world coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

// The collision mask of SetCollisionMask, as the library composes it: 0xFFFFFFFF for a normal
// car. Bit value 4 clear: the car is not solid for other cars (it passes through them, and they
// through it). Bit value 2 clear ("full collision" off, the library's lite model, which keeps the
// car on the terrain itself): the box does not touch the ground and terrain, but still hits the
// walls. Walls always collide; the other bits are ignored.
constexpr uint32_t COLLIDE_WITH_GROUND = 2;
constexpr uint32_t COLLIDE_WITH_CARS = 4;
constexpr uint32_t COLLIDE_ALL = 0xFFFFFFFFu;

// Contact codes reported with a contact. The library passes them to the drivers, which read 110
// as a wall hit and 0 as a touch that is no crash (a car's box on the ground, e.g. upside down).
constexpr int CONTACT_CODE_GROUND = 0;
constexpr int CONTACT_CODE_CAR = 1;
constexpr int CONTACT_CODE_WALL = 110;

// What a piece of static geometry is: ground (and terrain) is filtered by the ground bit of a
// body's mask; a wall always collides.
enum class StaticKind { GROUND, WALL };

// The collision box of a car body, in the body's axes.
struct CarBox {
  PhysVec3 half_extents;   // m
  PhysVec3 centre;         // m, from the model origin (the body origin + the model offset)
};

// The stock car's box: 1.9 m wide, 1.3 m high, 5.2 m long. The library places the model origin
// at the car's ground point (the model offset is (.., -centre-of-mass height, ..)), so the box
// stands on it with a small ground clearance rather than being centred on it: a box centred on
// the ground point would sit half under the ground and be thrown out of it every tick.
constexpr float STOCK_CAR_GROUND_CLEARANCE = 0.1f;   // m
constexpr CarBox STOCK_CAR_BOX = {{0.95f, 0.65f, 2.6f},
                                  {0.0f, 0.65f + STOCK_CAR_GROUND_CLEARANCE, 0.0f}};

struct RigidWorldSettings {
  bool ground_plane = true;        // an endless flat ground at ground_height
  float ground_height = 0.0f;      // m
  // A square wall around the origin; an inner half size of 0 builds none.
  float wall_inner_half_size = 150.0f;   // m, from the origin to the inner face
  float wall_height = 3.0f;              // m
  float wall_thickness = 2.0f;           // m; thick, so a fast box cannot pass through
  CarBox car_box = STOCK_CAR_BOX;        // the box every new body gets
};

// A body's state after a step.
struct BodyUpdate {
  int id;
  void* owner;
  PXFrame pose;                  // centre of mass; unit quaternion; reserved word 0
  PhysVec3 velocity;             // m/s, of the centre of mass
  PhysVec3 angular_velocity;     // rad/s, world axes
};

// One body's contact with one other object during a step (a body touching two others gets two).
struct ContactReport {
  int id;
  void* owner;
  PhysVec3 impulse;     // N*s, what this body received: normal and friction, summed over the points
  PhysVec3 point;       // world, the points weighted by their normal impulse
  int code;             // CONTACT_CODE_*
  int other_id;         // the other body, or -1 for static geometry
  void* other_owner;    // the other body's owner, or null
};

class RigidWorld {
 public:
  static constexpr float TICK_SECONDS = 0.016683351f;   // one step
  static constexpr float GRAVITY = 9.81f;                // m/s^2, down the y axis

  using UpdateCallback = std::function<void(const BodyUpdate&)>;
  using ContactCallback = std::function<void(const ContactReport&)>;

  explicit RigidWorld(const RigidWorldSettings& settings = RigidWorldSettings{});
  ~RigidWorld();
  RigidWorld(const RigidWorld&) = delete;
  RigidWorld& operator=(const RigidWorld&) = delete;

  // A dynamic body with the settings' car box; ids count from 0 and bodies are never removed.
  // Returns -1 (and creates nothing) for a mass or a moment that is not finite and positive, or
  // a pose that is not finite or has a zero quaternion.
  int CreateBody(const PXFrame& pose, float mass, const PhysVec3& inertia,
                 const PhysVec3& model_offset, void* owner);

  // Commands take effect at once. Each returns false, and changes nothing, for an id that is no
  // body or a value that is not finite (or a zero quaternion, or a mass that is not positive).
  bool SetPose(int id, const PXFrame& pose);   // the quaternion need not be unit
  bool SetModelOffset(int id, const PhysVec3& model_offset);
  bool SetBox(int id, const CarBox& box);
  bool SetVelocity(int id, const PhysVec3& velocity);
  bool SetAngularVelocity(int id, const PhysVec3& angular_velocity);
  bool SetMass(int id, float mass);   // the moments of inertia stay as they are
  bool SetCollisionMask(int id, uint32_t mask);

  // A body that stays slower than 0.02 m/s and 0.02 rad/s for 2 s sleeps: it stands still
  // (Bullet's resting contacts would let it creep) until a command or an awake body's touch
  // wakes it.

  // Forces, torques and impulses add up until the next step, act in it only, and are then
  // cleared. An impulse is kept until the step too, so a velocity set later in the same tick
  // does not cancel it. Points are in world coordinates, taken against the centre of mass where
  // the body is when the call is made.
  bool ApplyForce(int id, const PhysVec3& force, const PhysVec3& point);
  bool ApplyImpulse(int id, const PhysVec3& impulse, const PhysVec3& point);
  bool ApplyTorque(int id, const PhysVec3& torque);

  // Integrates exactly one tick, then reports every body (in id order) to the update callback,
  // then the step's contacts (sorted by body id, then by the other body's id, static geometry
  // last in the order it was added) to the contact callback.
  void Step();

  void SetUpdateCallback(UpdateCallback callback) { m_on_update = std::move(callback); }
  void SetContactCallback(ContactCallback callback) { m_on_contact = std::move(callback); }

  // Static geometry; returns its index among the static objects. A mesh takes three vertex
  // indices per triangle; the data is copied. Returns -1 for an empty or malformed mesh.
  int AddStaticBox(const PXFrame& pose, const PhysVec3& half_extents, StaticKind kind);
  int AddStaticMesh(const std::vector<PhysVec3>& vertices, const std::vector<int>& triangle_indices,
                    StaticKind kind);

  // Reads, for tests and the PX module; an id that is no body reads as zeros.
  int BodyCount() const;
  bool IsBody(int id) const;
  PXFrame GetPose(int id) const;
  PhysVec3 GetVelocity(int id) const;
  PhysVec3 GetAngularVelocity(int id) const;
  float GetMass(int id) const;
  uint32_t GetCollisionMask(int id) const;
  // The world-axis bounds of the body's collision box as it stands now.
  void GetBoxBounds(int id, PhysVec3& min_corner, PhysVec3& max_corner) const;
  int64_t StepCount() const { return m_step_count; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  UpdateCallback m_on_update;
  ContactCallback m_on_contact;
  int64_t m_step_count = 0;
};

}  // namespace host
