#include "host/world/swept_world.h"

#include <algorithm>
#include <cmath>

namespace host {

NearGrid::NearGrid(const std::vector<btScalar>& xyz, const std::vector<int>& indices,
                   btScalar pad) {
  if (indices.empty()) return;
  btScalar low_x = BT_LARGE_FLOAT, low_z = BT_LARGE_FLOAT;
  btScalar high_x = -BT_LARGE_FLOAT, high_z = -BT_LARGE_FLOAT;
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
    low_x = std::min(low_x, xyz[i]), high_x = std::max(high_x, xyz[i]);
    low_z = std::min(low_z, xyz[i + 2]), high_z = std::max(high_z, xyz[i + 2]);
  }
  m_x0 = low_x - pad - m_cell, m_z0 = low_z - pad - m_cell;
  m_columns = static_cast<int>((high_x + pad + m_cell - m_x0) / m_cell) + 1;
  m_rows = static_cast<int>((high_z + pad + m_cell - m_z0) / m_cell) + 1;
  m_marked.assign(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows), 0);
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    btScalar x0 = BT_LARGE_FLOAT, z0 = BT_LARGE_FLOAT, x1 = -BT_LARGE_FLOAT, z1 = -BT_LARGE_FLOAT;
    for (size_t k = 0; k < 3; ++k) {
      const size_t v = 3 * static_cast<size_t>(indices[t + k]);
      x0 = std::min(x0, xyz[v]), x1 = std::max(x1, xyz[v]);
      z0 = std::min(z0, xyz[v + 2]), z1 = std::max(z1, xyz[v + 2]);
    }
    const int c0 = static_cast<int>((x0 - pad - m_x0) / m_cell);
    const int c1 = static_cast<int>((x1 + pad - m_x0) / m_cell);
    const int r0 = static_cast<int>((z0 - pad - m_z0) / m_cell);
    const int r1 = static_cast<int>((z1 + pad - m_z0) / m_cell);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) m_marked[static_cast<size_t>(r * m_columns + c)] = 1;
  }
}

bool NearGrid::Near(const btVector3& low, const btVector3& high) const {
  if (m_marked.empty()) return false;
  // Outside the grid is outside every triangle's reach; the division is bounded first, so
  // that a far or non-finite bound names no cell.
  const btScalar x0 = std::max(low.x() - m_x0, btScalar(0));
  const btScalar z0 = std::max(low.z() - m_z0, btScalar(0));
  const btScalar x1 = std::min(high.x() - m_x0, m_columns * m_cell - m_cell / 2);
  const btScalar z1 = std::min(high.z() - m_z0, m_rows * m_cell - m_cell / 2);
  if (!(x0 <= x1 && z0 <= z1)) return false;
  const int c0 = static_cast<int>(x0 / m_cell), c1 = static_cast<int>(x1 / m_cell);
  const int r0 = static_cast<int>(z0 / m_cell), r1 = static_cast<int>(z1 / m_cell);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (m_marked[static_cast<size_t>(r * m_columns + c)]) return true;
  return false;
}

// Bullet's closest hit of a body's sweep, as its own integration takes it: not the body
// itself, only objects whose filters match, and no hit where the motion leaves the surface.
class NotMeCallback : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  NotMeCallback(btCollisionObject* me, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), m_me(me) {}

  bool Filtered(btCollisionObject& other) const {
    btBroadphaseProxy* proxy = other.getBroadphaseHandle();
    return proxy != nullptr && &other != m_me && needsCollision(proxy);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                           bool normal_in_world) override {
    if (result.m_hitCollisionObject == m_me) return 1.0f;
    if (!result.m_hitCollisionObject->hasContactResponse()) return 1.0f;
    const btVector3 motion = m_convexToWorld - m_convexFromWorld;
    if (result.m_hitNormalLocal.dot(motion) >= -m_allowedPenetration) return 1.0f;
    return ClosestConvexResultCallback::addSingleResult(result, normal_in_world);
  }

  btScalar m_allowedPenetration = 0.0f;

 private:
  btCollisionObject* m_me;
};

void SweptWorld::Sweep(btRigidBody& body, const btTransform& to, NotMeCallback& hits) const {
  const btTransform& from = body.getWorldTransform();
  const btSphereShape sphere(body.getCcdSweptSphereRadius());
  const btScalar allowed = getDispatchInfo().m_allowedCcdPenetration;
  const btVector3 reach(sphere.getRadius(), sphere.getRadius(), sphere.getRadius());
  btVector3 low = from.getOrigin(), high = from.getOrigin();
  low.setMin(to.getOrigin()), high.setMax(to.getOrigin());
  low -= reach, high += reach;
  auto query = [&](btCollisionObject& object) {
    objectQuerySingle(&sphere, from, to, &object, object.getCollisionShape(),
                      object.getWorldTransform(), hits, allowed);
  };
  for (const SweepTarget& wall : walls) {
    if (hits.m_closestHitFraction == 0.0f) return;
    if (!hits.Filtered(*wall.object)) continue;
    if (wall.grid != nullptr && !wall.grid->Near(low, high)) continue;
    query(*wall.object);
  }
  const size_t count = m_bounds.size();
  for (size_t i = 0; i < count; ++i) {
    if (m_low_x[i] > high.x() || m_high_x[i] < low.x()) continue;
    const Bounds& other = m_bounds[i];
    if (!TestAabbAgainstAabb2(low, high, other.low, other.high)) continue;
    if (hits.m_closestHitFraction == 0.0f) return;
    if (hits.Filtered(*other.body)) query(*other.body);
  }
}

void SweptWorld::integrateTransforms(btScalar time_step) {
  m_bounds.clear(), m_low_x.clear(), m_high_x.clear();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (const btBroadphaseProxy* proxy = body->getBroadphaseHandle()) {
      m_bounds.push_back({proxy->m_aabbMin, proxy->m_aabbMax, body});
      m_low_x.push_back(proxy->m_aabbMin.x()), m_high_x.push_back(proxy->m_aabbMax.x());
    }
  }
  btTransform predicted;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody& body = *m_nonStaticRigidBodies[i];
    body.setHitFraction(1.0f);
    if (!body.isActive() || body.isStaticOrKinematicObject()) continue;
    body.predictIntegratedTransform(time_step, predicted);
    const btScalar motion2 =
        (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2();
    const btScalar threshold2 = body.getCcdSquareMotionThreshold();
    if (getDispatchInfo().m_useContinuous && threshold2 != 0.0f && threshold2 < motion2 &&
        body.getCollisionShape()->isConvex()) {
      NotMeCallback hits(&body, body.getWorldTransform().getOrigin(), predicted.getOrigin());
      hits.m_allowedPenetration = getDispatchInfo().m_allowedCcdPenetration;
      hits.m_collisionFilterGroup = body.getBroadphaseHandle()->m_collisionFilterGroup;
      hits.m_collisionFilterMask = body.getBroadphaseHandle()->m_collisionFilterMask;
      btTransform to = predicted;
      to.setBasis(body.getWorldTransform().getBasis());
      Sweep(body, to, hits);
      if (hits.hasHit() && hits.m_closestHitFraction < 1.0f) {
        body.setHitFraction(hits.m_closestHitFraction);
        body.predictIntegratedTransform(time_step * body.getHitFraction(), predicted);
        body.setHitFraction(0.0f);
      }
    }
    body.proceedToTransform(predicted);
  }
}

}  // namespace host
