// The pit roads: one pit master per pit road of the track (at most MAX_PITS), each managing
// the lanes and stalls of its road and the cars on it. The AI manager begins and ends the
// module; the AI's tick updates it; every restart and the end of a skipped caution reset it.
// Drivers reach a pit road through PitGetMaster; pit road 0 (none) is the NullMaster.
#pragma once

// A pit road as the drivers see it. Car numbers are 0..MAX_CARS-1; longitudes and lateral
// offsets are metres along and across the line of the car's race-control tracker.
class IPitMaster {
 public:
  // Takes the car under management as it starts to drive on the pit road: stop_target is the
  // stall's longitude on the way in, UnsetFloat() on the way out; free_lane lets the car keep
  // whichever lane it drives in (the player's car).
  virtual void MM(int car, float stop_target, bool free_lane) = 0;
  // Ends the management of a driving car.
  virtual void DMM(int car) = 0;
  // The car stands in its stall at stall_lon (m: the stall's PitStall::lon, not its index):
  // an obstacle in lane 0, and in no other lane even if it was still driving.
  virtual void Occupy(int car, float stall_lon) = 0;
  // The lateral target (m) to steer to, the speed (m/s) the caller wanted, possibly lowered
  // (never below 0), and the time constant (s) over which to reach it when lowered.
  virtual void GetLaneControl(int car, float* lat, float* speed, float* dt) = 0;
  virtual bool IsNearStopTarget(int car) = 0;
  virtual bool IsAtLane1(int car) = 0;
  virtual bool IsEntryClear() = 0;
  virtual float GetLane1Latitude() = 0;   // m
  virtual ~IPitMaster() = default;
};

// Module life: PitBegin at the AI manager's begin ("!module_ok"), PitEnd at its end
// ("module_ok").
void PitBegin();
void PitEnd();
// Every pit master back to no managed car (every restart, the end of a skipped caution).
void PitResetAll();
// Once per tick, before the drivers ask for lane control; pit road 1 first.
void PitUpdate();
// The car is no longer on any pit road (it has left the pit road).
void PitForgetCar(int car);
// Pit road 1 or 2; 0 gives the NullMaster, allowed only while pitting is disabled.
IPitMaster* PitGetMaster(int pit);
