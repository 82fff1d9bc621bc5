// Deity events: every decision of the race director reaches the rest of the library as one of
// these small records, passed by reference to the one observer the director was made with
// (the race-control view). The records are plain values; an observer copies what it keeps.
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "race/official-event.h"

enum RaceFlag : int32_t {
  RF_YELLOW_ROLLING_START = 0,
  RF_YELLOW_STAGE = 1,
  RF_YELLOW_MAYHEM = 2,
  RF_YELLOW_END_OF_RACE = 3,
  RF_GREEN = 4,
};

// Places are 0-based, car numbers 0..47 in every record.
struct DeityLapEvent {
  enum Type : int32_t { Synthetic = 0, Actual = 1 };

  Type type;
  int32_t car;
  int32_t lap;                 // the lap just completed
  int32_t place;
  FixedPointTime laptime;
  FixedPointTime cross_time;   // official time of the line crossing
};

struct DeityFinishEvent {
  int32_t car;
  int32_t mrlap;   // the car's most recent lap
  int32_t place;
  FixedPointTime time;
};

struct DeityFinishedStageEvent {
  int32_t car;
};

struct DeityCarPlaceChangedEvent {
  int32_t car;
  int32_t place;   // the new place
};

struct DeityCarBlackFlagEvent {
  int32_t car;
  uint16_t mask;   // penalty bits
};

struct DeityNewRoundEvent {
  int32_t tick;
  uint8_t event_round;
};

struct DeitySYFBeginEvent {};

struct DeitySYFCarEvent {
  enum Outcome : int32_t { O_FREE_PASS = 0, O_WAVED_AROUND = 1, O_UNREMARKABLE = 2, O_INVALID = 3 };
  enum Action : int32_t { A_PITTED = 0, A_DID_NOT_PIT = 1, A_DID_NOT_PARTICIPATE = 2, A_INVALID = 3 };

  int32_t car;
  Outcome outcome;
  Action action;
  int32_t current_lap;
  PitIntention pit_intention;
};

struct DeitySYFEndEvent {
  int32_t new_physics_tick;
};

struct DeityFlagEvent {
  RaceFlag t;
  bool has_gwc_extension_occurred;
};

struct DeityPitStatusEvent {
  enum Status : int32_t { Open = 0, Closed = 1, Invalid = 2 };

  Status status;
};

struct DeityRollingStartPosEvent {
  int32_t car;
  int32_t pos;   // 0-based rolling-start position; -99 for none
};

struct DeityStatus {
  int32_t laps;
  int32_t v_tick;
  FixedPointTime hard_time_left;
  FixedPointTime session_time_left;
  int32_t gf_tick;
  int32_t syf_tick;   // official time stops here for a skip-yellow-flag decision; -1 none
};

// The receiver of the race director's decisions. Operations in the order of the slots.
class IDeityEventObserver {
 public:
  virtual ~IDeityEventObserver() = default;
  virtual void OnLapEvent(const DeityLapEvent& event) = 0;
  virtual void OnFinishEvent(const DeityFinishEvent& event) = 0;
  virtual void OnFinishedStageEvent(const DeityFinishedStageEvent& event) = 0;
  virtual void OnCarPlaceChangedEvent(const DeityCarPlaceChangedEvent& event) = 0;
  virtual void OnCarBlackFlagEvent(const DeityCarBlackFlagEvent& event) = 0;
  virtual void OnNewRoundEvent(const DeityNewRoundEvent& event) = 0;
  // Official time has stopped during a caution: the rest of it may now be skipped.
  virtual void NotifyReadyToSkipYellowFlag() = 0;
  virtual void OnSYFBeginEvent(const DeitySYFBeginEvent& event) = 0;
  // Returns the scoring segment of the position where the car was placed.
  virtual int OnSYFCarEvent(const DeitySYFCarEvent& event) = 0;
  virtual void OnSYFEndEvent(const DeitySYFEndEvent& event) = 0;
  virtual void OnFlagEvent(const DeityFlagEvent& event) = 0;
  virtual void OnPitStatusEvent(const DeityPitStatusEvent& event) = 0;
  virtual void OnRollingStartPosEvent(const DeityRollingStartPosEvent& event) = 0;
  virtual void OnStatus(const DeityStatus& event) = 0;
};
