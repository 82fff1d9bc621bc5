// The laps made up at post-race: each car's next line crossing at its own lap pace from where
// it last was, never before the session's end and never a lap faster than its lap time, and
// the crossings handed out earliest first.
#include "race/fake-results.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bgrandom.h"
#include "support/unit_heap.h"

namespace {

constexpr int SEGMENTS = 40;
constexpr float LAP_SECONDS = 40.0f;

FixedPointTime LapTime(int car) { return FixedPointTime::FromSeconds(LAP_SECONDS + static_cast<float>(car)); }
FixedPointTime Seconds(float s) { return FixedPointTime::FromSeconds(s); }

struct Added {
  int car, segment;
  float lap_line, last_cross;   // s
};

// The first `n` crossings handed out by a generator of the cars, starting at `start_tick`.
std::vector<FakeLap> Laps(const std::vector<Added>& cars, int start_tick, int n) {
  test_support::UnitHeap heap;
  std::vector<FakeLap> laps;
  GuardedExport([&] {
    BGRandomInit(5);
    FakeLapGenerator generator(start_tick, SEGMENTS, &LapTime);
    for (const Added& a : cars) generator.AddCar(a.car, a.segment, Seconds(a.lap_line), Seconds(a.last_cross));
    generator.Prepare();
    for (int i = 0; i < n && generator.CanGenerateLaps(); ++i) laps.push_back(generator.NextLap());
  });
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  return laps;
}

TEST(FakeLapGenerator, TheNextCrossingIsAtLapPaceFromTheLastSegment) {
  // Half way round at 100 s, its line crossing 40 s before that: the line 20 s later.
  std::vector<FakeLap> laps = Laps({{0, 20, 60.0f, 100.0f}}, 1, 2);
  ASSERT_EQ(laps.size(), 2u);
  EXPECT_NEAR(laps[0].time.GetSeconds(), 120.0f, 0.01f);
  EXPECT_NEAR(laps[1].time.GetSeconds(), 160.0f, 0.01f) << "then a lap later";
  // Its last line crossing only 70 s ago: not before a whole lap since it.
  laps = Laps({{0, 20, 90.0f, 100.0f}}, 1, 1);
  EXPECT_NEAR(laps[0].time.GetSeconds(), 130.0f, 0.01f);
}

TEST(FakeLapGenerator, ACarLeftBehindLongAgoStartsAfterTheSessionEnd) {
  const int start_tick = 60000;   // about 1001 s
  const std::vector<FakeLap> laps = Laps({{0, 20, 0.0f, 5.0f}}, start_tick, 1);
  const float start = FixedPointTime::FromTick(start_tick, 0.0f).GetSeconds();
  EXPECT_GE(laps[0].time.GetSeconds(), start + 1.0f - 0.01f);
  EXPECT_LE(laps[0].time.GetSeconds(), start + 4.0f + 0.01f);
}

TEST(FakeLapGenerator, CrossingsComeEarliestFirst) {
  // Each car laps at its own lap time (40 s plus its number).
  const std::vector<FakeLap> laps =
      Laps({{2, 0, 50.0f, 100.0f}, {1, 0, 50.0f, 100.0f}, {0, 10, 70.0f, 100.0f}}, 1, 5);
  std::vector<int> order;
  for (const FakeLap& lap : laps) order.push_back(lap.car);
  // Car 0 at 130 s, car 1 at 141 s, car 2 at 142 s, car 0 again at 170 s, car 1 at 182 s.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1}));
  for (size_t i = 1; i < laps.size(); ++i) EXPECT_LE(laps[i - 1].time.GetRaw(), laps[i].time.GetRaw());
}

}  // namespace
