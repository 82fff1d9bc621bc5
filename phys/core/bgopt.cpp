#include "core/bgopt.h"

BRIDGE_DEFINE_TABLE(OPT)
BRIDGE_DEFINE_SLOT_INSTALLER(OPT, OptionsGetControllerReal)
BRIDGE_DEFINE_SLOT_INSTALLER(OPT, OptionsGetControllerBool)
BRIDGE_DEFINE_SLOT_INSTALLER(OPT, OptionsGetPlayerBool)
BRIDGE_DEFINE_SLOT_INSTALLER(OPT, OptionsGetGameBool)

void OPTOptionsGetControllerReal(int controller, const char* key, float* value) {
  *value = BRIDGE_CALL_FLOAT(OPT, OptionsGetControllerReal, controller, key, *value);
}

void OPTOptionsGetControllerBool(int controller, const char* key, bool* value) {
  *value = BRIDGE_CALL(OPT, OptionsGetControllerBool, controller, key, *value);
}

void OPTOptionsGetPlayerBool(int player, const char* key, bool* value) {
  *value = BRIDGE_CALL(OPT, OptionsGetPlayerBool, player, key, *value);
}

void OPTOptionsGetGameBool(const char* key, bool* value) {
  *value = BRIDGE_CALL(OPT, OptionsGetGameBool, key, *value);
}
