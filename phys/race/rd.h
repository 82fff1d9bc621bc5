// The race director, the one authority on the race result. It implements two interfaces:
// IDeity, what the race-control view asks of it (resets, time limits, faked results, the
// skip-yellow-flag, gaps), and IOfficialEventListener, through which the official-event
// generator hands it official time, tick by tick, and the merged official events in between.
// Everything it decides goes out as deity events to its one observer (deity-events.h).
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "core/sarray.h"
#include "race/official-event.h"

class IDeityEventObserver;
class IOfficialEventGenerator;

// Cars and scoring segments per lap the director can hold.
constexpr int DEITY_MAX_CARS = 48;
constexpr int MAX_SCORING_SEGMENTS = 64;
// Player cars the configuration lists.
constexpr int DEITY_MAX_PLAYER_CARS = 4;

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

// The distance between two cars of a race: whole laps, a time, or nothing known.
struct DeityGap {
  enum Kind : int32_t { LAPS = 0, TIME = 1, NONE = 2 };

  int32_t kind = NONE;
  int32_t laps = 0;                                 // LAPS
  FixedPointTime time = FixedPointTime::Zero();     // TIME
};

// Session modes race control tells apart (the game options' session word).
constexpr int32_t SESSION_MODE_MULTIPLAYER = 3;
constexpr int32_t SESSION_MODE_SCENARIO = 4;

// Flag rules (the game options' word at offset 12): 0 none, 1 pit-road penalties, 2 penalties
// and cautions from mayhem.
constexpr int32_t FLAG_RULES_PENALTIES = 1;
constexpr int32_t FLAG_RULES_MAYHEM_CAUTIONS = 2;

// The director's configuration, built afresh by the view whenever it needs one.
struct DeityConfiguration {
  DeityConfiguration() : player_cars("DeityConfiguration::player_cars") {}

  int32_t session_mode = 0;
  int32_t race_mode = 0;                   // RaceMode
  int32_t flag_rules = 0;
  int32_t qualify_format = 0;              // game option word 0, handed to qualifying
  int32_t track_type = 0;
  uint8_t sleepy_practice = 0;
  uint8_t restart_weekend = 0;
  uint8_t grid_by_car_number = 0;
  uint8_t first_qualify_lapcross_is_ignored = 0;
  int32_t race_laps = 0;
  int32_t car_count = 0;                   // race cars, numbered 0 .. car_count - 1
  int16_t scoring_segments = 0;
  FixedPointTime pit_lane_time = FixedPointTime::Zero();   // a lap at pit speed
  float pit_speed = 0.0f;                  // m/s
  float ai_lap_time = 0.0f;                // s, the default computer car's target lap time
  SimpleArray<int, DEITY_MAX_PLAYER_CARS> player_cars;   // in car-number order
};

// What the director is told of the cars when it fakes the rest of a session.
using DeityIsAICar = bool (*)(int car);
using DeityLapTimeSource = FixedPointTime (*)(int car);

// Operations in the order of the interface's slots.
class IDeity {
 public:
  virtual ~IDeity() = default;
  // Every (re)start, before the cars are reset.
  virtual void PreReset(const DeityConfiguration& config) = 0;
  // Scenario starts: one lap count per car, in car order.
  virtual void ResetLaps(const int* laps, int count) = 0;
  // After the cars are reset: the scoring segment each car stands in, in car order.
  virtual void ResetScoreSegments(const DeityConfiguration& config, const int16_t* segments,
                                  int count) = 0;
  // The hard time limit becomes zero: the race ends on the next green tick.
  virtual void ForceRaceOver() = 0;
  virtual void NotifyRaceMode(int race_mode) = 0;
  virtual void FakeResults(DeityIsAICar is_ai, DeityLapTimeSource lap_time) = 0;
  virtual void NotifyResultsFaked() = 0;
  virtual void SkipYellowFlag(int ticks_to_green, float lap_seconds) = 0;
  virtual void GetGap(DeityGap& out, int car_a, int car_b, int tick) = 0;
  virtual void GetLapsBehindLeader(int& laps, bool& pitting, int car) = 0;
  virtual void DeliverEvents(IOfficialEventGenerator* generator) = 0;
  virtual uint8_t GetRound() const = 0;
};

// Allocated as "ndeity"; already prepared once for the configuration (its round is 254).
IDeity* MakeNDeity(const DeityConfiguration& config, IDeityEventObserver* observer);
