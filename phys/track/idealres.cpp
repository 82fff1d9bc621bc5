#include "track/idealres.h"

#include "core/bgpitinfo.h"
#include "track/ghostline.h"

namespace {

constexpr float SECTION_LENGTH = 50.0f;   // m of track per scoring section
constexpr int16_t MIN_SECTIONS = 16;
constexpr int16_t MAX_SECTIONS = 64;

// Pit-side latitude: the lane of a car (1.905 m wide) along the edge, 0.61 m inside it.
constexpr float PIT_SIDE_CAR_WIDTH = 1.905f;     // m
constexpr float PIT_SIDE_EDGE_CLEARANCE = 0.61f; // m

// The loop-length walk stops where the distances start over (0 at the start/finish line).
constexpr float LOOP_RESTART_DISTANCE = 0.1f;    // m

void AssertPitMode(int pit_mode) { BG_ASSERT(pit_mode >= 0 && pit_mode <= MAX_PITS); }

Vec2 Normalized(Vec2 v) { return Vec2Normalize(v); }

}  // namespace

// ---- ILSeg ---------------------------------------------------------------------------------

ILSeg* ILSeg::next(int pit_mode) const {
  AssertPitMode(pit_mode);
  return _next[pit_mode];
}

ILSeg* ILSeg::prev(int pit_mode) const {
  AssertPitMode(pit_mode);
  return _prev[pit_mode];
}

Vec2 ILSeg::PointAt(float t) const {
  Vec2 p;
  Vec2Lerp(p, point, next(0)->point, t);
  return p;
}

Vec2 ILSeg::TangentAt(float t) const {
  Vec2 d;
  Vec2Lerp(d, tangent, next(0)->tangent, t);
  return Vec2Normalize(d);
}

float ILSeg::Curvature() const {
  BG_ASSERT(IsReal(length) && length > .01f);
  Vec2 turn;
  Vec2Sub(turn, Normalized(next(0)->tangent), Normalized(tangent));
  return Vec2Length(turn) / length;
}

int ILSeg::TurnSide() const {
  Vec2 lateral;
  Vec2Perp(lateral, tangent);
  return Vec2Dot(next(0)->tangent, lateral) < 0.0f ? 1 : 0;
}

float ILSeg::PitSideLatitude(int pit) const {
  if (pit == 0) pit = 1;
  BG_ASSERT(pit >= 1);
  return -((width - PIT_SIDE_CAR_WIDTH) * 0.5f - PIT_SIDE_EDGE_CLEARANCE) * BGPitInfoGetPitSide(pit);
}

// ---- ILPos ---------------------------------------------------------------------------------

Vec2 ILPos::GetPoint() const { return s->PointAt(t); }

Vec2 ILPos::GetTangent() const { return s->TangentAt(t); }

float ILPos::GetDistance() const { return s->dist_from_0 + s->length * t; }

float ILPos::LerpSegmentValue(float ILSeg::*field) const {
  return Lerp(s->*field, s->next(pit_mode)->*field, t);
}

int ILPos::GetPitRoad() const { return s != nullptr ? s->pit : 3; }

// ---- The resource --------------------------------------------------------------------------

void DestroyIdealLineRes(IdealLineRes** p) {
  BG_ASSERT_TEXT(p != nullptr && *p != nullptr, "p");
  switch ((*p)->alloc_mode) {
    case ILRES_ALLOC_BUILT:
      break;
    case ILRES_ALLOC_GHOST:
      ReleaseGhostLineRes();
      break;
    default:
      BGPanic("DestroyIdealLineRes: Unrecognized alloc mode! 0x%x", (*p)->alloc_mode);
  }
  *p = nullptr;
}

int16_t ILResSectionCount(float track_len) {
  BG_ASSERT(IsReal(track_len) && track_len >= 0.0f);
  // Taken as a 16-bit value before the clamp, as every track's numbering has been.
  const int whole_sections = static_cast<int>(track_len / SECTION_LENGTH);
  const auto sections = static_cast<int16_t>(whole_sections);
  return static_cast<int16_t>(Clamp(static_cast<int>(sections), MIN_SECTIONS, MAX_SECTIONS));
}

int16_t ILResSectionOf(LonIdx lon_idx, LonIdx lon_idx_end, int16_t section_cnt) {
  BG_ASSERT(lon_idx_end > 0);
  BG_ASSERT(section_cnt >= 0);
  const uint64_t section = static_cast<uint64_t>(section_cnt) * lon_idx / lon_idx_end;
  BG_ASSERT(section <= static_cast<uint64_t>(INT16_MAX));
  return static_cast<int16_t>(section);
}

float ILResLoopLength(const IdealLineRes& res, int pit_mode) {
  AssertPitMode(pit_mode);
  BG_ASSERT(res.head != nullptr);
  const ILSeg* s = res.head->next(0);
  while (s->next(pit_mode)->dist_from_0 > LOOP_RESTART_DISTANCE) s = s->next(pit_mode);
  return s->dist_from_0 + s->length;
}

ILPos ILResConvertMetersToPos(const IdealLineRes& res, float loop_len, float metres) {
  // A non-finite distance has no place on the loop, and would never wrap.
  BG_ASSERT(IsReal(metres));
  if (metres < 0.0f) {
    BG_ASSERT(IsReal(loop_len) && loop_len > 0.0f);
    // The remainder is exact, so this is the repeated addition of the loop length, done in
    // one step whatever the magnitude.
    metres = Fmod(metres, loop_len);
    if (metres < 0.0f) metres += loop_len;
  }
  ILPos pos;
  pos.pit_mode = 0;
  ILSeg* s = res.head;
  while (!(metres < s->dist_from_0 + s->length)) {
    s = s->next(0);
    if (s->lon_idx == 0) {
      BGLog("convert_meters_to_ilpos(%f) is apparently longer than track.", metres);
      pos.s = res.head;
      pos.t = 0.0f;
      return pos;
    }
  }
  pos.s = s;
  pos.t = Clamp((metres - s->dist_from_0) / s->length, 0.0f, 1.0f);
  return pos;
}
