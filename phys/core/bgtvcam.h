// Bridge to the host's TVCAM module: the track's TV-camera origins (12-byte records) and
// cameras (92-byte records) by index. Owns the library's copy of the callback table; the camera
// director asks index 0, 1, 2 ... until the host has no more.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(TVCAM);

// True when the host filled the record; the host answers with a 32-bit integer, non-zero for yes.
bool TVCAMGetOrigin(void* origin_record, int index);
bool TVCAMGetData(void* camera_record, int index);
