// The AI manager: the global side of the computer drivers. Owns the track's "AI" tuning table,
// one record with a driving line for every car but the ghost car, the proximity table and the
// pit roads, and the race-wide speed adjustments; the physics task drives its life and tick,
// the drivers and other subsystems read its values through the queries below.
#pragma once

#include "host/abi/phys_abi.h"
#include "sim/phystask.h"
#include "track/ideal.h"

struct ScenarioEvent;

namespace AI {

// The AI manager's record of one car.
struct AICarInfo {
  explicit AICarInfo(int car) : m_car(car) {}
  // The car's entry in the proximity table starts over.
  void ResetProx();

  int m_car;
  IdealLine m_line;           // the car's own driving line
  bool m_needs_reset = true;  // the next AIUpdate resets the car's proximity entry
};

}  // namespace AI

// Race set-up, after the entry list is built and before any object exists. The "AI" table
// must exist ("g_ai_table != NULL").
void AIBegin(const EntryList* entries, const GameOpts* options);
void AIEnd();
// Every (re)start, before the cars are reset.
void AIRestart();
// Every (re)start, after the cars are reset.
void AIStartRace();
// Once per tick in the begin-tick section.
void AIUpdate();
// Once per replay playback step.
void AIUpdateReplay();
void AIReloadSkill(const EntryList* entries, int strength, int custom);
// True when the tick plus viewport 0's focus car is odd.
bool AIFrameParity();

// The key's value in the "AI" table once it is open and has the key, else the default.
float AIGetReal(const char* key, float default_value);
bool AIGetBool(const char* key, bool default_value);
float AIGetPitOver();     // m
bool AICanPit();
bool BGDCanLeaguePit();
// True when pitting is disabled, so pit road 0 (none) may be asked for.
bool AIPermitPitZero();
// l per lap for a tank of tank_size l.
float AIFuelPerLap(float tank_size);
IdealLine* AIGetCarLine(int num);
void AISetCarSpeedFactor(int car, float factor);
float AIGetCarSkillFactor(int car);
void AIApplyScenarioFactor();
// The car number that selects the default computer car's record.
constexpr int AI_DEFAULT_SKILL_CAR = 0x3FFFFFFF;
// s, the car's target lap time.
float AIGetTargetLapTime(int car);
// s, a lap time drawn around the car's target, for estimates.
float AIRollLapTime(int car);
// The flag turned green: the random incidents draw their next time.
void AIHandOfGodReschedule();

// Scenario handlers of the event types SCENARIO_EVENT_AI_PIT and SCENARIO_EVENT_AI_SPEED.
void AIScenarioPit(const ScenarioEvent& e);
void AIScenarioSpeed(const ScenarioEvent& e);
