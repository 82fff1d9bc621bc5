// The ghost-line resource: the track line made from the host's recorded driving line (the
// GHOST module), thinned, straightened, closed smoothly at the lap seam and measured against
// the track centerline. One allocation is shared by every tracker that loads a ghost line
// (the computer drivers' "default.ili") and freed with the last of them.
#pragma once

#include "track/heaparray.h"
#include "track/idealres.h"

// The working list of one build: at most this many segments after thinning.
constexpr int GHOST_LINE_MAX_SEGS = 1500;
// The seam steps reach four segments either side of the lap's first one; the line through
// segments n-3 and 2 needs them to differ.
constexpr int GHOST_LINE_MIN_SEGS = 6;

// The shared ghost line, with one more reference; null when there is no usable line (the
// tracker then takes the built centerline).
IdealLineRes* GetGhostLineRes();
// One reference less; the last frees the resource.
void ReleaseGhostLineRes();
// References held on the shared ghost line (0: none is built).
int GhostLineRefCount();

// ---- Build steps -----------------------------------------------------------------------------

// One recorded point of the host: position (m) and velocity (m/s), in driving order.
struct GhostLinePoint {
  Vector3D position;
  Vector3D velocity;
};
static_assert(sizeof(GhostLinePoint) == 24, "the host's recorded point is 24 bytes");

// Fetches the host's line, thins it into the working list and smooths it. False (logged)
// when the line is too long for the working list or too short to close; an empty line is
// simply false.
bool ReadGhostLine(HeapSimpleArray<ILSeg>& list);
// A segment for every point farther than 2.5 m from the last one made and moving; false,
// logged, when there are more than the list holds.
bool ThinGhostLine(const GhostLinePoint* points, int count, HeapSimpleArray<ILSeg>& list);
// Straight runs thinned, the seam closed on a straight line, tangents from the neighbours, a
// last segment on top of the first removed. False when too few segments are left for the
// seam.
bool SmoothGhostLine(HeapSimpleArray<ILSeg>& list);
// The resource from the working list (null when it is too short); wall detection where the
// track is not a road course.
IdealLineRes* BuildGhostLineRes(const HeapSimpleArray<ILSeg>& list);
IdealLineRes* BuildGhostLineRes(const HeapSimpleArray<ILSeg>& list, bool detect_walls);
