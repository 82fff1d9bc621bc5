// Bridge to the host's PITTASKS module (pit crew and pit-lane notifications): the library's
// copy of its callback table, the installers and a wrapper per operation the library sends,
// plus the record and the tyre-work code the car hands the crew. Called by drivers and cars.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(PITTASKS);

// PitTasks::tyre_change values; any other value changes no tyre.
constexpr int PIT_TYRE_CHANGE_ALL = 0;
constexpr int PIT_TYRE_CHANGE_RIGHT_SIDE = 1;   // wheels RF and RR
// The tyre work PitPhobStart tells the crew.
constexpr int PIT_TYRE_WORK_ALL = 0;
constexpr int PIT_TYRE_WORK_RIGHT_SIDE = 1;
constexpr int PIT_TYRE_WORK_NONE = 2;
constexpr int PIT_TYRE_COUNT = 4;   // LF, RF, LR, RR
// The fuel code of the record that describes a car as it stands.
constexpr int PIT_FUEL_CODE_PRESENT_STATE = 2;

void PITTASKSPitTasksGet(PitTasks* out, int player);
void PITTASKSPitTasksNotifyFinished(int player);
void PITTASKSPitTasksNotifyInit(const PitTasks* state, int player);
void PITTASKSPitPhobEnterPitLane(int car);
void PITTASKSPitPhobLeavePitLane(int car);
void PITTASKSPitPhobNearStall(int car);
void PITTASKSPitPhobStart(int car, int tyre_work, float stop_time);
void PITTASKSNotifyDamageRepaired(int car);

// The record sent with PitTasksNotifyInit: the car's present set-up (its cross-weight and
// front-spoiler settings, the four wheels' cold pressures in psi, LF RF LR RR), fuel code 2,
// all four tyres, repairs on and no fixed stop time.
PitTasks BGPitTasksInitRecord(float cross_weight, const float (&cold_pressure_psi)[PIT_TYRE_COUNT],
                              float front_spoiler);
// 0 for all four tyres, 1 for the right side, 2 for anything else.
int BGPitTasksTyreWork(int tyre_change);
// Tells the crew that the car begins the stop described by tasks, lasting stop_time s.
void BGPitTasksNotifyStart(int car, const PitTasks& tasks, float stop_time);
