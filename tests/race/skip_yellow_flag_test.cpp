// The skip-yellow-flag decision: laps credited, the free pass, the wave-around and the order
// the cars restart in, from where the caution froze them and where they are now.
#include "race/skip-yellow-flag.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/unit_heap.h"

namespace {

struct Car {
  int car;
  int lap, segment, tick;   // where the caution froze it
  int laps_run = 0;         // laps it crossed the line under the caution
  bool pitting = false;
  float stop_seconds = 0.0f;
  bool in_pit = false;
};

struct Restart {
  int car;
  int laps;
  bool free_pass = false;
  bool waved_around = false;
  bool operator==(const Restart& o) const {
    return car == o.car && laps == o.laps && free_pass == o.free_pass && waved_around == o.waved_around;
  }
};

void PrintTo(const Restart& r, std::ostream* os) {
  *os << "{car " << r.car << ", " << r.laps << " laps" << (r.free_pass ? ", free pass" : "")
      << (r.waved_around ? ", waved around" : "") << "}";
}

std::vector<Restart> Decide(const std::vector<Car>& cars) {
  test_support::UnitHeap heap;
  std::vector<Restart> restart;
  GuardedExport([&] {
    SYFInput in("test/in");
    for (const Car& c : cars) {
      SYFInputCar& e = in.Append();
      e.car = c.car;
      e.in_pit = c.in_pit;
      e.pit = PitIntention{};
      e.pit.intent = c.pitting ? PitIntention::P_PITTING : PitIntention::P_NOT_PITTING;
      e.pit.stop_seconds = c.stop_seconds;
      e.sort_evt = SegmentEvent::Make(c.car, FixedPointTime::FromTick(c.tick, 0.0f), c.lap, c.segment);
      e.last_evt = e.sort_evt;
      e.last_evt.seg.lap = static_cast<uint16_t>(c.lap + c.laps_run);
    }
    SYFOutput out("test/out");
    SkipYellowFlag(out, in);
    for (int i = 0; i < out.Count(); ++i)
      restart.push_back({out[i].car, out[i].lap_crossings, out[i].free_pass, out[i].waved_around});
  });
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  return restart;
}

TEST(SkipYellowFlag, ALeadLapFieldThatStaysOutRestartsInItsFrozenOrder) {
  // Every car is credited two laps and the laps it ran fewer under yellow than the car that ran
  // most.
  EXPECT_EQ(Decide({{0, 5, 20, 100, 1}, {1, 5, 22, 100, 2}, {2, 5, 18, 100, 0}}),
            (std::vector<Restart>{{1, 2}, {0, 3}, {2, 4}}));
}

TEST(SkipYellowFlag, LapsDownTheFreePassAndTheWaveAround) {
  struct Case {
    const char* what;
    std::vector<Car> cars;
    std::vector<Restart> restart;
  } cases[] = {
      {"the first lapped car gets its lap back and restarts behind the field",
       {{0, 6, 10, 100}, {1, 5, 5, 100}, {2, 5, 4, 100}},
       {{0, 2}, {2, 2}, {1, 3, true}}},
      {"a lapped car in the pit road gets no free pass: the next lapped car does",
       {{0, 6, 10, 100}, {1, 5, 5, 100, 0, true, 10.0f, true}, {2, 5, 4, 100}},
       {{0, 2}, {1, 2}, {2, 3, true}}},
      {"when every lead-lap car pits, the lapped cars that stay out are waved around",
       {{0, 6, 10, 100, 0, true, 10.0f}, {1, 5, 5, 100}, {2, 5, 4, 100}, {3, 5, 3, 100}},
       {{0, 2}, {1, 3, true}, {2, 3, false, true}, {3, 3, false, true}}},
      {"a lapped car frozen ahead of the leader on the lap crosses the line once more",
       {{0, 6, 10, 100}, {1, 5, 5, 100}, {2, 4, 30, 100}, {3, 4, 5, 100}},
       {{0, 2}, {2, 3}, {3, 2}, {1, 3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decide(c.cars), c.restart);
  }
}

TEST(SkipYellowFlag, PittersLeaveThePitRoadByStopTimeWithAHalfSecondPerPlace) {
  // Three lead-lap pitters with equal stops keep their order; a stop 1 s shorter than the one
  // of the car ahead in the queue comes out first.
  EXPECT_EQ(Decide({{0, 5, 20, 100, 0, true, 10.0f}, {1, 5, 19, 100, 0, true, 10.0f},
                    {2, 5, 18, 100, 0, true, 10.0f}}),
            (std::vector<Restart>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(Decide({{0, 5, 20, 100, 0, true, 10.0f}, {1, 5, 19, 100, 0, true, 9.0f}}),
            (std::vector<Restart>{{1, 2}, {0, 2}}));
}

}  // namespace
