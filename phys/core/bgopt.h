// Bridge to the host's OPT module: player and game options by key. Owns the library's copy of
// the callback table. Each wrapper takes the caller's variable holding the default, passes the
// default to the host and stores the host's answer back (a host without the option answers the
// default, so the variable keeps it).
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(OPT);

void OPTOptionsGetControllerReal(int controller, const char* key, float* value);
void OPTOptionsGetControllerBool(int controller, const char* key, bool* value);
void OPTOptionsGetPlayerBool(int player, const char* key, bool* value);
void OPTOptionsGetGameBool(const char* key, bool* value);
