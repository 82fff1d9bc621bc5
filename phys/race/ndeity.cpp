#include "race/ndeity.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/util.h"
#include "race/robs.h"
#include "race/rolling-start.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/placer.h"
#include "vehicle/car.h"

namespace {

// Seconds reported as the time left when no flag change is due.
constexpr float NO_FLAG_CHANGE_SECONDS = 60.0f;
// Both the car and its slot are looked at half a second ahead.
constexpr float ROLLING_LOOK_AHEAD_SECONDS = 0.5f;
// Ahead of its slot a car eases off over these metres to at most half a g of braking; behind
// it, it closes up over one car length with up to one and a half g.
constexpr float ROLLING_AHEAD_DEAD_ZONE = 1.3335f;          // m
constexpr float ROLLING_AHEAD_FULL_BRAKE = 10.668f;         // m
constexpr float ROLLING_BRAKE = -4.905f;                    // m/s^2
constexpr float ROLLING_BEHIND_FULL_THROTTLE = 5.334f;      // m
constexpr float ROLLING_ACCELERATION = 14.715f;             // m/s^2
// Away from a rolling start a car holds pace speed: a 10 mph difference gets the full answer.
constexpr float PACE_SPEED_BAND = 4.4444447f;               // m/s
constexpr float PACE_SLOW_DOWN = -0.4905f;                  // m/s^2
constexpr float PACE_SPEED_UP = 4.905f;                     // m/s^2

IDeityView* g_deity_view = nullptr;
int g_deity_car_count = 0;
int g_deity_proxy_count = 0;   // cars of every kind registered, numbered 0 .. count - 1
RollingStart g_rolling_start = {};
int g_rolling_start_tick = 0;

IDeityView* View() {
  BG_ASSERT_TEXT(g_deity_view != nullptr, "g_deity_view != NULL");
  return g_deity_view;
}

const DeityRaceStatus& Status() { return *View()->GetStatus(); }

float TicksToSeconds(int ticks) { return static_cast<float>(ticks) * SECONDS_PER_TICK; }

void DeityLayoutRollingStart(float green_seconds) {
  g_rolling_start.Layout(*PlacerGetUtilityLine(), green_seconds);
}

bool IsRaceCar(int car) { return car >= 0 && car < g_deity_car_count; }

// d - e over the loop, wrapped to the half loop around 0: a car just behind the line and its
// slot just past it are a few metres apart, not a lap.
float WrappedDifference(float d, float e, float loop_length) {
  float difference = d - e;
  if (loop_length <= 0.0f) return difference;
  const float half = 0.5f * loop_length;
  while (difference > half) difference -= loop_length;
  while (difference <= -half) difference += loop_length;
  return difference;
}

}  // namespace

// ---- Lifecycle and tick ----

void DeityCreate() {
  g_deity_view = MakeDeityObserver();
  g_deity_car_count = 0;
  g_deity_proxy_count = 0;
  g_rolling_start.m_valid = false;
}

IDeityProxy* DeityAddCar(Car* car) {
  if (IsRaceCarKind(car->GetEntry().kind)) ++g_deity_car_count;
  IDeityProxy* proxy = View()->AddCar(car);
  ++g_deity_proxy_count;
  return proxy;
}

void DeityBegin() { View()->Begin(); }

void DeityDestroy() {
  BGDelete(View());
  g_deity_view = nullptr;
}

void DeityBeginTick() { View()->BeginTick(); }

void DeityUpdateCars(int tick) { View()->UpdateCars(tick); }

void DeityEndTick() {
  View()->EndTick();
  View()->FlushCars(PhysicsGetTick());
  View()->DeliverEvents();
}

void DeityPreReset() {
  View()->PreReset();
  DeityLayoutRollingStart(TicksToSeconds(Status().gf_tick));
}

void DeityResetAfterCars() {
  View()->ResetAfterCars();
  g_rolling_start_tick = PhysicsGetTick();
}

void DeityFakeResults() { View()->FakeResults(); }

void DeityNotifyRaceMode(int race_mode) { View()->NotifyRaceMode(race_mode); }

// ---- Queries ----

int DeityGetCarCount() { return g_deity_car_count; }

IDeityProxy* DeityGetCarProxy(int car) { return View()->GetCarProxy(car); }

IDeityProxy* DeityGetProxyForCar(int car) { return View()->GetCarProxy(car); }

bool DeityIsRollingStart() { return Status().flag == RF_YELLOW_ROLLING_START; }

bool DeityIsYellowFlag() { return Status().flag != RF_GREEN; }

bool DeityIsGreenFlag() { return !DeityIsYellowFlag(); }

float DeityGetSecondsToGreenFlag() {
  const DeityRaceStatus& status = Status();
  if (status.flag == RF_GREEN) return 0.0f;
  if (status.flag == RF_YELLOW_ROLLING_START) return TicksToSeconds(status.gf_tick - status.v_tick);
  return NO_FLAG_CHANGE_SECONDS;
}

float DeityGetSecondsToSkipYellowFlag() {
  const DeityRaceStatus& status = Status();
  if (status.flag == RF_YELLOW_STAGE || status.flag == RF_YELLOW_MAYHEM)
    return TicksToSeconds(status.syf_tick - status.v_tick);
  return NO_FLAG_CHANGE_SECONDS;
}

float DeityGetGreenFlagSeconds() { return TicksToSeconds(Status().gf_tick); }

bool DeityIsTimeExpired() { return Status().time_expired != 0; }

int DeityGetRaceLaps() { return Status().laps; }

int DeityGetLeaderLap() { return DeityGetCarProxy(DeityGetCarAtPlace(0))->GetCarInfo()->lap; }

int DeityGetCarAtPlace(int place) { return View()->GetCarAtPlace(place); }

int DeityGetRollingStartPos(int car) {
  BG_ASSERT(car >= 0);
  if (car >= g_deity_proxy_count) return car;
  return DeityGetCarProxy(car)->GetCarInfo()->rolling_start_pos;
}

void DeityGetGap(DeityGap& out, int car_a, int car_b) { View()->GetGap(out, car_a, car_b); }

float DeityGapToSeconds(const DeityGap& gap) {
  switch (gap.kind) {
    case DeityGap::LAPS: return -static_cast<float>(gap.laps);
    case DeityGap::TIME: return gap.time.GetSeconds();
    case DeityGap::NONE: return 0.0f;
    default: BG_ASSERT(0); return 0.0f;
  }
}

// Gaps exist only between race cars in a race; a pace car or a ghost has none.
float DeityGetGapToLeader(int race_mode, int car) {
  if (race_mode != RM_RACE || !IsRaceCar(car)) return 0.0f;
  DeityGap gap;
  DeityGetGap(gap, car, DeityGetCarAtPlace(0));
  return DeityGapToSeconds(gap);
}

bool DeityResetCar(Car* car) {
  DeityGetCarProxy(car->GetNumber())->ResetCarOnTrack();
  return true;
}

void DeityGetRollingStartSlot(Vec2& out, int slot) {
  // A car placed while it is created, before the first race reset has laid the field out
  // (a ghost car on its slot), is placed by the layout of the status as it stands.
  if (!g_rolling_start.m_valid) DeityLayoutRollingStart(TicksToSeconds(Status().gf_tick));
  out = g_rolling_start.GetSlotPosition(slot, 0.0f);
}

int DeityGetRollingStartTarget(int car, float speed, float& lateral, float& acceleration) {
  IDeityProxy* proxy = DeityGetCarProxy(car);
  const float pace = g_rolling_start.m_pace_speed;
  if (DeityIsRollingStart()) {
    const float t = TicksToSeconds(PhysicsGetTick() - g_rolling_start_tick);
    const Vec2 slot = g_rolling_start.GetSlotPosition(proxy->GetCarInfo()->rolling_start_pos, t);
    const CenterLine& line = *proxy->GetCenterLine();
    const float d = line.GetDistance() + speed * ROLLING_LOOK_AHEAD_SECONDS;
    const float e = slot.y + pace * ROLLING_LOOK_AHEAD_SECONDS;
    const float ahead = WrappedDifference(d, e, line.GetLoopLength(0));
    if (ahead > 0.0f) {
      acceleration = Remap(ROLLING_AHEAD_DEAD_ZONE, ROLLING_AHEAD_FULL_BRAKE, 0.0f, ROLLING_BRAKE, ahead);
    } else {
      acceleration = Remap(0.0f, ROLLING_BEHIND_FULL_THROTTLE, 0.0f, ROLLING_ACCELERATION, -ahead);
    }
    lateral = slot.x;
    return YT_OBEY_LAT_AND_ACC;
  }
  if (speed > pace) {
    acceleration = Remap(0.0f, PACE_SPEED_BAND, 0.0f, PACE_SLOW_DOWN, speed - pace);
  } else {
    acceleration = Remap(0.0f, PACE_SPEED_BAND, 0.0f, PACE_SPEED_UP, pace - speed);
  }
  return YT_OBEY_ACC;
}

// ---- For the exports ----

const DeityRaceStatus& DeityGetStatus() { return Status(); }

void DeityGetLeaderboardEntry(DeityLeaderboardEntry& out, int car) {
  out = DeityLeaderboardEntry{};
  View()->GetLeaderboardEntry(out, car);
}

void DeityForceRaceOver() { View()->ForceRaceOver(); }

bool DeityCanSkipYellowFlagNow() {
  return g_deity_view != nullptr && Status().ready_to_syf != 0;
}

void DeitySkipYellowFlagNow() {
  DeityLayoutRollingStart(TicksToSeconds(SKIP_YELLOW_GREEN_TICKS));
  View()->SkipYellowFlag(SKIP_YELLOW_GREEN_TICKS);
  g_rolling_start_tick = PhysicsGetTick();
}
