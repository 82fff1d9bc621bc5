// Bridge to the host's EVENT module: game events for the host's presentation. Owns the
// library's copy of the callback table; the player's driver and the spotter send viewport
// events, whose numbers are theirs.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(EVENT);

void EVENTEventSend(int event);   // part of the host's table; nothing sends it
void EVENTEventSendViewport(int viewport, int event);
