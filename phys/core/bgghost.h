// Bridge to the host's GHOST module: a recorded driving line (24-byte points, position then
// velocity) and its lap time. Owns the library's copy of the callback table; the ghost-line
// resource reads the line, the AI the lap time.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(GHOST);

// Fills up to capacity points and returns how many were written, never outside 0..capacity.
int GHOSTGhostGetLineData(void* points, int capacity);
float GHOSTGhostGetLineTime();   // s
