// NDP, the proxy of one car: its link to race control. It follows its car along the track line
// every tick and reports the scoring-segment crossings to the car's local progress generator,
// turns what the car's owner reports (pit intentions and status, retirement, mayhem, readiness
// to skip a caution) into official events, and keeps the car's race record from the race
// director's deity events. Held by value in the race-control view, which alone calls the
// operations beyond IDeityProxy.
#pragma once

#include <cstdint>

#include "race/deity-events.h"
#include "race/ndeity.h"
#include "track/idealres.h"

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
