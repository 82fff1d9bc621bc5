// The race-control view and its car proxies. The view: one per race session, the object
// through which the library sees the race director. It owns the director, the chain of
// official-event generators and one proxy per car, drives them from the physics task's steps,
// turns the director's deity events into proxy state, host records and a status block, and
// answers the facade's queries. The facade (ndeity.h) holds the only pointer to it.
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "race/deity-events.h"
#include "race/ndeity.h"
#include "race/rd.h"
#include "track/idealres.h"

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

// ---- The car proxy ----
// NDP, the proxy of one car: its link to race control. It follows its car along the track line
// every tick and reports the scoring-segment crossings to the car's local progress generator,
// turns what the car's owner reports (pit intentions and status, retirement, mayhem, readiness
// to skip a caution) into official events, and keeps the car's race record from the race
// director's deity events. Held by value in the race-control view, which alone calls the
// operations beyond IDeityProxy.
class ILocalProgressGenerator;
class IOfficialEventGenerator;

class NDP : public IDeityProxy {
 public:
  // ---- IDeityProxy ----
  int GetCarNumber() const override;
  const DeityCarInfo* GetCarInfo() const override { return &m_carinfo; }
  CenterLine* GetCenterLine() override { return m_tracker; }
  const PitStall& GetPitStall() const override { return Stall(); }
  float GetPenaltySeconds() const override;
  void NotifyIsDNFing(int tick) override;
  void NotifyMayhem(int tick) override;
  void NotifyMayhemDelayed(int tick, int delay_ticks) override;
  void NotifyPitIntention(int tick, int yfp, const PitTasks* request) override;
  void NotifyPitStatus(int tick, float speed, bool entering) override;
  void NotifyReadyToSYF(int tick, bool ready) override;
  void SetLapAndPlace(uint16_t lap, uint8_t place) override;
  void ResetCarOnTrack() override;

  // ---- The view's steps ----
  void Init(Car* car, uint8_t round);
  void Release();
  Car* GetCar() const { return m_car; }
  bool HasGenerator() const { return m_rgen != nullptr; }
  void Update(int tick);
  void Flush(int tick, IOfficialEventGenerator* generator);
  void ClearForRestart();
  void ResetForRace(uint8_t round);
  void SetLap(int lap);
  void NewRound(int tick, uint8_t round);
  // The scoring segment of the tracker's position.
  int GetScoringSegment() const;

  // ---- Deity events ----
  void OnLap(const DeityLapEvent& event);
  void OnFinish(const DeityFinishEvent& event, int race_laps);
  void OnFinishedStage();
  void OnPlaceChanged(int place) { m_carinfo.place = place + 1; }
  void OnBlackFlag(uint16_t mask) { m_carinfo.black_flag_mask = mask; }
  void OnPitRoadStatus(int status) { m_carinfo.pit_open = status == DeityPitStatusEvent::Open; }
  void OnRollingStartPos(int pos) { m_carinfo.rolling_start_pos = pos; }
  int OnSYFCar(const DeitySYFCarEvent& event);
  void OnSYFEnd();
  void ClearSYFResult();
  void ClearFinishedStage() { m_carinfo.finished_stage = 0; }
  // The leaderboard's skip-yellow-flag part.
  void GetSYFResult(int& place_change, int& syf_code) const;

 private:
  struct LapAverage {
    int32_t count = 0;
    float mean = 0.0f;   // s
  };
  struct SYFResult {
    DeitySYFCarEvent::Action action = DeitySYFCarEvent::A_INVALID;
    DeitySYFCarEvent::Outcome outcome = DeitySYFCarEvent::O_INVALID;
    int32_t place_before = 0;
    int32_t place_after = 0;
  };

  bool IsNetworkCar() const;
  // The car's stall, looked up at its first use: a race car's own, any other car the first.
  const PitStall& Stall() const;
  void ApplySYFPitService(const DeitySYFCarEvent& event);
  void ResyncTracker();

  Car* m_car = nullptr;                        // not owned
  ILocalProgressGenerator* m_rgen = nullptr;   // owned; null unless a local race car
  CenterLine* m_tracker = nullptr;             // owned
  mutable PitStall m_stall{};
  mutable bool m_stall_known = false;
  LapAverage m_lap_avg;
  DeityCarInfo m_carinfo{};
  SYFResult m_syf;
};
