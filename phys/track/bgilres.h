// The built track line: the bridge to the host's CL module (track centerline), the builder
// that turns the host's three polylines (track, pit roads 1 and 2) into the track-line
// resource, and the package that owns the result from the first request until PhysicsEnd.
// Trackers ask for it through BGILResGet; the host reads it through ILResGetCenterlinePoint.
#pragma once

#include "core/exportutil.h"
#include "track/heaparray.h"
#include "track/idealres.h"

BRIDGE_DECLARE_TABLE(CL);

// ---- CL wrappers ---------------------------------------------------------------------------
int CLCLCountNodes(int path);
int CLCLGetNodes(CLNode* dst, int path, int count);
void CLCLGetSFLine(Vec2* a, Vec2* b);
// Fills entry 0 of the list (its count becomes 1); a pit number the track does not have
// (above pit_count, or negative) becomes 0, "not on a pit road".
void CLCLGetPacecarInfo(StallList<MAX_PACECAR_PLACES>* list, int pit_count);
// pit_index is 0-based; which: 0 the entry line, 1 the exit line.
void CLCLGetPitWall(Vec2* a, Vec2* b, int pit_index, int which);

// ---- The package ---------------------------------------------------------------------------
// The built resource, building it first when there is none.
IdealLineRes* BGILResGet();
void BGILResBuild();
// Frees the built track-line package; a later request builds it again.
void BGILResFree();

// ---- Builder records and steps (run in this order by BGILResBuild) -------------------------

constexpr int IL_TRACK_PATH = 0;

inline float PointDistanceSqr(const Vec2& a, const Vec2& b) {
  Vec2 d;
  Vec2Sub(d, a, b);
  return Vec2LengthSqr(d);
}
inline float PointDistance(const Vec2& a, const Vec2& b) { return Sqrt(PointDistanceSqr(a, b)); }

// One host polyline being prepared, with room to insert nodes while resampling.
struct CLPath {
  HeapSimpleArray<CLNode> nodes{"path_points"};
  // The crossing of the start/finish line: the index of the node before the snapped node
  // (so -1 when the first node was snapped); meaningful only when has_sf_crossing is set.
  int sf_index = -1;
  bool has_sf_crossing = false;
};

// The segments of one path. The track's list has spare room for the pit roads' fork copies.
struct CLSegList {
  HeapSimpleArray<ILSeg> sl{"generate_segs/sl"};
};

// The host's nodes of path 0, 1 or 2; an absent path stays empty.
void CLPathLoad(CLPath& path, int path_index);
void CLPathFree(CLPath& path);
// Track only: nodes closer than radius to the one kept before them are merged away.
void CLPathMergeCloseNodes(CLPath& path, float radius);
// Spacing between desired_distance and max_desired_distance (m), straight runs thinned.
void CLPathResample(CLPath& path, float desired_distance, float max_desired_distance, bool closed);
// Moves the nearer node of the first segment crossing the start/finish line onto the line;
// returns that node's index, -1 when no segment crosses.
int CLPathSnapToSFLine(CLPath& path, bool closed);
// Track: snaps and rotates the path so that the snapped node comes first.
void CLPathStartAtSFLine(CLPath& path);

// Do segments a0-a1 and b0-b1 cross? The crossing point, and optionally the fraction along a.
bool SegmentsIntersect(const Vec2& a0, const Vec2& a1, const Vec2& b0, const Vec2& b1,
                       Vec2* point, float* fraction_along_a);

// One segment per node, linked through all three successors; the track closes its ring and
// numbers its longitudes.
CLSegList* GenerateSegs(const CLPath& path, int path_index);
void FreeSegList(CLSegList* list);
// dist_from_0 along the ring, from the first segment.
void SetTrackDistances(CLSegList& track);

// Pit road p (1 or 2) hung onto the track: fork copy, rejoin, longitudes. margin (m) widens
// the track for the on-surface test.
void MapPitRoad(CLSegList& track, CLSegList& pit, const CLPath& pit_path, int p, float margin);

// Successors, tangents, lengths, distances, curvatures over the whole graph, the smoothing of
// equal-tangent runs on the ring, then the predecessors.
void ComputeSegmentGeometry(CLSegList& track, CLSegList* const pits[MAX_PITS]);
// The ring's length (m) and its end longitude.
void MeasureTrack(const CLSegList& track, float* track_len, LonIdx* lon_idx_end);

void MapPitLonOffsets(const CLSegList& track, CLSegList* const pits[MAX_PITS]);
void SetForkDistances(ILSeg* head, float track_len);
void LoadStalls(StallList<MAX_TRACK_STALLS>* stalls, CLSegList* const pits[MAX_PITS]);
void MapStallLongitudes(PitStall* list, int count, ILSeg* head);
void FillPitRoadEnds(IdealLineRes* res, CLSegList* const pits[MAX_PITS]);
