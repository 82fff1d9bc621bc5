#include "core/bgscenario.h"

#include <cstring>

#include "core/exportutil.h"
#include "core/phystask.h"
#include "core/sarray.h"
#include "core/util.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

// The library's records are the host's, byte for byte.
static_assert(sizeof(ScenarioConfig) == sizeof(PhysScenarioConfig));
static_assert(sizeof(ScenarioCarConfig) == sizeof(PhysScenarioCarConfig));
static_assert(offsetof(ScenarioCarConfig, position) == offsetof(PhysScenarioCarConfig, position));
static_assert(offsetof(ScenarioCarConfig, direction) == offsetof(PhysScenarioCarConfig, direction));
static_assert(offsetof(ScenarioCarConfig, value) == offsetof(PhysScenarioCarConfig, value));
static_assert(sizeof(ScenarioEvent) == sizeof(PhysScenarioEvent));
static_assert(offsetof(ScenarioEvent, value) == offsetof(PhysScenarioEvent, value));
static_assert(sizeof(CarWheelSet) / sizeof(Wheel*) == WHEELS_PER_CAR);

namespace {

constexpr float PUSH_IMPULSE = 8900.0f;        // N*s, a standard push
constexpr float PUSH_MIN_SCALE = 0.1f;         // |value| at or below it gives the standard push
constexpr float PUSH_POINT_AHEAD = 10.0f;      // m ahead of the car's origin along its Z axis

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

void GetWheels(Car* car, CarWheelSet& out) {
  Wheel* wheels = car->GetWheels();
  for (int i = 0; i < WHEELS_PER_CAR; ++i) out[i] = &wheels[i];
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

void ScenarioBegin() {
  ScenarioReset();
  ScenarioAddHandler(SCENARIO_EVENT_BLOW_TIRE, ScenarioOnBlowTire);
  ScenarioAddHandler(SCENARIO_EVENT_PUSH, ScenarioOnPush);
  ScenarioAddHandler(SCENARIO_EVENT_TIRE_WEAR, ScenarioOnTireWear);
  ScenarioAddHandler(SCENARIO_EVENT_FUEL, ScenarioOnFuel);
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

// ---- The library's handlers ----

int ScenarioBlowTireWheel(float value) {
  // Range first: converting NaN or a float beyond any int is undefined. Every value in
  // (-1, 4) truncates into -0..3, so no valid wheel is lost.
  if (!(value > -1.0f && value < static_cast<float>(WHEELS_PER_CAR))) return -1;
  return static_cast<int>(value);
}

void ScenarioPushOf(const Frame& frame, float value, Vector3D& impulse, Vector3D& point) {
  const float scale = Abs(value) > PUSH_MIN_SCALE ? PUSH_IMPULSE * value : PUSH_IMPULSE;
  Vector3D::Scale(impulse, frame.rotation.row[0], scale);
  Vector3D::AddScaled(point, frame.origin, frame.rotation.row[2], PUSH_POINT_AHEAD);
}

void ScenarioBlowTireOn(const CarWheelSet& wheels, float value) {
  const int w = ScenarioBlowTireWheel(value);
  if (w >= 0) wheels[w]->BlowTire();
}

void ScenarioSetTireWearOn(const CarWheelSet& wheels, float value) {
  const float tread = Clamp(value, 0.0f, 1.0f);
  for (Wheel* wheel : wheels) wheel->SetTread(tread, tread, tread);
}

void ScenarioOnBlowTire(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  CarWheelSet wheels;
  GetWheels(car, wheels);
  ScenarioBlowTireOn(wheels, e.value);
}

void ScenarioOnPush(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  Vector3D impulse;
  Vector3D point;
  ScenarioPushOf(car->GetFrame(), e.value, impulse, point);
  car->ApplyImpulse(impulse, point);
}

void ScenarioOnTireWear(const ScenarioEvent& e) {
  Car* car = FindCar(e.car);
  if (car == nullptr) return;
  CarWheelSet wheels;
  GetWheels(car, wheels);
  ScenarioSetTireWearOn(wheels, e.value);
}

void ScenarioOnFuel(const ScenarioEvent& e) {
  if (Car* car = FindCar(e.car)) car->SetFuelFraction(e.value);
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
