// The rigid world's Bullet world with its own continuous-collision sweep: a fast body is swept
// against the walls and the other bodies only, and against a wall mesh only where the sweep comes
// near one of its triangles. Bullet's own sweep goes through the broadphase to every object, the
// ground and the whole wall mesh included, for every fast body at every step.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

namespace host {

class NotMeCallback;

// The cells of the ground plane (x, z) that lie near a mesh's triangles: a sphere swept outside
// every marked cell cannot touch one of them.
class NearGrid {
 public:
  // The grid over the triangles' bounds; a cell is marked when it lies within `pad` of a
  // triangle's bounds.
  NearGrid(const std::vector<btScalar>& xyz, const std::vector<int>& indices, btScalar pad);
  bool Near(const btVector3& low, const btVector3& high) const;

 private:
  btScalar m_cell = 2.0f;   // m
  btScalar m_x0 = 0.0f, m_z0 = 0.0f;
  int m_columns = 0, m_rows = 0;
  std::vector<uint8_t> m_marked;
};

// What a fast body is swept against.
struct SweepTarget {
  btCollisionObject* object = nullptr;
  const NearGrid* grid = nullptr;   // a mesh's: swept against where the grid says near
};

class SweptWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // The walls; ground is never swept against (it is a box metres thick under the surface).
  std::vector<SweepTarget> walls;

 protected:
  // Bullet sweeps a fast body twice a step: once for speculative contacts ahead of it, once to
  // stop it at its first hit. The second alone keeps a car out of the walls, at half the cost.
  void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }
  // Bullet's integration with the sweep above: a body whose step would carry it further than
  // its motion threshold is stopped at its first hit, as Bullet stops it.
  void integrateTransforms(btScalar time_step) override;

 private:
  // A body's broadphase bounds, which stay as they are through the integration.
  struct Bounds {
    btVector3 low, high;
    btRigidBody* body;
  };
  void Sweep(btRigidBody& body, const btTransform& to, NotMeCallback& hits) const;
  std::vector<Bounds> m_bounds;   // of every body with a proxy, for this step's sweeps
  std::vector<btScalar> m_low_x, m_high_x;   // the same bounds' x ranges, tried first
};

}  // namespace host
