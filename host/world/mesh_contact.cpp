#include "host/world/mesh_contact.h"

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <new>

namespace host {
namespace {

// Clearance beyond the contact distance (m): far more than the contact search's own rounding,
// so that no triangle that could touch is passed over.
constexpr btScalar CLEAR_PAD = 0.01f;

// Whether the hull, its margin included, lies on one side of the triangle's plane, clear of it
// by more than `reach`.
bool ClearOfPlane(const btCollisionObjectWrapper& hull, const btCollisionObjectWrapper& triangle,
                  btScalar reach) {
  const auto& shape = *static_cast<const btTriangleShape*>(triangle.getCollisionShape());
  const btTransform& at = triangle.getWorldTransform();
  const btVector3 a = at * shape.m_vertices1[0], b = at * shape.m_vertices1[1],
                  c = at * shape.m_vertices1[2];
  btVector3 normal = (b - a).cross(c - a);
  const btScalar length = normal.length();
  if (!(length > SIMD_EPSILON)) return false;
  normal /= length;
  const auto& convex = *static_cast<const btConvexShape*>(hull.getCollisionShape());
  const btTransform& pose = hull.getWorldTransform();
  const btVector3 local = normal * pose.getBasis();
  const btScalar plane = normal.dot(a);
  const btScalar above = normal.dot(pose * convex.localGetSupportingVertex(-local)) - plane;
  const btScalar below = plane - normal.dot(pose * convex.localGetSupportingVertex(local));
  return above > reach || below > reach;
}

class TriangleContactAlgorithm : public btConvexConvexAlgorithm {
 public:
  using btConvexConvexAlgorithm::btConvexConvexAlgorithm;

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* result) override {
    const bool a_is_triangle = a->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper& hull = a_is_triangle ? *b : *a;
    const btCollisionObjectWrapper& triangle = a_is_triangle ? *a : *b;
    const btPersistentManifold* manifold = getManifold();
    if (manifold != nullptr && hull.getCollisionShape()->isConvex() &&
        triangle.getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
      // Clipped face against face, a pair has contacts only where the hull without its margin
      // overlaps the triangle itself along every axis, the triangle's normal among them;
      // otherwise where the two with their margins come within the contact distance.
      const btScalar reach =
          info.m_enableSatConvex
              ? CLEAR_PAD
              : manifold->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold +
                    triangle.getCollisionShape()->getMargin() + CLEAR_PAD;
      if (ClearOfPlane(hull, triangle, reach)) return;
    }
    btConvexConvexAlgorithm::processCollision(a, b, info, result);
  }

  struct Create : public btConvexConvexAlgorithm::CreateFunc {
    explicit Create(const btConvexConvexAlgorithm::CreateFunc& bullets)
        : CreateFunc(bullets.m_pdSolver) {
      m_numPerturbationIterations = bullets.m_numPerturbationIterations;
      m_minimumPointsPerturbationThreshold = bullets.m_minimumPointsPerturbationThreshold;
    }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriangleContactAlgorithm));
      return new (memory)
          TriangleContactAlgorithm(ci.m_manifold, ci, a, b, m_pdSolver, m_numPerturbationIterations,
                                   m_minimumPointsPerturbationThreshold);
    }
  };
};

}  // namespace

void UseQuickTriangleContacts(btCollisionDispatcher& dispatcher,
                              btCollisionConfiguration& configuration) {
  // Bullet's own for the pair is a convex-convex algorithm; ours is it with the test above, for
  // contacts and for closest points alike.
  auto* contacts = static_cast<btConvexConvexAlgorithm::CreateFunc*>(
      configuration.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE,
                                                    TRIANGLE_SHAPE_PROXYTYPE));
  auto* closest = static_cast<btConvexConvexAlgorithm::CreateFunc*>(
      configuration.getClosestPointsAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE,
                                                        TRIANGLE_SHAPE_PROXYTYPE));
  static TriangleContactAlgorithm::Create quick_contacts(*contacts);
  static TriangleContactAlgorithm::Create quick_closest(*closest);
  dispatcher.registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                         &quick_contacts);
  dispatcher.registerClosestPointsCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                             &quick_closest);
}

}  // namespace host
