// Mayhem reports become a caution only when two cars report within two segments of each other
// inside the report window; the caution is due a window later.
#include "race/mayhem.h"

#include <gtest/gtest.h>

#include "sim/physics.h"
#include "support/unit_heap.h"

namespace {

constexpr int SEGMENTS = 40;

struct Report {
  int car, tick, segment;
};

// The trigger tick after every report of `reports` has been made and each tick up to `until`
// has been seen under green.
int TriggerTick(const std::vector<Report>& reports, int until) {
  test_support::UnitHeap heap;
  int trigger = -2;
  GuardedExport([&] {
    MayhemObserver observer(RM_RACE, 2, 4, SEGMENTS);
    size_t next = 0;
    for (int tick = 1; tick <= until; ++tick) {
      while (next < reports.size() && reports[next].tick == tick) {
        observer.Report(reports[next].car, FixedPointTime::FromTick(tick, 0.0f), reports[next].segment);
        ++next;
      }
      observer.Update(tick, false);
    }
    trigger = observer.GetTriggerTick();
  });
  return trigger;
}

TEST(MayhemObserver, TwoNearReportsInOneWindowBringACaution) {
  struct Case {
    std::vector<Report> reports;
    int trigger;
  } cases[] = {
      {{{0, 10, 10}}, -1},                        // one car alone
      {{{0, 10, 10}, {1, 50, 12}}, 50 + 179},     // two segments apart, windows overlap
      {{{0, 10, 10}, {1, 50, 13}}, -1},           // three apart
      {{{0, 10, 0}, {1, 20, 39}}, 20 + 179},      // neighbours across the line
      {{{0, 10, 10}, {1, 10 + 179, 10}}, -1},     // the first window ended at the second report
      {{{0, 10, 10}, {0, 20, 10}}, -1},           // one car's newer report replaces its older
  };
  for (const Case& c : cases) EXPECT_EQ(TriggerTick(c.reports, 400), c.trigger);
}

TEST(MayhemObserver, OnlyARaceWithCautionRulesIsWatched) {
  test_support::UnitHeap heap;
  GuardedExport([] {
    for (int rules : {0, 1}) {
      MayhemObserver observer(RM_RACE, rules, 2, SEGMENTS);
      observer.ForceTrigger(100);
      EXPECT_FALSE(observer.IsTriggerTick(100));
    }
    MayhemObserver practice(RM_PRACTICE, 2, 2, SEGMENTS);
    practice.ForceTrigger(100);
    EXPECT_FALSE(practice.IsTriggerTick(100));
  });
}

}  // namespace
