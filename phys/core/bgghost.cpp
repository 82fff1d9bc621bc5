#include "core/bgghost.h"

BRIDGE_DEFINE_TABLE(GHOST)
BRIDGE_DEFINE_SLOT_INSTALLER(GHOST, GhostGetLineData)
BRIDGE_DEFINE_SLOT_INSTALLER(GHOST, GhostGetLineTime)

int GHOSTGhostGetLineData(void* points, int capacity) {
  int written = BRIDGE_CALL(GHOST, GhostGetLineData, points, capacity);
  // The count indexes the caller's buffer: a host that claims more than it was given room for
  // (or a negative count) must not send the reader past the buffer.
  if (written < 0) return 0;
  return written > capacity ? capacity : written;
}

float GHOSTGhostGetLineTime() { return BRIDGE_CALL_FLOAT(GHOST, GhostGetLineTime); }
