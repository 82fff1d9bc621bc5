// Contacts of a body's hull with the triangles of a static mesh. For each triangle near a body
// Bullet builds a polyhedron (a search costing tens of thousands of steps) before it finds how
// far apart the two are; a body resting on its wheels above the banking has a dozen triangles
// of the ground inside its bounds. A triangle whose plane the hull lies clear of by more than
// the contact distance gives no contact, and is passed over before that search.
#pragma once

#include <btBulletCollisionCommon.h>

namespace host {

// Has the dispatcher find hull-triangle contacts as above (the same contacts as Bullet's own).
void UseQuickTriangleContacts(btCollisionDispatcher& dispatcher,
                              btCollisionConfiguration& configuration);

}  // namespace host
