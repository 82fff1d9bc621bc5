#include "track/prox.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "race/ndeity.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/idealres.h"
#include "vehicle/car.h"

Proxer* g_proxer = nullptr;

namespace {

// Smoothing of the per-tick lateral speed and longitudinal acceleration: the share of the
// new sample.
constexpr float LAT_SPEED_NEW_SHARE = 0.07f;
constexpr float LAT_SPEED_OLD_SHARE = 0.93f;
constexpr float LON_ACCEL_GAIN = 0.8f;

constexpr float SIDE_BY_SIDE_CLEARANCE = 1.143f;   // m across the track between the two cars
constexpr float CLOSING_THRESHOLD = 0.8888889f;    // m/s (2 mph)
constexpr float CONTACT_HORIZON = 8.0f;            // s
constexpr float INTEREST_RANGE = 26.67f;           // m behind the car ahead

constexpr int LIST_COUNT = 3;   // pair, by_dist, by_interest

Proxer* RequireGlobal() {
  BG_ASSERT_TEXT(g_proxer != nullptr, "global");
  return g_proxer;
}

// Whether the car behind, `behind_gap` metres behind (>= 0) and closing at `closing_speed`
// (m/s, positive when closing), has the car ahead as interesting; sets the pair's contact
// time when it has. `contact_gap` is the gap less one car length.
bool DecideFollower(ProxerDelta& d, float behind_gap, float closing_speed, float contact_gap) {
  if (closing_speed > CLOSING_THRESHOLD) {
    const float t = contact_gap / closing_speed;
    if (t < CONTACT_HORIZON || behind_gap <= INTEREST_RANGE) {
      d.contact_time = t;
      return true;
    }
    return false;
  }
  if (behind_gap <= INTEREST_RANGE) {
    d.contact_time = ProxerDelta::NEAR_CONTACT_TIME;
    return true;
  }
  return false;
}

// Interest and contact time of a pair whose cars share a path.
void DecideInterest(ProxerDelta& d) {
  if (d.check) {
    d.a.interesting = true;
    d.b.interesting = true;
  } else if (d.dl.y > 0.0f) {
    // b ahead: t = -(dl.y - length) / dv.y with dv.y < -threshold.
    d.b.interesting = false;
    d.a.interesting = DecideFollower(d, d.dl.y, -d.dv.y, d.dl.y - CAR_LENGTH);
  } else {
    // a ahead or level: t = -(dl.y + length) / dv.y with dv.y > threshold.
    d.a.interesting = false;
    d.b.interesting = DecideFollower(d, -d.dl.y, d.dv.y, -(d.dl.y + CAR_LENGTH));
  }
}

void SetPairGeometry(ProxerDelta& d, const ProxerObjInfo& a, const ProxerObjInfo& b) {
  Vec2Sub(d.dv, b.vel, a.vel);
  Vec2Sub(d.dl, b.pos, a.pos);
}

}  // namespace

// ---- ProxerDelta ----

ProxerDelta::ProxerDelta()
    : check(false),
      contact_time(NO_CONTACT_TIME),
      a{false, -1},
      b{false, -1},
      dist_sqr(0.0f),
      dl(0.0f, 0.0f),
      dv(0.0f, 0.0f) {}

void ProxerDelta::CheckMember(int my_obj) const { BG_ASSERT(my_obj == a.idx || my_obj == b.idx); }

Vec2 ProxerDelta::GetDl(int my_obj) const {
  CheckMember(my_obj);
  return my_obj == a.idx ? dl : Vec2(-dl.x, -dl.y);
}

Vec2 ProxerDelta::GetDv(int my_obj) const {
  CheckMember(my_obj);
  return my_obj == a.idx ? dv : Vec2(-dv.x, -dv.y);
}

int ProxerDelta::GetOther(int my_obj) const {
  CheckMember(my_obj);
  return my_obj == a.idx ? b.idx : a.idx;
}

bool ProxerDelta::IsInteresting(int my_obj) const {
  CheckMember(my_obj);
  return my_obj == a.idx ? a.interesting : b.interesting;
}

bool ProxerDelta::IsCloseAhead(int my_obj) const {
  const float gap = GetLonGap(my_obj);
  return gap > 0.0f && gap < CLOSE_AHEAD_GAP;
}

float ProxerDelta::GetContactTime() const {
  BG_ASSERT(!IsCheck());
  return contact_time;
}

// ---- Proxer: life and links ----

Proxer::Proxer(int objs, float track_length)
    : max_objs(0), cur_sort_obj(0), dtab(nullptr), objinfosize(0), tab(nullptr), track_len(track_length) {
  BG_ASSERT(objs > 0);
  max_objs = objs;
  const int records = IntMax(edges(), 1);
  dtab = new ("proxer delta", NewTag{}) ProxerDelta[records];
  objinfosize = sizeof(ProxerObjInfo) + LIST_COUNT * static_cast<size_t>(objs) * sizeof(ProxerDelta*);
  BG_ASSERT((objinfosize & 0x3) == 0);
  const uint64_t tab_bytes = static_cast<uint64_t>(objinfosize) * static_cast<uint64_t>(objs);
  tab = static_cast<unsigned char*>(must_alloc(tab_bytes, "proxer tab"));
  MemSet(tab, 0, tab_bytes);
  Relink();
}

Proxer::Proxer(int objs) : Proxer(objs, 0.0f) {
  // Measured after the tables exist, on a line of the table's own that lives only for this.
  CenterLine* line = new ("CenterLine", NewTag{}) CenterLine();
  track_len = line->GetLoopLength(0);
  BGDelete(line);
}

Proxer::~Proxer() {
  if (tab != nullptr) BGMemFree(tab);
  if (dtab != nullptr) BGDeleteArray(dtab);
  tab = nullptr;
  dtab = nullptr;
}

Proxer* Proxer::GetGlobal() {
  BG_ASSERT_TEXT(g_proxer != nullptr, "global != NULL");
  return g_proxer;
}

void Proxer::Relink() {
  BG_ASSERT(Ok());
  const int n = max_objs;
  int cur_d = 0;
  for (int i = 0; i < n; ++i) {
    ProxerObjInfo* oi = GetObjInfo(i);
    oi->pair()[i] = nullptr;
    oi->by_dist(n)[i] = nullptr;
    oi->by_interest(n)[i] = nullptr;
    for (int j = i + 1; j < n; ++j) {
      ProxerDelta* d = &dtab[cur_d++];
      ProxerObjInfo* oj = GetObjInfo(j);
      oi->pair()[j] = oi->by_dist(n)[j] = oi->by_interest(n)[j] = d;
      oj->pair()[i] = oj->by_dist(n)[i] = oj->by_interest(n)[i] = d;
      d->a.idx = i;
      d->b.idx = j;
    }
  }
  BG_ASSERT(cur_d == edges());
}

void Proxer::CheckObj(int obj) const {
  BG_ASSERT(obj >= 0);
  BG_ASSERT(obj < max_objs);
}

// ---- Proxer: per-tick refresh ----

void Proxer::UpdateObj(int obj) {
  BG_ASSERT(Ok());
  CheckObj(obj);
  ProxerObjInfo* info = GetObjInfo(obj);
  const CenterLine* line = DeityGetCarProxy(obj)->GetCenterLine();
  const ILPos& bead = line->GetBead();
  BG_ASSERT(bead.ok());

  // Pit-road segments on the track surface carry their offsets into track coordinates, so
  // that a car there compares with the cars on the track.
  const float lat = line->GetLat() + bead.LerpSegmentValue(&ILSeg::lat);
  info->vel.x = LAT_SPEED_NEW_SHARE * (lat - info->pos.x) / SECONDS_PER_TICK + LAT_SPEED_OLD_SHARE * info->vel.x;
  info->pos.x = lat;

  info->pos.y = line->GetDistance() + bead.LerpSegmentValue(&ILSeg::lon_offset);

  const float lon_speed = line->GetLonSpeed();
  info->lon_accel += LON_ACCEL_GAIN * ((lon_speed - info->vel.y) / SECONDS_PER_TICK - info->lon_accel);
  info->vel.y = lon_speed;

  // A pit-road stretch on the track surface stops counting as track where the track ahead
  // does not continue beside it.
  uint8_t flags = bead.s->flags;
  if ((flags & ~ILSEG_ON_TRACK) != 0 && (flags & ILSEG_ON_TRACK) != 0 &&
      (bead.s->next(0)->flags & ILSEG_ON_TRACK) == 0)
    flags = static_cast<uint8_t>(flags & ~ILSEG_ON_TRACK);
  info->path_flags = flags;
}

void Proxer::ResetObj(int obj) {
  UpdateObj(obj);
  ProxerObjInfo* info = GetObjInfo(obj);
  info->vel.Set(0.0f, 0.0f);
  info->lon_accel = 0.0f;
}

void Proxer::UpdateDeltas() {
  BG_ASSERT(Ok());
  const float half_track = track_len / 2;
  for (int i = 0; i < edges(); ++i) {
    ProxerDelta& d = dtab[i];
    BG_ASSERT(dtab[i].a.idx != dtab[i].b.idx);
    const ProxerObjInfo& a = *GetObjInfo(d.a.idx);
    const ProxerObjInfo& b = *GetObjInfo(d.b.idx);
    SetPairGeometry(d, a, b);

    // The shorter way round the loop.
    float lon = b.pos.y - a.pos.y;
    if (Abs(lon) > half_track) lon -= SignOf(lon) * track_len;
    d.dl.y = lon;

    d.check = Abs(d.dl.y) < CAR_LENGTH && Abs(d.dl.x) > SIDE_BY_SIDE_CLEARANCE;
    d.contact_time = ProxerDelta::NO_CONTACT_TIME;
    if ((a.path_flags & b.path_flags) != 0) {
      DecideInterest(d);
    } else {
      d.a.interesting = false;
      d.b.interesting = false;
    }
    BG_ASSERT(Abs(dtab[i].dl.y) <= track_len/2);
    d.dist_sqr = Sqr(d.dl.x) + Sqr(d.dl.y);
  }
}

void Proxer::UpdateWorld() {
  BG_ASSERT(Ok());
  for (int k = 0; k < max_objs; ++k) {
    const Car* car = FindCar(k);
    if (car == nullptr) continue;
    ProxerObjInfo* info = GetObjInfo(k);
    Vec2FromVector3D(info->pos, car->GetFrame().origin);
    Vec2FromVector3D(info->vel, car->GetVelocity());
    info->path_flags = ILSEG_ON_TRACK;
  }
  // World positions: no wrap, and side by side, interest and contact keep their values.
  for (int i = 0; i < edges(); ++i) {
    ProxerDelta& d = dtab[i];
    SetPairGeometry(d, *GetObjInfo(d.a.idx), *GetObjInfo(d.b.idx));
    d.dist_sqr = Sqr(d.dl.x) + Sqr(d.dl.y);
  }
  for (int k = 0; k < max_objs; ++k) Sort(GetObjInfo(k)->by_dist(max_objs), max_objs, &Proxer::CompareDistance, k);
}

// ---- Proxer: lists ----

ProxerDelta* Proxer::GetPair(int obj, int other) {
  CheckObj(obj);
  return GetObjInfo(obj)->pair()[other];
}

ProxerDelta* Proxer::GetNearestPair(int obj, int n) {
  CheckObj(obj);
  BG_ASSERT(n >= 0);
  BG_ASSERT(n < max_objs);
  return GetObjInfo(obj)->by_dist(max_objs)[n];
}

ProxerDelta* Proxer::GetInterestingPair(int obj, int n) {
  CheckObj(obj);
  BG_ASSERT(n >= 0);
  BG_ASSERT(n < max_objs);
  return GetObjInfo(obj)->by_interest(max_objs)[n];
}

void Proxer::SortFor(int obj) {
  CheckObj(obj);
  ProxerObjInfo* info = GetObjInfo(obj);
  Sort(info->by_dist(max_objs), max_objs, &Proxer::CompareDistance, obj);
  Sort(info->by_interest(max_objs), max_objs, &Proxer::CompareInterest, obj);
}

void Proxer::Sort(ProxerDelta** list, int n, Comparator compare, int obj) {
  cur_sort_obj = obj;
  int lo = 0;
  int hi = n;
  for (;;) {
    bool swapped = false;
    int new_hi = hi;
    for (int i = lo + 1; i < hi; ++i) {
      if ((this->*compare)(list[i - 1], list[i]) <= 0) continue;
      ProxerDelta* t = list[i - 1];
      list[i - 1] = list[i];
      list[i] = t;
      new_hi = i + 1;
      if (!swapped) lo = IntMax(i - 2, 0);
      swapped = true;
    }
    if (!swapped) return;
    hi = new_hi;
  }
}

int Proxer::CompareDistance(const ProxerDelta* a, const ProxerDelta* b) const {
  BG_ASSERT(a || b);
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  return CompareFloat(a->dist_sqr, b->dist_sqr);
}

int Proxer::CompareInterest(const ProxerDelta* a, const ProxerDelta* b) const {
  BG_ASSERT(a || b);
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  const bool a_interesting = a->IsInteresting(cur_sort_obj);
  if (a_interesting != b->IsInteresting(cur_sort_obj)) return a_interesting ? -1 : 1;
  if (!a_interesting) return 0;
  if (a->IsCheck() != b->IsCheck()) return a->IsCheck() ? -1 : 1;
  if (a->IsCheck()) return 0;
  BG_ASSERT(!a->IsCheck() && !b->IsCheck());
  BG_ASSERT(a->IsInteresting(cur_sort_obj) && b->IsInteresting(cur_sort_obj));
  const bool a_close = a->IsCloseAhead(cur_sort_obj);
  if (a_close != b->IsCloseAhead(cur_sort_obj)) return a_close ? -1 : 1;
  return CompareFloat(a->GetContactTime(), b->GetContactTime());
}

// ---- ProxerView ----

ProxerView::ProxerView(ProxerDelta* pair, int my_obj) : p(pair) {
  BG_ASSERT(p);
  dl = p->GetDl(my_obj);
  dv = p->GetDv(my_obj);
  interesting = p->IsInteresting(my_obj);
  other = p->GetOther(my_obj);
}

float ProxerView::OtherLatAtContact() const {
  BG_ASSERT(!IsCheck());
  const ProxerObjInfo* o = Proxer::GetGlobal()->GetObjInfo(other);
  return o->pos.x + o->vel.x * GetContactTime();
}

// ---- The global table ----

Proxer* ProxerCreate(int n) {
  g_proxer = new ("Proxer", NewTag{}) Proxer(n);
  return g_proxer;
}

void ProxerDestroy() {
  BGDelete(RequireGlobal());
  g_proxer = nullptr;
}

void ProxerReset() { RequireGlobal()->Relink(); }

void ProxerResetObj(int obj) { RequireGlobal()->ResetObj(obj); }

void ProxerUpdateObj(int obj) { RequireGlobal()->UpdateObj(obj); }

void ProxerUpdateDeltas() { RequireGlobal()->UpdateDeltas(); }

void ProxerUpdateWorld() { RequireGlobal()->UpdateWorld(); }
