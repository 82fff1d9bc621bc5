// Random incidents of the computer-driven cars: when the next one may happen (a countdown of
// ticks drawn between bounds from the track's tyre wear and fuel figures) and of which kind
// (a pre-drawn table of 100 kinds: crash, retirement, crash that brings out the yellow flag).
// The AI manager owns the one object, resets and ticks it; AI drivers ask whether to be
// smitten; the race-control view reschedules it at every green flag. Every draw comes from the
// race random stream, so incidents repeat with the seed.
#pragma once

#include "core/bgvaluefile.h"

class IHandOfGod {
 public:
  virtual ~IHandOfGod() = default;
  virtual void Reset(bool disabled, bool yellows_disabled) = 0;
  virtual void Tick() = 0;
  // Draws the countdown to the next incident (nothing while disabled).
  virtual void Reschedule() = 0;
  // True when the asking car is smitten now; then *yellow says whether it brings out the
  // yellow flag and *dnf whether it retires. Both are left untouched when nothing happens
  // before the incident table is consulted.
  virtual bool ShouldSmiteCar(bool* yellow, bool* dnf) = 0;
  virtual void DumpSmitings() = 0;
};

// table: the track's "AI" table; wear_factor: the game options' physics_wear_factor;
// laps_per_tank: laps a tank of fuel lasts; lap_seconds: the recorded driving line's lap time.
IHandOfGod* HandOfGodCreate(BGValueTable table, float wear_factor, float laps_per_tank,
                            float lap_seconds);
