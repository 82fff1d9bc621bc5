#include "race/segment-event.h"

#include "core/bglog.h"
#include "core/util.h"

SegmentEvent SegmentEvent::Empty() {
  SegmentEvent e;
  e.car = -1;
  e.time = FixedPointTime::Zero();
  e.seg = LapSegment{0, -1};
  return e;
}

SegmentEvent SegmentEvent::FromOfficialEvent(const OfficialEvent& event) {
  BG_ASSERT_TEXT(event.type == OE_SEGMENT_CROSS, "evt.event_type == evt.T_SEG_CROSS");
  SegmentEvent e;
  e.car = event.car;
  e.time = event.time;
  e.seg = event.lap_segment;
  return e;
}

SegmentEvent SegmentEvent::Make(int car, FixedPointTime time, int lap, int segment) {
  SegmentEvent e;
  e.car = ExactCast<int8_t>(car);
  e.time = time;
  e.seg = LapSegment{ExactCast<uint16_t>(lap), ExactCast<int16_t>(segment)};
  return e;
}

int CompareSegmentEvents(const SegmentEvent& a, const SegmentEvent& b) {
  BG_ASSERT_TEXT(a.seg.IsValid(), "a->seg.IsValid()");
  BG_ASSERT_TEXT(b.seg.IsValid(), "b->seg.IsValid()");
  if (a.seg.lap != b.seg.lap) return a.seg.lap > b.seg.lap ? -1 : 1;
  if (a.seg.seg != b.seg.seg) return a.seg.seg > b.seg.seg ? -1 : 1;
  if (a.time.GetRaw() != b.time.GetRaw()) return a.time.GetRaw() < b.time.GetRaw() ? -1 : 1;
  return CompareInt(a.car, b.car);
}

bool IsSegmentEventBefore(const SegmentEvent& a, const SegmentEvent& b) {
  return CompareSegmentEvents(a, b) < 0;
}

int LapsAhead(const SegmentEvent& ahead, const SegmentEvent& behind) {
  BG_ASSERT_TEXT(ahead.IsValid(), "ahead_car.IsValid()");
  BG_ASSERT_TEXT(behind.IsValid(), "behind_car.IsValid()");
  const int delta = static_cast<int>(ahead.seg.lap) - static_cast<int>(behind.seg.lap);
  BG_ASSERT(delta >= 0);
  if (delta == 0) return 0;
  const bool not_yet_round =
      ahead.seg.seg < behind.seg.seg ||
      (ahead.seg.seg == behind.seg.seg && behind.time.GetRaw() < ahead.time.GetRaw());
  return not_yet_round ? delta - 1 : delta;
}

bool IsAheadOnLap(const SegmentEvent& a, const SegmentEvent& b) {
  if (a.seg.seg != b.seg.seg) return a.seg.seg > b.seg.seg;
  if (a.time.GetRaw() != b.time.GetRaw()) return a.time.GetRaw() < b.time.GetRaw();
  return a.car > b.car;
}
