// Inside a pit road: the PitMaster with its car table and its 2 to 6 lanes, the lanes'
// ordered car lists and the commands each car gets from them every tick (stop, free, follow
// the car ahead, stop at a target), turned into accelerations by the closing-speed solver and
// into the speed that GetLaneControl hands to the driver. pit.cpp runs the master and its
// tick, pitlane.cpp the lanes and commands; drivers see only IPitMaster (pit.h).
//
// Normalised longitude (nlon): metres along the pit road from its entry line, 0 there and
// pitlen at the exit line, continuous across the start/finish line. Lane 0 lies next to the
// stalls, each further lane one step of 3.125 m further in the pit road's side direction.
#pragma once

#include "core/sarray.h"
#include "drivers/closing.h"
#include "sim/phystask.h"
#include "track/idealres.h"
#include "track/pit.h"
#include "track/prox.h"   // CAR_LENGTH

class Car;
class CenterLine;
struct Lane;
struct PitCarInfo;

constexpr int MIN_PIT_LANES = 2;
constexpr int MAX_PIT_LANES = 6;

enum PitCarState : int {
  UNMANAGED = 0,
  PARKED = 1,
  DRIVING = 2,
};

// Command codes; the value of a command is an acceleration (m/s²).
enum TrafficCommand : int {
  TC_STOP = 0,      // stand still
  TC_FREE = 1,      // no limit
  TC_FOLLOW = 2,    // keep the gap to ahead_car
  TC_STOPTARG = 3,  // stop at stoptarg
  TC_INVALID = 4,   // no command yet this tick
};

// A command offered to a car.
struct CarCommand {
  int cmd;
  float stoptarg;              // TC_STOPTARG: normalised stop position (m)
  const PitCarInfo* ahead_car; // TC_FOLLOW: the car to follow

  static CarCommand Stop() { return {TC_STOP, 0.0f, nullptr}; }
  static CarCommand Free() { return {TC_FREE, 0.0f, nullptr}; }
  static CarCommand Follow(const PitCarInfo* ahead) { return {TC_FOLLOW, 0.0f, ahead}; }
  static CarCommand StopAt(float target) { return {TC_STOPTARG, target, nullptr}; }
};

// The mean of the last N slots, where each push writes its value into slots 0 and 1 and moves
// the older ones up: after five pushes (2 × newest + the four before it) / N.
template <int N>
struct RunningAverage {
  bool init;
  float sample[N];

  void Clear() { init = false; }
  void Push(float v) {
    if (!init) {
      for (float& s : sample) s = 0.0f;
      init = true;
    }
    sample[0] = v;
    for (int i = N - 1; i >= 1; --i) sample[i] = sample[i - 1];
  }
  float Mean() const {
    float sum = 0.0f;
    for (float s : sample) sum += s;
    return sum / N;
  }
};

// One car's record on a pit road (one per car number).
struct PitCarInfo {
  int car;
  Car* my_car;
  float lat;            // m, lateral offset from the line the car follows
  float lon;            // m, distance along that line
  float speed;          // m/s
  float ntarg;          // m, normalised stop target; unset when none
  float nlon;           // m, normalised longitude
  float lat_cmd;        // m, lateral target
  float entry_lat;      // m, lat when it joined its lane
  int entry_tick;       // physics tick when it joined its lane; NO_ENTRY_TICK: move at once
  float prev_speed;     // m/s
  float accel;          // m/s², smoothed
  float managed_since;  // s, pit-road clock
  float cap_blend;      // 0..1, weight of speed_cap
  float speed_cap;      // m/s
  bool cap_stale;       // the cap was not refreshed this tick
  struct {
    int cmd;            // TrafficCommand
    float value;        // m/s²
  } cmd;
  float entry_nlon;     // m, nlon when it joined its lane (the least since)
  float gap_margin;     // m, this car's own spare following gap
  int state;            // PitCarState
  int kind;             // CarKind
  bool free_lane;
  Lane* lane;           // the lane the car belongs to; null when none
  ClosingSolver solver; // of its last follow or stop-target command
  RunningAverage<6> accel_avg;
  PitCarInfo* next;     // release list

  static constexpr int NO_ENTRY_TICK = -999;

  void Reset();
  // Speed and position from the car and its race-control tracker.
  void Refresh();
  bool HasStopTarget() const;
  bool IsPaceCar() const { return kind == PACE_CAR; }
  bool IsPlayer() const { return kind == PLAYER_CAR; }
  int LaneIndex() const;   // -1 without a lane

  void Offer(const CarCommand& c);
  float Evaluate(const CarCommand& c);
  void GetBody(ClosingBody* body) const;
  // m beyond the car length behind the car ahead.
  float FollowGap() const;
  // s to the stop target at the present speed (at least 5 mph).
  float TimeToTarget() const;
  // Slows this car, and the cars close behind it in its lane, toward other_speed (m/s).
  void LimitSpeed(float other_speed);
};

// The follower's command acceleration (m/s²) for a solver filled with both bodies.
float ClosingAccel(const ClosingSolver& solver);

// One lane: the cars in it in ascending nlon, and those of them that have changed to another
// lane but still occupy this one.
struct Lane {
  int index;
  float lat;   // m, from the pit-road line
  SimpleArray<PitCarInfo*, MAX_CARS> cars{"Lane/cars"};
  SimpleArray<PitCarInfo*, MAX_CARS> leaving{"Lane/leaving"};

  void Add(PitCarInfo* p, bool quiet);
  void Remove(PitCarInfo* p, bool quiet);
  void AddLeaving(PitCarInfo* p);
  void Clear();
  // Expiry of leaving cars, re-sort, commands. front: the car the front-most car of this lane
  // follows, or null.
  void Update(float maxlon, const PitCarInfo* front);
  // May p change into this lane? Slows the car behind of the first conflict (see pitlane.cpp).
  bool CanEnter(PitCarInfo* p, bool priority);
  // Does q, a member of lane, leave room for p?
  static bool Compatible(const PitCarInfo* q, const PitCarInfo* p, const Lane* lane);

 private:
  void Expire();
  void Sort();
  void CommandStallLane();
  void CommandDrivingLane(float maxlon, const PitCarInfo* front);
};

class PitMaster : public IPitMaster {
 public:
  PitMaster(int pit, CenterLine* cl);
  ~PitMaster() override;
  PitMaster(const PitMaster&) = delete;
  PitMaster& operator=(const PitMaster&) = delete;

  void MM(int car, float stop_target, bool free_lane) override;
  void DMM(int car) override;
  void Occupy(int car, float stall_lon) override;
  void GetLaneControl(int car, float* lat, float* speed, float* dt) override;
  bool IsNearStopTarget(int car) override;
  bool IsAtLane1(int car) override;
  bool IsEntryClear() override { return m_entry_clear; }
  float GetLane1Latitude() override;

  void Reset();
  void Update();
  void ForgetCar(int car);

  // From a track or pit-road distance (m) to a normalised longitude (m).
  float Normalize(float x) const;
  // Beyond every car: the stop target of the front-most car of a driving lane.
  float MaxLon() const { return 3.0f * m_tracklen; }
  bool IsPastPitLength(const PitCarInfo& p) const { return p.nlon > m_pitlen; }
  // Of the lanes from index start on, the one whose latitude is nearest to lat.
  Lane* NearestLane(float lat, int start);
  Lane* ChooseLane(PitCarInfo* p);
  void SpeedCommand(const PitCarInfo& p, float* speed, float* dt) const;

  // Inspection for diagnostics and tests.
  int GetPit() const { return m_pit; }
  int GetLaneCount() const { return m_lane_cnt; }
  Lane& GetLane(int index);
  PitCarInfo& GetCarInfo(int car);
  float GetSide() const { return m_side; }
  float GetPitLength() const { return m_pitlen; }
  float GetTrackLength() const { return m_tracklen; }
  float GetForkLon() const { return m_forklon; }
  float GetEntryLon() const { return m_entry_lon; }
  float GetExitLon() const { return m_exit_lon; }

 private:
  void InitLaneLatitudes(CenterLine* cl);
  const PitStall* FirstStall(CenterLine* cl) const;
  void CollectReleases(PitCarInfo* p, float previous_nlon, PitCarInfo** release);
  const PitCarInfo* OuterLaneFront();
  void ChangeLanes();
  void SteerInLanes();

  float m_force_lane1_entry;   // m (nlon): before it every car keeps to lane 1
  float m_force_lane1_exit;    // m (nlon): after it cars go to lane 1
  float m_prohibit_lane0_lon;  // m (nlon): before it no car moves into lane 0
  SimpleArray<PitCarInfo, MAX_CARS> m_ci{"PitMaster/m_ci"};
  Lane* m_lane = nullptr;      // index 0 nearest the stalls
  int m_lane_cnt = 0;
  int m_pit;
  float m_side;                // ±1: from the stalls toward lane 0 and on to the next lanes
  float m_exit_lon;            // m, pit-road distance of the exit line
  float m_entry_lon;           // m, pit-road distance of the entry line
  float m_tracklen;            // m, wrapping length
  float m_pitlen;              // m (nlon) of the exit
  bool m_multiplayer;
  bool m_entry_clear;
  float m_last_entry;          // s, pit-road clock of the last recorded entry
  float m_pit_turnin;          // m, added to the near-target distance
  float m_now;                 // s, pit-road clock at the last update
  float m_forklon;             // m, track distance of the fork
};

// Car lookup of the pit roads: FindCar during a race. Unit tests that run no world install
// their own; null puts FindCar back.
using PitCarFinder = Car* (*)(int number);
void PitSetCarFinder(PitCarFinder finder);
Car* PitFindCar(int number);
// The pit master of pit road 1 or 2, null when the track has none (diagnostics and tests).
PitMaster* PitGetPitMaster(int pit);
