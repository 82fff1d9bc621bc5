// The track-line build's pit-road steps: hanging each pit road onto the ring, its track
// longitudes and on-track segments, the fork distances, the stall table, the stalls' and the
// pace car's pit-road longitudes, and where the pit roads cross the host's pit-wall lines.
#include "core/bgpitinfo.h"
#include "track/bgilres.h"

namespace {

// A pit road's ends adjust only near the track, and step once more right beside a node.
constexpr float END_SEARCH_START = 150000.0f;   // m
constexpr float END_ADJUST_RADIUS = 150.0f;     // m
constexpr float END_STEP_AGAIN_RADIUS = 4.0f;   // m
// Nearest-segment searches of pit segments and stalls.
constexpr float PROJECT_RADIUS = 2000.0f;       // m
constexpr float STALL_PIT_RADIUS = 2000.0f;     // m
constexpr float STALL_LON_RADIUS = 20.0f;       // m
// A pit longitude may fall back this far (projection noise) before it is an error.
constexpr LonIdx MAX_LONIDX_STEP_BACK = 0x50000;   // five track segments
constexpr LonIdx LONIDX_STEP_AFTER_BACK = 100;
constexpr float LONIDX_FRACTION_SCALE = 65535.0f;

bool all_next_ptrs_are_initialized(const ILSeg* s) {
  return s->_next[0] != nullptr && s->_next[1] != nullptr && s->_next[2] != nullptr;
}

// The list entry whose track successor is s (predecessors are not linked yet).
ILSeg* TrackPredecessor(CLSegList& track, const ILSeg* s) {
  for (int i = 0; i < track.sl.Count(); ++i) {
    if (track.sl[i]._next[0] == s) return &track.sl[i];
  }
  return nullptr;
}

ILSeg* StepForEnd(CLSegList& track, ILSeg* s, bool is_entry) {
  if (!is_entry) return s->_next[0];
  ILSeg* prev = TrackPredecessor(track, s);
  BG_ASSERT(prev);
  return prev;
}

// The track segment where a pit road leaves (is_entry: one behind P) or rejoins (one ahead).
ILSeg* FindTrackSegNear(CLSegList& track, const Vec2& p, bool is_entry) {
  ILSeg* best_s = nullptr;
  float best = Sqr(END_SEARCH_START);
  for (int i = 0; i < track.sl.Count(); ++i) {
    const float d = PointDistanceSqr(track.sl[i].point, p);
    if (d < best) {
      best = d;
      best_s = &track.sl[i];
    }
  }
  BG_ASSERT(best_s);
  BG_ASSERT(all_next_ptrs_are_initialized(best_s));
  if (best < Sqr(END_ADJUST_RADIUS)) {
    Vec2 to_best, along;
    Vec2Sub(to_best, best_s->point, p);
    Vec2Sub(along, best_s->_next[0]->point, best_s->point);
    const bool behind = Vec2Dot(to_best, along) < 0.0f;
    if (is_entry ? !behind : behind) best_s = StepForEnd(track, best_s, is_entry);
    if (PointDistanceSqr(best_s->point, p) < Sqr(END_STEP_AGAIN_RADIUS)) best_s = StepForEnd(track, best_s, is_entry);
  }
  return best_s;
}

// Pit segment s projected onto the nearest track segment: its longitude, and, when it lies on
// the track surface, its latitude and the fraction along the track segment it projects onto.
void ProjectOntoTrack(CLSegList& track, ILSeg& s, float margin) {
  int close_idx = -1;
  float best = Sqr(PROJECT_RADIUS);
  for (int i = 0; i < track.sl.Count(); ++i) {
    const float d = PointDistanceSqr(track.sl[i].point, s.point);
    if (d < best) {
      best = d;
      close_idx = i;
    }
  }
  BG_ASSERT(close_idx != -1);
  const ILSeg* close = &track.sl[close_idx];
  BG_ASSERT(all_next_ptrs_are_initialized(close));
  const ILSeg* prev = TrackPredecessor(track, close);
  BG_ASSERT(prev);
  const ILSeg* next = close->_next[0];

  Vec2 offset, back, ahead;
  Vec2Sub(offset, s.point, close->point);
  Vec2Sub(back, prev->point, close->point);
  Vec2Sub(ahead, next->point, close->point);
  float fraction, latitude;
  LonIdx base;
  if (Vec2Dot(offset, back) > 0.0f) {
    // Back toward prev: the fraction along prev's segment.
    const float back_length = Vec2Length(back);
    Vec2 unit;
    Vec2Scale(unit, back, 1.0f / back_length);
    fraction = 1.0f - Vec2Dot(offset, unit) / back_length;
    latitude = Vec2Dot(offset, Vec2(-unit.y, unit.x));
    base = prev->lon_idx;
  } else {
    const float ahead_length = Vec2Length(ahead);
    Vec2 unit;
    Vec2Scale(unit, ahead, 1.0f / ahead_length);
    fraction = Vec2Dot(offset, unit) / ahead_length;
    latitude = Vec2Dot(offset, Vec2(unit.y, -unit.x));
    base = close->lon_idx;
  }
  // Truncated toward zero; a fraction below 0 steps back from the base (modulo 2^32).
  s.lon_idx = base + static_cast<LonIdx>(static_cast<int32_t>(fraction * LONIDX_FRACTION_SCALE));
  if (Abs(latitude) < close->width * 0.5f + margin) {
    s.flags |= ILSEG_ON_TRACK;
    s.lat = latitude;
    s.lon_offset = fraction;
  } else {
    s.flags &= static_cast<uint8_t>(~ILSEG_ON_TRACK);
    s.lat = 0.0f;
    s.lon_offset = 0.0f;
  }
}

// The track segment before pit road p's fork, or null when p has none.
ILSeg* FindForkFrom(ILSeg* head, int p) {
  ILSeg* s = head;
  while (s->_next[p] == s->_next[0]) {
    s = s->_next[0];
    if (s == head) return nullptr;
  }
  return s;
}

int NearestPitRoad(const Vec2& loc, CLSegList* const pits[MAX_PITS]) {
  int pit = 0;
  float best = Sqr(STALL_PIT_RADIUS);
  for (int k = 0; k < MAX_PITS; ++k) {
    if (pits[k] == nullptr) continue;
    for (int i = 0; i < pits[k]->sl.Count(); ++i) {
      const float d = PointDistanceSqr(pits[k]->sl[i].point, loc);
      if (d < best) {
        best = d;
        pit = k + 1;
      }
    }
  }
  return pit;
}

}  // namespace

void MapPitRoad(CLSegList& track, CLSegList& pit, const CLPath& pit_path, int p, float margin) {
  if (pit.sl.Count() == 0) return;
  ILSeg* first = &pit.sl.Get(0);
  ILSeg* last = &pit.sl.Get(pit.sl.Count() - 1);
  ILSeg* entry = FindTrackSegNear(track, first->point, true);
  ILSeg* exit = FindTrackSegNear(track, last->point, false);

  // The fork copy: the entry segment once more, leading into the pit road.
  ILSeg* dup = &track.sl.Add(*entry);
  dup->pit = static_cast<uint8_t>(p);
  dup->SetAllNext(first);
  BG_ASSERT(dup->dist_from_0 > 0);
  first->dist_from_0 = dup->dist_from_0 + PointDistance(dup->point, first->point);
  ILSeg* prev = TrackPredecessor(track, entry);
  BG_ASSERT(prev);
  prev->_next[p] = dup;
  last->SetAllNext(exit);

  // Longitudes never decrease along the pit road, except to 0 on the start/finish line.
  const int sf_segment = pit_path.has_sf_crossing ? pit_path.sf_index + 1 : -1;
  LonIdx previous = 0;
  for (int i = 0; i < pit.sl.Count(); ++i) {
    ILSeg& s = pit.sl[i];
    if (i == sf_segment) {
      s.lon_idx = 0;
    } else {
      ProjectOntoTrack(track, s, margin);
      if (s.lon_idx < previous) {
        BGAssertMsg(previous - s.lon_idx <= MAX_LONIDX_STEP_BACK, "pitlane lonidx seems to go in reverse...?");
        s.lon_idx = previous + LONIDX_STEP_AFTER_BACK;
      }
    }
    previous = s.lon_idx;
  }
}

void MapPitLonOffsets(const CLSegList& track, CLSegList* const pits[MAX_PITS]) {
  const HeapSimpleArray<ILSeg>* csl = &track.sl;
  for (int k = 0; k < MAX_PITS; ++k) {
    if (pits[k] == nullptr) continue;
    for (int i = 0; i < pits[k]->sl.Count(); ++i) {
      ILSeg& s = pits[k]->sl[i];
      BGAssertMsg(s.lon_offset >= -1.0f && s.lon_offset <= 1.0f, "pitseg lon fillout seems unlikely (%f)",
                  static_cast<double>(s.lon_offset));
      if ((s.flags & ILSEG_ON_TRACK) == 0) continue;
      const int bidx = static_cast<int>(s.lon_idx >> 16);
      BG_ASSERT(bidx < csl->Count());
      const ILSeg& b = csl->Get(bidx);
      s.lon_offset = b.dist_from_0 + s.lon_offset * b.length - s.dist_from_0;
    }
  }
}

void SetForkDistances(ILSeg* head, float track_len) {
  for (int p = 1; p <= MAX_PITS; ++p) {
    const ILSeg* before_fork = FindForkFrom(head, p);
    if (before_fork == nullptr) return;
    // r: the track segment after the entry segment.
    ILSeg* r = before_fork->_next[0]->_next[0];
    float ahead = track_len;
    ILSeg* s = r;
    do {
      s->fork_dist[p - 1] = ahead;
      ahead -= s->length;
      s = s->_next[0];
    } while (s != r);
    r->fork_dist[p - 1] = 0.0f;
  }
}

void LoadStalls(StallList<MAX_TRACK_STALLS>* stalls, CLSegList* const pits[MAX_PITS]) {
  int count = PITINFOPitInfoGetStallCount();
  if (count > MAX_TRACK_STALLS) {
    BGLog("bgilres: the host has %d pit stalls; only the first %d are kept", count, MAX_TRACK_STALLS);
    count = MAX_TRACK_STALLS;
  } else if (count < 0) {
    BGLog("bgilres: the host has %d pit stalls; taken as none", count);
    count = 0;
  }
  stalls->cnt = count;
  for (int i = 0; i < count; ++i) {
    PitStall& stall = stalls->tab[i];
    PITINFOPitInfoGetStallLocOr(&stall.loc, &stall.dir, i);
    stall.pit = NearestPitRoad(stall.loc, pits);
    stall.lon = 0.0f;
  }
}

void MapStallLongitudes(PitStall* list, int count, ILSeg* head) {
  ILSeg* fork_from[MAX_PITS + 1] = {};
  for (int i = 0; i < count; ++i) {
    PitStall& stall = list[i];
    const int p = stall.pit;
    if (p == 0) continue;
    BG_ASSERT(p > 0 && p <= MAX_PITS);
    if (fork_from[p] == nullptr) {
      ILSeg* s = head;
      while (s->_next[p] == s->_next[0]) {
        s = s->_next[0];
        BG_ASSERT(s != head);
      }
      fork_from[p] = s;
    }
    const ILSeg* s = fork_from[p]->_next[p];
    BG_ASSERT(s->pit == p);
    float best = Sqr(STALL_LON_RADIUS);
    bool found = false;
    while (s->pit == p) {
      Vec2 d, e;
      Vec2Sub(d, stall.loc, s->point);
      Vec2Sub(e, stall.loc, s->_next[0]->point);
      if (Vec2Dot(e, s->tangent) < 0.0f && Vec2LengthSqr(d) < best) {
        best = Vec2LengthSqr(d);
        stall.lon = s->dist_from_0 + Vec2Dot(d, s->tangent);
        found = true;
      }
      s = s->_next[0];
    }
    if (!found) BGPanic("mapping longitude to pit stall %d fails", i);
  }
}

void FillPitRoadEnds(IdealLineRes* res, CLSegList* const pits[MAX_PITS]) {
  static const char* const WALL_NAME[2] = {"entry", "exit"};
  for (int k = 0; k < MAX_PITS; ++k) {
    if (pits[k] == nullptr) continue;
    const HeapSimpleArray<ILSeg>& sl = pits[k]->sl;
    for (int which = 0; which < 2; ++which) {
      Vec2 wall_a, wall_b;
      CLCLGetPitWall(&wall_a, &wall_b, k, which);
      PitRoadEnd& end = which == 0 ? res->pit_ends[k].entry : res->pit_ends[k].exit;
      bool found = false;
      for (int i = 0; i + 1 < sl.Count() && !found; ++i) {
        const ILSeg& s0 = sl[i];
        const ILSeg& s1 = sl[i + 1];
        Vec2 point;
        float fraction = 0.0f;
        if (!SegmentsIntersect(s0.point, s1.point, wall_a, wall_b, &point, &fraction)) continue;
        end.point = point;
        Vec2 dir;
        Vec2Lerp(dir, s0.tangent, s1.tangent, fraction);
        end.dir = Vec2Normalize(dir);
        end.dist = Lerp(s0.dist_from_0, s1.dist_from_0, fraction);
        found = true;
      }
      if (!found) BGPanic("bgilres: Can't find intersection for pit %d %s", k, WALL_NAME[which]);
    }
  }
}
