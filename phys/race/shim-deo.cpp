// The shims around race control's event interfaces: the host's reset and unload calls.
#include "core/exportutil.h"

PHYS_EXPORT int ShimReset(void) { return 0; }
PHYS_EXPORT void ShimUnloadDLL(void) {}
