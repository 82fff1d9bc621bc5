// The AI manager: the global side of the computer drivers. Owns the track's "AI" tuning table,
// one record with a driving line for every car but the ghost car, the proximity table and the
// pit roads, and the race-wide speed adjustments (the computer cars' start power and the
// catch-up factor of aiskill). The physics task drives its life and tick; the drivers and
// other subsystems read its values through the queries below.
#pragma once

#include "host/abi/phys_abi.h"
#include "sim/phystask.h"
#include "track/ideal.h"

struct ScenarioEvent;

namespace AI {

// The AI manager's record of one car.
struct AICarInfo {
  // Loads the car's driving line, the host's recorded line of the track ("default.ili").
  explicit AICarInfo(int car);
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

// The key's value in the "AI" table once it is open and has the key, else the default; it
// never fails.
float AIGetReal(const char* key, float default_value);
bool AIGetBool(const char* key, bool default_value);
float AIGetPitOver();     // m
bool AICanPit();
bool AIPitsDisabled();
bool BGDCanLeaguePit();
// True when pitting is disabled, so pit road 0 (none) may be asked for.
bool AIPermitPitZero();
// l per lap for a tank of tank_size l.
float AIFuelPerLap(float tank_size);
IdealLine* AIGetCarLine(int num);
// The race's cars, less a trailing ghost car.
int AIGetNumRealCars();
// Fatal before AIBegin and after AIEnd ("g_ai_began").
void AIRequireBegun();
void AIApplyScenarioFactor();

// ---- Start power ----
// The start-power values of the "AI" table, read by the skill set-up.
void AIStartPowerInit();

// ---- Random incidents ----
// Whether race control's incident scheduler strikes the car now; without the scheduler never.
bool AIShouldSmiteCar(bool* out_yellow, bool* out_dnf);
void AIHandOfGodReschedule();

// Scenario handlers of the event types SCENARIO_EVENT_AI_PIT and SCENARIO_EVENT_AI_SPEED.
void AIScenarioPit(const ScenarioEvent& e);
void AIScenarioSpeed(const ScenarioEvent& e);
