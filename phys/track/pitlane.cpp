// The lanes of a pit road and the commands of its cars: joining and leaving a lane, the
// lane's per-tick commands, admitting a lane change (and slowing a car to make room), the
// lane a car should be in, and the speed a command gives the driver.
#include "core/bglog.h"
#include "core/util.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/pitmaster.h"
#include "vehicle/car.h"

namespace {

constexpr float STOP_ACCEL = -39.24f;          // m/s², TC_STOP (4 g)
constexpr float FREE_ACCEL = 39.24f;           // m/s², TC_FREE
constexpr float OVERLAP_ACCEL = -9.81f;        // m/s², a leader already level or behind
constexpr float PIT_SHAPE_FLOOR = -5.886f;     // m/s², closing-command shape
constexpr float COMPATIBLE_ACCEL = -1.962f;    // m/s², the braking a lane change may ask (0.2 g)

constexpr float LEAVE_DISTANCE = 8.001f;       // m driven in the new lane before the old frees
constexpr float LEAVE_LATERAL = 2.515f;        // m beyond the old lane toward the new one

constexpr float GAP_FAST_SPEED = 8.888889f;    // m/s (20 mph): no extra following gap
constexpr float GAP_SLOW_SPEED = 2.2222223f;   // m/s (5 mph): the whole extra gap
constexpr float GAP_SLOW_EXTRA = 1.525f;       // m

constexpr float CAP_MIN_SPEED = 4.4444447f;    // m/s (10 mph): slower cars are not capped
constexpr float CAP_SPEED_DROP = 0.8888889f;   // m/s (2 mph) below the car's own speed at least
constexpr float CAP_TOWARD_OTHER = 0.2f;       // the cap keeps this much of the speed excess
constexpr float CAP_BLEND_KEEP = 0.6f;         // each refresh keeps 60 % of the distance to 1
constexpr float CAP_SHARE_BEHIND = 21.336f;    // m: cars this close behind share the cap
constexpr float CAP_SHARE_BLEND = 0.1f;        // a weaker cap is replaced, not combined

constexpr float MIN_TARGET_SPEED = 2.2222223f; // m/s (5 mph) for the time to the target
constexpr float LANE_BY_TIME[] = {2.0f, 5.0f, 7.0f, 9.0f, 11.0f, 13.0f};   // s, lanes 0..5
constexpr float STAY_AFTER_JOIN = 10.668f;     // m in a lane before moving outward again
constexpr float STOPPER_OUTWARD_AFTER_ENTRY = 5.0f;   // m past force_lane1_entry

constexpr float SPEED_COMMAND_DT = 0.3f;       // s
constexpr float FAR_LATITUDE = 999999.0f;      // m

const char* Tag(const PitCarInfo* p, char (&buffer)[CAR_TAG_SIZE]) {
  return CarTag(p->car, buffer, CAR_TAG_SIZE);
}

// Takes p out of list, keeping the order of the rest; false when it was not there.
bool RemoveFrom(SimpleArray<PitCarInfo*, MAX_CARS>& list, const PitCarInfo* p) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list[i] != p) continue;
    for (int k = i + 1; k < list.Count(); ++k) list[k - 1] = list[k];
    list.RemoveLast();
    return true;
  }
  return false;
}

}  // namespace

// ---- Car commands -------------------------------------------------------------------------

bool PitCarInfo::HasStopTarget() const { return IsReal(ntarg); }

int PitCarInfo::LaneIndex() const { return lane != nullptr ? lane->index : -1; }

void PitCarInfo::GetBody(ClosingBody* body) const {
  body->l = nlon;
  body->v = speed;
  body->a = accel;
}

float PitCarInfo::FollowGap() const {
  return gap_margin + Remap(GAP_FAST_SPEED, GAP_SLOW_SPEED, 0.0f, GAP_SLOW_EXTRA, speed);
}

float PitCarInfo::TimeToTarget() const { return (ntarg - nlon) / Max(speed, MIN_TARGET_SPEED); }

float ClosingAccel(const ClosingSolver& solver) {
  const float a = solver.RelDist() < 0.0f ? OVERLAP_ACCEL : solver.RequiredAccel();
  return ClosingShapeAccel(a, PIT_SHAPE_FLOOR);
}

float PitCarInfo::Evaluate(const CarCommand& c) {
  switch (c.cmd) {
    case TC_STOP:
      return STOP_ACCEL;
    case TC_FREE:
      return FREE_ACCEL;
    case TC_FOLLOW:
    case TC_STOPTARG:
      GetBody(&solver.obj[ClosingSolver::FOLLOWER]);
      if (c.cmd == TC_STOPTARG) {
        BG_ASSERT(IsReal(c.stoptarg));
        solver.obj[ClosingSolver::LEADER] = {c.stoptarg, 0.0f, 0.0f};
      } else {
        BG_ASSERT_TEXT(c.ahead_car != nullptr, "c.ahead_car != NULL");
        c.ahead_car->GetBody(&solver.obj[ClosingSolver::LEADER]);
        solver.obj[ClosingSolver::LEADER].l -= CAR_LENGTH + FollowGap();
      }
      return ClosingAccel(solver);
    default:
      BGPanic("Unrecognized CarCommand: %d", c.cmd);
  }
}

void PitCarInfo::Offer(const CarCommand& c) {
  switch (cmd.cmd) {
    case TC_STOP:
    case TC_FREE:
    case TC_INVALID:
      cmd.value = Evaluate(c);
      cmd.cmd = c.cmd;
      break;
    case TC_FOLLOW:
    case TC_STOPTARG: {
      const float v = Evaluate(c);
      if (v < cmd.value) {
        cmd.cmd = c.cmd;
        cmd.value = v;
      }
      break;
    }
    default:
      break;
  }
}

void PitCarInfo::LimitSpeed(float other_speed) {
  if (!(speed > CAP_MIN_SPEED)) return;
  // A car backing out (negative speed) would give a cap below standstill: stand instead.
  const float cap =
      Max(0.0f, Min(speed - CAP_SPEED_DROP, other_speed + CAP_TOWARD_OTHER * (speed - other_speed)));
  speed_cap = cap;
  cap_blend = 1.0f - (1.0f - cap_blend) * CAP_BLEND_KEEP;
  cap_stale = false;
  if (lane == nullptr) return;
  for (int i = 0; i < lane->cars.Count(); ++i) {
    PitCarInfo* q = lane->cars[i];
    if (q == this) break;
    if (!(q->nlon <= nlon && nlon - q->nlon < CAP_SHARE_BEHIND)) continue;
    q->speed_cap = q->cap_blend > CAP_SHARE_BLEND ? Min(q->speed_cap, cap) : cap;
    q->cap_blend = 1.0f - (1.0f - q->cap_blend) * CAP_BLEND_KEEP;
    q->cap_stale = false;
  }
}

// ---- Lanes --------------------------------------------------------------------------------

void Lane::Add(PitCarInfo* p, bool quiet) {
  if (RemoveFrom(leaving, p)) {
    // Back into a lane it had not yet left: it is still listed.
  } else if (cars.Contains(p)) {
    if (!quiet) {
      char tag[CAR_TAG_SIZE];
      BGPanic("Lane::Add(%s): already in list!", Tag(p, tag));
    }
  } else {
    int at = 0;
    while (at < cars.Count() && cars[at]->nlon <= p->nlon) ++at;
    cars.Insert(at, p);
  }
  p->entry_nlon = p->nlon;
  p->entry_tick = p->lane == nullptr || p->lane->index == 0 ? PitCarInfo::NO_ENTRY_TICK : PhysicsGetTick();
  p->entry_lat = p->lat;
  p->lane = this;
  const Car* car = PitFindCar(p->car);
  BG_ASSERT_TEXT(car != nullptr, "my_car");
  p->kind = car->GetEntry().kind;
  p->cap_blend = 0.0f;
  p->speed_cap = 0.0f;
  p->cap_stale = true;
}

void Lane::Remove(PitCarInfo* p, bool quiet) {
  const bool found = RemoveFrom(cars, p);
  RemoveFrom(leaving, p);
  if (!found && !quiet) {
    char tag[CAR_TAG_SIZE];
    BGPanic("Lane::Remove: Can't find car %s", Tag(p, tag));
  }
}

void Lane::AddLeaving(PitCarInfo* p) { leaving.Add(p); }

void Lane::Clear() {
  cars.Clear();
  leaving.Clear();
}

// A leaving car frees this lane once it is in lane 0 or no lane, or has driven far enough in
// its new lane and moved far enough across toward it.
void Lane::Expire() {
  int i = 0;
  while (i < leaving.Count()) {
    PitCarInfo* p = leaving[i];
    bool expired = p->lane == nullptr || p->lane->index == 0;
    if (!expired && p->nlon - p->entry_nlon > LEAVE_DISTANCE) {
      BG_ASSERT(p->lane);
      expired = p->lane->lat <= lat ? p->lat < lat - LEAVE_LATERAL : p->lat > lat + LEAVE_LATERAL;
    }
    if (!expired) {
      ++i;
      continue;
    }
    const bool found = RemoveFrom(cars, p);
    BG_ASSERT(found);
    RemoveFrom(leaving, p);   // the entry after it moves into slot i
  }
}

// The lists are nearly always in order already: an exchange walk that starts over.
void Lane::Sort() {
  int i = 1;
  while (i < cars.Count()) {
    if (cars[i]->nlon < cars[i - 1]->nlon) {
      PitCarInfo* t = cars[i];
      cars[i] = cars[i - 1];
      cars[i - 1] = t;
      i = 1;
    } else {
      ++i;
    }
  }
}

// Lane 0: cars stop in their stalls; they do not follow one another.
void Lane::CommandStallLane() {
  for (int i = 0; i < cars.Count(); ++i) {
    PitCarInfo* p = cars[i];
    if (p->IsPaceCar()) {
      p->Offer(CarCommand::Free());
    } else if (p->HasStopTarget()) {
      p->Offer(CarCommand::StopAt(p->ntarg));
    } else {
      p->Offer(CarCommand::Stop());
    }
  }
}

// Driving lanes: each car follows the one ahead of it; the front-most car (the pace car aside)
// follows front, or drives free and stops short of maxlon.
void Lane::CommandDrivingLane(float maxlon, const PitCarInfo* front) {
  int k = cars.Count() - 1;
  if (k >= 0 && cars[k]->IsPaceCar()) {
    cars[k]->Offer(CarCommand::Free());
    --k;
  }
  if (k < 0) return;
  const PitCarInfo* ahead = cars[k]->lane == this ? front : nullptr;
  PitCarInfo* front_most = nullptr;
  for (int i = k; i >= 0; --i) {
    PitCarInfo* p = cars[i];
    const CarCommand c = ahead != nullptr ? CarCommand::Follow(ahead) : CarCommand::Free();
    ahead = p;
    if (front_most == nullptr && p->nlon < maxlon && !p->IsPaceCar()) front_most = p;
    p->Offer(c);
  }
  if (front_most != nullptr) front_most->Offer(CarCommand::StopAt(maxlon - CAR_LENGTH));
}

void Lane::Update(float maxlon, const PitCarInfo* front) {
  Expire();
  Sort();
  if (index == 0) {
    CommandStallLane();
  } else {
    CommandDrivingLane(maxlon, front);
  }
}

bool Lane::Compatible(const PitCarInfo* q, const PitCarInfo* p, const Lane* lane) {
  if (lane->index == 0) return q->nlon > p->ntarg || q->nlon < p->nlon;
  const bool q_behind = q->nlon < p->nlon;
  const PitCarInfo* behind = q_behind ? q : p;
  const PitCarInfo* ahead = q_behind ? p : q;
  ClosingSolver solver;
  behind->GetBody(&solver.obj[ClosingSolver::FOLLOWER]);
  ahead->GetBody(&solver.obj[ClosingSolver::LEADER]);
  solver.obj[ClosingSolver::LEADER].l -= CAR_LENGTH + behind->FollowGap();
  return ClosingAccel(solver) > COMPATIBLE_ACCEL;
}

bool Lane::CanEnter(PitCarInfo* p, bool priority) {
  BG_ASSERT(p->lane != this);
  if (p->free_lane) return true;
  if (p->IsPlayer() && p->lane != nullptr && index < p->lane->index && index != 0) return true;
  bool result = true;
  for (int i = 0; i < cars.Count(); ++i) {
    PitCarInfo* q = cars[i];
    if (q == p || Compatible(q, p, this)) continue;
    result = false;
    if (index == 0) break;
    PitCarInfo* behind = q->nlon <= p->nlon ? q : p;
    PitCarInfo* other = behind == q ? p : q;
    if (priority && behind == p) continue;
    behind->LimitSpeed(other->speed);
    break;
  }
  return result;
}

// ---- Lane choice and speed ----------------------------------------------------------------

Lane* PitMaster::NearestLane(float lat, int start) {
  BG_ASSERT_TEXT(m_lane_cnt >= 2, "lane.cnt >= 2");
  int f = -1;
  float best = FAR_LATITUDE;
  for (int i = start; i < m_lane_cnt; ++i) {
    const float d = Abs(m_lane[i].lat - lat);
    if (d < best) {
      best = d;
      f = i;
    }
  }
  BG_ASSERT(f >= start);
  return &m_lane[f];
}

Lane* PitMaster::ChooseLane(PitCarInfo* p) {
  BG_ASSERT(p->lane);
  const int last = m_lane_cnt - 1;
  const int present = p->LaneIndex();
  int want = last;
  if (p->state == PARKED) {
    want = 0;
  } else if (p->HasStopTarget()) {
    const float t = p->TimeToTarget();
    want = last;
    for (int i = 0; i < ARRAY_N(LANE_BY_TIME); ++i) {
      if (t < LANE_BY_TIME[i]) {
        want = i;
        break;
      }
    }
    want = IntMin(want, last);
  } else if (p->IsPaceCar()) {
    want = 0;
  }
  if (want == 0 && p->nlon < m_prohibit_lane0_lon) want = present;
  if (p->nlon < m_force_lane1_entry || p->nlon > m_pitlen) want = 1;
  if (p->nlon > m_force_lane1_exit && !p->IsPaceCar()) want = 1;
  want = present + Clamp(want - present, -1, 1);
  if (want > present && present != 0 && p->nlon - p->entry_nlon < STAY_AFTER_JOIN) want = present;
  if (p->HasStopTarget() && want > present && p->nlon > Max(0.0f, m_force_lane1_entry + STOPPER_OUTWARD_AFTER_ENTRY))
    want = present;
  if (p->IsPlayer() && p->free_lane) return NearestLane(p->lat, 0);
  return &m_lane[want];
}

void PitMaster::SpeedCommand(const PitCarInfo& p, float* speed, float* dt) const {
  switch (p.cmd.cmd) {
    case TC_STOP:
      *speed = 0.0f;
      break;
    case TC_FREE:
      break;
    case TC_FOLLOW:
    case TC_STOPTARG: {
      const float m = p.accel_avg.Mean();
      if (m < 0.0f) {
        // Braking hard from a crawl (or while rolling back) ends at standstill, not in reverse.
        *dt = SPEED_COMMAND_DT;
        *speed = Max(0.0f, p.speed + SPEED_COMMAND_DT * m);
      }
      break;
    }
    default:
      BG_ASSERT(0);
  }
}
