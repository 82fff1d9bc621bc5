// The official classification as racesim reports it: every race car in finishing order with
// its laps, how its race ended, its gap to the winner, best lap, laps led and pit stops, read
// after post-race (when the library has given every car its result) from the library's place
// list, leaderboard and car statistics and from the records the library sent the host.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/racesim/field.h"

namespace racesim {

struct ClassifiedCar {
  int place = 0;                   // 1-based
  Entry entry{};
  int laps = 0;                    // completed
  std::string status;              // "finished", "running" or "retired"
  std::string reason;              // why it retired; empty otherwise
  std::optional<double> gap_s;     // to the winner; none when laps down or outside a race
  int laps_down = 0;
  std::optional<double> best_lap_s;
  std::vector<double> lap_times_s; // every lap the library recorded, in order
  int laps_led = 0;
  int pit_stops = 0;
};

// What the host knew just before it ended the session: the cars whose race was over, and
// whether the race had gone green.
struct SessionEnd {
  std::vector<int> finished;       // car numbers with a race-over record
  bool was_green = false;
};

// Taken just before PhysicsPostRace.
SessionEnd NoteSessionEnd(bool was_green);
// Read after PhysicsPostRace, before the world is taken down. `race`: a race session, in
// finishing order; practice and qualifying are in order of best lap, cars without one last.
std::vector<ClassifiedCar> Classify(const std::vector<Entry>& field, bool race,
                                    const SessionEnd& end);
// Each car's place at the end of each of its laps, as the library reported them.
std::map<int, std::vector<int>> LapPlaces();

}  // namespace racesim
