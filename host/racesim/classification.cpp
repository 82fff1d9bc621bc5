#include "host/racesim/classification.h"

#include <algorithm>
#include <cstring>

#include "host/abi/phys_abi.h"
#include "host/host.h"
#include "host/modules/pittasks.h"
#include "host/modules/thin_modules.h"

namespace racesim {

namespace {

host::Library& Lib() { return host::Host::Instance().Lib(); }

const host::RecordState::RaceOver* RaceOverOf(int car) {
  for (const host::RecordState::RaceOver& over : host::RecordModule().race_overs)
    if (over.car == car) return &over;
  return nullptr;
}

// The library finishes a car that takes the chequered flag at its line crossing: the car's
// own lap record comes just before its race-over record.
bool TookTheFlag(const host::RecordState::RaceOver& over) {
  const std::vector<host::RecordState::NewLap>& laps = host::RecordModule().laps;
  return over.laps_before > 0 && over.laps_before <= laps.size() && laps[over.laps_before - 1].car == over.car;
}

// The lap records after the first crossing of the line, which starts lap 1.
std::vector<double> LapTimesOf(int car) {
  std::vector<double> times;
  for (const host::RecordState::NewLap& lap : host::RecordModule().laps)
    if (lap.car == car && lap.lap > 0) times.push_back(lap.lap_time);
  return times;
}

// The leaderboard of a session without a race: the fastest lap first.
void OrderByBestLap(std::vector<ClassifiedCar>& table) {
  std::stable_sort(table.begin(), table.end(), [](const ClassifiedCar& a, const ClassifiedCar& b) {
    if (!b.best_lap_s) return a.best_lap_s.has_value();
    return a.best_lap_s && *a.best_lap_s < *b.best_lap_s;
  });
  for (size_t i = 0; i < table.size(); ++i) table[i].place = static_cast<int>(i) + 1;
}

int PitStopsOf(int car) {
  int count = 0;
  for (const host::PitTasksNotice& notice : host::PitCrew().notices)
    count += notice.operation == "PitPhobStart" && notice.index == car;
  return count;
}

int LapsLedFromLaps(int car) {
  int count = 0;
  for (const host::RecordState::NewLap& lap : host::RecordModule().laps)
    count += lap.car == car && lap.place == 1 && lap.lap > 0;
  return count;
}

const Entry* EntryOf(const std::vector<Entry>& field, int car) {
  for (const Entry& entry : field)
    if (entry.number == car) return &entry;
  return nullptr;
}

// At post-race the library completes the laps of the running computer cars and retires every
// other running car: one that no computer drives, and every car before the race went green.
void SetStatus(ClassifiedCar& c, const SessionEnd& end) {
  const bool over_before_end =
      std::find(end.finished.begin(), end.finished.end(), c.entry.number) != end.finished.end();
  const host::RecordState::RaceOver* over = RaceOverOf(c.entry.number);
  if (!over_before_end) {
    if (std::strcmp(c.entry.kind, "ai") != 0) {
      c.status = "retired";
      c.reason = "not computer-driven: still running when the session ended";
      return;
    }
    if (!end.was_green) {
      c.status = "retired";
      c.reason = "still waiting for the green flag when the session ended";
      return;
    }
  }
  c.status = over != nullptr && TookTheFlag(*over) ? "finished" : "running";
}

}  // namespace

SessionEnd NoteSessionEnd(bool was_green) {
  SessionEnd end;
  end.was_green = was_green;
  for (const host::RecordState::RaceOver& over : host::RecordModule().race_overs)
    end.finished.push_back(over.car);
  return end;
}

std::vector<ClassifiedCar> Classify(const std::vector<Entry>& field, bool race,
                                    const SessionEnd& end) {
  KZPlaceList places{};
  PHYS_CALL(Lib(), KZPhysicsGetPlaceList)(&places);
  YFLeaderboard board{};
  PHYS_CALL(Lib(), YFGetLeaderboard)(&board);
  std::vector<ClassifiedCar> table;
  for (int place = 0; place < places.count && place < 48; ++place) {
    const int car = places.car[place];
    const Entry* entry = EntryOf(field, car);
    if (entry == nullptr) continue;
    KZCarStats stats{};
    PHYS_CALL(Lib(), KZPhysicsGetCarStats)(&stats, car);
    ClassifiedCar c;
    c.place = place + 1;
    c.entry = *entry;
    c.laps = std::max(stats.lap - 1, 0);
    c.laps_down = board.entry[place].laps_behind;
    if (race && c.laps_down == 0 && stats.gap_to_leader >= 0.0f) c.gap_s = stats.gap_to_leader;
    if (stats.best_lap_time > 0.0f) c.best_lap_s = stats.best_lap_time;
    c.lap_times_s = LapTimesOf(car);
    const host::RecordState::RaceOver* over = RaceOverOf(car);
    c.laps_led = over != nullptr ? over->laps_led : LapsLedFromLaps(car);
    c.pit_stops = PitStopsOf(car);
    SetStatus(c, end);
    table.push_back(c);
  }
  if (!race) OrderByBestLap(table);
  return table;
}

std::map<int, std::vector<int>> LapPlaces() {
  std::map<int, std::vector<int>> places;
  for (const host::RecordState::NewLap& lap : host::RecordModule().laps) places[lap.car].push_back(lap.place);
  return places;
}

}  // namespace racesim
