// The race director's handling of official events: laps counted and finishes, retirements,
// pit intentions and penalties, the running order and the two gap queries. Every rule depends
// only on the events and the director's own state, so that every player's director agrees.
#include "core/bglog.h"
#include "race/qm.h"
#include "race/rd-impl.h"
#include "race/stages.h"

namespace {

// Faster than the pit-road speed limit by more than this (m/s, 5 mph) is speeding.
constexpr float PIT_SPEED_TOLERANCE = 2.2222223f;
// Cars at the front of the order whose stage finish brings the stage caution at once.
constexpr int STAGE_FIELD_TO_FINISH = 10;

int CompareBySegmentEvent(const void* a, const void* b) {
  const RDCar* ca = *static_cast<RDCar* const*>(a);
  const RDCar* cb = *static_cast<RDCar* const*>(b);
  return CompareSegmentEvents(ca->sort_evt, cb->sort_evt);
}

int CompareByStanding(const void* a, const void* b) {
  const RDCar* ca = *static_cast<RDCar* const*>(a);
  const RDCar* cb = *static_cast<RDCar* const*>(b);
  return CompareInt(QMGetStandingPosition(ca->car), QMGetStandingPosition(cb->car));
}

}  // namespace

void NDeity::OnEvent(const OfficialEvent& event) {
  BG_ASSERT(!m_time_stopped);
  RDCar& c = m_rdcar[event.car];
  switch (event.type) {
    case OE_SEGMENT_CROSS: HandleSegmentCross(c, SegmentEvent::FromOfficialEvent(event)); break;
    case OE_PIT_INTENTION: c.pit_intention = event.pit_intention; break;
    case OE_PIT_STATUS: ApplyPitStatus(c, event.pit_status); break;
    // Another player's car, or one whose result was faked, may be reported retired again.
    case OE_DNF:
      if (c.IsParticipating()) Retire(c);
      break;
    case OE_MAYHEM:
      if (event.mayhem.type == MayhemReport::AT_SEGMENT) {
        m_mayhem.Report(c.car, event.time, event.mayhem.seg);
      } else if (event.mayhem.type == MayhemReport::DELAYED) {
        m_mayhem.ForceTrigger(event.time.GetTicks() + event.mayhem.delay_ticks);
      } else {
        BG_ASSERT(0);
      }
      break;
    case OE_READY_TO_SYF: c.ready_to_syf = event.ready_to_syf.state; break;
    case OE_DISCONNECTED:
      if (c.IsParticipating()) Retire(c);
      c.flags |= RDCar::RD_DISCONNECTED;
      break;
    case OE_NOP: break;
    default: BG_ASSERT(0); break;
  }
}

void NDeity::HandleSegmentCross(RDCar& c, const SegmentEvent& e) {
  if (c.IsDone()) return;
  c.last_evt = e;
  UpdateSortEvent(c, e);
  if (!e.IsLapEvent()) return;
  if (c.Has(RDCar::RD_LAPS_COUNT)) LapCompleted(c, e);
  if (!c.Has(RDCar::RD_FINISHED_STAGE) && StageGetYellowPhase(e.time.GetTicks()) == 1)
    FinishStage(c, e);
  if (ShouldFinish(c.display_lap)) {
    FinishCar(c);
    EndIfAllDone();
  }
}

// Under a caution the order is frozen: cars keep driving and their latest crossing moves on.
void NDeity::UpdateSortEvent(RDCar& c, const SegmentEvent& e) {
  if (!m_enable_sort_evt) return;
  if (m_yellow_flag && !m_is_rolling_start) return;
  if (c.Has(RDCar::RD_FINISHED) || c.Has(RDCar::RD_FINISHED_STAGE)) return;
  c.sort_evt = e;
  c.prev_seg_time = c.seg_times[e.seg.seg];
  c.seg_times[e.seg.seg] = e.time;
  SortAndReportPlaces();
}

void NDeity::LapCompleted(RDCar& c, const SegmentEvent& e) {
  if (c.Has(RDCar::RD_IGNORE_FIRST_LAP_CROSS)) {
    c.flags &= ~RDCar::RD_IGNORE_FIRST_LAP_CROSS;
    return;
  }
  FixedPointTime lap_time = FixedPointTime::Zero();
  if (c.lap_evt.IsValid()) lap_time = e.time - c.lap_evt.time;
  CountLap(c, lap_time, e.time, DeityLapEvent::Actual);
  StageNotifyLap(c.display_lap, e.time);
  ReportPitRoadStatus();
  c.lap_evt = e;
}

void NDeity::CountLap(RDCar& c, FixedPointTime lap_time, FixedPointTime cross_time,
                      DeityLapEvent::Type type) {
  m_observer->OnLapEvent(DeityLapEvent{type, c.car, c.display_lap, c.place, lap_time, cross_time});
  QMNotifyLapCompleted(c.car, c.display_lap, lap_time);
  c.display_lap += 1;
  if (m_yellow_flag) GwcCheck(c.display_lap);
  if (!m_enable_sort_evt) SortAndReportPlaces();
}

// In a race every car finishes at its first counted line crossing after the winner; in
// qualifying each car runs on until its own laps or the session time end.
bool NDeity::ShouldFinish(int display_lap) const {
  return m_session_time_left.GetRaw() < 0 || m_race_laps < display_lap ||
         (m_race_over && !m_is_qualifying);
}

void NDeity::FinishCar(RDCar& c) {
  BG_ASSERT_TEXT((c.flags & RDCar::RD_FINISHED) == 0, "(c.flags&RD_FINISHED) == 0");
  c.flags |= RDCar::RD_FINISHED;
  c.flags &= ~RDCar::RD_LAPS_COUNT;
  if (!m_race_over && c.Has(RDCar::RD_PLAYER) && m_end_of_race_time.GetRaw() < m_hard_time_left.GetRaw())
    m_hard_time_left = m_end_of_race_time;
  m_race_over = true;
  FixedPointTime time = FixedPointTime::Zero();
  if (m_enable_sort_evt) {
    BG_ASSERT_TEXT(c.sort_evt.IsValid(), "c.sort_evt.IsValid()");
    time = c.sort_evt.time;
  }
  m_observer->OnFinishEvent(DeityFinishEvent{c.car, c.display_lap - 1, c.place, time});
  if (m_is_split_screen) {
    int finished_players = 0;
    for (int i = 0; i < m_rdcar.Count(); ++i)
      if (m_rdcar[i].Has(RDCar::RD_PLAYER) && m_rdcar[i].Has(RDCar::RD_FINISHED)) ++finished_players;
    if (finished_players >= 2) m_hard_time_left = FixedPointTime::FromSeconds(6000.0f);
  }
}

void NDeity::EndIfAllDone() {
  for (int i = 0; i < m_rdcar.Count(); ++i)
    if (!m_rdcar[i].IsDone()) return;
  EndRaceNow();
}

// The race ends at once in its current order: every car still out is finished where it is.
void NDeity::EndRaceNow() {
  if (m_enable_sort_evt) {
    for (int i = 0; i < m_rdcar.Count(); ++i)
      if (!m_rdcar[i].Has(RDCar::RD_FINISHED)) m_rdcar[i].sort_evt = m_rdcar[i].last_evt;
  }
  SortAndReportPlaces();
  for (int i = 0; i < m_rdcar.Count(); ++i)
    if (!m_rdcar[i].Has(RDCar::RD_FINISHED)) FinishCar(m_rdcar[i]);
}

void NDeity::Retire(RDCar& c) {
  BG_ASSERT_TEXT((c.flags & RDCar::RD_NOT_PARTICIPATING) == 0, "(c.flags&RD_NOT_PARTICIPATING) == 0");
  c.flags |= RDCar::RD_NOT_PARTICIPATING;
  EndIfAllDone();
}

void NDeity::FinishStage(RDCar& c, const SegmentEvent& e) {
  BG_ASSERT_TEXT(AreCarsSortedProperly(), "are_cars_sorted_properly()");
  MarkStageFinished(c);
  const int front = m_sorted_rdcar.Count() < STAGE_FIELD_TO_FINISH ? m_sorted_rdcar.Count()
                                                                    : STAGE_FIELD_TO_FINISH;
  for (int i = 0; i < front; ++i) {
    const RDCar& other = *m_sorted_rdcar[i];
    if (other.IsParticipating() && !other.Has(RDCar::RD_FINISHED_STAGE)) return;
  }
  StageCaution(e.time.GetTicks());
}

void NDeity::MarkStageFinished(RDCar& c) {
  c.flags |= RDCar::RD_FINISHED_STAGE;
  m_observer->OnFinishedStageEvent(DeityFinishedStageEvent{c.car});
}

// A penalty lasts until the car leaves the pit road.
void NDeity::ApplyPitStatus(RDCar& c, const PitStatus& status) {
  BG_ASSERT_TEXT(status.status != PitStatus::S_INVALID, "status != S_INVALID");
  c.in_pit = status.status == PitStatus::S_ENTER_PIT;
  if (!c.in_pit || !m_penalties_enabled) {
    SetPenalty(c, 0);
    return;
  }
  if (status.speed > m_pit_speed + PIT_SPEED_TOLERANCE)
    SetPenalty(c, c.black_flag_mask | RDCar::PENALTY_PIT_SPEEDING);
  if (m_pit_road_status == DeityPitStatusEvent::Closed)
    SetPenalty(c, c.black_flag_mask | RDCar::PENALTY_PIT_CLOSED);
}

void NDeity::SetPenalty(RDCar& c, uint16_t mask) {
  c.black_flag_mask = mask;
  m_observer->OnCarBlackFlagEvent(DeityCarBlackFlagEvent{c.car, mask});
}

void NDeity::SortCars(SimpleArray<RDCar*, DEITY_MAX_CARS>& cars) const {
  cars.Sort(m_enable_sort_evt ? &CompareBySegmentEvent : &CompareByStanding);
}

void NDeity::SortAndReportPlaces() {
  SortCars(m_sorted_rdcar);
  for (int i = 0; i < m_sorted_rdcar.Count(); ++i) {
    RDCar& c = *m_sorted_rdcar[i];
    if (c.place == i) continue;
    c.place = i;
    m_observer->OnCarPlaceChangedEvent(DeityCarPlaceChangedEvent{c.car, i});
  }
}

bool NDeity::AreCarsSortedProperly() const {
  SimpleArray<RDCar*, DEITY_MAX_CARS> copy("are_cars_sorted_properly/copy");
  copy = m_sorted_rdcar;
  SortCars(copy);
  for (int i = 0; i < copy.Count(); ++i)
    if (copy[i]->place != i) return false;
  return true;
}

void NDeity::GetGap(DeityGap& out, int car_a, int car_b, int tick) {
  out = DeityGap{};
  BG_ASSERT_TEXT(AreCarsSortedProperly(), "are_cars_sorted_properly()");
  BG_ASSERT(m_enable_sort_evt);
  const RDCar& a = m_rdcar[car_a];
  const RDCar& b = m_rdcar[car_b];
  const RDCar& ahead = a.place < b.place ? a : b;
  const RDCar& behind = a.place < b.place ? b : a;
  const SegmentEvent& ahead_evt = ahead.sort_evt;
  const SegmentEvent& behind_evt = behind.sort_evt;
  BG_ASSERT(ahead_evt.IsValid());
  BG_ASSERT(behind_evt.IsValid());
  const int laps = LapsAhead(ahead_evt, behind_evt);
  if (laps != 0) {
    out.kind = DeityGap::LAPS;
    out.laps = laps;
    return;
  }
  const int s = behind_evt.seg.seg;
  FixedPointTime behind_in = behind.seg_times[s];
  FixedPointTime ahead_in = ahead.seg_times[s];
  if (behind_in == RDCar::GetInvalidSegmentTime() || ahead_in == RDCar::GetInvalidSegmentTime())
    return;
  bool grow = ahead_evt.seg.seg != s;
  if (!grow && behind_evt.time.GetRaw() < ahead_evt.time.GetRaw()) {
    // The leader has already been through s again: compare with its previous pass.
    ahead_in = ahead.prev_seg_time;
    grow = true;
  }
  if (grow) {
    const FixedPointTime depart_time = ahead.seg_times[(s + 1) % m_segment_cnt];
    BG_ASSERT_TEXT(!(depart_time == RDCar::GetInvalidSegmentTime()),
                   "depart_time != RDCar::GetInvalidSegmentTime()");
    const FixedPointTime expected = depart_time - ahead_in;   // the leader's time through s
    const FixedPointTime age = FixedPointTime::FromTick(tick, 0.0f) - behind_in;
    // The gap grows while the other car takes longer through s than the leader did.
    if (age.IsGreaterThan(expected)) behind_in = behind_in + (age - expected);
  }
  out.kind = DeityGap::TIME;
  out.time = behind_in - ahead_in;
}

void NDeity::GetLapsBehindLeader(int& laps, bool& pitting, int car) {
  BG_ASSERT(m_enable_sort_evt);
  const RDCar& c = m_rdcar[car];
  laps = LapsAhead(m_sorted_rdcar[0]->sort_evt, c.sort_evt);
  pitting = c.pit_intention.intent == PitIntention::P_PITTING;
}
