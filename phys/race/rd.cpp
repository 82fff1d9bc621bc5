// Race director: the exports of race control that the host may call but that change nothing.
#include "core/exportutil.h"

PHYS_EXPORT void MultiSetHardTimeLimit(void) {}
PHYS_EXPORT void DeityDebugAdjustCar(void) {}
PHYS_EXPORT void DeityDebugSetLapCount(void) {}
PHYS_EXPORT void YFDebugGetInfo(void) {}
PHYS_EXPORT void YMGetInfo(void) {}
