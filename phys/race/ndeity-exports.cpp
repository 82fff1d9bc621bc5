// The race-control exports: the host's queries of results and race state, the race-control
// actions it may ask for, and the exports that change nothing. Every query fills a record the
// host passes in, cleared before the guard so that a failed library still hands back zeros.
#include <climits>
#include <cstring>

#include "core/exportutil.h"
#include "core/util.h"
#include "drivers/driver.h"
#include "presentation/physcam.h"
#include "race/ndeity.h"
#include "race/robs.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

constexpr int AHEAD_BEHIND_ENTRIES = 5;
// The race summary before anybody has run a lap.
constexpr float NO_FASTEST_LAP = 6039.0f;   // s
// Best laps this short are no laps.
constexpr float SHORTEST_LAP = 0.1f;        // s

// Zeroes the record (when there is one) before the guard; a null record is refused inside it.
template <class Record, class Fill>
void FillRecord(Record* dst, Fill fill) {
  if (dst != nullptr) std::memset(dst, 0, sizeof *dst);
  GuardedExport([&] {
    BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
    fill(*dst);
  });
}

const DeityCarInfo& InfoOf(int car) { return *DeityGetCarProxy(car)->GetCarInfo(); }

bool IsRaceCar(int car) { return car >= 0 && car < DeityGetCarCount(); }

// A tank's laps: a car that uses no fuel per lap never runs dry, and a share too large for an
// int reads as the largest.
int FuelLaps(const Car& car) {
  const float per_lap = car.GetFuelUsePerLap();
  if (!(per_lap > 0.0f)) return INT_MAX;
  const float laps = car.GetFuel() / per_lap;
  if (!(laps < static_cast<float>(INT_MAX))) return INT_MAX;
  return RoundToInt(laps);
}

uint32_t DriverFlags(int car) {
  const LocalCar* local = AsLocalCar(FindCar(car));
  return local != nullptr ? local->GetDriver()->GetFlags() : 0;
}

}  // namespace

PHYS_EXPORT void PhysicsForceRaceOver(void) {
  GuardedExport([] { DeityForceRaceOver(); });
}

PHYS_EXPORT void KZPhysicsGetPlaceList(KZPlaceList* list) {
  FillRecord(list, [](KZPlaceList& out) {
    out.count = DeityGetCarCount();
    for (int place = 0; place < ARRAY_N(out.car); ++place)
      out.car[place] = place < out.count ? DeityGetCarAtPlace(place) : -1;
  });
}

// The focus car's neighbourhood: the focus car in the middle entry unless it is among the first
// two or the last two places. Gaps exist only between race cars in a race; elsewhere they read 0.
PHYS_EXPORT void KZPhysicsGetAheadBehindList(KZAheadBehindList* list, int viewport) {
  if (list != nullptr) {
    for (KZAheadBehindEntry& entry : list->entry) entry = KZAheadBehindEntry{-1, -1, -1.0f};
  }
  GuardedExport([&] {
    BG_ASSERT_TEXT(list != nullptr, "dst != NULL");
    const int focus = PhysCameraGetFocusCar(viewport);
    const bool focus_races = IsRaceCar(focus);
    const bool gaps = focus_races && PhysicsGetRaceMode() == RM_RACE;
    const int p = focus_races ? InfoOf(focus).place - 1 : -1;
    const int n = DeityGetCarCount();
    const int first = IntClamp(p - 2, 0, IntMax(n - AHEAD_BEHIND_ENTRIES, 0));
    for (int j = 0; j < AHEAD_BEHIND_ENTRIES; ++j) {
      const int place = first + j;
      if (place < 0 || place >= n) continue;
      KZAheadBehindEntry& entry = list->entry[j];
      entry.place = place + 1;
      entry.car = DeityGetCarAtPlace(place);
      entry.gap = 0.0f;
      if (gaps) {
        DeityGap gap;
        DeityGetGap(gap, focus, entry.car);
        entry.gap = DeityGapToSeconds(gap);
      }
    }
  });
}

PHYS_EXPORT void KZPhysicsGetCarStats(KZCarStats* stats, int car) {
  FillRecord(stats, [car](KZCarStats& out) {
    const DeityCarInfo& info = InfoOf(car);
    out.lap = info.lap;
    out.place = info.place;
    out.best_lap_time = info.best_lap_time;
    out.last_lap_time = info.last_lap_time;
    out.gap_to_leader = DeityGetGapToLeader(PhysicsGetRaceMode(), car);
    out.pit_open = info.pit_open;
    out.driver_flags = static_cast<int32_t>(DriverFlags(car));
    out.finished_stage = info.finished_stage;
    out.stage_time = info.stage_time;
  });
}

// Comparisons are strict: ties go to the lowest car number, and a car that neither gained nor
// lost places can fill both entries.
PHYS_EXPORT void KZPhysicsGetRaceSummary(KZRaceSummary* summary) {
  FillRecord(summary, [](KZRaceSummary& out) {
    out.fastest_lap = NO_FASTEST_LAP;
    out.fastest_lap_car = -1;
    out.most_laps_led_car = -1;
    out.gainer.car = -1;
    out.loser.car = -1;
    int largest = -1;
    int smallest = 1;
    for (int i = 0; i < DeityGetCarCount(); ++i) {
      const DeityCarInfo& info = InfoOf(i);
      if (info.laps_led > out.most_laps_led) {
        out.most_laps_led = info.laps_led;
        out.most_laps_led_car = i;
      }
      if (info.best_lap_time > SHORTEST_LAP && info.best_lap_time < out.fastest_lap) {
        out.fastest_lap = info.best_lap_time;
        out.fastest_lap_car = i;
      }
      const int d = info.finish_place - info.start_place;
      if (d > largest) {
        largest = d;
        out.loser = KZRaceSummaryCar{i, info.start_place, info.finish_place};
      }
      if (d < smallest) {
        smallest = d;
        out.gainer = KZRaceSummaryCar{i, info.start_place, info.finish_place};
      }
    }
  });
}

PHYS_EXPORT void YFGetLeaderboard(YFLeaderboard* board) {
  FillRecord(board, [](YFLeaderboard& out) {
    out.count = DeityGetCarCount();
    for (int place = 0; place < out.count; ++place) {
      YFLeaderboardEntry& entry = out.entry[place];
      entry.car = DeityGetCarAtPlace(place);
      entry.place = place + 1;
      DeityLeaderboardEntry part;
      DeityGetLeaderboardEntry(part, entry.car);
      entry.laps_behind = part.laps_behind;
      entry.pitting = part.pitting;
      entry.place_change = part.place_change;
      entry.syf_code = part.syf_code;
    }
  });
}

PHYS_EXPORT void YFGetCarStatus(YFCarStatus* status, int car) {
  FillRecord(status, [car](YFCarStatus& out) {
    const Car* c = FindCar(car);
    BG_ASSERT_TEXT(c != nullptr, "car != NULL");
    out.laps_to_go = DeityGetRaceLaps() - InfoOf(car).lap + 1;
    out.fuel_laps = FuelLaps(*c);
    out.repair_time = c->ComputeRepairTime();
    for (int i = 0; i < WHEELS_PER_CAR; ++i) out.tread[i] = c->GetWheels()[i].GetAverageTread();
  });
}

PHYS_EXPORT void DeityGetMessage(DeityMessage* message) {
  FillRecord(message, [](DeityMessage& out) {
    const DeityRaceStatus& status = DeityGetStatus();
    out.laps = status.laps;
    out.session_time_left = status.session_time_left.GetSeconds();
    out.hard_time_left = status.hard_time_left.GetSeconds();
    out.flag = status.flag;
    out.has_gwc_extension_occurred = status.has_gwc_extension_occurred;
  });
}

// Unguarded, as the host calls them from its own menus: outside a session, after a failure and
// while the race director has not said the caution may be skipped, they do nothing.
PHYS_EXPORT bool DeityCanSkipYellowFlag(void) {
  return !BGIsDLLFailed() && DeityCanSkipYellowFlagNow();
}

PHYS_EXPORT void DeitySkipYellowFlag(void) {
  if (!DeityCanSkipYellowFlag()) return;
  // The restart places every car: a failure there fails the library, not the process.
  GuardedExport([] { DeitySkipYellowFlagNow(); });
}

PHYS_EXPORT void YFDebugTriggerYellowFlag(void) {
  constexpr int DEBUG_CAUTION_DELAY_TICKS = 30;
  GuardedExport([] { DeityGetProxyForCar(0)->NotifyMayhemDelayed(PhysicsGetTick(), DEBUG_CAUTION_DELAY_TICKS); });
}

// ---- Exports that change nothing ----

PHYS_EXPORT void MultiSetHardTimeLimit(void) {}
PHYS_EXPORT void DeityDebugAdjustCar(void) {}
PHYS_EXPORT void DeityDebugSetLapCount(void) {}
PHYS_EXPORT void YFDebugGetInfo(void) {}
PHYS_EXPORT void YMGetInfo(void) {}
