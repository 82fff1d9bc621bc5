#include "drivers/ai.h"

#include "core/bglog.h"
#include "core/bgghost.h"
#include "core/bgmem.h"
#include "core/bgscenario.h"
#include "core/bgvaluefile.h"
#include "drivers/aicar.h"
#include "presentation/physcam.h"
#include "sim/physics.h"
#include "track/pit.h"
#include "track/prox.h"

namespace {

constexpr float DEFAULT_PIT_OVER = 1.525f;        // m
constexpr float FUEL_LAPS_PER_UNIT_RATE = 83.38f;   // laps per tank = this / "fuel_per_lap"
constexpr float MIN_SCENARIO_SPEED_FACTOR = 0.5f;   // a speed event at or below it is ignored
constexpr float NO_FUEL_RATE = -1.0f;
constexpr float NEUTRAL_SKILL_FACTOR = 1.0f;

BGValueTable g_ai_table = nullptr;
bool g_ai_began = false;
int g_num_real_cars = 0;
bool g_can_pit = true;
float g_pit_over = DEFAULT_PIT_OVER;   // m
float g_laps_per_tank = NO_FUEL_RATE;
AI::AICarInfo* g_car_info[MAX_CARS] = {};
float g_skill_factor[MAX_CARS] = {};
int g_update_count = 0;   // AIUpdate calls since the last restart

// Laps a full tank lasts: "laps_per_tank", else from "fuel_per_lap", which must then be given.
float ReadLapsPerTank() {
  const float laps = AIGetReal("laps_per_tank", NO_FUEL_RATE);
  if (laps >= 0.0f) return laps;
  const float fuel_per_lap = AIGetReal("fuel_per_lap", NO_FUEL_RATE);
  BG_ASSERT(fuel_per_lap > 0);
  return FUEL_LAPS_PER_UNIT_RATE / fuel_per_lap;
}

void RequireBegun() { BG_ASSERT(g_ai_began); }

}  // namespace

void AI::AICarInfo::ResetProx() { ProxerResetObj(m_car); }

void AIBegin(const EntryList* entries, const GameOpts* options) {
  (void)options;
  g_ai_table = BGGameGetTrackInfoTable("AI", true);
  BG_ASSERT_TEXT(g_ai_table != nullptr, "g_ai_table != NULL");
  BGValueTableDump(g_ai_table);
  g_can_pit = AIGetBool("can_pit", true);
  g_num_real_cars = entries->num_cars;
  g_pit_over = AIGetReal("pit_over", DEFAULT_PIT_OVER);
  g_laps_per_tank = ReadLapsPerTank();
  if (entries->num_cars > 0 && entries->car[entries->num_cars - 1].kind == GHOST_CAR) --g_num_real_cars;
  for (float& factor : g_skill_factor) factor = NEUTRAL_SKILL_FACTOR;
  ProxerCreate(g_num_real_cars);
  PitBegin();
  for (int car = 0; car < entries->num_cars; ++car) {
    if (entries->car[car].kind == GHOST_CAR) continue;
    g_car_info[car] = new ("AI::AICarInfo", NewTag{}) AI::AICarInfo(car);
  }
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, &AIScenarioPit);
  ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, &AIScenarioSpeed);
  g_ai_began = true;
}

void AIEnd() {
  g_ai_began = false;
  for (AI::AICarInfo*& info : g_car_info) {
    if (info != nullptr) BGDelete(info);
    info = nullptr;
  }
  g_ai_table = nullptr;
  PitEnd();
  ProxerDestroy();
}

void AIRestart() {
  PitResetAll();
  ProxerReset();
  g_update_count = 0;
  AIApplyScenarioFactor();
}

void AIStartRace() {
  for (AI::AICarInfo* info : g_car_info)
    if (info != nullptr) info->ResetProx();
}

void AIUpdate() {
  for (int car = 0; car < g_num_real_cars; ++car) {
    AI::AICarInfo* info = g_car_info[car];
    if (info == nullptr) continue;
    if (info->m_needs_reset) {
      info->ResetProx();
      info->m_needs_reset = false;
    } else {
      ProxerUpdateObj(car);
    }
  }
  ProxerUpdateDeltas();
  PitUpdate();
  ++g_update_count;
}

void AIUpdateReplay() { ProxerUpdateWorld(); }

void AIReloadSkill(const EntryList* entries, int strength, int custom) {
  (void)entries;
  (void)strength;
  (void)custom;
}

bool AIFrameParity() { return ((PhysicsGetTick() + PhysCameraGetFocusCar(0)) & 1) != 0; }

float AIGetReal(const char* key, float default_value) {
  if (g_ai_table == nullptr) return default_value;
  return BGValueTableGetReal(g_ai_table, key, default_value);
}

bool AIGetBool(const char* key, bool default_value) {
  if (g_ai_table == nullptr) return default_value;
  return BGValueTableGetBool(g_ai_table, key, default_value);
}

float AIGetPitOver() {
  RequireBegun();
  return g_pit_over;
}

bool AICanPit() {
  RequireBegun();
  return g_can_pit;
}

bool BGDCanLeaguePit() {
  RequireBegun();
  return g_can_pit;
}

bool AIPermitPitZero() { return !BGDCanLeaguePit(); }

float AIFuelPerLap(float tank_size) {
  RequireBegun();
  return tank_size / g_laps_per_tank;
}

IdealLine* AIGetCarLine(int num) {
  BG_ASSERT(num >= 0 && num < MAX_CARS);
  BG_ASSERT_TEXT(g_car_info[num] != nullptr, "g_car_info[num] != NULL");
  return &g_car_info[num]->m_line;
}

void AISetCarSpeedFactor(int car, float factor) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  g_skill_factor[car] = factor;
}

float AIGetCarSkillFactor(int car) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  return g_skill_factor[car];
}

void AIApplyScenarioFactor() {
  const ScenarioConfig* config = ScenarioGetConfig();
  if (config == nullptr) return;
  for (int car = 0; car < g_num_real_cars; ++car) AISetCarSpeedFactor(car, config->speed_factor);
}

void AIScenarioPit(const ScenarioEvent& e) {
  if (AIDriver* driver = AIDriverGetByCar(e.car)) driver->GotoPit("scenario", 0);
}

void AIScenarioSpeed(const ScenarioEvent& e) {
  if (FindCar(e.car) != nullptr && e.value > MIN_SCENARIO_SPEED_FACTOR)
    AISetCarSpeedFactor(e.car, e.value);
}

// Until the skill tables are read every car's target lap is the recorded driving line's lap
// at the car's skill factor, and a rolled lap time has no variation.
float AIGetTargetLapTime(int car) {
  const float line_time = GHOSTGhostGetLineTime();   // s
  if (car == AI_DEFAULT_SKILL_CAR) return line_time;
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  const float factor = g_skill_factor[car];
  return factor > 0.0f ? line_time / factor : line_time;
}

float AIRollLapTime(int car) { return AIGetTargetLapTime(car); }

void AIHandOfGodReschedule() {}
