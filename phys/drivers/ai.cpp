#include "drivers/ai.h"

#include "core/bglog.h"
#include "core/bgghost.h"
#include "core/bgmem.h"
#include "core/bgscenario.h"
#include "core/bgvaluefile.h"
#include "drivers/aicar.h"
#include "drivers/aiexcept.h"
#include "drivers/aiskill.h"
#include "presentation/physcam.h"
#include "race/hand-of-god.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/pit.h"
#include "track/prox.h"
#include "vehicle/car.h"

namespace {

constexpr const char* DRIVING_LINE_RESOURCE = "default.ili";
constexpr float DEFAULT_PIT_OVER = 1.525f;        // m
constexpr float FUEL_LAPS_PER_UNIT_RATE = 83.38f;   // laps per tank = this / "fuel_per_lap"
constexpr float MIN_SCENARIO_SPEED_FACTOR = 0.5f;   // a speed event at or below it is ignored
constexpr float NO_FUEL_RATE = -1.0f;
constexpr int CATCHUP_PERIOD_MASK = 7;             // the catch-up runs on every 8th update
constexpr float MIN_POWER_FADE = 0.01f;            // s
constexpr float LEADER_JUST_CROSSED = 1.0f;        // s since the leader's line crossing

// The start-power record: the computer cars' power boost from the green flag until the leader
// completes its first lap, faded to 1 over the fade interval.
struct StartPower {
  int state;                    // 0 wait for the race, 1 for green, 2 for the leader's crossing,
                                // 3 fading, 4 over until the next caution
  float start_factor;           // "start_power_factor"
  float fade_interval;          // s
  float ratio;                  // player's power per mass over the reference car's
  int leader_lap;               // the leader's lap when the fade began
  const DeityCarInfo* ci;       // the leader's record at that moment
  Car* reference;               // the first computer car; its shift table is every one's
  float applied;                // the factor last put on the cars
};

BGValueTable g_ai_table = nullptr;
bool g_ai_began = false;
int g_num_real_cars = 0;
bool g_can_pit = true;
float g_pit_over = DEFAULT_PIT_OVER;   // m
float g_laps_per_tank = NO_FUEL_RATE;
AI::AICarInfo* g_car_info[MAX_CARS] = {};
int g_update_count = 0;   // AIUpdate calls since the last restart
StartPower g_power = {};
IHandOfGod* g_handofgod = nullptr;

// Laps a full tank lasts: "laps_per_tank", else from "fuel_per_lap", which must then be given.
float ReadLapsPerTank() {
  const float laps = AIGetReal("laps_per_tank", NO_FUEL_RATE);
  if (laps >= 0.0f) return laps;
  const float fuel_per_lap = AIGetReal("fuel_per_lap", NO_FUEL_RATE);
  BG_ASSERT(fuel_per_lap > 0);
  return FUEL_LAPS_PER_UNIT_RATE / fuel_per_lap;
}

// One step of the start-power state machine; true with *factor when it reports a factor.
bool StartPowerStep(float now, float* factor) {
  StartPower& p = g_power;
  switch (p.state) {
    case 0:
      if (PhysicsGetRaceMode() == RM_RACE) p.state = 1;
      return false;
    case 1:
      if (DeityIsGreenFlag()) {
        p.state = 2;
        p.ci = nullptr;
      }
      return false;
    case 2: {
      *factor = p.start_factor * p.ratio;
      const DeityCarInfo* leader = DeityGetCarProxy(DeityGetCarAtPlace(0))->GetCarInfo();
      if (now - leader->cross_time < LEADER_JUST_CROSSED) {
        p.ci = leader;
        p.leader_lap = leader->lap;
        p.state = 3;
      }
      return true;
    }
    case 3:
      if (DeityGetLeaderLap() == p.leader_lap) {
        BG_ASSERT_TEXT(p.ci, "g_power.ci");
        *factor =
            Remap(0.0f, p.fade_interval, p.start_factor * p.ratio, 1.0f, now - p.ci->cross_time);
        return true;
      }
      p.state = 4;
      return false;
    case 4:
      if (DeityIsYellowFlag()) p.state = 1;
      return false;
    default:
      BGPanic("unrecognized power factor state.");
  }
}

// Every computer car takes the factor and the reference car's shift table for it. A factor
// equal to the one on the cars changes nothing and is not applied again.
void ApplyPowerFactor(float factor) {
  StartPower& p = g_power;
  if (p.reference == nullptr || factor == p.applied) return;
  p.applied = factor;
  GearInfo table[CAR_GEAR_INFOS];
  MemZero(table, sizeof table);
  p.reference->SetPowerFactor(factor);
  p.reference->ComputeShiftPoints(table, CAR_GEAR_INFOS);
  for (int number = 0; number < g_num_real_cars; ++number) {
    Car* car = FindCar(number);
    if (car == nullptr || car->GetType() != PHOB_TYPE_AI_CAR) continue;
    car->SetPowerFactor(factor);
    car->SetGearInfo(table, CAR_GEAR_INFOS);
  }
}

}  // namespace

AI::AICarInfo::AICarInfo(int car) : m_car(car) { m_line.Load(DRIVING_LINE_RESOURCE); }

void AI::AICarInfo::ResetProx() { ProxerResetObj(m_car); }

void AIRequireBegun() { BG_ASSERT(g_ai_began); }

void AIBegin(const EntryList* entries, const GameOpts* options) {
  g_ai_table = BGGameGetTrackInfoTable("AI", true);
  BG_ASSERT_TEXT(g_ai_table != nullptr, "g_ai_table != NULL");
  BGValueTableDump(g_ai_table);
  g_can_pit = AIGetBool("can_pit", true);
  g_num_real_cars = entries->num_cars;
  g_pit_over = AIGetReal("pit_over", DEFAULT_PIT_OVER);
  g_laps_per_tank = ReadLapsPerTank();
  if (entries->num_cars > 0 && entries->car[entries->num_cars - 1].kind == GHOST_CAR)
    --g_num_real_cars;
  AIInitSkills(entries, options->words[GAMEOPTS_WORD_AI_STRENGTH],
               options->words[GAMEOPTS_WORD_AI_CUSTOM_STRENGTH], g_num_real_cars);
  ProxerCreate(g_num_real_cars);
  g_handofgod = HandOfGodCreate(g_ai_table, PhysicsGetWearFactor(),
                                g_laps_per_tank, AIGetReferenceLapTime());
  PitBegin();
  AICatchupReset();
  for (int car = 0; car < entries->num_cars; ++car) {
    if (entries->car[car].kind == GHOST_CAR) continue;
    g_car_info[car] = new ("AI::AICarInfo", NewTag{}) AI::AICarInfo(car);
  }
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, &AIScenarioPit);
  ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, &AIScenarioSpeed);
  AILoadExceptions();
  g_ai_began = true;
}

void AIEnd() {
  g_ai_began = false;
  AIFreeExceptions();
  for (AI::AICarInfo*& info : g_car_info) {
    if (info != nullptr) BGDelete(info);
    info = nullptr;
  }
  g_ai_table = nullptr;
  PitEnd();
  ProxerDestroy();
  if (g_handofgod != nullptr) BGDelete(g_handofgod);
  g_handofgod = nullptr;
}

void AIRestart() {
  const GameOpts* options = PhysicsGetGameOpts();
  const bool incidents_off = options->words[GAMEOPTS_WORD_SESSION_KIND] == SESSION_KIND_SCENARIO ||
                             PhysicsGetRaceMode() == RM_QUALIFY;
  const bool yellows_off = options->words[GAMEOPTS_WORD_FLAG_RULES] != FLAG_RULES_MAYHEM_CAUTIONS;
  BG_ASSERT_TEXT(g_handofgod != nullptr, "g_handofgod != NULL");
  g_handofgod->Reset(incidents_off, yellows_off);
  PitResetAll();
  ProxerReset();
  AIDriverResetStatics();
  g_power.state = 0;
  g_power.reference = nullptr;
  g_power.applied = UnsetFloat();
  g_update_count = 0;
  AICatchupReset();
  AIApplyScenarioFactor();
}

void AIStartRace() {
  for (AI::AICarInfo* info : g_car_info)
    if (info != nullptr) info->ResetProx();
  g_power.ratio = 1.0f;
  const int player = PhysTaskGetPlayerCar(0);
  if (player < 0 || player >= MAX_CARS) return;
  Car* reference = nullptr;
  for (int number = 0; number < MAX_CARS && reference == nullptr; ++number) {
    Car* car = FindCar(number);
    if (car == nullptr) return;
    if (car->GetType() == PHOB_TYPE_AI_CAR) reference = car;
  }
  if (reference == nullptr) return;
  const Car* player_car = FindCar(player);
  const float ratio = (player_car->GetMaxPower() / player_car->GetMass()) /
                      (reference->GetMaxPower() / reference->GetMass());
  g_power.ratio = Lerp(1.0f, ratio, AIGetReal("power_factor_hp_effect", 1.0f));
  g_power.reference = reference;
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
  float factor = 1.0f;
  if (StartPowerStep(PhysicsGetElapsedSeconds(), &factor)) ApplyPowerFactor(factor);
  g_handofgod->Tick();
  PitUpdate();
  if ((g_update_count & CATCHUP_PERIOD_MASK) == CATCHUP_PERIOD_MASK) AIUpdateCatchup();
  ++g_update_count;
}

void AIUpdateReplay() { ProxerUpdateWorld(); }

void AIReloadSkill(const EntryList* entries, int strength, int custom) {
  AIInitSkills(entries, strength, custom, g_num_real_cars);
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
  AIRequireBegun();
  return g_pit_over;
}

bool AICanPit() {
  AIRequireBegun();
  return g_can_pit;
}

bool AIPitsDisabled() { return !AICanPit(); }

bool BGDCanLeaguePit() {
  AIRequireBegun();
  return g_can_pit;
}

bool AIPermitPitZero() { return !BGDCanLeaguePit(); }

float AIFuelPerLap(float tank_size) {
  AIRequireBegun();
  return tank_size / g_laps_per_tank;
}

IdealLine* AIGetCarLine(int num) {
  BG_ASSERT(num >= 0 && num < MAX_CARS);
  BG_ASSERT_TEXT(g_car_info[num] != nullptr, "g_car_info[num] != NULL");
  return &g_car_info[num]->m_line;
}

int AIGetNumRealCars() { return g_num_real_cars; }

void AIApplyScenarioFactor() {
  const ScenarioConfig* config = ScenarioGetConfig();
  if (config == nullptr) return;
  for (int car = 0; car < g_num_real_cars; ++car) AISetCarSpeedFactor(car, config->speed_factor);
}

// ---- Start power ----

void AIStartPowerInit() {
  g_power.start_factor = AIGetReal("start_power_factor", 1.0f);
  g_power.fade_interval = Max(MIN_POWER_FADE, AIGetReal("power_fade_interval", MIN_POWER_FADE));
}

// ---- Random incidents ----

bool AIShouldSmiteCar(bool* out_yellow, bool* out_dnf) {
  BG_ASSERT_TEXT(g_handofgod != nullptr, "g_handofgod != NULL");
  return g_handofgod->ShouldSmiteCar(out_yellow, out_dnf);
}

void AIHandOfGodReschedule() {
  BG_ASSERT_TEXT(g_handofgod != nullptr, "g_handofgod != NULL");
  g_handofgod->Reschedule();
}

void AIScenarioPit(const ScenarioEvent& e) {
  if (AIDriver* driver = AIDriverGetByCar(e.car)) driver->GotoPit("scenario", 0);
}

void AIScenarioSpeed(const ScenarioEvent& e) {
  if (FindCar(e.car) != nullptr && e.value > MIN_SCENARIO_SPEED_FACTOR)
    AISetCarSpeedFactor(e.car, e.value);
}
