#include "race/mayhem.h"

#include "core/bglog.h"
#include "sim/physics.h"

MayhemObserver::MayhemObserver(int race_mode, int flag_rules, int car_count, int segment_count)
    : m_report("MayhemObserver:report"), m_votes("MayhemObserver:votes") {
  for (int i = 0; i < car_count; ++i) m_report.Append();
  m_votes.Allocate(segment_count, "mayhem-seg");
  Reset(race_mode, flag_rules);
}

MayhemObserver::~MayhemObserver() { m_votes.Free(); }

void MayhemObserver::Reset(int race_mode, int flag_rules) {
  for (int i = 0; i < m_report.Count(); ++i) m_report[i] = MayhemCarReport{0, -1, true};
  m_trigger_tick = -1;
  m_enabled = race_mode == RM_RACE && flag_rules == FLAG_RULES_MAYHEM_CAUTIONS;
}

void MayhemObserver::ClearReports() {
  for (int i = 0; i < m_report.Count(); ++i) m_report[i].tick = -1;
  m_trigger_tick = -1;
}

void MayhemObserver::Report(int car, FixedPointTime time, int segment) {
  BG_ASSERT(car >= 0);
  BG_ASSERT(car < m_report.Count());
  MayhemCarReport& report = m_report[car];
  if (!report.accepting) return;
  report.segment = static_cast<int16_t>(segment);
  report.tick = time.GetTicks() + MAYHEM_WINDOW_TICKS;
}

void MayhemObserver::ForceTrigger(int tick) {
  if (m_enabled) m_trigger_tick = tick;
}

void MayhemObserver::AddVote(int segment) {
  for (int i = 0; i < m_votes.Count(); ++i) {
    if (m_votes[i].segment == segment) {
      ++m_votes[i].count;
      return;
    }
  }
  m_votes.Add(Vote{segment, 1});
}

void MayhemObserver::Update(int tick, bool clear_neighbours) {
  if (!m_enabled || m_trigger_tick >= 0) return;
  const int n = m_votes.SAMax();
  m_votes.SetCount(0);
  for (int i = 0; i < m_report.Count(); ++i) {
    MayhemCarReport& report = m_report[i];
    if (report.tick == tick) {
      report = MayhemCarReport{report.segment, -1, true};   // its window has passed
      continue;
    }
    if (report.tick < 0) continue;
    for (int j = -1; j <= 1; ++j) AddVote((report.segment + j + n) % n);
  }
  for (int i = 0; i < m_votes.Count(); ++i) {
    if (m_votes[i].count < 2) continue;
    m_trigger_tick = tick + MAYHEM_WINDOW_TICKS;
    if (clear_neighbours) {
      for (int k = 0; k < m_report.Count(); ++k) {
        MayhemCarReport& report = m_report[k];
        if (report.tick < 0) continue;
        const int apart = report.segment > m_votes[i].segment ? report.segment - m_votes[i].segment
                                                              : m_votes[i].segment - report.segment;
        if (apart <= 1 || apart >= n - 1) report.accepting = false;
      }
    }
    return;
  }
}
