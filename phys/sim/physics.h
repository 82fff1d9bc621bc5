// The lifecycle of a race inside the library: the physics state machine behind the lifecycle
// exports, the fader that spaces out a faded restart, and the race-wide values every
// subsystem reads (tick, elapsed time, race mode, pause, game options, temperatures).
#pragma once

#include <cstdint>

#include "host/abi/phys_abi.h"

enum PhysicsState : int {
  PHYSICS_NONE = 0,
  PHYSICS_INIT = 1,
  PHYSICS_CREATED = 2,
  PHYSICS_RUNNING = 3,
  PHYSICS_RESTART = 4,
  PHYSICS_ENTER_POSTRACE = 5,
  PHYSICS_POSTRACE = 6,
  PHYSICS_STOP = 7,
  PHYSICS_DONE = 8,
};

enum RaceMode : int {
  RM_PRACTICE = 0,
  RM_QUALIFY = 1,
  RM_RACE = 2,
  VRM_RACE_LONG_INTRO = 3,
  VRM_SLEEPY_PRACTICE = 4,
  VRM_PLAYER_ENTERING_ACTIVE_EVENT = 5,
  RM_NONE = 7,
};

enum PhysRestartKind : int {
  PHYSRESTART_CONTINUE = 0,
  PHYSRESTART_RESTART_WEEKEND = 1,
};

enum PhysFaderState : int {
  FADER_IDLE = 0,
  FADER_FADING_IN = 1,
  FADER_FADING_OUT = 2,
  FADER_BLACK = 3,
};

// The timer of a faded restart: while it fades, the host's restart requests are ignored.
struct PhysFader {
  int start_tick = 0;
  int start_clock = 0;
  int hold = 0;     // packet calls during which a fade-in keeps restarting itself
  int tail = 0;     // packet calls a fade-out still waits at full level
  PhysFaderState state = FADER_IDLE;
  void (*callback)() = nullptr;
  int level = 0;    // 0..255; 255 is complete

  bool IsActive() const { return state == FADER_FADING_IN || state == FADER_FADING_OUT; }
  void FadeIn();
  void FadeOutThenRestart();
  // Drops a faded restart still on its way (fading out): the fader turns idle without running
  // the restart, and the unpause the restart would have asked for is asked for instead.
  void CancelRestart();
  void Update();
  void OnPacket();
};

// A fade's level 0..255 after `now - start` of `span` units (ticks, or paused-clock units).
int PhysFaderProgress(int now, int start, int span);

// Words of the game options record that the lifecycle reads and writes.
constexpr int GAMEOPTS_WORD_QUALIFY_FORMAT = 0;   // 0: one car at a time
constexpr int GAMEOPTS_WORD_FLAG_RULES = 3;     // byte 12: 2 penalties and cautions
constexpr int GAMEOPTS_WORD_SESSION_KIND = 4;
constexpr int GAMEOPTS_WORD_RACE_LAPS = 5;      // byte 20
constexpr int GAMEOPTS_WORD_AI_STRENGTH = 7;
constexpr int GAMEOPTS_WORD_AI_CUSTOM_STRENGTH = 8;
constexpr int GAMEOPTS_WORD_WEAR_FACTOR = 9;
constexpr int GAMEOPTS_WORD_FLAGS = 10;         // byte 40: GAMEOPTS_FLAG_ bits

// Session kinds (GAMEOPTS_WORD_SESSION_KIND).
constexpr int SESSION_KIND_MULTIPLAYER = 3;
constexpr int SESSION_KIND_SCENARIO = 4;
// Bits of GAMEOPTS_WORD_FLAGS.
constexpr int32_t GAMEOPTS_FLAG_PLAYER_STUCK_RESET = 1 << 0;
constexpr int32_t GAMEOPTS_FLAG_AI_LOG = 1 << 1;   // the computer drivers write their log lines

extern const float g_air_temperature;    // K (272 scale); set at load, never changed
extern const float g_track_temperature;  // K (272 scale); set at load, never changed
extern PhysRestartKind g_restart_kind;          // current restart kind
extern PhysRestartKind g_pending_restart_kind;  // applied with a pending race mode
extern PhysicsState g_physics_state;
extern PhysFader g_phys_fader;

int PhysicsGetTick();
void PhysicsSetTick(int tick);
float PhysicsGetElapsedSeconds();
RaceMode PhysicsGetRaceMode();
PhysRestartKind PhysicsGetRestartKind();
bool PhysicsIsPaused();
bool PhysicsIsRaceday();
bool PhysicsIsLongIntro();
bool PhysicsIsSleepyPractice();
// K; read by the tyre and engine thermal models.
float PhysicsGetAirTemperature();
float PhysicsGetTrackTemperature();
GameOpts* PhysicsGetGameOpts();
float PhysicsGetGameOptsFloat(int word);
const char* PhysicsGetDrivingBackwardsScript();
float PhysicsGetWearFactor();
void PhysicsSetAISkill(int strength, int custom);

void PhysicsUpdate();             // one state-machine step
void PhysicsRestartInternal();    // the restart trigger
void PhysicsFaderRestart();
void PhysicsRequestPause(int request);   // 1 pause, 2 unpause; applied by the next step

const char* RaceModeName(int mode);
const char* RestartKindName(int kind);
