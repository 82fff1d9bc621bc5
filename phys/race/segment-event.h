// A car's position on the track at a moment, as the race director keeps it: the car, the
// official time of a scoring-segment crossing and the lap and segment it entered. The running
// order of a race and the lap differences between cars are computed from these values alone.
#pragma once

#include <cstdint>

#include "core/fptime.h"
#include "race/official-event.h"

struct SegmentEvent {
  int8_t car;
  FixedPointTime time;
  LapSegment seg;

  // {car -1, time zero, lap 0, segment -1}.
  static SegmentEvent Empty();
  // From an OE_SEGMENT_CROSS event; any other type is fatal.
  static SegmentEvent FromOfficialEvent(const OfficialEvent& event);
  static SegmentEvent Make(int car, FixedPointTime time, int lap, int segment);

  bool IsValid() const { return seg.IsValid(); }
  bool IsLapEvent() const { return seg.seg == 0; }
};

// True when a is ahead of b: more laps, then a greater segment, then an earlier time, then a
// smaller car number. Both must be valid.
bool IsSegmentEventBefore(const SegmentEvent& a, const SegmentEvent& b);
// qsort-style comparator over the same order (negative: a ahead).
int CompareSegmentEvents(const SegmentEvent& a, const SegmentEvent& b);
// Whole laps by which the car of `ahead` leads the car of `behind`: the lap difference, one
// less while the leader has not yet come round to where the other car is.
int LapsAhead(const SegmentEvent& ahead, const SegmentEvent& behind);
// True when a lies ahead of b on the lap, laps ignored: a greater segment; the same segment and
// an earlier time; the same segment and time and a greater car number.
bool IsAheadOnLap(const SegmentEvent& a, const SegmentEvent& b);
