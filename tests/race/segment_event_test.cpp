// The running order of a race from the cars' crossings: laps first, then the segment, then who
// reached it first, then the car number; and the whole laps one car leads another by.
#include "race/segment-event.h"

#include <gtest/gtest.h>

namespace {

SegmentEvent At(int car, int lap, int segment, int tick = 0) {
  return SegmentEvent::Make(car, FixedPointTime::FromTick(tick, 0.0f), lap, segment);
}

TEST(SegmentEvent, OrderIsLapsThenSegmentThenTimeThenCar) {
  struct Case {
    SegmentEvent a, b;
    bool a_ahead;
  } cases[] = {
      {At(5, 3, 1), At(1, 2, 30), true},          // a lap more
      {At(5, 2, 10), At(1, 2, 9), true},          // further round the lap
      {At(5, 2, 10, 100), At(1, 2, 10, 101), true},   // there first
      {At(1, 2, 10, 100), At(5, 2, 10, 100), true},   // all equal: the smaller number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSegmentEventBefore(c.a, c.b), c.a_ahead);
    EXPECT_EQ(IsSegmentEventBefore(c.b, c.a), !c.a_ahead);
  }
}

TEST(SegmentEvent, LapsAheadCountsOnlyLapsTheLeaderHasComeRound) {
  struct Case {
    SegmentEvent ahead, behind;
    int laps;
  } cases[] = {
      {At(0, 10, 3), At(1, 9, 5), 0},
      {At(0, 10, 3), At(1, 9, 2), 1},
      {At(0, 10, 3, 50), At(1, 9, 3, 40), 0},   // same segment, the other car in it earlier
      {At(0, 10, 3, 40), At(1, 9, 3, 50), 1},
      {At(0, 7, 3), At(1, 7, 9), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LapsAhead(c.ahead, c.behind), c.laps);
}

}  // namespace
