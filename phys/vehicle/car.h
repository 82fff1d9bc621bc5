// The car: its set-up, controls, damage and per-tick dynamics. The car module grows here; for
// now it holds the engine's overheating limit, set at load.
#pragma once

#include "core/math.h"

// Engine heat above which the engine is overheating; a repair sets the engine heat from it.
inline const float ENGINE_OVERHEAT_LIMIT = FahrenheitToKelvin(240.0f);  // 240 degF -> 387.55554 K
