#include "race/fake-results.h"

#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/util.h"
#include "race/rd-impl.h"

namespace {

// A car left behind long ago starts its faked laps this many seconds after the start tick.
constexpr float LATE_START_MIN_SECONDS = 1.0f;
constexpr float LATE_START_MAX_SECONDS = 4.0f;
// Rounds of faked laps before giving up on a session that never ends.
constexpr int MAX_FAKE_ROUNDS = 4999;

}  // namespace

FakeLapGenerator::FakeLapGenerator(int start_tick, int segment_cnt, DeityLapTimeSource lap_time)
    : m_start_tick(start_tick), m_segment_cnt(segment_cnt), m_lap_time(lap_time),
      m_car("FakeLapGenerator/m_car") {}

bool FakeLapGenerator::IsBefore(const Entry& a, const Entry& b) {
  if (a.next_cross.GetRaw() != b.next_cross.GetRaw()) return a.next_cross.GetRaw() < b.next_cross.GetRaw();
  return a.car < b.car;
}

int FakeLapGenerator::CompareEntries(const void* a, const void* b) {
  const Entry& ea = *static_cast<const Entry*>(a);
  const Entry& eb = *static_cast<const Entry*>(b);
  if (IsBefore(ea, eb)) return -1;
  return IsBefore(eb, ea) ? 1 : 0;
}

void FakeLapGenerator::AddCar(int car, int segment, FixedPointTime lap_line,
                              FixedPointTime last_cross) {
  const FixedPointTime lap = m_lap_time(car);
  const float lap_seconds = lap.GetSeconds();
  const float to_line = lap_seconds * static_cast<float>(m_segment_cnt - segment) /
                        static_cast<float>(m_segment_cnt);
  FixedPointTime next = last_cross + FixedPointTime::FromSeconds(to_line);
  if (next.GetRaw() < FixedPointTime::FromTick(m_start_tick, 0.0f).GetRaw()) {
    next = FixedPointTime::FromTick(m_start_tick, 0.0f) +
           FixedPointTime::FromSeconds(
               BGRandomFloat(RANDOM_STREAM_MISC, LATE_START_MIN_SECONDS, LATE_START_MAX_SECONDS));
  }
  const FixedPointTime fastest = FixedPointTime::FromSeconds(lap_seconds);
  if ((next - lap_line).GetRaw() < fastest.GetRaw()) next = lap_line + fastest;
  m_car.Add(Entry{-1, -1, car, next});
}

void FakeLapGenerator::Prepare() {
  m_car.Sort(&CompareEntries);
  m_head = m_tail = -1;
  for (int i = 0; i < m_car.Count(); ++i) PushBack(i);
}

void FakeLapGenerator::PushBack(int idx) {
  Entry& e = m_car[idx];
  e.prev = m_tail;
  e.next = -1;
  if (m_tail >= 0) m_car[m_tail].next = idx;
  m_tail = idx;
  if (m_head < 0) m_head = idx;
}

void FakeLapGenerator::Unlink(int idx) {
  Entry& e = m_car[idx];
  if (e.prev >= 0) {
    m_car[e.prev].next = e.next;
  } else {
    BG_ASSERT_TEXT(m_head == idx, "m_head == p");
    m_head = e.next;
  }
  if (e.next >= 0) {
    m_car[e.next].prev = e.prev;
  } else {
    BG_ASSERT_TEXT(m_tail == idx, "m_tail == p");
    m_tail = e.prev;
  }
  e.next = e.prev = -1;
}

void FakeLapGenerator::InsertAfter(int idx, int after) {
  Entry& e = m_car[idx];
  e.prev = after;
  e.next = after >= 0 ? m_car[after].next : m_head;
  if (e.next >= 0) {
    m_car[e.next].prev = idx;
  } else {
    m_tail = idx;
  }
  if (after >= 0) {
    m_car[after].next = idx;
  } else {
    m_head = idx;
  }
}

FakeLap FakeLapGenerator::NextLap() {
  BG_ASSERT(CanGenerateLaps());
  const int idx = m_head;
  Entry& e = m_car[idx];
  const FakeLap lap{e.car, e.next_cross};
  e.next_cross = e.next_cross + m_lap_time(e.car);
  Unlink(idx);
  // From the tail toward the head past every entry that is not before it.
  int after = m_tail;
  while (after >= 0 && !IsBefore(m_car[after], e)) after = m_car[after].prev;
  InsertAfter(idx, after);
  return lap;
}

// ---- The director's side ----

void NDeity::FakeResults(DeityIsAICar is_ai, DeityLapTimeSource lap_time) {
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    RDCar& c = m_rdcar[i];
    if (c.IsDone()) continue;
    if (!is_ai(c.car) || !c.Has(RDCar::RD_LAPS_COUNT)) Retire(c);
  }
  int latest_tick = 0;
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    const int tick = m_rdcar[i].last_evt.time.GetTicks();
    if (tick > latest_tick) latest_tick = tick;
  }
  FakeLapGenerator generator(latest_tick + 1, m_segment_cnt, lap_time);
  for (int i = 0; i < m_rdcar.Count(); ++i) {
    const RDCar& c = m_rdcar[i];
    if (c.IsDone()) continue;
    generator.AddCar(c.car, c.last_evt.seg.seg, c.lap_evt.time, c.last_evt.time);
  }
  generator.Prepare();
  if (generator.Count() == 0) return;

  const FixedPointTime first_lap = lap_time(0);
  // A running caution no longer holds the order, and laps under it do not lengthen the race.
  m_yellow_flag = false;
  int rounds = 0;
  for (;;) {
    bool all_finished = true;
    for (int i = 0; i < m_rdcar.Count(); ++i)
      if (!m_rdcar[i].Has(RDCar::RD_FINISHED)) all_finished = false;
    if (all_finished) return;
    m_session_time_left = m_session_time_left - first_lap;
    ++rounds;
    BG_ASSERT_TEXT(rounds <= MAX_FAKE_ROUNDS, "0 && \"ID_FakeResults infinite loop\"");
    for (int n = 0; n < generator.Count(); ++n) {
      const FakeLap lap = generator.NextLap();
      RDCar& c = m_rdcar[lap.car];
      const int next_lap = ExactCast<uint16_t>(c.lap_evt.seg.lap + 1);
      HandleSegmentCross(c, SegmentEvent::Make(lap.car, lap.time, next_lap, 0));
    }
  }
}
