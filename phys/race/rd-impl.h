// The race director's own records: RDCar, what it keeps of one car, and NDeity, the director
// behind IDeity and IOfficialEventListener. Its work is spread over the files named by the job
// they do: rd.cpp (creation and the resets), rd-events.cpp (official events, laps, finishes,
// places, penalties and gaps), rd-flags.cpp (official time, flags, cautions and time limits),
// fake-results.cpp (the rest of a session made up at post-race) and rd-syf.cpp (the
// skip-yellow-flag restart).
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "core/sarray.h"
#include "race/deity-events.h"
#include "race/mayhem.h"
#include "race/rd.h"
#include "race/segment-event.h"

struct RDCar {
  enum : uint32_t {
    RD_LAPS_COUNT = 1,               // a start/finish crossing counts as a lap
    RD_FINISHED = 2,                 // took the chequered flag; ignores all further events
    RD_NOT_PARTICIPATING = 4,        // retired, disconnected or removed; ignores all events
    RD_FINISHED_STAGE = 8,           // its position in the current stage is final
    RD_PLAYER = 16,                  // its win starts the end-of-race clock
    RD_DISCONNECTED = 32,            // its owner left; survives resets
    RD_IGNORE_FIRST_LAP_CROSS = 64,  // its next start/finish crossing is no lap
  };
  // Penalty bits of black_flag_mask.
  enum : uint16_t {
    PENALTY_PIT_SPEEDING = 1,
    PENALTY_PIT_CLOSED = 2,
  };

  RDCar() : seg_times("RDCar/seg_times") {}

  static FixedPointTime GetInvalidSegmentTime() { return FixedPointTime::FromRaw(0x3FFFFFFF); }

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  bool IsParticipating() const { return !Has(RD_NOT_PARTICIPATING); }
  // Finished or out: nothing more happens to the car until the next reset.
  bool IsDone() const { return Has(RD_FINISHED) || Has(RD_NOT_PARTICIPATING); }

  // Back to the start of a session for n scoring segments; a disconnection stays.
  void Reset(int n);
  void ClearSegTimes(int n);
  // As if the car had driven its last lap at lap_seconds, reaching its segment at start_seconds.
  void InitSegTimes(float start_seconds, float lap_seconds, int n);

  int car = 0;
  uint32_t flags = 0;
  int display_lap = 0;               // counted start/finish crossings
  SegmentEvent last_evt = SegmentEvent::Empty();   // the latest crossing
  SegmentEvent sort_evt = SegmentEvent::Empty();   // the crossing that orders the car
  SegmentEvent lap_evt = SegmentEvent::Empty();    // the latest counted line crossing
  int place = -1;                    // 0-based
  PitIntention pit_intention{};
  int ready_to_syf = ReadyToSYF::UNSET;
  uint16_t black_flag_mask = 0;
  bool in_pit = false;
  SimpleArray<FixedPointTime, MAX_SCORING_SEGMENTS> seg_times;   // last entry of each segment
  FixedPointTime prev_seg_time = FixedPointTime::Zero();           // what the latest one replaced
};

class NDeity : public IDeity, public IOfficialEventListener {
 public:
  NDeity(const DeityConfiguration& config, IDeityEventObserver* observer);
  ~NDeity() override;

  // ---- IDeity ----
  void PreReset(const DeityConfiguration& config) override;
  void ResetLaps(const int* laps, int count) override;
  void ResetScoreSegments(const DeityConfiguration& config, const int16_t* segments,
                          int count) override;
  void ForceRaceOver() override { m_hard_time_left = FixedPointTime::Zero(); }
  void NotifyRaceMode(int race_mode) override;
  void FakeResults(DeityIsAICar is_ai, DeityLapTimeSource lap_time) override;
  void NotifyResultsFaked() override;
  void SkipYellowFlag(int ticks_to_green, float lap_seconds) override;
  void GetGap(DeityGap& out, int car_a, int car_b, int tick) override;
  void GetLapsBehindLeader(int& laps, bool& pitting, int car) override;
  void DeliverEvents(IOfficialEventGenerator* generator) override;
  uint8_t GetRound() const override { return m_round; }

  // ---- IOfficialEventListener ----
  TickResult OnTick(int tick) override;
  void OnEvent(const OfficialEvent& event) override;
  void OnStopTime(int tick) override;

 private:
  // Official events, laps and the running order (rd-events.cpp).
  void HandleSegmentCross(RDCar& c, const SegmentEvent& e);
  void UpdateSortEvent(RDCar& c, const SegmentEvent& e);
  void LapCompleted(RDCar& c, const SegmentEvent& e);
  void CountLap(RDCar& c, FixedPointTime lap_time, FixedPointTime cross_time,
                DeityLapEvent::Type type);
  bool ShouldFinish(int display_lap) const;
  void FinishCar(RDCar& c);
  void EndIfAllDone();
  void EndRaceNow();
  void Retire(RDCar& c);
  void FinishStage(RDCar& c, const SegmentEvent& e);
  void MarkStageFinished(RDCar& c);
  void ApplyPitStatus(RDCar& c, const PitStatus& status);
  void SetPenalty(RDCar& c, uint16_t mask);
  void SortAndReportPlaces();
  bool AreCarsSortedProperly() const;
  void SortCars(SimpleArray<RDCar*, DEITY_MAX_CARS>& cars) const;

  // Official time, flags and cautions (rd-flags.cpp).
  bool CanStopTime() const { return !m_race_over && !m_is_rolling_start; }
  RaceFlag CurrentFlag() const;
  void CautionStart(int tick);
  void GreenFlag();
  void StageCaution(int tick);
  void MayhemCaution(int tick);
  void ApplyStageFlagChange(bool is_yellow);
  void GwcCheck(int display_lap);
  void ReportFlag();
  void ReportPitRoadStatus();
  void ReportStatus(int tick);
  int LeaderLap() const;
  // The whole-race time limits: the session and hard limits of a reset, of a race mode.
  void SetTimeLimits(const DeityConfiguration& config);
  static FixedPointTime SessionLimit(int race_mode);

  SimpleArray<RDCar, DEITY_MAX_CARS> m_rdcar;
  SimpleArray<RDCar*, DEITY_MAX_CARS> m_sorted_rdcar;   // element i: the car in place i
  FixedPointTime m_hard_time_left = FixedPointTime::Zero();
  FixedPointTime m_session_time_left = FixedPointTime::Zero();
  int m_race_laps = 0;
  MayhemObserver m_mayhem;
  IDeityEventObserver* m_observer;          // not owned
  IOfficialEventListener* m_listener;       // the director itself, or its logging shim (owned)
  bool m_has_gwc_extension_occurred = false;
  bool m_race_over = false;
  bool m_is_qualifying = false;
  bool m_penalties_enabled = false;
  bool m_enable_sort_evt = false;           // a race: the order is by track position
  bool m_is_multiplayer = false;
  bool m_is_split_screen = false;
  FixedPointTime m_end_of_race_time = FixedPointTime::Zero();
  FixedPointTime m_synthetic_lap_time = FixedPointTime::Zero();
  bool m_yellow_flag = false;
  bool m_is_rolling_start = false;
  bool m_time_stopped = false;
  int m_time_stop_tick = -1;
  int m_gf_tick = 0;
  int16_t m_segment_cnt = 0;
  int m_pit_road_status = DeityPitStatusEvent::Invalid;
  float m_pit_speed = 0.0f;                 // m/s
  uint8_t m_round = ROUND_FIRST;
};

// Unlimited time of a limit.
constexpr int32_t DEITY_UNLIMITED_TIME_RAW = 0x3FFFFFFF;
// The rolling start's green flag.
constexpr int ROLLING_START_GREEN_TICK = 239;
