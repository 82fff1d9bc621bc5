#include "core/bgcontrol.h"

BRIDGE_DEFINE_TABLE(CONTROL)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlGet)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlReadAnalog)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlIsDigital)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlReadDigital)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlExists)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlSetRumbleForce)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlSetForceFeedback)
BRIDGE_DEFINE_SLOT_INSTALLER(CONTROL, ControlClearForces)

ControlHandle CONTROLControlGet(int control_number, int controller) {
  return BRIDGE_CALL(CONTROL, ControlGet, control_number, controller);
}

float CONTROLControlReadAnalog(ControlHandle control) {
  return BRIDGE_CALL_FLOAT(CONTROL, ControlReadAnalog, control);
}

bool CONTROLControlIsDigital(ControlHandle control) {
  return BRIDGE_CALL(CONTROL, ControlIsDigital, control);
}

bool CONTROLControlReadDigital(ControlHandle control) {
  return BRIDGE_CALL(CONTROL, ControlReadDigital, control);
}

bool CONTROLControlExists(ControlHandle control) {
  return BRIDGE_CALL(CONTROL, ControlExists, control);
}

void CONTROLControlSetRumbleForce(int controller, float f0, float f1, float f2, float f3, float f4,
                                  float f5) {
  BRIDGE_CALL(CONTROL, ControlSetRumbleForce, controller, f0, f1, f2, f3, f4, f5);
}

void CONTROLControlSetForceFeedback(int controller, float f0, float f1, float f2) {
  BRIDGE_CALL(CONTROL, ControlSetForceFeedback, controller, f0, f1, f2);
}

void CONTROLControlClearForces(int controller) {
  BRIDGE_CALL(CONTROL, ControlClearForces, controller);
}
