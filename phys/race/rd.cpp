// The race director's creation, its resets and its round numbering.
#include "race/rd.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "race/qm.h"
#include "race/rd-impl.h"
#include "race/result-stream.h"
#include "race/shim-deo.h"
#include "race/stages.h"
#include "sim/physics.h"

namespace {

// Laps of a practice session: it ends by its time limit, not by laps.
constexpr int PRACTICE_LAPS = 1000000;
// The end-of-race clock after the first player car wins.
constexpr float END_OF_RACE_SECONDS = 60.0f;
constexpr float MULTIPLAYER_END_OF_RACE_SECONDS = 30.0f;
// A car without a grid slot.
constexpr int NO_ROLLING_START_POS = -99;
// The logging shim around the director's listener; off in the running system.
constexpr bool LOG_OFFICIAL_EVENTS = false;

}  // namespace

// ---- RDCar ----

void RDCar::Reset(int n) {
  BG_ASSERT_TEXT(n <= MAX_SCORING_SEGMENTS, "segment_cnt <= MAX_SCORING_SEGMENTS");
  flags &= RD_DISCONNECTED;
  if (Has(RD_DISCONNECTED)) flags |= RD_NOT_PARTICIPATING;
  display_lap = 0;
  last_evt = SegmentEvent::Empty();
  sort_evt = SegmentEvent::Empty();
  lap_evt = SegmentEvent::Empty();
  place = -1;
  pit_intention = PitIntention{};
  ready_to_syf = ReadyToSYF::UNSET;
  black_flag_mask = 0;
  in_pit = false;
  ClearSegTimes(n);
}

void RDCar::ClearSegTimes(int n) {
  prev_seg_time = GetInvalidSegmentTime();
  seg_times.Clear();
  for (int i = 0; i < n; ++i) seg_times.Add(GetInvalidSegmentTime());
}

void RDCar::InitSegTimes(float start_seconds, float lap_seconds, int n) {
  for (int i = 0; i < n; ++i) {
    const int segment = (sort_evt.seg.seg + n - i) % n;
    const float share = static_cast<float>(i) / static_cast<float>(n);
    seg_times[segment] = FixedPointTime::FromSeconds(start_seconds - share * lap_seconds);
  }
}

// ---- NDeity ----

NDeity::NDeity(const DeityConfiguration& config, IDeityEventObserver* observer)
    : m_rdcar("NDeity/m_rdcar"),
      m_sorted_rdcar("NDeity/m_sorted_rdcar"),
      m_mayhem(config.race_mode, config.flag_rules, config.car_count, config.scoring_segments),
      m_observer(observer),
      m_listener(LOG_OFFICIAL_EVENTS ? MakeShimOEL(this) : this) {
  m_segment_cnt = config.scoring_segments;
  m_round = ROUND_FIRST;
  StageReset(RM_PRACTICE);
  QualifyMasterConfig qualifying;
  qualifying.player_list = config.player_cars;
  qualifying.car_count = config.car_count;
  qualifying.multi_round = config.qualify_format;
  qualifying.track_type = config.track_type;
  QMCreate(qualifying);
  for (int i = 0; i < config.car_count; ++i) {
    RDCar& c = m_rdcar.Append();
    c.car = i;
    c.flags = 0;
    c.Reset(m_segment_cnt);
    m_sorted_rdcar.Add(&c);
  }
  PreReset(config);
}

NDeity::~NDeity() {
  if (m_listener != static_cast<IOfficialEventListener*>(this)) BGDelete(m_listener);
  StageSessionEnd();
  QMDestroy();
  m_rdcar.Clear();
  m_sorted_rdcar.Clear();
}

IDeity* MakeNDeity(const DeityConfiguration& config, IDeityEventObserver* observer) {
  return new ("ndeity", NewTag{}) NDeity(config, observer);
}

void NDeity::PreReset(const DeityConfiguration& config) {
  m_round = NextRoundNumber(m_round);
  QMNotifySessionChange(config.race_mode, config.sleepy_practice != 0, config.restart_weekend != 0);
  StageReset(config.race_mode);
  m_has_gwc_extension_occurred = false;
  m_mayhem.Reset(config.race_mode, config.flag_rules);

  m_is_qualifying = config.race_mode == RM_QUALIFY;
  const bool rolling_start =
      config.race_mode == RM_RACE && config.session_mode != SESSION_MODE_SCENARIO;
  m_is_rolling_start = rolling_start;
  m_gf_tick = rolling_start ? ROLLING_START_GREEN_TICK : 0;
  m_yellow_flag = rolling_start;

  SetTimeLimits(config);
  switch (config.race_mode) {
    case RM_PRACTICE: m_race_laps = PRACTICE_LAPS; break;
    case RM_QUALIFY: m_race_laps = QMGetCurrentRoundLaps(); break;
    case RM_RACE: m_race_laps = config.race_laps; break;
    default: BG_ASSERT(0); break;
  }

  m_race_over = false;
  m_pit_road_status = DeityPitStatusEvent::Invalid;
  m_is_multiplayer = config.session_mode == SESSION_MODE_MULTIPLAYER;
  m_end_of_race_time = FixedPointTime::FromSeconds(m_is_multiplayer ? MULTIPLAYER_END_OF_RACE_SECONDS
                                                                     : END_OF_RACE_SECONDS);
  m_is_split_screen = config.player_cars.Count() > 1;
  m_synthetic_lap_time = config.pit_lane_time;
  m_penalties_enabled = config.flag_rules >= FLAG_RULES_PENALTIES;
  m_time_stopped = false;
  m_time_stop_tick = -1;
  m_pit_speed = config.pit_speed;
  m_enable_sort_evt = config.race_mode == RM_RACE;

  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    c.Reset(m_segment_cnt);
    if (m_is_multiplayer || (m_is_split_screen && config.player_cars.Contains(i)))
      c.flags |= RDCar::RD_PLAYER;
    if (!rolling_start) c.flags |= RDCar::RD_LAPS_COUNT;
    if (m_is_qualifying && config.first_qualify_lapcross_is_ignored)
      c.flags |= RDCar::RD_IGNORE_FIRST_LAP_CROSS;
  }

  SimpleArray<int, DEITY_MAX_CARS> order("ID_PreReset/order_by_car");
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    int o = -1;
    if (rolling_start) o = config.grid_by_car_number ? i : QMGetQualifyPosition(i);
    order.Add(o);
  }
  for (int i = 0; i < m_rdcar.Count(); ++i)
    m_observer->OnRollingStartPosEvent(
        DeityRollingStartPosEvent{i, order[i] < 0 ? NO_ROLLING_START_POS : order[i]});
  if (m_enable_sort_evt) {
    for (int i = 0; i < m_rdcar.Count(); ++i) {
      const int o = order[i];
      BG_ASSERT_TEXT(o >= 0 || !m_is_rolling_start, "o >= 0 || !m_is_rolling_start");
      RDCar& c = m_rdcar[i];
      c.sort_evt = SegmentEvent::Make(i, FixedPointTime::FromTick(o, 0.0f), 0, 0);
      c.last_evt = c.sort_evt;
    }
  }
  SortAndReportPlaces();
  ReportFlag();
  ReportStatus(0);
}

void NDeity::ResetLaps(const int* laps, int count) {
  BG_ASSERT(count == m_rdcar.Count());
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    c.display_lap = laps[i];
    BG_ASSERT_TEXT(c.display_lap >= 0, "c.display_lap >= 0");
    c.sort_evt = SegmentEvent::Make(i, FixedPointTime::Zero(), NarrowUnsignedCast<uint16_t>(c.display_lap), 0);
    c.last_evt = c.sort_evt;
  }
}

void NDeity::ResetScoreSegments(const DeityConfiguration& config, const int16_t* segments,
                                int count) {
  if (!m_enable_sort_evt) return;
  BG_ASSERT(count >= m_rdcar.Count());
  const bool scenario = config.session_mode == SESSION_MODE_SCENARIO;
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    c.sort_evt.seg.seg = segments[i];
    c.last_evt = c.sort_evt;
    if (scenario) {
      // A line crossing as long before time zero as the car needs from the line to its
      // segment at the typical pace, and 10 s more, so that its first lap time is plausible.
      const float share = static_cast<float>(segments[i]) / static_cast<float>(config.scoring_segments);
      c.lap_evt = c.sort_evt;
      c.lap_evt.time = FixedPointTime::FromSeconds(-share * config.ai_lap_time - 10.0f);
      c.lap_evt.seg.seg = 0;
    }
    c.InitSegTimes(0.0f, config.ai_lap_time, config.scoring_segments);
  }
  if (scenario) SortAndReportPlaces();
  BG_ASSERT_TEXT(AreCarsSortedProperly(), "are_cars_sorted_properly()");
}

void NDeity::NotifyRaceMode(int race_mode) { m_session_time_left = SessionLimit(race_mode); }

void NDeity::NotifyResultsFaked() { QMNotifyResultsFaked(); }

void NDeity::DeliverEvents(IOfficialEventGenerator* generator) { generator->Generate(m_listener); }
