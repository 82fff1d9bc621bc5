#include "core/bgpittasks.h"

BRIDGE_DEFINE_TABLE(PITTASKS)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitTasksGet)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitTasksNotifyFinished)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitTasksNotifyInit)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitPhobEnterPitLane)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitPhobLeavePitLane)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitPhobNearStall)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, PitPhobStart)
BRIDGE_DEFINE_SLOT_INSTALLER(PITTASKS, NotifyDamageRepaired)

void PITTASKSPitTasksGet(PitTasks* out, int player) { BRIDGE_CALL(PITTASKS, PitTasksGet, out, player); }

void PITTASKSPitTasksNotifyFinished(int player) {
  BRIDGE_CALL(PITTASKS, PitTasksNotifyFinished, player);
}

void PITTASKSPitTasksNotifyInit(const PitTasks* state, int player) {
  BRIDGE_CALL(PITTASKS, PitTasksNotifyInit, state, player);
}

void PITTASKSPitPhobEnterPitLane(int car) { BRIDGE_CALL(PITTASKS, PitPhobEnterPitLane, car); }

void PITTASKSPitPhobLeavePitLane(int car) { BRIDGE_CALL(PITTASKS, PitPhobLeavePitLane, car); }

void PITTASKSPitPhobNearStall(int car) { BRIDGE_CALL(PITTASKS, PitPhobNearStall, car); }

void PITTASKSPitPhobStart(int car, int tyre_work, float stop_time) {
  BRIDGE_CALL(PITTASKS, PitPhobStart, car, tyre_work, stop_time);
}

void PITTASKSNotifyDamageRepaired(int car) { BRIDGE_CALL(PITTASKS, NotifyDamageRepaired, car); }

PitTasks BGPitTasksInitRecord(float cross_weight, const float (&cold_pressure_psi)[PIT_TYRE_COUNT],
                              float front_spoiler) {
  PitTasks record{};
  record.pf = PIT_FUEL_CODE_PRESENT_STATE;
  record.tyre_change = PIT_TYRE_CHANGE_ALL;
  record.no_repair = 0;
  record.cross_weight = cross_weight;
  for (int wheel = 0; wheel < PIT_TYRE_COUNT; ++wheel) record.tyre_pressure[wheel] = cold_pressure_psi[wheel];
  record.front_spoiler = front_spoiler;
  record.stop_time = 0.0f;
  return record;
}

int BGPitTasksTyreWork(int tyre_change) {
  if (tyre_change == PIT_TYRE_CHANGE_ALL) return PIT_TYRE_WORK_ALL;
  if (tyre_change == PIT_TYRE_CHANGE_RIGHT_SIDE) return PIT_TYRE_WORK_RIGHT_SIDE;
  return PIT_TYRE_WORK_NONE;
}

void BGPitTasksNotifyStart(int car, const PitTasks& tasks, float stop_time) {
  PITTASKSPitPhobStart(car, BGPitTasksTyreWork(tasks.tyre_change), stop_time);
}
