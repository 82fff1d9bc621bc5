// The mayhem observer: turns the cars' reports of mayhem (a spin, a crash) into cautions. Each
// report stays pending for a window of ticks; when reports of two cars within two scoring
// segments of each other overlap, a caution is due a fixed delay later. Owned by the race
// director, which reports to it and asks it every green tick.
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "core/sarray.h"
#include "race/rd.h"
#include "track/heaparray.h"

// Ticks a report stays pending, and from the tick two reports meet to the caution.
constexpr int MAYHEM_WINDOW_TICKS = 179;

struct MayhemCarReport {
  int16_t segment;
  int32_t tick;      // end of the report's window; -1 none pending
  bool accepting;    // the car's reports are taken
};

class MayhemObserver {
 public:
  MayhemObserver(int race_mode, int flag_rules, int car_count, int segment_count);
  ~MayhemObserver();
  MayhemObserver(const MayhemObserver&) = delete;
  MayhemObserver& operator=(const MayhemObserver&) = delete;

  // Every race reset: no report pending, every car accepted; enabled in a race whose flag rules
  // give cautions from mayhem.
  void Reset(int race_mode, int flag_rules);
  // Every green flag: pending reports dropped (acceptance unchanged), no caution due.
  void ClearReports();
  void Report(int car, FixedPointTime time, int segment);
  // A delayed report: the caution is due at `tick` (when enabled).
  void ForceTrigger(int tick);
  // Every green tick. With clear_neighbours the cars whose reports caused a caution, and their
  // neighbours', stop being accepted.
  void Update(int tick, bool clear_neighbours);
  bool IsTriggerTick(int tick) const { return m_trigger_tick == tick; }
  int GetTriggerTick() const { return m_trigger_tick; }
  bool IsEnabled() const { return m_enabled; }
  const MayhemCarReport& GetReport(int car) const { return m_report[car]; }

 private:
  struct Vote {
    int segment;
    int count;
  };
  void AddVote(int segment);

  SimpleArray<MayhemCarReport, DEITY_MAX_CARS> m_report;
  HeapSimpleArray<Vote> m_votes;   // capacity: the scoring segments of a lap
  int m_trigger_tick = -1;
  bool m_enabled = false;
};
