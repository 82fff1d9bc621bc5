#include "sim/physics.h"

#include <cstring>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgrandom.h"
#include "core/bgrecord.h"
#include "core/exportutil.h"
#include "core/math.h"
#include "core/pgfx.h"
#include "core/strfunc.h"
#include "drivers/playcar.h"
#include "presentation/ghostcar.h"
#include "race/ndeity.h"
#include "sim/phystask.h"
#include "sim/scenariohandlers.h"
#include "track/bgilres.h"
#include "vehicle/car.h"

const float g_air_temperature = FahrenheitToKelvin(68.0f);     // 68 degF -> 292.0 K
const float g_track_temperature = FahrenheitToKelvin(100.0f);  // 100 degF -> 309.77777 K

PhysRestartKind g_restart_kind = PHYSRESTART_RESTART_WEEKEND;
PhysRestartKind g_pending_restart_kind = g_restart_kind;
PhysicsState g_physics_state = PHYSICS_NONE;
PhysFader g_phys_fader;

namespace {

constexpr int SESSION_NAME_SIZE = 32;
constexpr int SCRIPT_SIZE = 256;

// Fade lengths: 750 paused-clock units (150 steps at 5 each) or 45 ticks to full level.
constexpr int FADE_PAUSED_CLOCK_SPAN = 750;
constexpr int FADE_TICK_SPAN = 45;
constexpr int FADER_LEVEL_FULL = 255;
constexpr int FADER_PAUSED_CLOCK_STEP = 5;
constexpr int FADER_TAIL = 7;
constexpr int FADER_HOLD = 3;

int g_physics_tick = 0;
float g_physics_seconds = 0.0f;
bool g_paused = false;
int g_pause_request = 0;
RaceMode g_race_mode = RM_NONE;
RaceMode g_pending_race_mode = RM_NONE;
bool g_raceday_pending = false;
bool g_raceday = false;
bool g_long_intro_pending = false;
bool g_long_intro = false;
bool g_sleepy_practice_pending = false;
bool g_sleepy_practice = false;
bool g_please_postrace_phobs = false;
GameOpts g_game_opts = {};
char g_session_name[SESSION_NAME_SIZE] = {};
char g_driving_backwards_script[SCRIPT_SIZE] = {};
// Advanced by 5 per use and never reset; kept unsigned so that a very long wait wraps cleanly.
uint32_t g_fader_pause_clock = 0;

int NextPausedClock() {
  g_fader_pause_clock += FADER_PAUSED_CLOCK_STEP;
  return static_cast<int>(g_fader_pause_clock);
}

void StartFadeIn(PhysFader& f, void (*callback)()) {
  f.state = FADER_FADING_IN;
  f.callback = callback;
  f.start_clock = NextPausedClock();
  f.start_tick = PhysicsGetTick();
  f.tail = FADER_TAIL;
  f.hold = FADER_HOLD;
}

void StartFadeOut(PhysFader& f, void (*callback)()) {
  f.state = FADER_FADING_OUT;
  f.callback = callback;
  f.start_clock = NextPausedClock();
  f.start_tick = PhysicsGetTick();
  f.tail = FADER_TAIL;
  PhysicsRequestPause(1);
}


// One step of the state's work (step 4 of the state machine).
void RunStateWork() {
  switch (g_physics_state) {
    case PHYSICS_INIT:
      PhysTaskBegin(PhysTaskInitStreamData());
      g_physics_state = PHYSICS_CREATED;
      break;
    case PHYSICS_CREATED:
      break;
    case PHYSICS_RUNNING:
      PhysTaskUpdate();
      break;
    case PHYSICS_RESTART:
      if (g_pending_race_mode != RM_NONE) {
        g_race_mode = g_pending_race_mode;
        g_pending_race_mode = RM_NONE;
        g_restart_kind = g_pending_restart_kind;
      }
      PhysTaskRestart();
      g_physics_state = PHYSICS_RUNNING;
      break;
    case PHYSICS_ENTER_POSTRACE:
      PhysTaskEnterPostRace();
      PhysTaskUpdate();
      g_physics_state = PHYSICS_POSTRACE;
      break;
    case PHYSICS_POSTRACE:
      PhysTaskUpdate();
      break;
    case PHYSICS_STOP:
      PhysTaskEnd();
      g_physics_state = PHYSICS_DONE;
      break;
    case PHYSICS_DONE:
      break;
    default:
      BGPanic("Unknown physics state: %d", static_cast<int>(g_physics_state));
  }
}

void UpdatePlayerSetups() {
  for (int viewport = 0; viewport < MAX_VIEWPORTS; ++viewport) {
    int number = PhysTaskGetPlayerCar(viewport);
    if (number == -1) break;
    Car* car = FindCar(number);
    if (car) car->ReloadSetup();
  }
}

}  // namespace

// ---- The fader ----

int PhysFaderProgress(int now, int start, int span) {
  // The difference is taken as a wrapping 32-bit value and scaled in 64 bits, so a fade left
  // waiting for a very long time cannot overflow.
  int64_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
  int64_t raw = elapsed * FADER_LEVEL_FULL / span;
  if (raw < 0) return 0;
  return raw > FADER_LEVEL_FULL ? FADER_LEVEL_FULL : static_cast<int>(raw);
}

void PhysFader::FadeIn() {
  StartFadeIn(*this, nullptr);
  hold = FADER_HOLD;
}

void PhysFader::FadeOutThenRestart() {
  if (state == FADER_BLACK) {
    PhysicsFaderRestart();
    return;
  }
  StartFadeOut(*this, &PhysicsFaderRestart);
}

void PhysFader::CancelRestart() {
  if (state != FADER_FADING_OUT || callback != &PhysicsFaderRestart) return;
  state = FADER_IDLE;
  callback = nullptr;
  PhysicsRequestPause(2);
}

void PhysFader::Update() {
  if (!IsActive()) return;
  if (state == FADER_FADING_IN && hold > 0) start_tick = PhysicsGetTick();
  int candidate = PhysicsIsPaused()
                      ? PhysFaderProgress(NextPausedClock(), start_clock, FADE_PAUSED_CLOCK_SPAN)
                      : PhysFaderProgress(PhysicsGetTick(), start_tick, FADE_TICK_SPAN);
  if (candidate == FADER_LEVEL_FULL && (state == FADER_FADING_IN || tail < 1)) {
    state = state == FADER_FADING_IN ? FADER_IDLE : FADER_BLACK;
    void (*done)() = callback;
    if (done) done();
    callback = nullptr;
  }
  level = candidate;
}

void PhysFader::OnPacket() {
  if (level == FADER_LEVEL_FULL) tail -= 1;
  if (hold > 0) hold -= 1;
}

// ---- Race-wide values ----

int PhysicsGetTick() { return g_physics_tick; }

void PhysicsSetTick(int tick) {
  g_physics_tick = tick;
  g_physics_seconds = static_cast<float>(tick) * SECONDS_PER_TICK;
}

float PhysicsGetElapsedSeconds() { return g_physics_seconds; }
RaceMode PhysicsGetRaceMode() { return g_race_mode; }
PhysRestartKind PhysicsGetRestartKind() { return g_restart_kind; }
bool PhysicsIsPaused() { return g_paused; }
bool PhysicsIsRaceday() { return g_raceday; }
bool PhysicsIsLongIntro() { return g_long_intro; }
bool PhysicsIsSleepyPractice() { return g_sleepy_practice; }
float PhysicsGetAirTemperature() { return g_air_temperature; }
float PhysicsGetTrackTemperature() { return g_track_temperature; }
GameOpts* PhysicsGetGameOpts() { return &g_game_opts; }

float PhysicsGetGameOptsFloat(int word) {
  float value;
  std::memcpy(&value, &g_game_opts.words[word], sizeof value);
  return value;
}

const char* PhysicsGetDrivingBackwardsScript() { return g_driving_backwards_script; }

float PhysicsGetWearFactor() {
  float wear = PhysicsGetGameOptsFloat(GAMEOPTS_WORD_WEAR_FACTOR);
  BG_ASSERT_TEXT(wear >= 1.0f, "g_game_opts.physics_wear_factor >= 1.0f");
  return wear;
}

void PhysicsSetAISkill(int strength, int custom) {
  g_game_opts.words[GAMEOPTS_WORD_AI_STRENGTH] = strength;
  g_game_opts.words[GAMEOPTS_WORD_AI_CUSTOM_STRENGTH] = custom;
}

const char* RaceModeName(int mode) {
  switch (mode) {
    case RM_PRACTICE: return "RM_PRACTICE";
    case RM_QUALIFY: return "RM_QUALIFY";
    case RM_RACE: return "RM_RACE";
    case VRM_RACE_LONG_INTRO: return "VRM_RACE_LONG_INTRO";
    case VRM_SLEEPY_PRACTICE: return "VRM_SLEEPY_PRACTICE";
    case VRM_PLAYER_ENTERING_ACTIVE_EVENT: return "VRM_PLAYER_ENTERING_ACTIVE_EVENT";
    default: BG_ASSERT_TEXT(false, "0"); return "";
  }
}

const char* RestartKindName(int kind) {
  switch (kind) {
    case PHYSRESTART_CONTINUE: return "PHYSRESTART_CONTINUE";
    case PHYSRESTART_RESTART_WEEKEND: return "PHYSRESTART_RESTART_WEEKEND";
    default: BG_ASSERT_TEXT(false, "0"); return "";
  }
}

// ---- The state machine ----

void PhysicsRequestPause(int request) { g_pause_request = request; }

void PhysicsUpdate() {
  g_phys_fader.Update();
  switch (g_pause_request) {
    case 0: break;
    case 1: g_paused = true; break;
    case 2: g_paused = false; break;
    default: BG_ASSERT_TEXT(false, "0");
  }
  g_pause_request = 0;
  g_raceday = g_raceday_pending;
  RunStateWork();
  if (g_please_postrace_phobs) {
    PhysTaskPostRacePhobs();
    g_please_postrace_phobs = false;
  }
}

void PhysicsRestartInternal() {
  g_long_intro = g_long_intro_pending;
  g_sleepy_practice = g_sleepy_practice_pending;
  if (g_pending_race_mode != RM_NONE) {
    BGRecordUnsuppress();
    if (g_sleepy_practice) BGRecordSuppress();
  }
  g_physics_state = PHYSICS_RESTART;
  PhysicsUpdate();
  BG_ASSERT(g_physics_state != PHYSICS_RESTART);
}

void PhysicsFaderRestart() {
  PhysicsRestartInternal();
  PhysicsRequestPause(2);
  g_phys_fader.FadeIn();
}

// ---- Lifecycle exports ----

PHYS_EXPORT void PhysicsBegin(const GameOpts* opts, const char* label, const char* script, int seed) {
  GuardedExport([&] {
    BG_ASSERT_TEXT(opts != nullptr, "opts != NULL");
    BGRandomInit(static_cast<uint32_t>(seed));
    std::memcpy(&g_game_opts, opts, sizeof g_game_opts);
    StringCopy(g_session_name, label, SESSION_NAME_SIZE);
    StringCopy(g_driving_backwards_script, script, SCRIPT_SIZE);
    g_physics_state = PHYSICS_NONE;
    g_paused = true;
    g_pause_request = 0;
    g_please_postrace_phobs = false;
    PhysicsSetTick(0);
    g_race_mode = RM_PRACTICE;
    g_pending_race_mode = RM_NONE;
    g_restart_kind = PHYSRESTART_RESTART_WEEKEND;
    g_pending_restart_kind = g_restart_kind;
    g_sleepy_practice = g_sleepy_practice_pending = false;
    g_long_intro = g_long_intro_pending = false;
    g_raceday = g_raceday_pending = false;
    PhysTaskInitStreamBegin();
    DriverInterfacesBegin();
    PGFXBegin();
    BGRecordBegin();
    ScenarioBegin();
  });
}

PHYS_EXPORT void PhysicsCreate(void* message, int* out_id) {
  GuardedExport([&] { PhysicsCreateBody(static_cast<PhobData*>(message), out_id); });
}

PHYS_EXPORT void PhysicsCreateCar(void* message) {
  GuardedExport([&] {
    int id = 0;
    PhysicsCreateBody(static_cast<PhobData*>(message), &id);
  });
}

PHYS_EXPORT void PhysicsStart(void) {
  GuardedExport([] {
    PhysTaskAppendEndMessage();
    g_physics_state = PHYSICS_INIT;
    PhysicsUpdate();
    BG_ASSERT(g_physics_state != PHYSICS_INIT);
    g_physics_state = PHYSICS_RUNNING;
    g_phys_fader.FadeIn();
    BGMemReportFree();
  });
}

PHYS_EXPORT void KZPhysicsUpdate(void) {
  GuardedExport([] { PhysicsUpdate(); });
}

PHYS_EXPORT void PhysicsPause(void) {
  GuardedExport([] { PhysicsRequestPause(1); });
}

PHYS_EXPORT void PhysicsUnpause(void) {
  GuardedExport([] { PhysicsRequestPause(2); });
}

PHYS_EXPORT bool _PhysicsIsPaused(void) { return g_paused; }

PHYS_EXPORT void PhysicsRestart(void) {
  GuardedExport([] {
    if (g_phys_fader.IsActive()) {
      BGLog("physics: phys-fader was active, and someone tried to restart, ignoring");
      return;
    }
    g_pending_race_mode = RM_NONE;
    g_phys_fader.FadeOutThenRestart();
  });
}

PHYS_EXPORT void PhysicsRestartNewRaceMode(int mode, int kind) {
  GuardedExport([&] {
    BGLog("---- PhysicsRestartNewRaceMode(%s,%s) @ %s ----", RaceModeName(mode), RestartKindName(kind),
          g_session_name);
    if (mode == VRM_PLAYER_ENTERING_ACTIVE_EVENT) {
      if (!DeityIsTimeExpired()) {
        DeityNotifyRaceMode(g_race_mode);
        UpdatePlayerSetups();
        return;
      }
      mode = g_race_mode;
    }
    g_long_intro_pending = (mode == VRM_RACE_LONG_INTRO);
    g_sleepy_practice_pending = (mode == VRM_SLEEPY_PRACTICE);
    if (mode == VRM_RACE_LONG_INTRO) mode = RM_RACE;
    if (mode == VRM_SLEEPY_PRACTICE) mode = RM_PRACTICE;
    g_pending_race_mode = static_cast<RaceMode>(mode);
    g_pending_restart_kind = static_cast<PhysRestartKind>(kind);
    // This restart replaces a faded one still on its way, which would otherwise restart the
    // race a second time when its fade-out completes.
    g_phys_fader.CancelRestart();
    PhysicsRestartInternal();
  });
}

PHYS_EXPORT void PhysicsSetRaceday(int flag) {
  GuardedExport([&] { g_raceday_pending = (flag != 0); });
}

PHYS_EXPORT void PhysicsUpdatePlayerSetups(void) {
  GuardedExport([] { UpdatePlayerSetups(); });
}

PHYS_EXPORT void PhysicsPostRace(void) {
  GuardedExport([] {
    // A faded restart completing inside the steps below would restart the race instead.
    g_phys_fader.CancelRestart();
    if (g_race_mode != RM_PRACTICE) {
      BGAssertMsg(g_physics_state == PHYSICS_RUNNING, "PPR: physics state was %d",
                  static_cast<int>(g_physics_state));
      PhysicsRequestPause(1);
      g_physics_state = PHYSICS_ENTER_POSTRACE;
      PhysicsUpdate();
      BG_ASSERT(g_physics_state != PHYSICS_ENTER_POSTRACE);
      PhysicsRequestPause(2);
    }
    g_please_postrace_phobs = true;
    PhysicsUpdate();
    BG_ASSERT(!g_please_postrace_phobs);
  });
}

PHYS_EXPORT void PhysicsStop(void) {
  GuardedExport([] {
    // A stop needs a world to shut down: a second stop, or one before the start, is refused
    // here rather than walking objects that are gone.
    BG_ASSERT(PhysTaskWorldExists());
    // A faded restart completing inside the step would rebuild the race instead of ending it.
    g_phys_fader.CancelRestart();
    g_physics_state = PHYSICS_STOP;
    PhysicsUpdate();
    BG_ASSERT(g_physics_state == PHYSICS_DONE);
  });
}

PHYS_EXPORT void PhysicsEnd(void) {
  GuardedExport([] {
    BG_ASSERT(g_physics_state == PHYSICS_DONE);
    g_physics_state = PHYSICS_NONE;
    ScenarioEnd();
    PGFXEnd();
    DriverInterfacesEnd();
    BGILResFree();
    GhostCarFreeInitialGhost();
    PhysTaskInitStreamEnd();
  });
}

PHYS_EXPORT int GetRaceMode(void) { return g_race_mode; }

PHYS_EXPORT void PhysicsDoFakeReset(void) {
  GuardedExport([] { BG_ASSERT_TEXT(false, "0"); });
}

PHYS_EXPORT void PhysicsAbortRace(void) { BG_ASSERT_TEXT(false, "0"); }

PHYS_EXPORT int PhysicsGetStatePacket(void) { return 0; }

PHYS_EXPORT void PhysicsStartCSReplay(void) {
  GuardedExport([] {});
}

PHYS_EXPORT void PhysicsEndCSReplay(void) {
  GuardedExport([] {});
}
