#include "core/bgscenario.h"

#include <cstring>

#include "core/exportutil.h"
#include "core/sarray.h"
#include "core/util.h"

// The library's records are the host's, byte for byte.
static_assert(sizeof(ScenarioConfig) == sizeof(PhysScenarioConfig));
static_assert(sizeof(ScenarioCarConfig) == sizeof(PhysScenarioCarConfig));
static_assert(offsetof(ScenarioCarConfig, position) == offsetof(PhysScenarioCarConfig, position));
static_assert(offsetof(ScenarioCarConfig, direction) == offsetof(PhysScenarioCarConfig, direction));
static_assert(offsetof(ScenarioCarConfig, value) == offsetof(PhysScenarioCarConfig, value));
static_assert(sizeof(ScenarioEvent) == sizeof(PhysScenarioEvent));
static_assert(offsetof(ScenarioEvent, value) == offsetof(PhysScenarioEvent, value));

namespace {

using HandlerList = SimpleArray<ScenarioHandler, SCENARIO_MAX_HANDLERS>;
constexpr const char* HANDLER_LIST_NAME = "scenario/event_handler_list";

ScenarioConfig g_config = {};
ScenarioCarConfig g_car[MAX_CARS] = {};
SimpleArray<ScenarioEvent, SCENARIO_MAX_EVENTS> g_evt("scenario/g_evt");
HandlerList g_evt_h[SCENARIO_EVENT_TYPE_COUNT] = {
    HandlerList(HANDLER_LIST_NAME), HandlerList(HANDLER_LIST_NAME),
    HandlerList(HANDLER_LIST_NAME), HandlerList(HANDLER_LIST_NAME),
    HandlerList(HANDLER_LIST_NAME), HandlerList(HANDLER_LIST_NAME),
    HandlerList(HANDLER_LIST_NAME),
};
int g_fire_index = 0;   // the next event of g_evt to fire

template <class T, int N>
constexpr int ArrayCount(const T (&)[N]) {
  return N;
}

int CompareEventTimes(const void* a, const void* b) {
  return CompareFloat(static_cast<const ScenarioEvent*>(a)->time,
                      static_cast<const ScenarioEvent*>(b)->time);
}

void CheckCarIndex(int idx) {
  BG_ASSERT(idx >= 0);
  BG_ASSERT_TEXT(idx < ArrayCount(g_car), "idx < ARRAY_N(g_car)");
}

}  // namespace

bool ScenarioEvent::Fire(float now) const {
  if (now < time) return false;
  if (type < 0 || type >= ArrayCount(g_evt_h)) return true;
  const HandlerList& handlers = g_evt_h[type];
  for (int i = 0; i < handlers.Count(); ++i) handlers[i](*this);
  return true;
}

void ScenarioReset() {
  g_config = {};
  for (ScenarioCarConfig& car : g_car) car = {};
  g_evt.Clear();
  g_fire_index = 0;
}

void ScenarioEnd() {
  for (HandlerList& handlers : g_evt_h) handlers.Clear();
}

void ScenarioSortEvents() { g_evt.Sort(CompareEventTimes); }

void ScenarioRestart() { g_fire_index = 0; }

void ScenarioUpdate(float now) {
  while (g_fire_index < g_evt.Count()) {
    if (!g_evt[g_fire_index].Fire(now)) break;
    ++g_fire_index;
  }
}

void ScenarioAddHandler(int et, ScenarioHandler h) {
  BG_ASSERT(et >= 0);
  BG_ASSERT_TEXT(et < ArrayCount(g_evt_h), "et < ARRAY_N(g_evt_h)");
  HandlerList& el = g_evt_h[et];
  BG_ASSERT(el.CanAdd(1));
  BG_ASSERT(!el.Contains(h));
  el.Add(h);
}

bool ScenarioIsLive() { return g_config.flags != 0; }

const ScenarioConfig* ScenarioGetConfig() { return ScenarioIsLive() ? &g_config : nullptr; }

const ScenarioCarConfig* ScenarioGetCarConfig(int idx) {
  BG_ASSERT(ScenarioIsLive());
  CheckCarIndex(idx);
  return &g_car[idx];
}

// ---- Exports ----

PHYS_EXPORT void ScenarioSetConfig(const PhysScenarioConfig* config) {
  GuardedExport([&] {
    BG_ASSERT_TEXT(config != nullptr, "config != NULL");
    ScenarioReset();
    std::memcpy(&g_config, config, sizeof(g_config));
  });
}

PHYS_EXPORT void ScenarioSetCarConfig(int idx, const PhysScenarioCarConfig* config) {
  GuardedExport([&] {
    CheckCarIndex(idx);
    BG_ASSERT_TEXT(config != nullptr, "config != NULL");
    std::memcpy(&g_car[idx], config, sizeof(g_car[idx]));
  });
}

// Unguarded: works after the library has failed; a full list has no export to return to.
PHYS_EXPORT void ScenarioAddEvent(const PhysScenarioEvent* event) {
  BG_ASSERT_TEXT(event != nullptr, "event != NULL");
  ScenarioEvent& slot = g_evt.Append();
  std::memcpy(&slot, event, sizeof(slot));
}
