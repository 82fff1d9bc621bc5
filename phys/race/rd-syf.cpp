// The skip-yellow-flag restart on the race director's side: a new round, the decision of the
// restart order, the laps it credits, every car placed on its slot (or parked when it no
// longer takes part), and the rolling start that follows.
#include "core/bglog.h"
#include "core/util.h"
#include "race/rd-impl.h"
#include "race/skip-yellow-flag.h"

namespace {

// Restart positions are spread over one tick by their index, out of the largest field.
constexpr float RESTART_POSITIONS_PER_TICK = static_cast<float>(DEITY_MAX_CARS);
constexpr int NO_ROLLING_START_POS = -99;

}  // namespace

void NDeity::SkipYellowFlag(int ticks_to_green, float lap_seconds) {
  BG_ASSERT(m_yellow_flag);
  BG_ASSERT(m_enable_sort_evt);
  BG_ASSERT(m_time_stopped);
  const int stop = m_time_stop_tick;
  m_round = NextRoundNumber(m_round);
  m_observer->OnNewRoundEvent(DeityNewRoundEvent{stop, m_round});
  m_observer->OnSYFBeginEvent(DeitySYFBeginEvent{});

  SYFInput input("SYFInput:cars");
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    const RDCar& c = m_rdcar[i];
    if (c.IsParticipating())
      input.Add(SYFInputCar{c.car, c.in_pit, c.pit_intention, c.sort_evt, c.last_evt});
  }
  SYFOutput output("SYFOutput:cars");
  ::SkipYellowFlag(output, input);

  const FixedPointTime stop_time = FixedPointTime::FromTick(stop, 0.0f);
  for (int j = 0; j < output.Count(); ++j) {
    const SYFOutputCar& o = output[j];
    RDCar& c = m_rdcar[o.car];
    for (int k = 0; k < o.lap_crossings; ++k) {
      CountLap(c, m_synthetic_lap_time, FixedPointTime::Zero(), DeityLapEvent::Synthetic);
      c.lap_evt.seg.lap = ExactCast<uint16_t>(c.lap_evt.seg.lap + 1);
    }
    // The car's next lap time is measured from one synthetic lap before the restart.
    c.lap_evt.time = stop_time - m_synthetic_lap_time;
    c.ClearSegTimes(m_segment_cnt);
    BG_ASSERT_TEXT((c.flags & RDCar::RD_FINISHED) == 0, "(flags&RD_FINISHED) == 0");
    c.flags &= ~(RDCar::RD_LAPS_COUNT | RDCar::RD_FINISHED_STAGE);
    m_observer->OnRollingStartPosEvent(DeityRollingStartPosEvent{c.car, j});
    BG_ASSERT_TEXT(c.IsParticipating(), "c.IsParticipating()");
    const DeitySYFCarEvent::Outcome outcome =
        o.free_pass ? DeitySYFCarEvent::O_FREE_PASS
                    : (o.waved_around ? DeitySYFCarEvent::O_WAVED_AROUND : DeitySYFCarEvent::O_UNREMARKABLE);
    const DeitySYFCarEvent::Action action = c.pit_intention.intent == PitIntention::P_PITTING
                                                ? DeitySYFCarEvent::A_PITTED
                                                : DeitySYFCarEvent::A_DID_NOT_PIT;
    const int segment = m_observer->OnSYFCarEvent(
        DeitySYFCarEvent{c.car, outcome, action, c.display_lap, c.pit_intention});
    BG_ASSERT_TEXT(c.display_lap >= 0, "c.display_lap >= 0");
    // Cars on the same lap and segment are ordered by their restart position, each its own
    // share of the stop tick.
    const float share = static_cast<float>(j) / RESTART_POSITIONS_PER_TICK;
    c.sort_evt = SegmentEvent::Make(c.car, FixedPointTime::FromTick(stop, share), c.display_lap, segment);
    c.last_evt = c.sort_evt;
    c.InitSegTimes(stop_time.GetSeconds(), lap_seconds, m_segment_cnt);
    ApplyPitStatus(c, PitStatus{PitStatus::S_LEAVE_PIT, 0.0f});
  }
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    if (c.IsParticipating()) continue;
    c.ClearSegTimes(m_segment_cnt);
    c.flags &= ~(RDCar::RD_LAPS_COUNT | RDCar::RD_FINISHED_STAGE);
    m_observer->OnRollingStartPosEvent(DeityRollingStartPosEvent{c.car, NO_ROLLING_START_POS});
    m_observer->OnSYFCarEvent(DeitySYFCarEvent{c.car, DeitySYFCarEvent::O_UNREMARKABLE,
                                               DeitySYFCarEvent::A_DID_NOT_PARTICIPATE, -1,
                                               PitIntention{}});
    ApplyPitStatus(c, PitStatus{PitStatus::S_ENTER_PIT, 0.0f});
  }
  SortAndReportPlaces();
  m_observer->OnSYFEndEvent(DeitySYFEndEvent{stop});
  m_time_stopped = false;
  m_is_rolling_start = true;
  m_yellow_flag = true;
  m_gf_tick = stop + ticks_to_green;
  ReportFlag();
  ReportStatus(stop);
}
