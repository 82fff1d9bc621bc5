// The delaying test shim of the official-event chain: holds back every official event and
// affirmation for 3 to 5 ticks (drawn from the misc random stream) before it hands them to the
// generator it wraps and owns, so that a race can be run as if its events came over a slow
// link. A car's events keep their order. Outermost in the chain when its switch (in
// result-stream) is on.
#pragma once

class IOfficialEventGenerator;

// Items one car's list holds before the oldest is forced out.
constexpr int MAX_DELAYED_EVENTS = 64;
// Affirmations held, of all cars.
constexpr int MAX_DELAYED_AFFIRMATIONS = 3072;
// A delay is drawn from [MIN, MAX) ticks.
constexpr int DELAY_MIN_TICKS = 3;
constexpr int DELAY_MAX_TICKS = 6;

// Allocated as "delay-oeg".
IOfficialEventGenerator* MakeDelayLossOEG(IOfficialEventGenerator* inner);
