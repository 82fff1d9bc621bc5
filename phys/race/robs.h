// The race-control view: one per race session, the object through which the library sees the
// race director. It owns the director, the chain of official-event generators and one proxy
// per car, drives them from the physics task's steps, turns the director's deity events into
// proxy state, host records and a status block, and answers the facade's queries. The facade
// (ndeity.h) holds the only pointer to it.
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "race/deity-events.h"
#include "race/rd.h"

class Car;
class IDeityProxy;

// The race director's last status, as the facade's queries read it.
struct DeityRaceStatus {
  int32_t laps;
  FixedPointTime session_time_left;
  FixedPointTime hard_time_left;
  int32_t v_tick;              // official tick of the report
  int32_t gf_tick;             // tick of the green flag
  int32_t syf_tick;            // official time stops here for a skip-yellow-flag decision
  RaceFlag flag;
  uint8_t time_expired;        // either time left was below zero at the last status
  uint8_t ready_to_syf;        // the present caution may be skipped
  uint8_t has_gwc_extension_occurred;
};

struct DeityLeaderboardEntry {
  int32_t laps_behind;
  uint8_t pitting;             // the stated pit intention is to pit
  int32_t place_change;        // place at the end of the last skip minus the place laid out
  int32_t syf_code;            // 0 pitted, 1 did not pit, 2 free pass, 3 waved around
};

// Operations in the order of the interface's slots.
class IDeityView {
 public:
  virtual ~IDeityView() = default;
  // Registers the car (car numbers 0, 1, 2 ... without gaps) and returns its proxy.
  virtual IDeityProxy* AddCar(Car* car) = 0;
  // Once every car exists: the director and the generator chain.
  virtual void Begin() = 0;
  virtual IDeityProxy* GetCarProxy(int car) = 0;
  virtual void BeginTick() = 0;
  virtual void UpdateCars(int tick) = 0;
  virtual void EndTick() = 0;
  virtual void DeliverEvents() = 0;
  virtual void FlushCars(int tick) = 0;
  virtual const DeityRaceStatus* GetStatus() const = 0;
  virtual int GetCarAtPlace(int place) const = 0;
  virtual void GetGap(DeityGap& out, int car_a, int car_b) = 0;
  virtual void GetLeaderboardEntry(DeityLeaderboardEntry& out, int car) = 0;
  virtual void PreReset() = 0;
  virtual void ResetAfterCars() = 0;
  virtual void SkipYellowFlag(int ticks) = 0;
  virtual void FakeResults() = 0;
  virtual void NotifyRaceMode(int race_mode) = 0;
  virtual void ForceRaceOver() = 0;
};

// Allocated as "DeityView".
IDeityView* MakeDeityObserver();
