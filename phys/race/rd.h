// The race director, the one authority on the race result. Here: the listener through which
// the official-event generator hands it official time, tick by tick, and the merged official
// events in between.
#pragma once

#include <cstdint>

#include "race/official-event.h"

// What the director answers to a tick of official time.
struct TickResult {
  enum Kind : int32_t { CONTINUE = 0, STOP_TIME = 1 };

  int32_t kind = CONTINUE;
  int32_t tick = 0;   // STOP_TIME: official time stops when it reaches this tick

  static TickResult Continue() { return TickResult{}; }
  static TickResult StopAt(int32_t tick) { return TickResult{STOP_TIME, tick}; }
};

// Official time reaches every tick once, in increasing order; an event arrives only after the
// tick it lies in; nothing arrives while time is stopped.
class IOfficialEventListener {
 public:
  virtual ~IOfficialEventListener() = default;
  // May ask to stop time at a tick not before this one.
  virtual TickResult OnTick(int tick) = 0;
  virtual void OnEvent(const OfficialEvent& event) = 0;
  virtual void OnStopTime(int tick) = 0;
};
