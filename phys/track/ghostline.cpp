#include "track/ghostline.h"

#include <new>

#include "core/bgghost.h"
#include "core/bglog.h"
#include "sim/phystask.h"
#include "track/ideal.h"

namespace {

constexpr int HOST_LINE_POINTS = 2400;          // asked of the host at most

constexpr float THIN_SPACING = 2.5f;            // m between kept points
constexpr float MIN_GROUND_SPEED_SQR = 0.1f;    // (m/s)^2; slower points are dropped
// Straightening: a segment goes when its neighbours are in line within 1 degree and less
// than 18 m (1.2 x 15 m) apart.
constexpr float STRAIGHT_SPAN = 1.2f * 15.0f;   // m
constexpr float STRAIGHT_ANGLE = 1.0f * RADIANS_PER_DEGREE;   // deg -> rad
// The curvature is blended over this many segments either side of the seam.
constexpr int SEAM_BLEND_HALF = 4;
constexpr float NO_FORK_DISTANCE = 1000.0f;     // m: a ghost line has no pit roads

IdealLineRes* g_ghost_line_res = nullptr;
int g_ghost_line_refs = 0;   // trackers holding g_ghost_line_res

Vec2 Minus(const Vec2& a, const Vec2& b) {
  Vec2 d;
  Vec2Sub(d, a, b);
  return d;
}

float DistanceSqr(const Vec2& a, const Vec2& b) { return Vec2LengthSqr(Minus(a, b)); }

Vec2 UnitFromTo(const Vec2& from, const Vec2& to) {
  Vec2 d = Minus(to, from);
  return Vec2Normalize(d);
}

ILSeg MakeGhostSeg(const GhostLinePoint& p) {
  ILSeg s{};
  s.point.Set(p.position.x, p.position.z);
  s.tangent.Set(p.velocity.x, p.velocity.z);
  Vec2Normalize(s.tangent);
  s.width = 1.0f;
  s.speed = Vector3D::Length(p.velocity);
  s.curvature = 0.0f;
  s.length = UnsetFloat();
  s.dist_from_0 = UnsetFloat();
  s.lon_idx = LONIDX_UNSET;
  for (float& d : s.fork_dist) d = NO_FORK_DISTANCE;
  return s;
}

void LogTooShort(int segments) {
  BGLog("ghost line: %d segments are too few to close the lap (%d needed); using the centerline", segments,
        GHOST_LINE_MIN_SEGS);
}

bool MovesEnough(const GhostLinePoint& p) {
  return p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z > MIN_GROUND_SPEED_SQR;
}

// Weights the stretch strictly between a and b: 0 at both ends, 1 halfway.
void RampWallWeight(ILSeg* a, ILSeg* b) {
  float total = 0.0f;
  for (const ILSeg* s = a->next(0); s != b; s = s->next(0)) total += s->length;
  float x = 0.0f;
  for (ILSeg* s = a->next(0); s != b; s = s->next(0)) {
    const float u = 2.0f * x / total - 1.0f;
    s->wall_weight = 1.0f - u * u;
    x += s->length;
  }
}

// Finds the stretches where the line swings out from inside the centerline (negative
// latitude, rising) to the outside, where it stops rising; each gets a wall-approach ramp.
class WallApproachDetector {
 public:
  void Step(ILSeg* s) {
    s->wall_weight = 0.0f;
    if (m_prev != nullptr) {
      const bool neg = s->lat < 0.0f;
      const bool rising = s->lat > m_prev->lat;
      if (m_start != nullptr) {
        if (neg && !rising) {
          m_start = nullptr;
        } else if (!neg && !rising) {
          RampWallWeight(m_start, s);
          m_start = nullptr;
        }
      } else if (neg && rising) {
        m_start = s;
      }
    }
    m_prev = s;
  }
  // An approach still open at the lap's end continues into the next lap until it closes.
  void Finish() {
    if (m_start == nullptr) return;
    BG_ASSERT_TEXT(m_prev != nullptr, "m_prev != NULL");
    for (ILSeg* s = m_prev->next(0); m_start != nullptr; s = s->next(0)) Step(s);
  }

 private:
  ILSeg* m_start = nullptr;   // the first segment of an open approach
  ILSeg* m_prev = nullptr;    // the segment stepped last
};

}  // namespace

// ---- The shared resource -------------------------------------------------------------------

IdealLineRes* GetGhostLineRes() {
  if (g_ghost_line_refs == 0) {
    BG_ASSERT_TEXT(g_ghost_line_res == nullptr, "g_ghost_line_res == NULL");
    HeapSimpleArray<ILSeg> list("temp_ilseg_array");
    list.Allocate(GHOST_LINE_MAX_SEGS, "temp[]");
    IdealLineRes* res = ReadGhostLine(list) ? BuildGhostLineRes(list) : nullptr;
    list.Free();
    if (res == nullptr) return nullptr;
    g_ghost_line_res = res;
  }
  ++g_ghost_line_refs;
  return g_ghost_line_res;
}

void ReleaseGhostLineRes() {
  BG_ASSERT(g_ghost_line_refs > 0);
  if (--g_ghost_line_refs > 0) return;
  BGMemFree(g_ghost_line_res);
  g_ghost_line_res = nullptr;
}

int GhostLineRefCount() { return g_ghost_line_refs; }

// ---- Reading the host's line ---------------------------------------------------------------

bool ReadGhostLine(HeapSimpleArray<ILSeg>& list) {
  auto* points = static_cast<GhostLinePoint*>(must_alloc(sizeof(GhostLinePoint) * HOST_LINE_POINTS, "glf"));
  const int count = GHOSTGhostGetLineData(points, HOST_LINE_POINTS);
  const bool thinned = ThinGhostLine(points, count, list);
  BGMemFree(points);
  if (!thinned || list.Count() == 0) return false;
  if (!SmoothGhostLine(list)) {
    LogTooShort(list.Count());
    return false;
  }
  return true;
}

bool ThinGhostLine(const GhostLinePoint* points, int count, HeapSimpleArray<ILSeg>& list) {
  const float spacing_sqr = THIN_SPACING * THIN_SPACING;
  for (int i = 0; i < count; ++i) {
    const GhostLinePoint& p = points[i];
    if (!MovesEnough(p)) continue;
    const Vec2 point(p.position.x, p.position.z);
    if (list.Count() > 0 && !(DistanceSqr(point, list.Last().point) > spacing_sqr)) continue;
    if (!list.CanAdd(1)) {
      BGLog("ghost line: more than %d segments after thinning; using the centerline", list.SAMax());
      return false;
    }
    list.Add(MakeGhostSeg(p));
  }
  return true;
}

bool SmoothGhostLine(HeapSimpleArray<ILSeg>& list) {
  const float straight_cos = Cos(STRAIGHT_ANGLE);
  for (int i = 1; i < list.Count() - 1;) {
    const Vec2 a = list[i - 1].point;
    const Vec2 b = list[i].point;
    const Vec2 c = list[i + 1].point;
    if (Sqrt(DistanceSqr(a, c)) < STRAIGHT_SPAN && Vec2Dot(UnitFromTo(a, b), UnitFromTo(b, c)) > straight_cos) {
      list.Remove(i);
    } else {
      ++i;
    }
  }
  int n = list.Count();
  if (n < GHOST_LINE_MIN_SEGS) return false;

  // The lap closes on the straight line from segment n-3 through segment 2.
  const Vec2 origin = list[n - 3].point;
  const Vec2 direction = UnitFromTo(origin, list[2].point);
  for (int idx : {n - 2, n - 1, 0, 1}) {
    Vec2& x = list[idx].point;
    Vec2AddScaled(x, origin, direction, Vec2Dot(direction, Minus(x, origin)));
  }

  for (int i = 0; i < n; ++i) {
    list[i].tangent = UnitFromTo(list[(i + n - 1) % n].point, list[(i + 1) % n].point);
  }

  if (DistanceSqr(list[n - 1].point, list[0].point) < THIN_SPACING * THIN_SPACING) {
    list.SetCount(n - 1);
    --n;
  }
  return n >= GHOST_LINE_MIN_SEGS;
}

// ---- Building the resource -----------------------------------------------------------------

IdealLineRes* BuildGhostLineRes(const HeapSimpleArray<ILSeg>& list) {
  return BuildGhostLineRes(list, !PhysTaskIsRoadCourse());
}

IdealLineRes* BuildGhostLineRes(const HeapSimpleArray<ILSeg>& list, bool detect_walls) {
  const int n = list.Count();
  if (n == 0) return nullptr;
  if (n < GHOST_LINE_MIN_SEGS) {
    LogTooShort(n);
    return nullptr;
  }

  // On the heap rather than the stack: a tracker holds a resource reference, and a failure
  // below jumps past destructors.
  CenterLine* center = new ("center", NewTag{}) CenterLine();

  static_assert(sizeof(IdealLineRes) % alignof(ILSeg) == 0, "the segments follow the header");
  const uint64_t bytes = sizeof(IdealLineRes) + sizeof(ILSeg) * SizeFromInt(n);
  auto* res = new (must_alloc(bytes, "gcf")) IdealLineRes{};
  ILSeg* segs = reinterpret_cast<ILSeg*>(res + 1);
  MemCopy(segs, list.Data(), sizeof(ILSeg) * SizeFromInt(n));
  res->alloc_mode = ILRES_ALLOC_GHOST;
  res->head = &segs[0];
  res->lon_idx_end = UnsignedCast<LonIdx>(n) << 16;
  res->stall.cnt = 0;
  res->pacecar.cnt = 0;
  for (PitRoadEnds& ends : res->pit_ends) {
    for (PitRoadEnd* end : {&ends.entry, &ends.exit}) {
      end->dist = UnsetFloat();
      end->point.Set(UnsetFloat(), UnsetFloat());
      end->dir.Set(UnsetFloat(), UnsetFloat());
    }
  }

  center->Update(nullptr, segs[0].point);
  WallApproachDetector wall_detect;
  float dist = 0.0f;
  for (int j = 0; j < n; ++j) {
    ILSeg& s = segs[j];
    ILSeg& following = segs[(j + 1) % n];
    s.SetAllNext(&following);
    for (ILSeg*& p : following._prev) p = &s;
    s.length = Sqrt(DistanceSqr(s.point, following.point));
    s.curvature = s.Curvature();
    s.dist_from_0 = dist;
    dist += s.length;
    s.lon_idx = UnsignedCast<LonIdx>(j) << 16;
    center->Update(nullptr, s.point);
    s.lat = center->GetLat();
    if (detect_walls) wall_detect.Step(&s);
  }
  if (detect_walls) wall_detect.Finish();

  // The lap's last and first segments were made from different laps' points: their
  // curvature runs linearly from four segments before the seam to four after it.
  const float before = segs[n - SEAM_BLEND_HALF].curvature;
  const float after = segs[SEAM_BLEND_HALF].curvature;
  for (int k = 0; k < 2 * SEAM_BLEND_HALF; ++k) {
    segs[(n - SEAM_BLEND_HALF + k) % n].curvature =
        Remap(-SEAM_BLEND_HALF, SEAM_BLEND_HALF, before, after, static_cast<float>(k - SEAM_BLEND_HALF));
  }

  res->track_len = dist;
  BGDelete(center);
  return res;
}
