// The race director's clock: every tick of official time, the race flag and its states, the
// cautions and how official time stops during them, the green-white-chequered extension and
// the time limits. The time limits run, and cautions start, only under the green flag.
#include "core/bglog.h"
#include "race/qm.h"
#include "race/rd-impl.h"
#include "race/stages.h"
#include "sim/physics.h"

namespace {

// Ticks of a caution before official time stops for a skip-yellow-flag decision, and the
// stop's earlier tick once every car is ready.
constexpr int CAUTION_TIME_STOP_TICKS = 1798;
constexpr int CAUTION_READY_STOP_TICKS = 5;
// Practice ends after an hour.
constexpr float PRACTICE_SECONDS = 3600.0f;
// Green-white-chequered: laps that remain after a restart at the least.
constexpr int GWC_LAPS_AFTER_RESTART = 2;
// The race multiplayer sessions are held to: laps at a pace this much slower than the typical
// lap time (a half more, and a fifth on top).
constexpr float HARD_LIMIT_PACE = 1.5f * 1.2f;

FixedPointTime Unlimited() { return FixedPointTime::FromRaw(DEITY_UNLIMITED_TIME_RAW); }

// One tick off a limit; true when this tick ran it out. A limit already run out stays.
bool CountDown(FixedPointTime& limit) {
  if (limit.GetRaw() < 0) return false;
  limit = limit - FixedPointTime::FromRaw(FixedPointTime::SUB_TICKS);
  return limit.GetRaw() < 0;
}

}  // namespace

FixedPointTime NDeity::SessionLimit(int race_mode) {
  switch (race_mode) {
    case RM_PRACTICE: return FixedPointTime::FromSeconds(PRACTICE_SECONDS);
    case RM_QUALIFY: return QMGetCurrentRoundTime();
    case RM_RACE: return Unlimited();
    default: BG_ASSERT(0); return Unlimited();
  }
}

void NDeity::SetTimeLimits(const DeityConfiguration& config) {
  m_hard_time_left = Unlimited();
  if (config.session_mode == SESSION_MODE_MULTIPLAYER && config.race_mode == RM_RACE)
    m_hard_time_left = FixedPointTime::FromSeconds(static_cast<float>(config.race_laps) *
                                                   (config.ai_lap_time * HARD_LIMIT_PACE));
  m_session_time_left = SessionLimit(config.race_mode);
}

TickResult NDeity::OnTick(int tick) {
  BG_ASSERT(!m_time_stopped);
  TickResult result = TickResult::Continue();
  if (m_yellow_flag) {
    if (CanStopTime()) {
      bool all_ready = true;
      for (int i = 0; i < m_rdcar.Count(); ++i) {
        const RDCar& c = m_rdcar[i];
        if (c.IsParticipating() && c.ready_to_syf != ReadyToSYF::READY) all_ready = false;
      }
      if (all_ready && tick + CAUTION_READY_STOP_TICKS < m_time_stop_tick)
        m_time_stop_tick = tick + CAUTION_READY_STOP_TICKS;
      result = TickResult::StopAt(m_time_stop_tick);
    }
    if (m_is_rolling_start && tick >= m_gf_tick) GreenFlag();
  } else {
    m_mayhem.Update(tick, m_is_multiplayer && m_has_gwc_extension_occurred);
    CountDown(m_session_time_left);
    if (CountDown(m_hard_time_left)) EndRaceNow();
    if (StageGetYellowPhase(tick) == 2) StageCaution(tick);
    if (m_mayhem.IsTriggerTick(tick)) MayhemCaution(tick);
  }
  ReportStatus(tick);
  return result;
}

void NDeity::OnStopTime(int tick) {
  (void)tick;
  m_time_stopped = true;
  m_observer->NotifyReadyToSkipYellowFlag();
}

RaceFlag NDeity::CurrentFlag() const {
  if (!m_yellow_flag) return RF_GREEN;
  if (m_race_over) return RF_YELLOW_END_OF_RACE;
  if (m_is_rolling_start) return RF_YELLOW_ROLLING_START;
  if (StageIsOver()) return RF_YELLOW_STAGE;
  return RF_YELLOW_MAYHEM;
}

int NDeity::LeaderLap() const {
  int lap = 0;
  for (int i = 0; i < m_rdcar.Count(); ++i)
    if (m_rdcar[i].display_lap > lap) lap = m_rdcar[i].display_lap;
  return lap;
}

void NDeity::ApplyStageFlagChange(bool is_yellow) {
  const StageYellowResult stage = StageNotifyYellowFlagChange(is_yellow, m_race_laps, LeaderLap());
  m_race_laps += stage.laps_added;
  if (!stage.stage_over) return;
  BG_ASSERT(m_yellow_flag);
  for (int i = 0; i < m_rdcar.Count(); ++i)
    if (!m_rdcar[i].Has(RDCar::RD_FINISHED_STAGE)) MarkStageFinished(m_rdcar[i]);
}

void NDeity::CautionStart(int tick) {
  m_yellow_flag = true;
  m_is_rolling_start = false;
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    m_rdcar[i].pit_intention.intent = PitIntention::P_UNSTATED;
    m_rdcar[i].ready_to_syf = ReadyToSYF::UNSET;
  }
  m_time_stop_tick = m_race_over ? -1 : tick + CAUTION_TIME_STOP_TICKS;
  ApplyStageFlagChange(true);
  ReportFlag();
}

void NDeity::GreenFlag() {
  m_yellow_flag = false;
  m_mayhem.ClearReports();
  for (int i = 0; i < m_rdcar.Count(); ++i) m_rdcar[i].flags |= RDCar::RD_LAPS_COUNT;
  ApplyStageFlagChange(false);
  ReportFlag();
}

void NDeity::MayhemCaution(int tick) {
  if (m_race_over || m_yellow_flag) return;
  if (m_has_gwc_extension_occurred) {
    const RDCar* leader = nullptr;
    for (int i = 0; i < m_rdcar.Count(); ++i) {
      const RDCar& c = m_rdcar[i];
      if (leader == nullptr || IsSegmentEventBefore(c.sort_evt, leader->sort_evt)) leader = &c;
    }
    // After an extension a caution on the final lap ends the race in its current order.
    if (leader != nullptr && leader->sort_evt.seg.lap >= m_race_laps) EndRaceNow();
  }
  CautionStart(tick);
}

void NDeity::StageCaution(int tick) {
  if (m_race_over || m_yellow_flag) return;
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    if (c.Has(RDCar::RD_NOT_PARTICIPATING) || c.Has(RDCar::RD_FINISHED_STAGE)) continue;
    c.sort_evt = c.last_evt;
    MarkStageFinished(c);
  }
  SortAndReportPlaces();
  CautionStart(tick);
}

// A race never ends under a caution: at least two laps remain after the restart.
void NDeity::GwcCheck(int display_lap) {
  if (m_race_laps >= display_lap + GWC_LAPS_AFTER_RESTART) return;
  m_race_laps = display_lap + GWC_LAPS_AFTER_RESTART;
  if (!StageIsOver()) m_has_gwc_extension_occurred = true;
}

void NDeity::ReportFlag() {
  m_observer->OnFlagEvent(DeityFlagEvent{CurrentFlag(), m_has_gwc_extension_occurred});
  ReportPitRoadStatus();
}

void NDeity::ReportPitRoadStatus() {
  const int status = StagePitRoadOpen() ? DeityPitStatusEvent::Open : DeityPitStatusEvent::Closed;
  if (status == m_pit_road_status) return;
  m_pit_road_status = status;
  m_observer->OnPitStatusEvent(DeityPitStatusEvent{static_cast<DeityPitStatusEvent::Status>(status)});
}

void NDeity::ReportStatus(int tick) {
  m_observer->OnStatus(DeityStatus{m_race_laps, tick, m_hard_time_left, m_session_time_left,
                                   m_gf_tick, m_time_stop_tick});
}
