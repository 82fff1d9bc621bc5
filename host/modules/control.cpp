// Host module CONTROL (controllers): hands out one handle per (controller, control number),
// reads the scripted control states and keeps every force output.
#include <cstdint>

#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

ControlState g_control;

const ControlState::Control& ControlOf(ControlHandle handle) {
  static const ControlState::Control absent{false, false, 0.0f, false};
  uintptr_t k = reinterpret_cast<uintptr_t>(handle);
  if (k == 0 || k > g_control.handles.size()) return absent;
  auto it = g_control.controls.find(g_control.handles[k - 1]);
  static const ControlState::Control fallback{};
  return it == g_control.controls.end() ? fallback : it->second;
}

ControlHandle ControlGet(int control, int controller) {
  Host::Instance().calls.Add("CONTROL", "ControlGet");
  std::pair<int, int> key{controller, control};
  size_t k = 0;
  while (k < g_control.handles.size() && g_control.handles[k] != key) ++k;
  if (k == g_control.handles.size()) g_control.handles.push_back(key);
  return reinterpret_cast<ControlHandle>(static_cast<uintptr_t>(k + 1));
}

float ControlReadAnalog(ControlHandle control) {
  Host::Instance().calls.Add("CONTROL", "ControlReadAnalog");
  return ControlOf(control).analog;
}

bool ControlIsDigital(ControlHandle control) {
  Host::Instance().calls.Add("CONTROL", "ControlIsDigital");
  return ControlOf(control).digital;
}

bool ControlReadDigital(ControlHandle control) {
  Host::Instance().calls.Add("CONTROL", "ControlReadDigital");
  return ControlOf(control).pressed;
}

bool ControlExists(ControlHandle control) {
  Host::Instance().calls.Add("CONTROL", "ControlExists");
  return ControlOf(control).exists;
}

void AddForce(const char* operation, int controller, std::vector<float> values) {
  if (Host::Instance().calls.Add("CONTROL", operation))
    g_control.forces.push_back({operation, controller, std::move(values)});
}

void ControlSetRumbleForce(int controller, float a, float b, float c, float d, float e, float f) {
  AddForce("ControlSetRumbleForce", controller, {a, b, c, d, e, f});
}

void ControlSetForceFeedback(int controller, float a, float b, float c) {
  AddForce("ControlSetForceFeedback", controller, {a, b, c});
}

void ControlClearForces(int controller) { AddForce("ControlClearForces", controller, {}); }

}  // namespace

ControlState& ControlModule() { return g_control; }

CONTROLCallbacks MakeCONTROLTable() {
  g_control = ControlState{};
  CONTROLCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.ControlGet = &ControlGet;
  table.ControlReadAnalog = &ControlReadAnalog;
  table.ControlIsDigital = &ControlIsDigital;
  table.ControlReadDigital = &ControlReadDigital;
  table.ControlExists = &ControlExists;
  table.ControlSetRumbleForce = &ControlSetRumbleForce;
  table.ControlSetForceFeedback = &ControlSetForceFeedback;
  table.ControlClearForces = &ControlClearForces;
  return table;
}

}  // namespace host
