// A car's local progress generator: turns what its race-control proxy reports (scoring-section
// crossings, pit intentions and status, retirement, mayhem, readiness to skip the yellow flag)
// into numbered official events, keeps them until the end of the tick and flushes them, then
// one affirmation, into the official-event generator chain. One per car this machine simulates
// for the race, owned by the car's proxy; a repeat filter in front drops what the car already
// said, and the proxy talks only to the filter.
#pragma once

#include <cstdint>

#include "race/official-event.h"
#include "track/ideal.h"

class IOfficialEventGenerator;

// Operations in the order of the interface's slots.
class ILocalProgressGenerator {
 public:
  virtual ~ILocalProgressGenerator() = default;
  virtual int GetCarNumber() const = 0;
  virtual void NotifyPitIntention(int tick, const PitIntention& intention) = 0;
  virtual void NotifyPitStatus(int tick, const PitStatus& status) = 0;
  virtual void NotifyIsDNFing(int tick) = 0;
  virtual void NotifyMayhem(int tick, const MayhemReport& report) = 0;
  // The crossings of one tick in the order of travel.
  virtual void NotifySegmentCross(int tick, const SectionCrossingList& crossings) = 0;
  virtual void NotifyReadyToSYF(int tick, const ReadyToSYF& ready) = 0;
  // The director started `round` at official tick `tick` (the tick official time stopped at);
  // the lap and the retirement carry over.
  virtual void NewRound(int tick, uint8_t round) = 0;
  // The queued events oldest first, then the affirmation {car, last seq, tick}.
  virtual void Flush(int tick, IOfficialEventGenerator* generator) = 0;
  virtual void SetLap(int lap) = 0;
  // A race reset: lap 0, not retired, numbering from the round's opening event.
  virtual void Reset(uint8_t round) = 0;
};

// The generator of the car, reset to the round, behind its repeat filter; deleting the filter
// deletes both.
ILocalProgressGenerator* MakeLocalProgressGenerator(int car, uint8_t round);
// Wraps `inner`, which the filter then owns.
ILocalProgressGenerator* MakeRedundantEventInhibitingShim(ILocalProgressGenerator* inner);

// Ticks that must pass between two mayhem reports of a car for the second to count.
constexpr int MAYHEM_REPEAT_TICKS = 236;
// Events a car may queue between two flushes.
constexpr int LOCAL_PROGRESS_QUEUE_EVENTS = 32;
