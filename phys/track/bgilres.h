// Bridge to the host's CL module (track centerline): the library's copy of its callback
// table and the installers. Wrappers for its operations are declared here as they are built.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(CL);

// Frees the built track-line package; a later request builds it again.
void BGILResFree();
