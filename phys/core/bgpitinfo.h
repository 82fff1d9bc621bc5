// Bridge to the host's PITINFO module (pit-road and rolling-start facts): the library's copy of its callback
// table and the installers. Wrappers for its operations are declared here as they are built.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(PITINFO);

// Puts every pit-information cache back to "not known"; the heap's start calls it.
void BGPitInfoResetCache();
