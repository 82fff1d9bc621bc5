// Bridge to the host's CARDATA module: a car's garage set-up (49 floats) and upgrades (18 floats)
// by car number. Owns the library's copy of the callback table; the car asks when it is built,
// and a player's car asks for its set-up again at every reset.
#pragma once

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(CARDATA);

// The host writes the car's 49 garage set-up floats into destination.
void CARDATAWorldGetSetupByCarNumber(float* destination, int car_number);
// The host writes the car's 18 upgrade floats into destination.
void CARDATAWorldGetUpgradesByCarNumber(float* destination, int car_number);
