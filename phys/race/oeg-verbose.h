// The logging shim of the official-event generator: one log line per call ("OEG:" and the
// call), then the call forwarded to the generator it wraps and owns. Stands directly around the
// merger when its switch (in result-stream) is on.
#pragma once

class IOfficialEventGenerator;

// The affirmation line has a switch of its own: one line per car and tick.
constexpr bool LOG_OEG_AFFIRMATIONS = false;

// Allocated as "debug-oeg".
IOfficialEventGenerator* MakeVerboseShimOEG(IOfficialEventGenerator* inner,
                                            bool log_affirmations = LOG_OEG_AFFIRMATIONS);
