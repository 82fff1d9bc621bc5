// The race director, the one authority on the race result: the listener through which the
// official-event generator hands it official time, tick by tick, and the merged official
// events in between, and the director as the race-control view drives it. The view owns the
// one director of a session and gives it the generator chain every tick.
#pragma once

#include <cstdint>

#include "race/official-event.h"

class IOfficialEventGenerator;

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

class IDeity {
 public:
  virtual ~IDeity() = default;
  // Every race (re)start, before the cars are reset: a new round begins.
  virtual void PreReset() = 0;
  // Every tick: official time and the merged events flow in from the chain.
  virtual void DeliverEvents(IOfficialEventGenerator* generator) = 0;
  virtual uint8_t GetRound() const = 0;
};

// A new director; it is already prepared for its first start (so in the round after the first).
IDeity* MakeNDeity();
