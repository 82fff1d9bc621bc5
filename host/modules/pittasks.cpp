// Host module PITTASKS (pit crew).
#include "host/modules/pittasks.h"

#include <limits>

#include "host/host.h"

namespace host {
namespace {

PitTasksState g_pit_crew = PitTasksState::Defaults();

void Record(const char* operation, int index, int tyre_work = 0, float stop_time = 0.0f,
            const PitTasks* record = nullptr) {
  Host::Instance().calls.Add("PITTASKS", operation);
  PitTasksNotice notice;
  notice.operation = operation;
  notice.index = index;
  notice.tyre_work = tyre_work;
  notice.stop_time = stop_time;
  if (record) notice.record = *record;
  g_pit_crew.notices.push_back(notice);
}

void PitTasksGet(PitTasks* out, int player) {
  Host::Instance().calls.Add("PITTASKS", "PitTasksGet");
  g_pit_crew.get_players.push_back(player);
  if (!out) return;
  bool known = player >= 0 && player < PIT_CREW_PLAYERS;
  *out = known ? g_pit_crew.plan[player] : g_pit_crew.other_player_plan;
}

void PitTasksNotifyFinished(int player) { Record("PitTasksNotifyFinished", player); }
void PitTasksNotifyInit(const PitTasks* state, int player) {
  Record("PitTasksNotifyInit", player, 0, 0.0f, state);
}
void PitPhobEnterPitLane(int car) { Record("PitPhobEnterPitLane", car); }
void PitPhobLeavePitLane(int car) { Record("PitPhobLeavePitLane", car); }
void PitPhobNearStall(int car) { Record("PitPhobNearStall", car); }
void PitPhobStart(int car, int tyre_work, float stop_time) {
  Record("PitPhobStart", car, tyre_work, stop_time);
}
void NotifyDamageRepaired(int car) { Record("NotifyDamageRepaired", car); }

}  // namespace

PitTasks PitTasksState::FullService() {
  const float not_set = std::numeric_limits<float>::quiet_NaN();
  PitTasks tasks{};
  tasks.pf = 0;            // fuel code 0: to the top
  tasks.tyre_change = 0;   // all four
  tasks.no_repair = 0;
  tasks.cross_weight = not_set;
  for (float& pressure : tasks.tyre_pressure) pressure = not_set;
  tasks.front_spoiler = not_set;
  tasks.stop_time = 0.0f;  // not above 1: the car works out the stop's length
  return tasks;
}

PitTasksState PitTasksState::Defaults() {
  PitTasksState state;
  for (PitTasks& tasks : state.plan) tasks = FullService();
  state.other_player_plan = FullService();
  return state;
}

std::vector<PitTasksNotice> PitTasksState::Of(const std::string& operation) const {
  std::vector<PitTasksNotice> found;
  for (const PitTasksNotice& notice : notices)
    if (notice.operation == operation) found.push_back(notice);
  return found;
}

PitTasksState& PitCrew() { return g_pit_crew; }

PITTASKSCallbacks MakePITTASKSTable() {
  g_pit_crew = PitTasksState::Defaults();
  PITTASKSCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.PitTasksGet = &PitTasksGet;
  table.PitTasksNotifyFinished = &PitTasksNotifyFinished;
  table.PitTasksNotifyInit = &PitTasksNotifyInit;
  table.PitPhobEnterPitLane = &PitPhobEnterPitLane;
  table.PitPhobLeavePitLane = &PitPhobLeavePitLane;
  table.PitPhobNearStall = &PitPhobNearStall;
  table.PitPhobStart = &PitPhobStart;
  table.NotifyDamageRepaired = &NotifyDamageRepaired;
  return table;
}

}  // namespace host
