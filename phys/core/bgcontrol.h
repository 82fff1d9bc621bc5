// Bridge to the host's CONTROL module: controller reads and force output. Owns the library's
// copy of the callback table. The controller input of the player's drivers is the only caller;
// a control is an opaque handle of the host's that the library only passes back.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(CONTROL);

ControlHandle CONTROLControlGet(int control_number, int controller);
float CONTROLControlReadAnalog(ControlHandle control);
bool CONTROLControlIsDigital(ControlHandle control);    // read it with CONTROLControlReadDigital
bool CONTROLControlReadDigital(ControlHandle control);  // button state
bool CONTROLControlExists(ControlHandle control);
// The six rumble and the three force-feedback values are the controller input's; passed unchanged.
void CONTROLControlSetRumbleForce(int controller, float f0, float f1, float f2, float f3, float f4,
                                  float f5);
void CONTROLControlSetForceFeedback(int controller, float f0, float f1, float f2);
void CONTROLControlClearForces(int controller);
