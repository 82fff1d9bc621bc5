// The logging shims of the race director's two sides: ShimDEO around the observer it reports
// deity events to, ShimOEL around the listener the official-event generator feeds. Each
// writes one log line per call and forwards the call unchanged; neither owns what it wraps.
// They stand in the running system only when their switches (in robs and rd) are on.
#pragma once

class IDeityEventObserver;
class IOfficialEventListener;

// The tick line of ShimOEL has a switch of its own.
constexpr bool LOG_OFFICIAL_TICKS = false;

// Allocated as "Shim-DEO"; log prefix "DEO:".
IDeityEventObserver* MakeShimDEO(IDeityEventObserver* inner);
// Allocated as "shim-eol"; log prefix "OEL:".
IOfficialEventListener* MakeShimOEL(IOfficialEventListener* inner,
                                    bool log_ticks = LOG_OFFICIAL_TICKS);
