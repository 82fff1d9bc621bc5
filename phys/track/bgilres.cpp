#include "track/bgilres.h"

#include "core/bgpitinfo.h"
#include "core/sarray.h"
#include "drivers/ai.h"

BRIDGE_DEFINE_TABLE(CL)
BRIDGE_DEFINE_SLOT_INSTALLER(CL, CLCountNodes)
BRIDGE_DEFINE_SLOT_INSTALLER(CL, CLGetNodes)
BRIDGE_DEFINE_SLOT_INSTALLER(CL, CLGetSFLine)
BRIDGE_DEFINE_SLOT_INSTALLER(CL, CLGetPacecarInfo)
BRIDGE_DEFINE_SLOT_INSTALLER(CL, CLGetPitWall)

namespace {

constexpr int PATH_SPARE_NODES = 1024;   // room for the nodes resampling inserts
constexpr int SEG_LIST_SPARE = 10;       // room for the fork copies in the track's list
constexpr int MAX_SEG_LISTS = 8;

// Track: nodes merged within 4.5 m, then spaced 3..20 m as a closed path. Pit roads: spaced
// 3..7.2 m as open paths, no merging.
constexpr float TRACK_MERGE_RADIUS = 4.5f;      // m
constexpr float TRACK_SPACING = 3.0f;           // m
constexpr float TRACK_MAX_SPACING = 20.0f;      // m
constexpr float PIT_SPACING = 3.0f;             // m
constexpr float PIT_MAX_SPACING = 7.2f;         // m

// Straightening: a node goes when its neighbours are in line within this angle and less than
// this many largest spacings apart.
constexpr float STRAIGHT_ANGLE = 0.0174f;       // rad
constexpr float STRAIGHT_SPAN_FACTOR = 1.2f;

// Tangents closer than this (squared length of the difference) count as equal.
constexpr float EQUAL_TANGENT_SQR = 1e-4f;

// Pit roads' on-track margin: one car width times the track's factor.
constexpr float ZONE_MARGIN = 1.905f;           // m

// The package: the segment lists (track first, then the pit roads that exist) and the built
// resource, which points into them.
struct ILResPackage {
  SimpleArray<CLSegList*, MAX_SEG_LISTS> segs{"ilres_package/segs"};
  IdealLineRes* res = nullptr;
};

ILResPackage ilres_package;

Vec2 NodePoint(const CLNode& node) { return Vec2(node.x, node.z); }

// normalise(to - from)
Vec2 UnitFromTo(const Vec2& from, const Vec2& to) {
  Vec2 d;
  Vec2Sub(d, to, from);
  return Vec2Normalize(d);
}

CLNode LerpNode(const CLNode& a, const CLNode& b, float t) {
  return CLNode{Lerp(a.x, b.x, t), Lerp(a.z, b.z, t), Lerp(a.width, b.width, t)};
}

// ---- Segment geometry over the whole graph ----

struct SegLists {
  CLSegList* track;
  CLSegList* const* pits;   // MAX_PITS entries, null where the pit road is absent

  // The list entry after s in the list that holds it, or null at its end.
  ILSeg* FollowerInList(const ILSeg* s) const {
    HeapSimpleArray<ILSeg>* holder = track->sl.IsMember(s) ? &track->sl : nullptr;
    for (int p = 0; p < MAX_PITS && holder == nullptr; ++p) {
      if (pits[p] != nullptr && pits[p]->sl.IsMember(s)) holder = &pits[p]->sl;
    }
    BG_ASSERT(holder != nullptr);
    const int idx = holder->IndexOf(s) + 1;
    return idx < holder->Count() ? &holder->Get(idx) : nullptr;
  }
};

using SegPass = void (*)(const SegLists& lists, ILSeg* from, ILSeg* to);

struct SegEdge {
  ILSeg* from;
  ILSeg* to;
  bool operator==(const SegEdge& r) const { return from == r.from && to == r.to; }
};

// Every edge reachable from the track's first segment, once: the ring first, from segment 1
// around to segment 0, then each pit road from its fork copy to its last segment. The edge
// from a pit road's end back onto the track is not walked, so the exit segment keeps its
// track predecessor.
void traverse_entire(const SegLists& lists, SegPass pass) {
  HeapSimpleArray<ILSeg>* csl = &lists.track->sl;
  BG_ASSERT(csl->Get(0).pit == 0);
  SimpleArray<SegEdge, 8> pending("traverse_entire/pending");
  const SegEdge first{&csl->Get(0), &csl->Get(1)};
  pending.Add(first);
  while (pending.Count() > 0) {
    const SegEdge edge = pending.RemoveLast();
    pass(lists, edge.from, edge.to);
    ILSeg* cur = edge.to;
    ILSeg* nxt = cur->_next[0];
    if (nxt->pit == 0 && cur->pit != 0) continue;
    for (int i = 1; i <= MAX_PITS; ++i) {
      if (cur->_next[i] != nxt) pending.Add(SegEdge{cur, cur->_next[i]});
    }
    const SegEdge ahead{cur, nxt};
    if (!(ahead == first)) pending.Add(ahead);
  }
}

void PassSuccessors(const SegLists& lists, ILSeg*, ILSeg* to) {
  if (to->_next[0] == nullptr) to->_next[0] = lists.FollowerInList(to);
  for (int i = 1; i <= MAX_PITS; ++i) {
    if (to->_next[i] == nullptr) to->_next[i] = to->_next[0];
  }
}

// The bisector of the ways in and out, weighted toward the longer side.
void PassTangent(const SegLists&, ILSeg* from, ILSeg* to) {
  const ILSeg* next = to->_next[0];
  const float in_length = PointDistance(from->point, to->point);
  const float out_length = PointDistance(to->point, next->point);
  const float w = in_length / (in_length + out_length);
  Vec2 tangent;
  Vec2Lerp(tangent, UnitFromTo(from->point, to->point), UnitFromTo(to->point, next->point), w);
  to->tangent = Vec2Normalize(tangent);
}

void PassLength(const SegLists&, ILSeg*, ILSeg* to) {
  to->length = PointDistance(to->point, to->_next[0]->point);
}

void PassDistance(const SegLists&, ILSeg* from, ILSeg* to) {
  to->dist_from_0 = to->lon_idx == 0 ? 0.0f : from->dist_from_0 + from->length;
}

void PassCurvature(const SegLists&, ILSeg*, ILSeg* to) {
  to->curvature = (to->Curvature() + to->_next[0]->Curvature()) * 0.5f;
}

void PassPredecessor(const SegLists&, ILSeg* from, ILSeg* to) {
  for (ILSeg*& p : to->_prev) p = from;
}

bool TangentsEqual(const ILSeg* a, const ILSeg* b) {
  Vec2 d;
  Vec2Sub(d, a->tangent, b->tangent);
  return Vec2LengthSqr(d) < EQUAL_TANGENT_SQR;
}

// The first segment after start along the ring whose tangent differs from start's; the walk
// ends at stop (when given) and must not come back to start.
ILSeg* FirstTangentChange(ILSeg* start, const ILSeg* stop) {
  ILSeg* s = start->_next[0];
  while (s != stop && TangentsEqual(s, start)) {
    s = s->_next[0];
    BG_ASSERT(s != start);
  }
  return s;
}

// Runs of equal tangents (a straight between two bends) turn gradually from the tangent at
// the run's start to the one at its end.
void SmoothTangentRuns(ILSeg* head) {
  ILSeg* a = FirstTangentChange(head, nullptr);
  ILSeg* b = FirstTangentChange(a, head);
  for (;;) {
    int steps = 0;
    for (const ILSeg* s = a; s != b; s = s->_next[0]) ++steps;
    int k = 1;
    for (ILSeg* s = a->_next[0]; s != b; s = s->_next[0], ++k) {
      Vec2 tangent;
      Vec2Lerp(tangent, a->tangent, b->tangent, static_cast<float>(k) / static_cast<float>(steps));
      s->tangent = Vec2Normalize(tangent);
    }
    a = b;
    if (a == head) break;
    b = FirstTangentChange(a, head);
  }
}

// ---- Lines crossing ----

// n . p + c = 0 on the line through p0 and p1; n is the lateral axis of normalise(p0 - p1).
struct Line2 {
  Vec2 n;
  float c;
};

Line2 LineThrough(const Vec2& p0, const Vec2& p1) {
  Line2 line;
  Vec2Perp(line.n, UnitFromTo(p1, p0));
  line.c = -Vec2Dot(line.n, p0);
  return line;
}

float LineValue(const Line2& line, const Vec2& p) { return Vec2Dot(line.n, p) + line.c; }

// Strictly on both sides: touching the line, or a degenerate (NaN) line, is no crossing.
bool Separates(const Line2& line, const Vec2& q0, const Vec2& q1) {
  return LineValue(line, q0) * LineValue(line, q1) < 0.0f;
}

}  // namespace

// ---- CL wrappers ---------------------------------------------------------------------------

int CLCLCountNodes(int path) { return BRIDGE_CALL(CL, CLCountNodes, path); }

int CLCLGetNodes(CLNode* dst, int path, int count) {
  return BRIDGE_CALL(CL, CLGetNodes, dst, path, count);
}

void CLCLGetSFLine(Vec2* a, Vec2* b) { BRIDGE_CALL(CL, CLGetSFLine, AsPhysVec2(a), AsPhysVec2(b)); }

void CLCLGetPacecarInfo(StallList<MAX_PACECAR_PLACES>* list, int pit_count) {
  list->cnt = 1;
  PitStall& place = list->tab[0];
  BRIDGE_CALL(CL, CLGetPacecarInfo, AsPhysVec2(&place.loc), AsPhysVec2(&place.dir), &place.pit);
  // The pit number indexes the line's successors: only the track's own pit roads may pass.
  if (place.pit > pit_count || place.pit < 0) place.pit = 0;
}

void CLCLGetPitWall(Vec2* a, Vec2* b, int pit_index, int which) {
  BRIDGE_CALL(CL, CLGetPitWall, AsPhysVec2(a), AsPhysVec2(b), pit_index + 1, which);
}

// ---- Paths ---------------------------------------------------------------------------------

void CLPathLoad(CLPath& path, int path_index) {
  path.sf_index = -1;
  path.has_sf_crossing = false;
  const int count = CLCLCountNodes(path_index);
  if (count == 0) return;
  // A negative count is refused by the list's own check below.
  const int64_t room = static_cast<int64_t>(IntMax(count, 0)) + PATH_SPARE_NODES;
  path.nodes.Allocate(ExactCast<int>(room), "clpath");
  CLNode* nodes = path.nodes.AppendN(count);
  CLCLGetNodes(nodes, path_index, count);
}

void CLPathFree(CLPath& path) { path.nodes.Free(); }

void CLPathMergeCloseNodes(CLPath& path, float radius) {
  HeapSimpleArray<CLNode>& nodes = path.nodes;
  const float radius_sqr = radius * radius;
  for (int i = 0; i < nodes.Count(); ++i) {
    const Vec2 origin = NodePoint(nodes[i]);
    int j = i + 1;
    while (j < nodes.Count() && PointDistanceSqr(NodePoint(nodes[j]), origin) <= radius_sqr) ++j;
    if (j == nodes.Count()) {
      nodes.SetCount(i + 1);
      return;
    }
    if (j > i + 1) {
      // The next node lands on the circle, between the last node inside it and the first out.
      const float a = PointDistance(NodePoint(nodes[j - 1]), origin);
      const float b = PointDistance(NodePoint(nodes[j]), origin);
      nodes[i + 1] = LerpNode(nodes[j - 1], nodes[j], (radius - a) / (b - a));
      nodes.Remove(i + 2, j - (i + 2));
    }
  }
}

void CLPathResample(CLPath& path, float desired_distance, float max_desired_distance, bool closed) {
  BG_ASSERT(max_desired_distance > 2*desired_distance+1);
  HeapSimpleArray<CLNode>& nodes = path.nodes;
  const float desired_sqr = desired_distance * desired_distance;
  const float max_sqr = max_desired_distance * max_desired_distance;
  auto gap_sqr = [&](int i, int j) { return PointDistanceSqr(NodePoint(nodes[i]), NodePoint(nodes[j])); };

  for (int i = 1; i < nodes.Count();) {
    const float gap = gap_sqr(i - 1, i);
    if (gap < desired_sqr) {
      nodes.Remove(i);
    } else if (gap > max_sqr) {
      BG_ASSERT_TEXT(nodes.CanAdd(1), "path.CanAdd(1)");
      nodes.Insert(i, LerpNode(nodes[i - 1], nodes[i], 0.5f));
    } else {
      ++i;
    }
  }

  const float straight_span = STRAIGHT_SPAN_FACTOR * max_desired_distance;
  const float straight_cos = Cos(STRAIGHT_ANGLE);
  for (int j = 1; j < nodes.Count() - 1;) {
    const Vec2 a = NodePoint(nodes[j - 1]);
    const Vec2 b = NodePoint(nodes[j]);
    const Vec2 c = NodePoint(nodes[j + 1]);
    if (PointDistance(a, c) < straight_span && Vec2Dot(UnitFromTo(a, b), UnitFromTo(b, c)) > straight_cos) {
      nodes.Remove(j);
    } else {
      ++j;
    }
  }

  // A closed path must not end on top of its start; an open one keeps its end point.
  if (closed) {
    while (nodes.Count() > 2 && gap_sqr(nodes.Count() - 1, 0) < desired_sqr) nodes.SetCount(nodes.Count() - 1);
  } else {
    while (nodes.Count() > 2 && gap_sqr(nodes.Count() - 2, nodes.Count() - 1) < desired_sqr) {
      nodes.Remove(nodes.Count() - 2);
    }
  }
}

bool SegmentsIntersect(const Vec2& a0, const Vec2& a1, const Vec2& b0, const Vec2& b1,
                       Vec2* point, float* fraction_along_a) {
  const Line2 line_a = LineThrough(a0, a1);
  const Line2 line_b = LineThrough(b0, b1);
  if (!Separates(line_a, b0, b1) || !Separates(line_b, a0, a1)) return false;
  // The meeting point of the two lines, solved for A's line.
  const Line2& r = line_a;
  const Line2& o = line_b;
  const float y = (r.n.x * o.c - o.n.x * r.c) / (o.n.x * r.n.y - r.n.x * o.n.y);
  const Line2& f = Abs(o.n.x) > Abs(r.n.x) ? o : r;
  point->Set(-(f.n.y * y + f.c) / f.n.x, y);
  if (fraction_along_a != nullptr) {
    Vec2 offset;
    Vec2Sub(offset, *point, a0);
    *fraction_along_a = Vec2Dot(UnitFromTo(a0, a1), offset) / PointDistance(a0, a1);
  }
  return true;
}

int CLPathSnapToSFLine(CLPath& path, bool closed) {
  Vec2 line_a, line_b;
  CLCLGetSFLine(&line_a, &line_b);
  HeapSimpleArray<CLNode>& nodes = path.nodes;
  const int count = nodes.Count();
  for (int i = closed ? 0 : 1; i < count; ++i) {
    const int before = i > 0 ? i - 1 : count - 1;
    const Vec2 p0 = NodePoint(nodes[before]);
    const Vec2 p1 = NodePoint(nodes[i]);
    Vec2 crossing;
    if (!SegmentsIntersect(p0, p1, line_a, line_b, &crossing, nullptr)) continue;
    const int snapped = PointDistanceSqr(p0, crossing) < PointDistanceSqr(p1, crossing) ? before : i;
    nodes[snapped].x = crossing.x;
    nodes[snapped].z = crossing.y;
    path.sf_index = snapped - 1;
    path.has_sf_crossing = true;
    return snapped;
  }
  return -1;
}

void CLPathStartAtSFLine(CLPath& path) {
  const int new_start = CLPathSnapToSFLine(path, true);
  BG_ASSERT(new_start != -1);
  HeapSimpleArray<CLNode>& nodes = path.nodes;
  const int count = nodes.Count();
  auto* tmp = static_cast<CLNode*>(must_alloc(sizeof(CLNode) * SizeFromInt(count), "tmp[]"));
  for (int i = 0; i < count; ++i) tmp[i] = nodes[(new_start + i) % count];
  for (int i = 0; i < count; ++i) nodes[i] = tmp[i];
  BGMemFree(tmp);
}

// ---- Segments ------------------------------------------------------------------------------

CLSegList* GenerateSegs(const CLPath& path, int path_index) {
  const float pit_speed = BGPitInfoGetPitSpeed();
  const int count = path.nodes.Count();
  CLSegList* list = new ("clsegs", NewTag{}) CLSegList;
  list->sl.Allocate(count + SEG_LIST_SPARE, "bgdynmem[]");
  ILSeg* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    const CLNode& node = path.nodes[i];
    ILSeg& s = list->sl.Append();
    s = ILSeg{};
    s.pit = static_cast<uint8_t>(path_index);
    s.flags = static_cast<uint8_t>(1 << path_index);
    s.point = NodePoint(node);
    s.width = node.width;
    s.speed = pit_speed;
    s.lon_idx = LONIDX_UNSET;
    if (previous != nullptr) previous->SetAllNext(&s);
    previous = &s;
  }
  if (path_index == IL_TRACK_PATH) {
    HeapSimpleArray<ILSeg>& ring = list->sl;
    ring.Get(ring.Count() - 1).SetAllNext(&ring.Get(0));
    for (int i = 0; i < ring.Count(); ++i) ring[i].lon_idx = UnsignedCast<LonIdx>(i << 16);
  }
  return list;
}

void FreeSegList(CLSegList* list) {
  list->sl.Free();
  BGDelete(list);
}

void SetTrackDistances(CLSegList& track) {
  HeapSimpleArray<ILSeg>& ring = track.sl;
  ring.Get(0).dist_from_0 = 0.0f;
  for (int i = 1; i < ring.Count(); ++i) {
    ring[i].dist_from_0 = ring[i - 1].dist_from_0 + PointDistance(ring[i - 1].point, ring[i].point);
  }
}

void ComputeSegmentGeometry(CLSegList& track, CLSegList* const pits[MAX_PITS]) {
  const SegLists lists{&track, pits};
  traverse_entire(lists, PassSuccessors);
  traverse_entire(lists, PassTangent);
  traverse_entire(lists, PassLength);
  traverse_entire(lists, PassDistance);
  traverse_entire(lists, PassCurvature);
  SmoothTangentRuns(&track.sl.Get(0));
  traverse_entire(lists, PassPredecessor);
}

void MeasureTrack(const CLSegList& track, float* track_len, LonIdx* lon_idx_end) {
  const ILSeg* top = &track.sl.Get(0);
  const ILSeg* s = top;
  while (s->_next[0]->lon_idx != 0) {
    s = s->_next[0];
    BG_ASSERT(s != top);
  }
  *track_len = s->dist_from_0 + s->length;
  *lon_idx_end = s->lon_idx + LONIDX_SEGMENT;
}

// ---- The package ---------------------------------------------------------------------------

void BGILResBuild() {
  CLPath center;
  CLPath pit_paths[MAX_PITS];
  CLPathLoad(center, IL_TRACK_PATH);
  for (int p = 0; p < MAX_PITS; ++p) CLPathLoad(pit_paths[p], p + 1);
  // Pit roads are numbered from 1 up: the forks, stalls and pit-road ends all count them so.
  BG_ASSERT_TEXT(pit_paths[1].nodes.Count() == 0 || pit_paths[0].nodes.Count() > 0,
                 "pit road 2 without pit road 1");

  CLPathMergeCloseNodes(center, TRACK_MERGE_RADIUS);
  CLPathResample(center, TRACK_SPACING, TRACK_MAX_SPACING, true);
  CLPathStartAtSFLine(center);
  CLSegList* track = GenerateSegs(center, IL_TRACK_PATH);

  CLSegList* pits[MAX_PITS] = {};
  int pit_cnt = 0;
  for (int p = 0; p < MAX_PITS; ++p) {
    if (pit_paths[p].nodes.Count() == 0) continue;
    CLPathResample(pit_paths[p], PIT_SPACING, PIT_MAX_SPACING, false);
    CLPathSnapToSFLine(pit_paths[p], false);
    pits[p] = GenerateSegs(pit_paths[p], p + 1);
    ++pit_cnt;
  }

  SetTrackDistances(*track);
  for (int p = 0; p < MAX_PITS; ++p) {
    if (pits[p] == nullptr) continue;
    const float margin = ZONE_MARGIN * AIGetReal("zone_margin_factor", 1.0f);
    MapPitRoad(*track, *pits[p], pit_paths[p], p + 1, margin);
  }
  ComputeSegmentGeometry(*track, pits);
  float track_len = 0.0f;
  LonIdx lon_idx_end = 0;
  MeasureTrack(*track, &track_len, &lon_idx_end);
  MapPitLonOffsets(*track, pits);
  SetForkDistances(&track->sl.Get(0), track_len);

  IdealLineRes* res = new ("ilres", NewTag{}) IdealLineRes{};
  res->alloc_mode = ILRES_ALLOC_BUILT;
  res->head = &track->sl.Get(0);
  LoadStalls(&res->stall, pits);
  CLCLGetPacecarInfo(&res->pacecar, pit_cnt);
  MapStallLongitudes(res->stall.tab, res->stall.cnt, res->head);
  MapStallLongitudes(res->pacecar.tab, res->pacecar.cnt, res->head);
  FillPitRoadEnds(res, pits);

  res->section_cnt = ILResSectionCount(track_len);
  auto number_sections = [&](HeapSimpleArray<ILSeg>& list) {
    for (int i = 0; i < list.Count(); ++i) {
      list[i].section = static_cast<uint16_t>(ILResSectionOf(list[i].lon_idx, lon_idx_end, res->section_cnt));
    }
  };
  for (CLSegList* pit : pits) {
    if (pit != nullptr) number_sections(pit->sl);
  }
  number_sections(track->sl);
  res->track_len = track_len;
  res->lon_idx_end = lon_idx_end;
  res->pit_cnt = pit_cnt;

  ilres_package.res = res;
  ilres_package.segs.Add(track);
  for (CLSegList* pit : pits) {
    if (pit != nullptr) ilres_package.segs.Add(pit);
  }
  CLPathFree(center);
  for (CLPath& path : pit_paths) CLPathFree(path);
}

IdealLineRes* BGILResGet() {
  if (ilres_package.res == nullptr) BGILResBuild();
  return ilres_package.res;
}

void BGILResFree() {
  for (int i = 0; i < ilres_package.segs.Count(); ++i) FreeSegList(ilres_package.segs[i]);
  ilres_package.segs.Clear();
  if (ilres_package.res != nullptr) BGDelete(ilres_package.res);
  ilres_package.res = nullptr;
}

// The record is cleared before the guard, so a failed library answers with zeros. Any index
// the host gives outside the track's list, negative ones included, is answered with 0.
PHYS_EXPORT int ILResGetCenterlinePoint(ILResCenterlinePoint* out, int index) {
  if (out != nullptr) MemZero(out, sizeof *out);
  return GuardedExport(0, [&]() -> int {
    BG_ASSERT_TEXT(out != nullptr, "out != NULL");
    if (ilres_package.res == nullptr) return 0;
    const HeapSimpleArray<ILSeg>& list = ilres_package.segs.Get(0)->sl;
    if (index < 0 || index >= list.Count()) return 0;
    const ILSeg& s = list.Get(index);
    out->point = PhysVec2{s.point.x, s.point.y};
    out->tangent = PhysVec2{s.tangent.x, s.tangent.y};
    out->curvature = s.curvature;
    out->width = s.width;
    return 1;
  });
}
