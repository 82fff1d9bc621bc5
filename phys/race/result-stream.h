// The official-event generator: where every car's stream of official events and affirmations
// meets. It hands the race director one stream in a fixed order (time, then number, then car),
// interleaved with the ticks of official time, and lets official time advance only as far as
// every car has affirmed; the director may stop official time at a tick and resume it later.
// Decorators implement the same interface around it; the race-control view holds the outermost.
#pragma once

#include <cstdint>

#include "race/official-event.h"

class IOfficialEventListener;

// Operations in the order of the interface's slots.
class IOfficialEventGenerator {
 public:
  virtual ~IOfficialEventGenerator() = default;
  // A race reset: every stream moves to `round`, official time starts again from tick 0.
  virtual void Reset(uint8_t round) = 0;
  virtual void NewEvent(const OfficialEvent& event) = 0;
  virtual void NewAffirmation(const Affirmation& affirmation) = 0;
  // Hands over what is complete. False when official time stopped during this call.
  virtual bool Generate(IOfficialEventListener* listener) = 0;
  // The director started `round` at official tick `tick`.
  virtual void NewRound(int tick, uint8_t round) = 0;
  virtual void ResumeTime() = 0;
};

// One stream per car number 0 .. car_count - 1, every stream in `round`.
IOfficialEventGenerator* MakeOfficialEventGenerator(int car_count, bool multiplayer, uint8_t round);

// Events one car's stream holds while official time waits for the other cars.
constexpr int RESULT_STREAM_EVENTS = 320;
