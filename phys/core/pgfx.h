// Bridge to the host's GFX module (debug drawing): the library's copy of its callback
// table and the installers. Wrappers for its operations are declared here as they are built.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(GFX);
