// The race scenario: a configuration for the whole race, optional start records for single
// cars, and a list of timed events that act on cars as the race clock passes their times.
// Each event is dispatched to the handlers registered for its type; the library registers
// its own at ScenarioBegin (scenariohandlers), the AI adds its handlers for the pit and speed
// events.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "core/math.h"

// Host records, passed by address to the exports (the host keeps ownership).
struct ScenarioConfig {
  int32_t flags;         // the scenario is live when non-zero
  float speed_factor;    // applied to every computer driver at each race (re)start
  int32_t value_offset;  // added to each car's start record value when the car is placed
};

struct ScenarioCarConfig {
  int32_t place_mode;    // 1: start in the car's pit stall; otherwise at position
  Vector3D position;     // m, x and z used
  int32_t line_mode;     // 0 center line, 1 the car's own AI line, else none
  Vector3D direction;    // x and z used when no line is chosen
  int32_t speed_mode;    // 0: the AI line's speed at the nearest segment; otherwise speed
  float speed;           // m/s
  int32_t value;         // handed to the placement record, plus the configuration's offset
};

enum ScenarioEventType : int32_t {
  SCENARIO_EVENT_NONE = 0,
  SCENARIO_EVENT_BLOW_TIRE = 1,
  SCENARIO_EVENT_PUSH = 2,
  SCENARIO_EVENT_AI_PIT = 3,
  SCENARIO_EVENT_AI_SPEED = 4,
  SCENARIO_EVENT_TIRE_WEAR = 5,
  SCENARIO_EVENT_FUEL = 6,
  SCENARIO_EVENT_TYPE_COUNT = 7,
};

struct ScenarioEvent {
  float time;     // s of race clock since the last (re)start
  int32_t car;    // car number
  int32_t type;   // ScenarioEventType; other values are consumed doing nothing
  float value;    // meaning depends on the type

  // False while now is before the event's time; otherwise calls the type's handlers in
  // registration order (none for a type outside 0..6) and returns true.
  bool Fire(float now) const;
};

static_assert(sizeof(ScenarioConfig) == 12);
static_assert(sizeof(ScenarioCarConfig) == 44);
static_assert(sizeof(ScenarioEvent) == 16);

using ScenarioHandler = void (*)(const ScenarioEvent&);

constexpr int SCENARIO_MAX_EVENTS = 256;
constexpr int SCENARIO_MAX_HANDLERS = 4;   // per event type

// Zeroes the configuration and the car records and empties the event list; handlers stay.
void ScenarioReset();
// Empties every handler list.
void ScenarioEnd();
// Orders the events by time, ascending; done once as the race starts.
void ScenarioSortEvents();
// Back to the first event: the whole script runs again from race clock 0.
void ScenarioRestart();
// Fires, in list order, every event due at now (s of race clock).
void ScenarioUpdate(float now);
// Appends h to the handlers of type; fatal for a bad type, a full list or a repeat.
void ScenarioAddHandler(int type, ScenarioHandler h);

bool ScenarioIsLive();
// The configuration when live, else null.
const ScenarioConfig* ScenarioGetConfig();
// The start record of car idx; only while live.
const ScenarioCarConfig* ScenarioGetCarConfig(int idx);
