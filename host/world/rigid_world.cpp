// The rigid-body world over Bullet (single precision): bodies, static geometry, the fixed step and
// the reports after it. See rigid_world.h for the conventions.
#include "host/world/rigid_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "host/world/mesh_contact.h"
#include "host/world/swept_world.h"

namespace host {

namespace {

// Bullet's own filter groups; a pair collides when each one's group is in the other's mask.
constexpr int FILTER_CAR = 1;
constexpr int FILTER_GROUND = 2;
constexpr int FILTER_WALL = 4;

// What a collision object's user index 2 says it is; user index 1 is the body id or the static
// object's index.
constexpr int OBJECT_BODY = 0;
constexpr int OBJECT_STATIC = 1;

// Friction coefficients; Bullet multiplies the two of a pair: car-car 0.25, car-wall 0.3,
// car-ground 0.5. No restitution anywhere.
constexpr float BODY_FRICTION = 0.5f;
constexpr float WALL_FRICTION = 0.6f;
constexpr float GROUND_FRICTION = 1.0f;

// Perturbed contact queries against the ground plane, for a full resting patch.
constexpr int PLANE_PERTURBATIONS = 3;

// Bullet's resting contacts creep: a box standing on the ground slides and yaws at a fraction of
// a millimetre per second for as long as it is simulated. A body slower than these for Bullet's
// deactivation time (2 s) sleeps and stands still; every command wakes it, and so does a touch
// of a body that is awake.
constexpr float SLEEP_LINEAR_SPEED = 0.02f;    // m/s
constexpr float SLEEP_ANGULAR_SPEED = 0.02f;   // rad/s

// The continuous-collision sphere stays inside the box by this share of the room it has, and is
// never smaller than the minimum (m).
constexpr float CCD_SPHERE_SHARE = 0.9f;
constexpr float CCD_MIN_SPHERE_RADIUS = 0.05f;
// A sweep is made against a wall mesh where it comes within this of a triangle's bounds (m):
// far more than the sweep's margins, so that no sweep that could hit is left out.
constexpr float SWEEP_NEAR_PAD = 1.0f;

// The contacts of one body with one other object during a step.
struct ContactSum {
  btVector3 impulse{0, 0, 0};
  btVector3 weighted_point{0, 0, 0};   // sum of point x normal impulse
  btVector3 point_sum{0, 0, 0};        // for the plain mean when no point carried impulse
  btScalar weight = 0;
  int points = 0;
  int code = 0;
  int other_id = -1;
  void* other_owner = nullptr;
};

bool IsFinite(float value) { return std::isfinite(value); }
bool IsFinite(const PhysVec3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
bool IsPositive(float value) { return IsFinite(value) && value > 0.0f; }

btVector3 ToBt(const PhysVec3& v) { return btVector3(v.x, v.y, v.z); }
PhysVec3 FromBt(const btVector3& v) { return PhysVec3{v.x(), v.y(), v.z()}; }

// A pose the world can take: finite numbers and a quaternion that has a direction.
bool IsValidPose(const PXFrame& pose) {
  float length2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (!IsFinite(pose.position[i])) return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!IsFinite(pose.rotation[i])) return false;
    length2 += pose.rotation[i] * pose.rotation[i];
  }
  return length2 > 0.0f;
}

btTransform ToTransform(const PXFrame& pose) {
  btQuaternion rotation(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
  rotation.normalize();
  return btTransform(rotation,
                     btVector3(pose.position[0], pose.position[1], pose.position[2]));
}

PXFrame ToPXFrame(const btTransform& transform) {
  btQuaternion rotation = transform.getRotation();
  rotation.normalize();
  const btVector3& origin = transform.getOrigin();
  PXFrame pose{};
  pose.position[0] = origin.x();
  pose.position[1] = origin.y();
  pose.position[2] = origin.z();
  pose.reserved = 0;
  pose.rotation[0] = rotation.x();
  pose.rotation[1] = rotation.y();
  pose.rotation[2] = rotation.z();
  pose.rotation[3] = rotation.w();
  return pose;
}

// Bullet's mask of a car body for the library's collision mask (see COLLIDE_WITH_*).
int FilterMaskFor(uint32_t mask) {
  int filter = FILTER_WALL;
  if (mask & COLLIDE_WITH_GROUND) filter |= FILTER_GROUND;
  if (mask & COLLIDE_WITH_CARS) filter |= FILTER_CAR;
  return filter;
}

int FilterGroupFor(StaticKind kind) { return kind == StaticKind::WALL ? FILTER_WALL : FILTER_GROUND; }
float FrictionFor(StaticKind kind) { return kind == StaticKind::WALL ? WALL_FRICTION : GROUND_FRICTION; }
int ContactCodeFor(StaticKind kind) {
  return kind == StaticKind::WALL ? CONTACT_CODE_WALL : CONTACT_CODE_GROUND;
}

struct Body {
  int id = -1;
  void* owner = nullptr;
  float mass = 0.0f;                  // kg
  btVector3 inertia{0, 0, 0};         // kg*m^2, principal moments in the body's axes
  PhysVec3 model_offset{0, 0, 0};     // m, body axes
  CarBox box{};
  uint32_t mask = COLLIDE_ALL;
  // Accumulated for the next step (world axes).
  btVector3 force{0, 0, 0};             // N
  btVector3 torque{0, 0, 0};            // N*m
  btVector3 impulse{0, 0, 0};           // N*s
  btVector3 angular_impulse{0, 0, 0};   // N*m*s
  // The box as a convex hull in the body's frame: Bullet sweeps only convex shapes for continuous
  // collision, and an offset box is convex as a hull but not as a compound.
  std::shared_ptr<btConvexHullShape> shape;   // shared by every body of the same box
  std::unique_ptr<btRigidBody> rigid_body;
};

struct StaticObject {
  StaticKind kind = StaticKind::GROUND;
  std::vector<btScalar> vertices;   // x, y, z per vertex (meshes only)
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<NearGrid> near;   // a wall mesh's, for the continuous sweep
};

// Where the box's centre sits in the body's frame: the model offset, then the box centre from there.
btVector3 BoxCentre(const Body& body) { return ToBt(body.model_offset) + ToBt(body.box.centre); }

// The body's box as a hull of its eight corners. Bullet adds its collision margin around a
// hull, so the corners are pulled in by it (and rounded by it).
std::unique_ptr<btConvexHullShape> MakeBoxShape(const Body& body) {
  auto shape = std::make_unique<btConvexHullShape>();
  const btScalar margin = shape->getMargin();
  const btVector3 centre = BoxCentre(body);
  const btVector3 half = ToBt(body.box.half_extents);
  const btVector3 inner(std::max(half.x() - margin, margin), std::max(half.y() - margin, margin),
                        std::max(half.z() - margin, margin));
  for (int corner = 0; corner < 8; ++corner) {
    const btVector3 sign(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
    shape->addPoint(centre + inner * sign, false);
  }
  shape->recalcLocalAabb();
  // Face data for clipping: full contact patches between boxes, walls and ground.
  shape->initializePolyhedralFeatures();
  return shape;
}

// The largest sphere about the centre of mass that stays inside the box, shrunk a little.
float CcdSphereRadius(const Body& body) {
  const btVector3 centre = BoxCentre(body);
  const btVector3 half = ToBt(body.box.half_extents);
  btScalar room = half.x() - std::fabs(centre.x());
  room = std::min(room, half.y() - std::fabs(centre.y()));
  room = std::min(room, half.z() - std::fabs(centre.z()));
  return std::max(CCD_MIN_SPHERE_RADIUS, room * CCD_SPHERE_SHARE);
}

void UpdateCcd(Body& body) {
  const float radius = CcdSphereRadius(body);
  body.rigid_body->setCcdSweptSphereRadius(radius);
  // Sweep whenever a step moves the body by more than the sphere's radius.
  body.rigid_body->setCcdMotionThreshold(radius);
}

bool IsValidBox(const CarBox& box) {
  return IsPositive(box.half_extents.x) && IsPositive(box.half_extents.y) &&
         IsPositive(box.half_extents.z) && IsFinite(box.centre);
}

}  // namespace

struct RigidWorld::Impl {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  SweptWorld world{&dispatcher, &broadphase, &solver, &configuration};
  CarBox car_box{};
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<std::unique_ptr<StaticObject>> statics;
  // The bodies' hulls by their box and its centre: a hull's face data costs more to build than
  // a body, and a field of cars has one box.
  std::map<std::array<float, 6>, std::shared_ptr<btConvexHullShape>> hulls;

  std::shared_ptr<btConvexHullShape> HullOf(const Body& body) {
    const btVector3 centre = BoxCentre(body);
    const std::array<float, 6> key = {centre.x(), centre.y(), centre.z(), body.box.half_extents.x,
                                      body.box.half_extents.y, body.box.half_extents.z};
    std::shared_ptr<btConvexHullShape>& hull = hulls[key];
    if (!hull) hull = MakeBoxShape(body);
    return hull;
  }

  Impl() {
    world.setGravity(btVector3(0, -GRAVITY, 0));
    // Hulls against hulls, boxes and triangles are clipped face against face (full contact
    // patches); against the ground plane the contact is perturbed for several points at once.
    world.getDispatchInfo().m_enableSatConvex = true;
    // Bounds are recomputed for objects that are awake only (see AddStatic).
    world.setForceUpdateAllAabbs(false);
    configuration.setPlaneConvexMultipointIterations(PLANE_PERTURBATIONS, PLANE_PERTURBATIONS);
    UseQuickTriangleContacts(dispatcher, configuration);
    // Bodies that moved find their new pairs in one pass over the tree after all have moved,
    // not each by a search of its own as it moves.
    broadphase.m_deferedcollide = true;
  }

  ~Impl() {
    for (auto& body : bodies) world.removeRigidBody(body->rigid_body.get());
    for (auto& object : statics) world.removeCollisionObject(object->object.get());
  }

  Body* Find(int id) {
    if (id < 0 || id >= static_cast<int>(bodies.size())) return nullptr;
    return bodies[static_cast<size_t>(id)].get();
  }
  // The body of a command, woken so that the command takes effect in the next step.
  Body* Wake(int id) {
    Body* body = Find(id);
    if (body != nullptr) body->rigid_body->activate(true);
    return body;
  }
  const Body* Find(int id) const { return const_cast<Impl*>(this)->Find(id); }

  int AddStatic(std::unique_ptr<StaticObject> object, const btTransform& placement) {
    const int index = static_cast<int>(statics.size());
    object->object = std::make_unique<btCollisionObject>();
    object->object->setCollisionShape(object->shape.get());
    object->object->setWorldTransform(placement);
    object->object->setFriction(FrictionFor(object->kind));
    object->object->setRestitution(0);
    object->object->setUserIndex(index);
    object->object->setUserIndex2(OBJECT_STATIC);
    // Static geometry never moves: asleep, its bounds are not recomputed at every step (a
    // track has a thousand wall pieces), and bodies that are awake still collide with it.
    object->object->setActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(object->object.get(), FilterGroupFor(object->kind), FILTER_CAR);
    if (object->kind == StaticKind::WALL)
      world.walls.push_back({object->object.get(), object->near.get()});
    statics.push_back(std::move(object));
    return index;
  }

  int AddBox(const btTransform& placement, const btVector3& half_extents, StaticKind kind) {
    auto object = std::make_unique<StaticObject>();
    object->kind = kind;
    auto shape = std::make_unique<btBoxShape>(half_extents);
    shape->initializePolyhedralFeatures();
    object->shape = std::move(shape);
    return AddStatic(std::move(object), placement);
  }

  // A new shape of a body in the world: Bullet's pairs drop their algorithms for the old one.
  void ReplaceShape(Body& body) {
    std::shared_ptr<btConvexHullShape> shape = HullOf(body);
    body.rigid_body->setCollisionShape(shape.get());
    body.shape = std::move(shape);
    UpdateCcd(body);
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(body.rigid_body->getBroadphaseHandle(),
                                                              &dispatcher);
  }

  void BuildDefaultWorld(const RigidWorldSettings& settings) {
    if (settings.ground_plane) {
      auto ground = std::make_unique<StaticObject>();
      ground->kind = StaticKind::GROUND;
      ground->shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), settings.ground_height);
      btTransform identity;
      identity.setIdentity();
      AddStatic(std::move(ground), identity);
    }
    if (settings.wall_inner_half_size > 0.0f) {
      const btScalar inner = settings.wall_inner_half_size;
      const btScalar half_thickness = settings.wall_thickness * 0.5f;
      const btScalar half_height = settings.wall_height * 0.5f;
      const btScalar centre_y = settings.ground_height + half_height;
      const btScalar reach = inner + settings.wall_thickness;   // covers the corners
      const btScalar offset = inner + half_thickness;
      const btVector3 along_z(half_thickness, half_height, reach);
      const btVector3 along_x(reach, half_height, half_thickness);
      const btVector3 centres[4] = {{offset, centre_y, 0}, {-offset, centre_y, 0},
                                    {0, centre_y, offset}, {0, centre_y, -offset}};
      for (int side = 0; side < 4; ++side) {
        btTransform placement;
        placement.setIdentity();
        placement.setOrigin(centres[side]);
        AddBox(placement, side < 2 ? along_z : along_x, StaticKind::WALL);
      }
    }
  }

  // Gathers the step's contacts from the contact manifolds. A point counts when it touches
  // (distance not above 0) or the solver gave it an impulse; the solver's impulse acts on the
  // first object along the normal on the second, and on the second the other way.
  std::map<std::pair<int, int64_t>, ContactSum> GatherContacts() {
    std::map<std::pair<int, int64_t>, ContactSum> sums;
    const int manifold_count = dispatcher.getNumManifolds();
    for (int m = 0; m < manifold_count; ++m) {
      const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
      const btCollisionObject* object_a = manifold->getBody0();
      const btCollisionObject* object_b = manifold->getBody1();
      for (int p = 0; p < manifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = manifold->getContactPoint(p);
        if (!(point.getDistance() <= 0 || point.getAppliedImpulse() > 0)) continue;
        const btVector3 impulse_on_a = point.m_normalWorldOnB * point.getAppliedImpulse() +
                                       point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                       point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
        AddPoint(sums, object_a, object_b, impulse_on_a, point.getPositionWorldOnA(),
                 point.getAppliedImpulse());
        AddPoint(sums, object_b, object_a, -impulse_on_a, point.getPositionWorldOnB(),
                 point.getAppliedImpulse());
      }
    }
    return sums;
  }

  // Adds one point to the sum of (self, other) when self is a body.
  void AddPoint(std::map<std::pair<int, int64_t>, ContactSum>& sums, const btCollisionObject* self,
                const btCollisionObject* other, const btVector3& impulse, const btVector3& where,
                btScalar weight) {
    if (self->getUserIndex2() != OBJECT_BODY) return;
    const bool other_is_body = other->getUserIndex2() == OBJECT_BODY;
    // Bodies sort before static geometry, each group in id order.
    const int64_t other_key = other_is_body ? other->getUserIndex()
                                            : (int64_t{1} << 32) + other->getUserIndex();
    ContactSum& sum = sums[{self->getUserIndex(), other_key}];
    if (sum.points == 0) {
      if (other_is_body) {
        sum.code = CONTACT_CODE_CAR;
        sum.other_id = other->getUserIndex();
        sum.other_owner = bodies[static_cast<size_t>(other->getUserIndex())]->owner;
      } else {
        sum.code = ContactCodeFor(statics[static_cast<size_t>(other->getUserIndex())]->kind);
      }
    }
    sum.impulse += impulse;
    sum.weighted_point += where * weight;
    sum.point_sum += where;
    sum.weight += weight;
    sum.points += 1;
  }
};

RigidWorld::RigidWorld(const RigidWorldSettings& settings) : m_impl(std::make_unique<Impl>()) {
  m_impl->car_box = IsValidBox(settings.car_box) ? settings.car_box : STOCK_CAR_BOX;
  m_impl->BuildDefaultWorld(settings);
}

RigidWorld::~RigidWorld() = default;

int RigidWorld::CreateBody(const PXFrame& pose, float mass, const PhysVec3& inertia,
                           const PhysVec3& model_offset, void* owner) {
  if (!IsValidPose(pose) || !IsPositive(mass) || !IsPositive(inertia.x) ||
      !IsPositive(inertia.y) || !IsPositive(inertia.z) || !IsFinite(model_offset)) {
    return -1;
  }
  auto body = std::make_unique<Body>();
  body->id = static_cast<int>(m_impl->bodies.size());
  body->owner = owner;
  body->mass = mass;
  body->inertia = ToBt(inertia);
  body->model_offset = model_offset;
  body->box = m_impl->car_box;
  body->shape = m_impl->HullOf(*body);

  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body->shape.get(), body->inertia);
  info.m_startWorldTransform = ToTransform(pose);
  info.m_friction = BODY_FRICTION;
  info.m_restitution = 0;
  info.m_linearDamping = 0;
  info.m_angularDamping = 0;
  body->rigid_body = std::make_unique<btRigidBody>(info);
  btRigidBody& rigid_body = *body->rigid_body;
  rigid_body.setSleepingThresholds(SLEEP_LINEAR_SPEED, SLEEP_ANGULAR_SPEED);
  rigid_body.setUserIndex(body->id);
  rigid_body.setUserIndex2(OBJECT_BODY);
  UpdateCcd(*body);
  m_impl->world.addRigidBody(&rigid_body, FILTER_CAR, FilterMaskFor(body->mask));
  m_impl->bodies.push_back(std::move(body));
  return m_impl->bodies.back()->id;
}

bool RigidWorld::SetPose(int id, const PXFrame& pose) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsValidPose(pose)) return false;
  // Also moves the interpolation start that the continuous sweep begins from, and the world
  // inertia tensor.
  body->rigid_body->setCenterOfMassTransform(ToTransform(pose));
  return true;
}

bool RigidWorld::SetModelOffset(int id, const PhysVec3& model_offset) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(model_offset)) return false;
  body->model_offset = model_offset;
  m_impl->ReplaceShape(*body);
  return true;
}

bool RigidWorld::SetBox(int id, const CarBox& box) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsValidBox(box)) return false;
  body->box = box;
  m_impl->ReplaceShape(*body);
  return true;
}

bool RigidWorld::SetVelocity(int id, const PhysVec3& velocity) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(velocity)) return false;
  body->rigid_body->setLinearVelocity(ToBt(velocity));
  return true;
}

bool RigidWorld::SetAngularVelocity(int id, const PhysVec3& angular_velocity) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(angular_velocity)) return false;
  body->rigid_body->setAngularVelocity(ToBt(angular_velocity));
  return true;
}

bool RigidWorld::SetMass(int id, float mass) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsPositive(mass)) return false;
  body->mass = mass;
  btRigidBody& rigid_body = *body->rigid_body;
  rigid_body.setMassProps(mass, body->inertia);
  rigid_body.updateInertiaTensor();
  // The body's weight force is kept as mass x gravity; make it the new mass's.
  rigid_body.setGravity(m_impl->world.getGravity());
  return true;
}

bool RigidWorld::SetCollisionMask(int id, uint32_t mask) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr) return false;
  const bool filter_changed = FilterMaskFor(mask) != FilterMaskFor(body->mask);
  body->mask = mask;
  if (filter_changed) {
    // Bullet finds pairs again only for a proxy that is added anew, so a changed filter
    // re-adds the body (its contacts of the last step go with it).
    btRigidBody* rigid_body = body->rigid_body.get();
    m_impl->world.removeRigidBody(rigid_body);
    m_impl->world.addRigidBody(rigid_body, FILTER_CAR, FilterMaskFor(mask));
    rigid_body->activate(true);
  }
  return true;
}

bool RigidWorld::ApplyForce(int id, const PhysVec3& force, const PhysVec3& point) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(force) || !IsFinite(point)) return false;
  const btVector3 arm = ToBt(point) - body->rigid_body->getCenterOfMassPosition();
  body->force += ToBt(force);
  body->torque += arm.cross(ToBt(force));
  return true;
}

bool RigidWorld::ApplyImpulse(int id, const PhysVec3& impulse, const PhysVec3& point) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(impulse) || !IsFinite(point)) return false;
  const btVector3 arm = ToBt(point) - body->rigid_body->getCenterOfMassPosition();
  body->impulse += ToBt(impulse);
  body->angular_impulse += arm.cross(ToBt(impulse));
  return true;
}

bool RigidWorld::ApplyTorque(int id, const PhysVec3& torque) {
  Body* body = m_impl->Wake(id);
  if (body == nullptr || !IsFinite(torque)) return false;
  body->torque += ToBt(torque);
  return true;
}

void RigidWorld::Step() {
  const btVector3 zero(0, 0, 0);
  for (auto& body : m_impl->bodies) {
    btRigidBody& rigid_body = *body->rigid_body;
    rigid_body.applyCentralForce(body->force);
    rigid_body.applyTorque(body->torque);
    rigid_body.applyCentralImpulse(body->impulse);
    rigid_body.applyTorqueImpulse(body->angular_impulse);
    body->force = body->torque = body->impulse = body->angular_impulse = zero;
  }
  // Exactly one step of one tick: no sub-steps, no interpolation. Bullet clears the forces after.
  m_impl->world.stepSimulation(TICK_SECONDS, 0);
  ++m_step_count;

  if (m_on_update) {
    for (const auto& body : m_impl->bodies) {
      const btRigidBody& rigid_body = *body->rigid_body;
      BodyUpdate update{};
      update.id = body->id;
      update.owner = body->owner;
      update.pose = ToPXFrame(rigid_body.getCenterOfMassTransform());
      update.velocity = FromBt(rigid_body.getLinearVelocity());
      update.angular_velocity = FromBt(rigid_body.getAngularVelocity());
      m_on_update(update);
    }
  }
  if (m_on_contact) {
    // The map's order is the delivery order: body id, then the other object.
    for (const auto& [key, sum] : m_impl->GatherContacts()) {
      ContactReport report{};
      report.id = key.first;
      report.owner = m_impl->bodies[static_cast<size_t>(key.first)]->owner;
      report.impulse = FromBt(sum.impulse);
      report.point = FromBt(sum.weight > 0 ? sum.weighted_point / sum.weight
                                           : sum.point_sum / static_cast<btScalar>(sum.points));
      report.code = sum.code;
      report.other_id = sum.other_id;
      report.other_owner = sum.other_owner;
      m_on_contact(report);
    }
  }
}

int RigidWorld::AddStaticBox(const PXFrame& pose, const PhysVec3& half_extents, StaticKind kind) {
  if (!IsValidPose(pose) || !IsPositive(half_extents.x) || !IsPositive(half_extents.y) ||
      !IsPositive(half_extents.z)) {
    return -1;
  }
  return m_impl->AddBox(ToTransform(pose), ToBt(half_extents), kind);
}

int RigidWorld::AddStaticMesh(const std::vector<PhysVec3>& vertices,
                              const std::vector<int>& triangle_indices, StaticKind kind) {
  if (vertices.empty() || triangle_indices.empty() || triangle_indices.size() % 3 != 0) return -1;
  for (const PhysVec3& vertex : vertices) {
    if (!IsFinite(vertex)) return -1;
  }
  for (int index : triangle_indices) {
    if (index < 0 || index >= static_cast<int>(vertices.size())) return -1;
  }
  auto object = std::make_unique<StaticObject>();
  object->kind = kind;
  object->indices = triangle_indices;
  object->vertices.reserve(vertices.size() * 3);
  for (const PhysVec3& vertex : vertices) {
    object->vertices.insert(object->vertices.end(), {vertex.x, vertex.y, vertex.z});
  }
  object->mesh = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(object->indices.size() / 3), object->indices.data(),
      static_cast<int>(3 * sizeof(int)), static_cast<int>(vertices.size()),
      object->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
  // The mesh's bounds, as Bullet would find them with six more passes over every triangle.
  btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
  for (int index : object->indices) {
    const btVector3 vertex = ToBt(vertices[static_cast<size_t>(index)]);
    low.setMin(vertex), high.setMax(vertex);
  }
  object->mesh->setPremadeAabb(low, high);
  object->shape = std::make_unique<btBvhTriangleMeshShape>(object->mesh.get(), true);
  if (kind == StaticKind::WALL)
    object->near = std::make_unique<NearGrid>(object->vertices, object->indices, SWEEP_NEAR_PAD);
  btTransform identity;
  identity.setIdentity();
  return m_impl->AddStatic(std::move(object), identity);
}

int RigidWorld::BodyCount() const { return static_cast<int>(m_impl->bodies.size()); }

bool RigidWorld::IsBody(int id) const { return m_impl->Find(id) != nullptr; }

PXFrame RigidWorld::GetPose(int id) const {
  const Body* body = m_impl->Find(id);
  return body != nullptr ? ToPXFrame(body->rigid_body->getCenterOfMassTransform()) : PXFrame{};
}

PhysVec3 RigidWorld::GetVelocity(int id) const {
  const Body* body = m_impl->Find(id);
  return body != nullptr ? FromBt(body->rigid_body->getLinearVelocity()) : PhysVec3{};
}

PhysVec3 RigidWorld::GetAngularVelocity(int id) const {
  const Body* body = m_impl->Find(id);
  return body != nullptr ? FromBt(body->rigid_body->getAngularVelocity()) : PhysVec3{};
}

float RigidWorld::GetMass(int id) const {
  const Body* body = m_impl->Find(id);
  return body != nullptr ? body->mass : 0.0f;
}

uint32_t RigidWorld::GetCollisionMask(int id) const {
  const Body* body = m_impl->Find(id);
  return body != nullptr ? body->mask : 0u;
}

void RigidWorld::GetBoxBounds(int id, PhysVec3& min_corner, PhysVec3& max_corner) const {
  const Body* body = m_impl->Find(id);
  if (body == nullptr) {
    min_corner = max_corner = PhysVec3{};
    return;
  }
  // From the box itself: Bullet's own bounds are padded for the broadphase.
  const btTransform& transform = body->rigid_body->getWorldTransform();
  const btVector3 centre = BoxCentre(*body);
  const btVector3 half = ToBt(body->box.half_extents);
  btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  btVector3 high(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
  for (int corner = 0; corner < 8; ++corner) {
    const btVector3 sign(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
    const btVector3 world_corner = transform * (centre + half * sign);
    low.setMin(world_corner);
    high.setMax(world_corner);
  }
  min_corner = FromBt(low);
  max_corner = FromBt(high);
}

}  // namespace host
