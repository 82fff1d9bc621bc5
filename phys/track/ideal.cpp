#include "track/ideal.h"

#include "core/bglog.h"
#include "core/strfunc.h"
#include "track/bgilres.h"
#include "track/ghostline.h"

namespace {

const char* const CENTERLINE_RESOURCE = "track.ild";

// The whole-line search refines at most this often, to within this along the tangent, and
// gives up once it has followed the point this far.
constexpr int FULL_SEARCH_STEPS = 10;
constexpr float FULL_SEARCH_TOLERANCE = 5e-4f;   // m
constexpr float FULL_SEARCH_MAX_RUN = 10000.0f;  // m

// The per-tick refine follows a target at most this far from the line point, over at most
// this many segments.
constexpr float LOCAL_REFINE_RADIUS = 200.0f;    // m
constexpr int LOCAL_REFINE_STEPS = 50;

constexpr float UPDATES_PER_SECOND = 59.94f;
constexpr float LAT_SPEED_SMOOTHING = 0.93f;     // share of the old lateral speed kept
constexpr float BACKWARDS_SPEED = -1.0f;         // m/s along the line

// The first segment FindSegByLonIdx accepts lies within two track segments of the longitude.
constexpr LonIdx LON_SEARCH_WINDOW = 2 * LONIDX_SEGMENT;
constexpr int LON_SEARCH_LOG_STEPS = 2000;
constexpr int LON_SEARCH_MAX_STEPS = 2500;

// Lanes: a car (1.905 m) beside the middle lane with 0.915 m between, 0.61 m from the edge.
constexpr float LANE_CAR_WIDTH = 1.905f;         // m
constexpr float LANE_GAP = 0.915f;               // m
constexpr float LANE_EDGE_CLEARANCE = 0.61f;     // m
constexpr float LANE_WIDE_LIMIT = 5.0325f;       // m
constexpr float DEFAULT_TRACK_WIDTH = 15.0f;     // m

Vec2 Minus(const Vec2& a, const Vec2& b) {
  Vec2 d;
  Vec2Sub(d, a, b);
  return d;
}

Vec2 Perp(const Vec2& v) {
  Vec2 p;
  Vec2Perp(p, v);
  return p;
}

// How far ahead of the segment's start the point lies, along its tangent.
float Ahead(const ILSeg* s, const Vec2& point) { return Vec2Dot(s->tangent, Minus(point, s->point)); }

LonIdx LonDistance(LonIdx a, LonIdx b) { return a > b ? a - b : b - a; }

// The segment between whose perpendicular lines the point lies, nearest it; the ring first,
// then (in a pit mode) once more along that pit mode, which runs through the pit road.
ILSeg* FindNearestSeg(const Vec2& p, int user_pit_mode, ILSeg* seg_loop) {
  BG_ASSERT(IsReal(p.x));
  BG_ASSERT(IsReal(p.y));
  BG_ASSERT_TEXT(user_pit_mode >= 0 && user_pit_mode <= MAX_PITS,
                 "user_pit_mode >= 0 && user_pit_mode < ARRAY_N(seg_loop->_next)");
  BG_ASSERT_TEXT(seg_loop != nullptr, "seg_loop != NULL");

  ILSeg* best = nullptr;
  float best_dist_sqr = 0.0f;
  int mode = 0;
  int path_changes = 0;
  bool second_round = false;
  ILSeg* s = seg_loop;
  for (;;) {
    ILSeg* n = s->next(mode);
    const Vec2 a = Minus(p, s->point);
    const Vec2 b = Minus(p, n->point);
    if (Vec2Dot(s->tangent, a) >= 0.0f && Vec2Dot(n->tangent, b) <= 0.0f) {
      const float dist_sqr = Min(Vec2LengthSqr(a), Vec2LengthSqr(b));
      if (best == nullptr || dist_sqr < best_dist_sqr) {
        best = s;
        best_dist_sqr = dist_sqr;
      }
    }
    if (s->pit != n->pit && ++path_changes >= 2) break;
    s = n;
    if (s == seg_loop) {
      if (user_pit_mode == 0 || second_round) break;
      second_round = true;
      mode = user_pit_mode;
    }
  }

  if (best == nullptr) {
    BGLog("-----------------------lame");
    BGLog("matching point %6.3f %6.3f", p.x, p.y);
    const ILSeg* q = seg_loop->next(0);
    for (;;) {
      BGLog(": %7.3f %7.3f   (%7.3f %7.3f)", q->point.x, q->point.y, q->tangent.x, q->tangent.y);
      if (q->lon_idx == 0 || q == seg_loop) break;
      q = q->next(0);
    }
    BGPanic("best find was NULL!");
  }
  return best;
}

}  // namespace

// ---- Section crossings ---------------------------------------------------------------------

bool SectionTracker::Cross(int16_t a, int16_t b) {
  const int limit = cnt / 16;
  int from = a;
  int to = b;
  if (from == to) return false;
  if (to < from) to += cnt;   // the lap wrapped
  if (to - from > limit) return false;
  for (int i = from; i < to; ++i) {
    const int c = i >= cnt ? i - cnt : i;
    if (c == cur) {
      cur = static_cast<int16_t>(to % cnt);
      return true;
    }
  }
  return false;
}

// ---- Searching the line --------------------------------------------------------------------

bool IdealLineFindPos(ILPos* ilpos, const ILPos* start, ILSeg* start_seg, const Vec2& point, int pit_mode) {
  if (start == nullptr) {
    *ilpos = ILPos{};
    ilpos->s = FindNearestSeg(point, pit_mode, start_seg);
    ilpos->t = 0.0f;
    if (ilpos->s == nullptr) return false;
  } else {
    *ilpos = *start;
  }
  ilpos->pit_mode = pit_mode;
  BG_ASSERT(ilpos->s);
  BG_ASSERT(ilpos->s->next(pit_mode));

  ILSeg* s = ilpos->s;
  float t = ilpos->t;
  float run = -t * s->length;   // metres moved forward from the starting point
  for (int step = 0; step < FULL_SEARCH_STEPS; ++step) {
    const Vec2 line_point = s->PointAt(t);
    const Vec2 line_tangent = s->TangentAt(t);
    const float a = Vec2Dot(line_tangent, Minus(point, line_point));
    if (Abs(a) < FULL_SEARCH_TOLERANCE) break;
    t += a / s->length;
    while (t > 1.0f) {
      run += s->length;
      if (run > FULL_SEARCH_MAX_RUN) {
        ilpos->s = nullptr;
        return false;
      }
      s = s->next(pit_mode);
      t -= 1.0f;
    }
    if (t < 0.0f) {
      t = 0.0f;
      break;
    }
  }
  ilpos->s = s;
  ilpos->t = t;
  return true;
}

ILSeg* FindSegByLonIdx(ILSeg* start, int path, LonIdx lon) {
  ILSeg* best = nullptr;
  LonIdx best_distance = 0;
  int path_changes = 0;
  int steps = 0;
  ILSeg* s = start;
  do {
    if (s->pit == path) {
      const LonIdx distance = LonDistance(s->lon_idx, lon);
      if (best == nullptr ? distance <= LON_SEARCH_WINDOW : distance < best_distance) {
        best = s;
        best_distance = distance;
      }
    }
    ILSeg* n = s->next(path);
    if (n->pit != s->pit && ++path_changes >= 2) break;
    s = n;
    ++steps;
    if (steps > LON_SEARCH_LOG_STEPS) BGLog("find %d: Node %8X:%d", path, s->lon_idx, s->pit);
    if (steps > LON_SEARCH_MAX_STEPS) BGPanic("Varnel's \"better alternative\" has some issues");
  } while (s != start);
  return best;
}

// ---- Life and loading ----------------------------------------------------------------------

IdealLine::IdealLine()
    : m_dir(1.0f, 0.0f),
      m_offset(0.0f, 0.0f),
      m_line_pt(0.0f, 0.0f),
      m_target(0.0f, 0.0f),
      m_full_search(true),
      m_head(nullptr),
      m_pit_mode(0),
      m_max_curv(-1.0f),
      m_res(nullptr),
      m_last_seg(nullptr),
      m_right(0.0f, -1.0f),
      m_lat(0.0f),
      m_lat_speed(0.0f),
      m_dist(0.0f),
      m_lon_speed(0.0f),
      m_section{0, 0},
      m_lane_lat{0.0f, 0.0f, 0.0f} {
  for (float& len : m_loop_len) len = UnsetFloat();
}

IdealLine::~IdealLine() {
  if (m_res != nullptr) DestroyIdealLineRes(&m_res);
}

bool IdealLine::Load(const char* resname) {
  if (m_res != nullptr) DestroyIdealLineRes(&m_res);
  m_head = nullptr;
  // The bead of another line means nothing on this one.
  m_bead = ILPos{};
  m_last_seg = nullptr;
  m_full_search = true;
  BG_ASSERT(resname);

  IdealLineRes* res = nullptr;
  if (!StringEqualNoCase(resname, CENTERLINE_RESOURCE)) res = GetGhostLineRes();
  if (res == nullptr) res = BGILResGet();
  m_res = res;
  if (m_res == nullptr || m_res->head == nullptr) {
    m_max_curv = -1.0f;
    return m_res != nullptr;
  }

  m_head = m_res->head;
  m_max_curv = m_head->curvature;
  for (const ILSeg* s = m_head->next(0); s != m_head; s = s->next(0)) m_max_curv = Max(m_max_curv, s->curvature);
  for (int mode = 0; mode <= MAX_PITS; ++mode) m_loop_len[mode] = ILResLoopLength(*m_res, mode);
  return true;
}

// ---- Following a point ---------------------------------------------------------------------

void IdealLine::SetTarget(const Vec2& point) {
  if (m_head == nullptr) return;
  m_target = point;
  if (m_full_search) {
    FullSearch();
    m_full_search = false;
  } else {
    LocalRefine();
  }
}

bool IdealLine::FullSearch() {
  IdealLineFindPos(&m_bead, nullptr, m_head, m_target, m_pit_mode);
  return LocalRefine();
}

bool IdealLine::LocalRefine() {
  BG_ASSERT_TEXT(m_bead.s != nullptr, "m_bead.s != NULL");
  m_line_pt = m_bead.GetPoint();
  m_dir = m_bead.GetTangent();
  m_offset = Minus(m_target, m_line_pt);
  if (Vec2Length(m_offset) > LOCAL_REFINE_RADIUS) return false;

  ILSeg* s = m_bead.s;
  ILSeg* found = nullptr;
  for (int step = 0; step < LOCAL_REFINE_STEPS && found == nullptr; ++step) {
    if (Ahead(s, m_target) > 0.0f) {
      ILSeg* n = s->next(m_pit_mode);
      if (Ahead(n, m_target) > 0.0f) {
        s = n;
      } else {
        found = s;
      }
    } else {
      ILSeg* v = s->prev(m_pit_mode);
      if (v->pit != m_pit_mode) return false;
      s = v;
    }
  }
  if (found == nullptr) return false;

  const float da = Ahead(found, m_target);
  const float db = -Ahead(found->next(m_pit_mode), m_target);
  BG_ASSERT(da >= 0);
  BG_ASSERT(db >= 0);
  m_bead.s = found;
  m_bead.t = da / (da + db);
  m_line_pt = m_bead.GetPoint();
  m_dir = m_bead.GetTangent();
  m_offset = Minus(m_target, m_line_pt);
  return true;
}

void IdealLine::ResetToStart() {
  m_bead.s = m_head;
  m_bead.t = 0.0f;
}

void IdealLine::Update(SectionCrossingList* dst_cross, const Vec2& point) {
  if (m_head == nullptr) return;
  const ILPos from = m_bead;
  const bool searched = m_full_search;
  SetTarget(point);

  const int16_t new_section = static_cast<int16_t>(m_bead.s->section);
  if (searched) {
    m_section.cur = new_section;
  } else if (m_section.Cross(static_cast<int16_t>(from.s->section), new_section) && dst_cross != nullptr) {
    // The segments moved over: the rest of the old one, those between, the part of the new.
    // A refine moves forward by at most LOCAL_REFINE_STEPS segments.
    int between = 0;
    const ILSeg* s = from.s->next(m_pit_mode);
    for (; s != m_bead.s && between <= LOCAL_REFINE_STEPS; s = s->next(m_pit_mode)) ++between;
    if (s == m_bead.s) {
      const float total = (1.0f - from.t) + static_cast<float>(between) + m_bead.t;
      float x = 1.0f - from.t;
      int last_section = from.s->section;
      for (s = from.s->next(m_pit_mode);; s = s->next(m_pit_mode), x += 1.0f) {
        if (s->section != last_section) {
          BG_ASSERT(dst_cross->CanAdd(1));
          dst_cross->Add(SectionCrossing{static_cast<int16_t>(s->section), x / total});
          last_section = s->section;
        }
        if (s == m_bead.s) break;
      }
    }
  }

  m_right = Perp(m_dir);
  const float previous_dist = m_dist;
  m_dist = m_bead.GetDistance();
  if (m_bead.s == m_last_seg) m_lon_speed = (m_dist - previous_dist) * UPDATES_PER_SECOND;
  m_last_seg = m_bead.s;
  const float previous_lat = m_lat;
  m_lat = Vec2Dot(m_right, m_offset);
  m_lat_speed = Lerp((m_lat - previous_lat) * UPDATES_PER_SECOND, m_lat_speed, LAT_SPEED_SMOOTHING);
}

void IdealLine::Resync() {
  FullSearch();
  BG_ASSERT(m_bead.ok());
  m_right = Perp(m_dir);
  m_lat_speed = 0.0f;
  m_lon_speed = 0.0f;
  m_dist = m_bead.GetDistance();
  m_lat = Vec2Dot(m_right, m_offset);
  m_last_seg = nullptr;
  m_section.cur = static_cast<int16_t>(m_bead.s->section);
}

// ---- Queries -------------------------------------------------------------------------------

void IdealLine::FindPos(ILPos* out, const Vec2& point, int pit_mode) const {
  if (m_res == nullptr) {
    *out = ILPos{};
    return;
  }
  IdealLineFindPos(out, nullptr, m_head, point, pit_mode == -1 ? m_pit_mode : pit_mode);
}

void IdealLine::FindPos(ILPos* out, const Vector3D& point, int pit_mode) const {
  Vec2 ground;
  Vec2FromVector3D(ground, point);
  FindPos(out, ground, pit_mode);
}

void IdealLine::LookAhead(Vec2* point, Vec2* tangent, float* speed, float metres, ILPos* pos) const {
  if (m_bead.s == nullptr) {
    if (tangent != nullptr) tangent->Set(0.0f, 1.0f);
    if (point != nullptr) point->Set(0.0f, 0.0f);
    return;
  }
  BG_ASSERT(m_bead.s);
  // An infinite distance would never be walked off.
  BG_ASSERT(IsReal(metres));
  ILSeg* s = m_bead.s;
  float m = metres;
  float d = m_bead.t + m / s->length;
  if (d > 1.0f) {
    m -= (1.0f - m_bead.t) * s->length;
    s = s->next(m_pit_mode);
    while (m > s->length) {
      m -= s->length;
      s = s->next(m_pit_mode);
    }
    d = m / s->length;
  }
  if (point != nullptr) *point = s->PointAt(d);
  if (tangent != nullptr) *tangent = s->TangentAt(d);
  if (pos != nullptr) *pos = ILPos{s, d, m_pit_mode};
  if (speed != nullptr) *speed = Lerp(s->speed, s->next(m_pit_mode)->speed, d);
}

void IdealLine::LookBehind(Vec2* point, Vec2* tangent, float* speed, float metres, ILPos* pos) const {
  BG_ASSERT(m_bead.s);
  BG_ASSERT(IsReal(metres));
  float r = metres - m_bead.t * m_bead.s->length;
  ILSeg* s = m_bead.s->prev(0);
  while (r > s->length) {
    r -= s->length;
    s = s->prev(0);
  }
  const ILPos behind{s, (s->length - r) / s->length, 0};
  if (point != nullptr) *point = behind.GetPoint();
  if (tangent != nullptr) {
    *tangent = behind.GetTangent();
    Vec2Scale(*tangent, *tangent, -1.0f);
  }
  if (speed != nullptr) *speed = behind.LerpSegmentValue(&ILSeg::speed);
  if (pos != nullptr) *pos = behind;
}

ILPos IdealLine::convert_meters_to_ilpos(float metres) const {
  if (m_res == nullptr) return ILPos{};
  // A non-finite distance would never be wrapped onto the loop.
  BG_ASSERT(IsReal(metres));
  BG_ASSERT(m_pit_mode == 0);
  return ILResConvertMetersToPos(*m_res, m_loop_len[0], metres);
}

bool IdealLine::IsGoingBackwards(const Vector3D& velocity) const {
  if (m_bead.s == nullptr || m_head == nullptr) return false;
  return velocity.x * m_dir.x + velocity.z * m_dir.y < BACKWARDS_SPEED;
}

bool IdealLine::FindPathOnSide(const Vec2& side, int* path) const {
  BG_ASSERT(m_bead.s);
  const float bead_side = Vec2Dot(Minus(m_bead.s->point, m_target), side);
  for (int p = 0; p <= MAX_PITS; ++p) {
    const ILSeg* q = FindSegByLonIdx(m_head, p, m_bead.s->lon_idx);
    if (q == nullptr || q->pit == m_bead.s->pit) continue;
    if (Vec2Dot(Minus(q->point, m_target), side) > 0.0f && bead_side < 0.0f) {
      *path = p;
      return true;
    }
  }
  *path = -1;
  return false;
}

ILSeg* IdealLine::NearestSegment(const Vec2& point) const {
  if (m_head == nullptr) return nullptr;
  ILSeg* best = m_head;
  float best_dist_sqr = Vec2LengthSqr(Minus(point, m_head->point));
  int path_changes = 0;
  for (ILSeg* s = m_head;;) {
    ILSeg* n = s->next(m_pit_mode);
    if (n->pit != s->pit && ++path_changes >= 2) break;
    s = n;
    if (s == m_head) break;
    const float dist_sqr = Vec2LengthSqr(Minus(point, s->point));
    if (dist_sqr < best_dist_sqr) {
      best = s;
      best_dist_sqr = dist_sqr;
    }
  }
  return best;
}

ILSeg* IdealLine::FindPitFork(int pit) const {
  BG_ASSERT(pit > 0);
  BG_ASSERT(pit <= MAX_PITS);
  BG_ASSERT(m_res);
  BG_ASSERT(m_res->head);
  // From the head's successor around to the head itself: a pit road may fork right after
  // the start/finish line, from the head.
  ILSeg* s = m_res->head;
  do {
    s = s->next(0);
    BG_ASSERT(s);
    if (s->next(pit) != s->next(0)) return s;
  } while (s != m_res->head);
  return nullptr;
}

// ---- Accessors -----------------------------------------------------------------------------

float IdealLine::GetLoopLength(int mode) const {
  BG_ASSERT(mode >= 0);
  BG_ASSERT(mode <= MAX_PITS);
  return m_loop_len[mode];
}

void IdealLine::SetPitMode(int pit_mode) {
  BG_ASSERT(pit_mode >= 0 && pit_mode <= MAX_PITS);
  m_pit_mode = pit_mode;
}

const ILPos& IdealLine::SyncBeadPitMode() {
  m_bead.pit_mode = m_pit_mode;
  return m_bead;
}

const PitStall& IdealLine::GetStall(int stall_idx) const {
  BG_ASSERT(m_res);
  BG_ASSERT(stall_idx >= 0);
  BG_ASSERT(stall_idx < m_res->stall.cnt);
  return m_res->stall.tab[stall_idx];
}

int IdealLine::GetStallCount() const {
  BG_ASSERT(m_res);
  return m_res->stall.cnt;
}

const StallList<MAX_PACECAR_PLACES>& IdealLine::GetPacecarList() const {
  BG_ASSERT(m_res);
  return m_res->pacecar;
}

const PitRoadEnds& IdealLine::GetPitRoadEnds(int pit) const {
  BG_ASSERT(pit > 0);
  BG_ASSERT(pit <= MAX_PITS);
  BG_ASSERT(m_res);
  return m_res->pit_ends[pit - 1];
}

int IdealLine::GetPitCount() const {
  BG_ASSERT(m_res);
  return m_res->pit_cnt;
}

int IdealLine::GetScoringSegment() const {
  BG_ASSERT(m_bead.s);
  return m_bead.s->section;
}

int IdealLine::GetScoringSegmentCount() const {
  BG_ASSERT(m_res);
  return m_res->section_cnt;
}

float IdealLine::GetWidth() const {
  BG_ASSERT(m_bead.s);
  return m_bead.s->width;
}

float IdealLine::GetLaneLatitude(int cl) const {
  BG_ASSERT_TEXT(cl >= 0 && cl < ARRAY_N(m_lane_lat), "cl >= 0 && cl < ARRAY_N(m_lane_latitudes)");
  return m_lane_lat[cl];
}

void IdealLine::CalcLaneLatitudes(float* lanes, int max_n) const {
  BG_ASSERT(max_n == LANE_COUNT);
  float width = DEFAULT_TRACK_WIDTH;
  if (m_head != nullptr) {
    width = m_head->width;
  } else {
    BGLog("ideal: WARNING, calculating lane latitudes w/o track width");
  }
  // The usable half-width, and what is left of it beside a car in the middle lane.
  const float half_width = (width - LANE_CAR_WIDTH) * 0.5f - LANE_EDGE_CLEARANCE;
  const float spare = half_width - LANE_CAR_WIDTH - LANE_GAP;
  const float lower = (LANE_CAR_WIDTH + LANE_GAP + LANE_EDGE_CLEARANCE) / 2.0f;
  const float cap = Lerp(lower, LANE_WIDE_LIMIT - LANE_GAP, 0.5f);
  const float lane = spare < lower ? lower : Min(lower + (spare - lower) / 2.0f, cap);
  lanes[0] = -lane;
  lanes[1] = 0.0f;
  lanes[2] = lane;
}

// ---- CenterLine ----------------------------------------------------------------------------

CenterLine::CenterLine() {
  m_section = SectionTracker{0, 0};
  if (!Load(CENTERLINE_RESOURCE)) BGPanic("Centerline: Can't load.");
  BG_ASSERT_TEXT(m_res != nullptr, "m_res != NULL");
  Resync();
  m_section.cnt = m_res->section_cnt;
  CalcLaneLatitudes(m_lane_lat, ARRAY_N(m_lane_lat));
}
