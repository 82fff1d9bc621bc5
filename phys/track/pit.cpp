// The pit module and the pit master: construction from the track line, the car table, the
// management operations the drivers call, and the per-tick update that releases the cars
// leaving the pit road, runs the lanes, admits lane changes and sets each car's steering.
#include "track/pit.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgrandom.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/driver.h"
#include "multi/multi.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/pitmaster.h"
#include "vehicle/car.h"

namespace {

// Geometry of the lanes (m).
constexpr float LANE_WIDTH = 3.125f;              // from one lane to the next
constexpr float STALL_TO_LANE_ZERO = 3.735f;      // from a stall's centre to lane 0
constexpr float FALLBACK_LANE_ZERO_A = 1.905f;    // lane 0 from the pit-road line without a stall
constexpr float FALLBACK_LANE_ZERO_B = 1.83f;
constexpr float MAX_LANE_ZERO_LAT = 100.0f;

// Geometry without a fork (m).
constexpr float NO_FORK_TRACK_LEN = 99999.0f;
constexpr float NO_FORK_FORK_LON = 500.0f;
constexpr float NO_FORK_PIT_LEN = 100.0f;

// Defaults of the "AI" table keys (m).
constexpr float DEFAULT_PITLANE_CNT = 1.0f;
constexpr float DEFAULT_PIT_OFFSET = 0.0f;
constexpr float DEFAULT_FORCE_LANE1_ENTRY = -50.0f;
constexpr float DEFAULT_PROHIBIT_LANE0_LON = -50.0f;
constexpr float DEFAULT_PIT_TURNIN = 5.0f;

constexpr float NEAR_TARGET_DISTANCE = 10.668f;   // m before the stop target, plus pit_turnin
constexpr float LANE1_BLEND_DISTANCE = 3.05f;     // m over which lane 1 joins the pit-road line
constexpr float AT_LANE1_TOLERANCE = 1.0f;        // m past lane 1's latitude
constexpr float LOSER_SECONDS = 5.0f;             // managed this long and past its target
constexpr float PRIORITY_BEFORE_EXIT = 10.0f;     // m before force_lane1_exit
constexpr float ENTRY_SPACING = 5.029f;           // m at pit speed between two entries
constexpr float LANE_ZERO_MOVE_SECONDS = 0.05f;   // s to slide onto lane 0's latitude
constexpr float LANE_MOVE_SECONDS = 2.0f;         // s to slide onto another lane's latitude
constexpr float ACCEL_SMOOTHING = 0.6f;           // weight of each tick's measured acceleration
constexpr float CAP_DECAY = 0.8f;                 // per tick without a refresh
constexpr float GAP_MARGIN_MIN = 0.61f;           // m; plus a random 0..0.61 m
constexpr float GAP_MARGIN_SPREAD = 0.61f;        // m
constexpr float NEVER_MANAGED = -100.0f;          // s
constexpr float NO_ENTRY_YET = -1.0f;             // s
constexpr int CAR_TABLE_FILL = 0xE3;

bool module_ok = false;
PitMaster* master[MAX_PITS] = {};
IPitMaster* g_null_master = nullptr;
PitCarFinder g_car_finder = nullptr;

// Seconds rounded to the nearest tick.
int SecondsToTicks(float seconds) {
  return static_cast<int>((seconds + 0.5f * SECONDS_PER_TICK) / SECONDS_PER_TICK);
}

// The AI key `format` with the pit number, e.g. "pitlane_cnt1".
float AIGetPitReal(const char* format, int pit, float default_value) {
  char key[64];
  StringNPrintf(key, sizeof key, format, pit);
  return AIGetReal(key, default_value);
}

const char* Tag(int car, char (&buffer)[CAR_TAG_SIZE]) { return CarTag(car, buffer, CAR_TAG_SIZE); }

// Pit road 0: no pit road. Every operation leaves the caller's values as they were.
class NullMaster : public IPitMaster {
 public:
  void MM(int, float, bool) override {}
  void DMM(int) override {}
  void Occupy(int, float) override {}
  void GetLaneControl(int, float*, float*, float*) override {}
  bool IsNearStopTarget(int) override { return false; }
  bool IsAtLane1(int) override { return true; }
  bool IsEntryClear() override { return true; }
  float GetLane1Latitude() override { return 0.0f; }
};

}  // namespace

// ---- Module -------------------------------------------------------------------------------

void PitSetCarFinder(PitCarFinder finder) { g_car_finder = finder; }

Car* PitFindCar(int number) { return g_car_finder != nullptr ? g_car_finder(number) : FindCar(number); }

void PitBegin() {
  BG_ASSERT(!module_ok);
  CenterLine* cl = new ("PitBegin/centerline", NewTag{}) CenterLine();
  const int pit_cnt = cl->GetPitCount();
  BG_ASSERT(pit_cnt <= MAX_PITS);
  for (PitMaster*& m : master) m = nullptr;
  for (int i = 0; i < pit_cnt; ++i) master[i] = new ("PitMaster", NewTag{}) PitMaster(i + 1, cl);
  module_ok = true;
  g_null_master = new ("NullMaster", NewTag{}) NullMaster();
  BGDelete(cl);
}

void PitEnd() {
  BG_ASSERT(module_ok);
  for (PitMaster*& m : master) {
    if (m != nullptr) BGDelete(m);
    m = nullptr;
  }
  module_ok = false;
  BGDelete(g_null_master);
  g_null_master = nullptr;
}

void PitUpdate() {
  for (PitMaster* m : master)
    if (m != nullptr) m->Update();
}

void PitResetAll() {
  for (PitMaster* m : master)
    if (m != nullptr) m->Reset();
}

void PitForgetCar(int car) {
  for (PitMaster* m : master)
    if (m != nullptr) m->ForgetCar(car);
}

IPitMaster* PitGetMaster(int pit) {
  if (pit == 0) {
    BG_ASSERT(AIPermitPitZero());
    return g_null_master;
  }
  BG_ASSERT(pit > 0 && pit <= MAX_PITS);
  BG_ASSERT_TEXT(master[pit - 1] != nullptr, "master[pit-1]");
  return master[pit - 1];
}

PitMaster* PitGetPitMaster(int pit) {
  BG_ASSERT(pit > 0 && pit <= MAX_PITS);
  return master[pit - 1];
}

// ---- Construction -------------------------------------------------------------------------

PitMaster::PitMaster(int pit, CenterLine* cl) {
  BG_ASSERT(pit > 0 && pit <= MAX_PITS);
  m_multiplayer = MultiIsMultiplayer();
  m_pit = pit;

  const PitRoadEnds& ends = cl->GetPitRoadEnds(pit);
  m_exit_lon = ends.exit.dist;
  m_entry_lon = ends.entry.dist;

  const ILSeg* fork = cl->FindPitFork(pit);
  if (fork == nullptr) {
    m_tracklen = NO_FORK_TRACK_LEN;
    m_forklon = NO_FORK_FORK_LON;
    m_pitlen = NO_FORK_PIT_LEN;
  } else {
    m_forklon = fork->dist_from_0;
    if (m_entry_lon <= m_exit_lon) {
      m_tracklen = cl->GetLoopLength(0);
      m_pitlen = m_exit_lon - m_entry_lon;
    } else {
      // The pit road crosses the start/finish line: its loop ends at its segment on the line.
      const ILSeg* s = fork;
      while (s->next(pit)->lon_idx != 0) s = s->next(pit);
      m_tracklen = s->dist_from_0 + s->length;
      m_pitlen = m_exit_lon + (m_tracklen - m_entry_lon);
    }
  }

  m_lane_cnt = Clamp(static_cast<int>(AIGetPitReal("pitlane_cnt%d", pit, DEFAULT_PITLANE_CNT)) + 1,
                     MIN_PIT_LANES, MAX_PIT_LANES);
  m_lane = new ("PitMaster::lane", NewTag{}) Lane[m_lane_cnt];
  for (int i = 0; i < m_lane_cnt; ++i) m_lane[i].index = i;

  m_side = BGPitInfoGetPitSide(pit);
  InitLaneLatitudes(cl);

  m_force_lane1_entry = AIGetReal("force_lane1_entry", DEFAULT_FORCE_LANE1_ENTRY);
  m_prohibit_lane0_lon = AIGetReal("prohibit_lane0_lon", DEFAULT_PROHIBIT_LANE0_LON);
  m_pit_turnin = AIGetReal("pit_turnin", DEFAULT_PIT_TURNIN);
  m_force_lane1_exit = m_pitlen + AIGetReal("force_lane1_exit", m_tracklen);
  Reset();
}

PitMaster::~PitMaster() { BGDeleteArray(m_lane); }

const PitStall* PitMaster::FirstStall(CenterLine* cl) const {
  for (int i = 0; i < cl->GetStallCount(); ++i) {
    const PitStall& stall = cl->GetStall(i);
    if (stall.pit == m_pit) return &stall;
  }
  return nullptr;
}

void PitMaster::InitLaneLatitudes(CenterLine* cl) {
  float lane_zero_lat;
  const PitStall* stall = FirstStall(cl);
  ILPos pos;
  if (stall != nullptr) cl->FindPos(&pos, stall->loc, m_pit);
  if (stall != nullptr && pos.ok()) {
    const Vec2 point = pos.GetPoint();
    const Vec2 tangent = pos.GetTangent();
    const Vec2 normal(tangent.y, -tangent.x);
    Vec2 offset;
    Vec2Sub(offset, stall->loc, point);
    lane_zero_lat = Vec2Dot(offset, normal) + m_side * STALL_TO_LANE_ZERO;
  } else {
    BGLog("pit%d: can't set lanezero offset properly", m_pit);
    // The pit-over allowance cancels out of this offset; it is left out so that the AI
    // manager need not have finished its begin.
    lane_zero_lat = -m_side * (FALLBACK_LANE_ZERO_A + FALLBACK_LANE_ZERO_B);
  }
  BG_ASSERT_TEXT(lane_zero_lat < MAX_LANE_ZERO_LAT, "lane_zero_lat < 100");

  m_lane[0].lat = lane_zero_lat;
  m_lane[1].lat = lane_zero_lat + m_side * (AIGetPitReal("pit_offset%d", m_pit, DEFAULT_PIT_OFFSET) + LANE_WIDTH);
  for (int i = 2; i < m_lane_cnt; ++i) m_lane[i].lat = m_lane[i - 1].lat + m_side * LANE_WIDTH;
}

// ---- Car table ----------------------------------------------------------------------------

void PitCarInfo::Reset() {
  lat = 0.0f;
  lat_cmd = 0.0f;
  state = UNMANAGED;
  lane = nullptr;
  accel_avg.Clear();
  gap_margin = GAP_MARGIN_MIN + BGRandomFloat(RANDOM_STREAM_RACE, 0.0f, GAP_MARGIN_SPREAD);
  managed_since = NEVER_MANAGED;
  next = nullptr;
}

void PitCarInfo::Refresh() {
  BG_ASSERT(my_car);
  speed = my_car->GetSpeed();
  IDeityProxy* proxy = my_car->GetProxy();
  const CenterLine* line = proxy != nullptr ? proxy->GetCenterLine() : nullptr;
  const bool ok = line != nullptr;
  BG_ASSERT(ok);
  lat = line->GetLat();
  lon = line->GetDistance();
}

void PitMaster::Reset() {
  m_ci.Clear();
  MemSet(m_ci.AppendN(MAX_CARS), CAR_TABLE_FILL, sizeof(PitCarInfo) * MAX_CARS);
  m_entry_clear = true;
  m_last_entry = NO_ENTRY_YET;
  m_now = 0.0f;
  for (int i = 0; i < m_lane_cnt; ++i) m_lane[i].Clear();
  for (int c = 0; c < m_ci.Count(); ++c) m_ci[c].Reset();
  m_last_entry = 0.0f;
  m_entry_clear = true;
}

Lane& PitMaster::GetLane(int index) {
  BG_ASSERT(index >= 0 && index < m_lane_cnt);
  return m_lane[index];
}

PitCarInfo& PitMaster::GetCarInfo(int car) { return m_ci[car]; }

float PitMaster::Normalize(float x) const {
  float y = x - m_forklon;
  if (y < 0.0f) y += m_tracklen;
  return y - (m_entry_lon - m_forklon);
}

// ---- Operations of the drivers ------------------------------------------------------------

void PitMaster::MM(int car, float stop_target, bool free_lane) {
  PitCarInfo& p = m_ci[car];
  char tag[CAR_TAG_SIZE];
  if (p.state == DRIVING) {
    BGLog("PitMaster:MM(%s): Car is already managed", Tag(car, tag));
    p.state = UNMANAGED;
  }
  p.managed_since = m_now;
  switch (p.state) {
    case UNMANAGED:
      break;
    case PARKED:
      BG_ASSERT_TEXT(p.lane == m_lane + 0, "p.lane == lane.tab+0");
      break;
    default:
      BGPanic("%s/%d Unrecognized state (%d)!", __FILE_NAME__, __LINE__, p.state);
  }
  p.state = DRIVING;
  p.car = car;
  p.my_car = PitFindCar(car);
  p.Refresh();
  p.ntarg = stop_target;
  p.prev_speed = p.speed;
  p.accel = 0.0f;
  p.cmd.cmd = TC_FREE;
  p.free_lane = free_lane;
  if (p.HasStopTarget()) p.ntarg = Normalize(p.ntarg);
  p.nlon = Normalize(p.lon);
  if (p.lane == nullptr) NearestLane(p.lat, 1)->Add(&p, false);
}

void PitMaster::DMM(int car) {
  PitCarInfo& p = m_ci[car];
  char tag[CAR_TAG_SIZE];
  switch (p.state) {
    case UNMANAGED:
      BGLog("PitMaster::DMM(%s) Car is not managed", Tag(car, tag));
      break;
    case PARKED:
      BGLog("PitMaster::DMM(%s) Car was parked.", Tag(car, tag));
      break;
    case DRIVING:
      p.lane->Remove(&p, false);
      p.lane = nullptr;
      p.state = UNMANAGED;
      break;
    default:
      BGPanic("%s/%d Unrecognized state (%d)!", __FILE_NAME__, __LINE__, p.state);
  }
  p.cmd.cmd = TC_INVALID;
}

void PitMaster::Occupy(int car, float stall_lon) {
  PitCarInfo& p = m_ci[car];
  if (p.state == PARKED) return;
  // A driver that parks without ending the management first would leave the car listed in
  // its driving lane as well; it is taken out of every other lane.
  for (int i = 1; i < m_lane_cnt; ++i) m_lane[i].Remove(&p, true);
  if (p.lane != nullptr && p.lane != m_lane + 0) p.lane = nullptr;
  p.state = PARKED;
  p.car = car;
  p.my_car = PitFindCar(car);
  p.lon = stall_lon;
  p.speed = 0.0f;
  p.lat = 0.0f;
  p.prev_speed = 0.0f;
  p.cmd.cmd = TC_STOP;
  p.ntarg = UnsetFloat();
  p.nlon = Normalize(stall_lon);
  p.free_lane = false;
  m_lane[0].Add(&p, true);
}

void PitMaster::GetLaneControl(int car, float* lat, float* speed, float* dt) {
  BG_ASSERT(speed);
  BG_ASSERT(dt);
  BG_ASSERT(lat);
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  PitCarInfo& p = m_ci[car];
  char tag[CAR_TAG_SIZE];
  if (p.state == PARKED) {
    // A driver's misuse the pit road tolerates: logged, and the car's commands stay as given.
    BGLog("pit: would have auto-managed car %s, but was parked? Seems like weird bug.", Tag(car, tag));
    return;
  }
  if (p.state == UNMANAGED) {
    BGLog("pit: auto-managing car %s.", Tag(car, tag));
    MM(car, UnsetFloat(), false);
  }
  BG_ASSERT(p.state == DRIVING);
  SpeedCommand(p, speed, dt);
  *lat = p.lat_cmd;
  if (*speed > p.speed_cap) *speed = *speed + (p.speed_cap - *speed) * p.cap_blend;
}

bool PitMaster::IsNearStopTarget(int c) {
  const PitCarInfo& p = m_ci[c];
  BG_ASSERT_TEXT(p.state == DRIVING, "ci.tab[c].state == DRIVING");
  if (!p.HasStopTarget()) return false;
  return p.nlon > p.ntarg - NEAR_TARGET_DISTANCE - m_pit_turnin;
}

bool PitMaster::IsAtLane1(int c) {
  const PitCarInfo& p = m_ci[c];
  BG_ASSERT_TEXT(p.state == DRIVING, "ci.tab[c].state == DRIVING");
  const bool within = m_side * (p.lat - m_lane[1].lat) < AT_LANE1_TOLERANCE;
  return within && (p.IsPlayer() || p.LaneIndex() == 0 || p.LaneIndex() == 1);
}

float PitMaster::GetLane1Latitude() { return m_lane[1].lat; }

void PitMaster::ForgetCar(int car) {
  PitCarInfo& p = m_ci[car];
  for (int i = 0; i < m_lane_cnt; ++i) m_lane[i].Remove(&p, true);
  p.lane = nullptr;
  p.state = UNMANAGED;
}

// ---- Per tick -----------------------------------------------------------------------------

// Inserts p into the release list, kept in decreasing nlon (cars level keep their order).
void PitMaster::CollectReleases(PitCarInfo* p, float previous_nlon, PitCarInfo** release) {
  if (!(previous_nlon <= m_pitlen && p->nlon > m_pitlen)) return;
  PitCarInfo** link = release;
  while (*link != nullptr && (*link)->nlon >= p->nlon) link = &(*link)->next;
  p->next = *link;
  *link = p;
}

const PitCarInfo* PitMaster::OuterLaneFront() {
  if (!(m_force_lane1_exit < m_tracklen)) return nullptr;
  const Lane& lane1 = m_lane[1];
  for (int i = 0; i < lane1.cars.Count(); ++i)
    if (lane1.cars[i]->nlon > m_force_lane1_exit) return lane1.cars[i];
  return nullptr;
}

void PitMaster::ChangeLanes() {
  char tag[CAR_TAG_SIZE];
  for (int c = 0; c < m_ci.Count(); ++c) {
    PitCarInfo& p = m_ci[c];
    if (p.state != DRIVING) continue;
    if (p.HasStopTarget() && p.nlon > p.ntarg && m_now - p.managed_since > LOSER_SECONDS) {
      BGLog("pit: I have detected that car %s is a loser.", Tag(p.car, tag));
      p.ntarg = UnsetFloat();
    }
    Lane* want = ChooseLane(&p);
    if (want == p.lane) continue;
    const int present = p.LaneIndex();
    const bool priority = (p.nlon > m_force_lane1_exit - PRIORITY_BEFORE_EXIT && present > 1 && want->index == 1) ||
                          (p.IsPlayer() && present == 0 && want->index == 1);
    const bool forced = p.nlon > m_force_lane1_exit && present >= 2 && want->index == 1;
    const bool may_take_lane =
        want->index != 0 || !m_multiplayer || NearestLane(p.lat, 0) == m_lane + 0;
    const bool can_enter = want->CanEnter(&p, priority);   // always asked: it may slow cars
    if (may_take_lane && (can_enter || forced)) {
      p.lane->AddLeaving(&p);
      want->Add(&p, false);
    }
  }
}

void PitMaster::SteerInLanes() {
  const int tick = PhysicsGetTick();
  for (int c = 0; c < m_ci.Count(); ++c) {
    PitCarInfo& p = m_ci[c];
    if (p.lane == nullptr) continue;
    const int n = SecondsToTicks(p.lane->index == 0 ? LANE_ZERO_MOVE_SECONDS : LANE_MOVE_SECONDS);
    p.lat_cmd = Remap(static_cast<float>(p.entry_tick), static_cast<float>(p.entry_tick + n), p.entry_lat,
                      p.lane->lat, static_cast<float>(tick));
    if (p.lane->index == 1) {
      if (p.nlon < m_force_lane1_entry + LANE1_BLEND_DISTANCE) {
        p.lat_cmd = Remap(m_force_lane1_entry, m_force_lane1_entry + LANE1_BLEND_DISTANCE, 0.0f, p.lat_cmd, p.nlon);
      } else if (p.nlon > m_force_lane1_exit || IsPastPitLength(p)) {
        p.lat_cmd = Remap(m_force_lane1_exit, m_force_lane1_exit + LANE1_BLEND_DISTANCE, p.lat_cmd, 0.0f, p.nlon);
      }
    }
    if (p.state != DRIVING) continue;
    switch (p.cmd.cmd) {
      case TC_STOP:
      case TC_FREE:
        p.accel_avg.Clear();
        break;
      case TC_FOLLOW:
      case TC_STOPTARG:
        p.accel_avg.Push(p.cmd.value);
        break;
      default:
        BG_ASSERT(0);
    }
  }
}

void PitMaster::Update() {
  m_now = PhysicsGetElapsedSeconds();
  PitCarInfo* release = nullptr;

  for (int c = 0; c < m_ci.Count(); ++c) {
    PitCarInfo& p = m_ci[c];
    if (p.state == DRIVING) {
      p.Refresh();
      p.cmd.cmd = p.lane != nullptr ? TC_INVALID : TC_FREE;
    }
    if (p.state == UNMANAGED) continue;
    const float previous_nlon = p.nlon;
    p.nlon = Normalize(p.lon);
    CollectReleases(&p, previous_nlon, &release);
    p.entry_nlon = Min(p.entry_nlon, p.nlon);
    if (p.cap_stale) p.cap_blend *= CAP_DECAY;
    p.cap_stale = true;
  }

  // The notification may lead the driver to forget the car; the list is taken apart first.
  while (release != nullptr) {
    PitCarInfo* p = release;
    release = p->next;
    p->next = nullptr;
    p->my_car->OnTrigger(CAR_EVENT_LEFT_PIT_ROAD);
  }

  const PitCarInfo* front = OuterLaneFront();

  for (int c = 0; c < m_ci.Count(); ++c) {
    PitCarInfo& p = m_ci[c];
    if (p.state == UNMANAGED) continue;
    p.accel = p.accel + ACCEL_SMOOTHING * ((p.speed - p.prev_speed) / SECONDS_PER_TICK - p.accel);
    p.prev_speed = p.speed;
  }

  for (int i = 0; i < m_lane_cnt; ++i) m_lane[i].Update(MaxLon(), i >= 2 ? front : nullptr);

  for (int c = 0; c < m_ci.Count(); ++c) {
    const PitCarInfo& pci = m_ci[c];
    if (pci.state == DRIVING) BG_ASSERT(pci.cmd.cmd != TC_INVALID);
  }

  ChangeLanes();
  SteerInLanes();

  m_entry_clear = ENTRY_SPACING / BGPitInfoGetPitSpeed() < m_now - m_last_entry;
}
