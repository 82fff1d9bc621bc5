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

// What the merger tells the multiplayer shim before it hands on an event received from
// another player: the streams it holds (cars 0 .. count - 1) and whether a car's stream can
// take one more event.
class IResultStreams {
 public:
  virtual int GetStreamCount() const = 0;
  virtual bool HasRoomFor(int car) const = 0;

 protected:
  ~IResultStreams() = default;
};

struct RemoteCarRules;

// The parts of the chain that not every race has.
struct OfficialEventChainShims {
  bool log_generator = false;                    // the logging shim around the merger
  const RemoteCarRules* multiplayer = nullptr;   // the multiplayer shim, with these rules
  bool delay = false;                            // the delaying test shim, outermost
};

// One stream per car number 0 .. car_count - 1, every stream in `round`, inside the race's
// chain: the merger, the multiplayer shim in a multiplayer race, the encoding test outermost.
IOfficialEventGenerator* MakeOfficialEventGenerator(int car_count, bool multiplayer, uint8_t round);
// The merger alone.
IOfficialEventGenerator* MakeOfficialEventMerger(int car_count, uint8_t round);
// The chain with the given shims, innermost first: the merger, the logging shim, the
// multiplayer shim, the encoding test, the delaying shim.
IOfficialEventGenerator* MakeOfficialEventChain(int car_count, uint8_t round,
                                                const OfficialEventChainShims& shims);

// Events one car's stream holds while official time waits for the other cars.
constexpr int RESULT_STREAM_EVENTS = 320;
