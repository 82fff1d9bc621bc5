#include "presentation/ghostcar.h"

#include "core/bgmem.h"

GhostCar* CreateGhostCarPhob() { return new ("GhostCar", NewTag{}) GhostCar(); }

// No ghost lap has been handed over, so none is kept.
void GhostCarFreeInitialGhost() {}
