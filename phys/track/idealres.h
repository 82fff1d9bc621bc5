// The track-line resource: the segment ring of the track with up to two pit roads hung on it,
// positions on it, and the pit-road facts (stalls, pace-car place, pit-road ends, track
// length, scoring sections). Built once from the host's centerline (bgilres) or from a
// recorded driving line (ghost lines); read through trackers, never changed once built.
//
// Paths: 0 the track, 1 and 2 the pit roads. A pit mode is a path index: following a line in
// pit mode p takes next(p) everywhere, which equals next(0) except at the track segment
// before pit road p's fork. Lateral axis of a direction (x, y): (y, -x); a positive latitude
// lies on that side.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "core/math.h"

constexpr int MAX_TRACK_STALLS = 64;
constexpr int MAX_PACECAR_PLACES = 4;

// 16.16 longitude along the track: track segment index << 16, plus the position inside it
// (a fraction times 65535, truncated). Pit segments carry the longitude of their projection.
using LonIdx = uint32_t;
constexpr LonIdx LONIDX_SEGMENT = 0x10000;   // one track segment
constexpr LonIdx LONIDX_UNSET = 0xFFFFFFFFu;

// Bits of ILSeg::flags.
enum : uint8_t {
  ILSEG_ON_TRACK = 1,   // lies on the track surface
  ILSEG_PIT1 = 2,
  ILSEG_PIT2 = 4,
};

struct ILSeg {
  ILSeg* _next[MAX_PITS + 1];   // successor in pit mode 0, 1, 2
  ILSeg* _prev[MAX_PITS + 1];   // predecessor; all three hold the same segment
  LonIdx lon_idx;               // longitude of point
  Vec2 point;                   // m, where the segment starts
  Vec2 tangent;                 // unit direction of the line at point
  float length;                 // m, point to next(0)'s point
  float dist_from_0;            // m along the loop from its start to point
  float speed;                  // m/s: pit-road speed limit (built), recorded speed (ghost)
  float curvature;              // 1/m, unsigned
  float width;                  // m, track width
  uint8_t pit;                  // the path the segment belongs to
  uint8_t flags;                // ILSEG_*
  uint16_t section;             // scoring section
  float lat;                    // m, lateral offset from the track centerline
  float lon_offset;             // m, on-track pit segments: track distance - dist_from_0
  float wall_weight;            // 0..1, weight of a wall-approach stretch (ghost lines)
  float fork_dist[MAX_PITS];    // m ahead along the track to just past pit road 1's, 2's fork

  ILSeg* next(int pit_mode) const;
  ILSeg* prev(int pit_mode) const;
  // The same successor in every pit mode.
  void SetAllNext(ILSeg* s) {
    for (ILSeg*& n : _next) n = s;
  }
  // Lerp of point and next(0)'s point by t; t is not clamped. Always along next(0): at a
  // fork that is the entry segment, whose point the fork copy shares.
  Vec2 PointAt(float t) const;
  // Lerp of tangent and next(0)'s tangent by t, normalised.
  Vec2 TangentAt(float t) const;
  // |normalise(next(0).tangent) - normalise(tangent)| / length.
  float Curvature() const;
  // 1 when next(0)'s tangent turns toward -lateral (its component along this tangent's
  // lateral axis is negative), else 0.
  int TurnSide() const;
  // The latitude (m) of pit road `pit`'s side of the track (pit 0 counts as 1).
  float PitSideLatitude(int pit) const;
};

// A position on a line: segment, fraction along it, the pit mode in which to continue.
struct ILPos {
  static constexpr int PIT_MODE_UNSET = 10000;

  ILSeg* s = nullptr;
  float t = 0.0f;
  int pit_mode = PIT_MODE_UNSET;

  bool ok() const { return s != nullptr; }
  Vec2 GetPoint() const;
  Vec2 GetTangent() const;
  // m along the loop.
  float GetDistance() const;
  // Lerp of one float field between s and s->next(pit_mode) by t.
  float LerpSegmentValue(float ILSeg::*field) const;
  // s's pit, or 3 when there is no segment.
  int GetPitRoad() const;
};

struct PitStall {
  Vec2 loc;
  Vec2 dir;     // the stall's orientation
  int pit;      // nearest pit road 1 or 2; 0 when there is none
  float lon;    // m along that pit road, on its segments' dist_from_0 scale
};

template <int N>
struct StallList {
  static constexpr int CAPACITY = N;
  PitStall tab[N];
  int cnt;
};

// Where a pit road crosses one of the host's pit-wall lines.
struct PitRoadEnd {
  float dist;   // m, on the pit segments' dist_from_0 scale
  Vec2 point;
  Vec2 dir;     // unit direction of the pit road there
};

struct PitRoadEnds {
  PitRoadEnd entry;
  PitRoadEnd exit;
};

enum : uint32_t {
  ILRES_ALLOC_BUILT = 0,   // the builder owns it
  ILRES_ALLOC_GHOST = 1,   // the shared, reference-counted ghost line
};

struct IdealLineRes {
  uint32_t alloc_mode;
  StallList<MAX_TRACK_STALLS> stall;        // in the host's stall order
  StallList<MAX_PACECAR_PLACES> pacecar;    // the pace car's parking places
  PitRoadEnds pit_ends[MAX_PITS];           // index pit - 1
  float track_len;                          // m, length of the track loop
  LonIdx lon_idx_end;                       // track segment count << 16
  int16_t section_cnt;
  int pit_cnt;                              // pit roads, 0..2
  ILSeg* head;                              // first track segment (on the start/finish line)

  // Entry idx of the stall table; race control takes entry 0 for a car without a stall.
  const PitStall& GetStallEntry(int idx) const {
    BG_ASSERT(idx >= 0);
    BG_ASSERT_TEXT(idx < stall.cnt, "idx < cnt");
    return stall.tab[idx];
  }
};

// Releases the caller's hold on a resource and nulls the pointer: nothing for a built
// line (the builder owns it), one reference less for a ghost line.
void DestroyIdealLineRes(IdealLineRes** p);

// Scoring sections of a track: trunc(track_len / 50 m) as a signed 16-bit value, within
// 16..64; a longitude's section = section_cnt * lon_idx / lon_idx_end.
int16_t ILResSectionCount(float track_len);
int16_t ILResSectionOf(LonIdx lon_idx, LonIdx lon_idx_end, int16_t section_cnt);

// Loop length (m) in a pit mode: from head's next(0), following next(pit_mode) until the
// distances start over, as every tracker keeps it per pit mode.
float ILResLoopLength(const IdealLineRes& res, int pit_mode);

// The track position `metres` along the loop from head (pit mode 0). A negative distance is
// wrapped by the loop length; one past the end logs and gives head. A non-finite distance
// is a failed assertion.
ILPos ILResConvertMetersToPos(const IdealLineRes& res, float loop_len, float metres);
