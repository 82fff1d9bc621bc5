// Host module PITTASKS (the pit crew): PitTasksGet answers from a plan per player that tests
// and the runner may change; every notification is kept with its arguments. Loading a library
// (Host::Load) puts the state back to its defaults. Every call is recorded as "PITTASKS.<Operation>".
#pragma once

#include <string>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

constexpr int PIT_CREW_PLAYERS = 4;

// One call the library made to the crew, with the arguments that call has (others stay 0).
struct PitTasksNotice {
  std::string operation;     // "PitTasksNotifyInit", "PitPhobStart", ...
  int index = 0;             // the player index or the car number the operation takes
  int tyre_work = 0;         // PitPhobStart
  float stop_time = 0.0f;    // PitPhobStart, s
  PitTasks record{};         // PitTasksNotifyInit: the car's state as sent
};

struct PitTasksState {
  PitTasks plan[PIT_CREW_PLAYERS];     // what PitTasksGet fills in for each player
  PitTasks other_player_plan;          // for a player index outside 0..3
  std::vector<PitTasksNotice> notices; // every call but PitTasksGet, in order
  std::vector<int> get_players;        // the player of every PitTasksGet, in order

  // A full service for every player: fuel to the top, four tyres, repairs, no set-up change
  // (the set-up fields are NaN, which the car leaves alone), the stop's own length.
  static PitTasksState Defaults();
  static PitTasks FullService();

  // The notices of one operation.
  std::vector<PitTasksNotice> Of(const std::string& operation) const;
};

// The state the PITTASKS module answers from.
PitTasksState& PitCrew();

}  // namespace host
