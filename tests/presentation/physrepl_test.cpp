// The replay module's event hooks and life: one hook per type 0..15, refused outside that
// range, for a null hook and over a taken slot; a new race frees every slot; a recording exists
// only between allocation and end.
#include "presentation/physrepl.h"

#include <gtest/gtest.h>

#include "support/unit_heap.h"

namespace {

int HookA(const void*, int) { return 1; }
int HookB(const void*, int) { return 2; }

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { GuardedExport([] { PhysReplayBegin(); }); }
  void TearDown() override { GuardedExport([] { PhysReplayEnd(); }); }

  test_support::UnitHeap heap_;
};

TEST_F(ReplayTest, EveryTypeHoldsOneHookUntilRemoved) {
  int installed[REV_MAX] = {};
  int removed_b = -1, removed_a = -1, missing = -1;
  GuardedExport([&] {
    for (int e = 0; e < REV_MAX; ++e) installed[e] = PhysReplayInstallEventHook(e, e == 9 ? &HookB : &HookA);
    removed_b = PhysReplayRemoveEventHook(&HookB);
    removed_a = PhysReplayRemoveEventHook(&HookA);   // the first slot holding it
    missing = PhysReplayRemoveEventHook(&HookB);
    // Both freed slots take a hook again.
    PhysReplayInstallEventHook(9, &HookA);
    PhysReplayInstallEventHook(0, &HookB);
  });
  ASSERT_FALSE(BGIsDLLFailed());
  for (int e = 0; e < REV_MAX; ++e) EXPECT_EQ(installed[e], e);
  EXPECT_EQ(removed_b, 9);
  EXPECT_EQ(removed_a, 0);
  EXPECT_EQ(missing, REV_MAX);
}

TEST_F(ReplayTest, HookOutsideTheTypesNullOrOnATakenTypeIsFatal) {
  EXPECT_FATAL(PhysReplayInstallEventHook(REV_MAX, &HookA), "e < REV_MAX && e >= 0");
  EXPECT_FATAL(PhysReplayInstallEventHook(-1, &HookA), "e < REV_MAX && e >= 0");
  EXPECT_FATAL(PhysReplayInstallEventHook(3, nullptr), "\"f\"");
  EXPECT_FATAL(PhysReplayRemoveEventHook(nullptr), "\"f\"");
  EXPECT_FATAL({
    PhysReplayInstallEventHook(11, &HookA);
    PhysReplayInstallEventHook(11, &HookB);
  }, "Varnel is too lazy to implement multiple hooks");
}

TEST_F(ReplayTest, NewRaceFreesEverySlot) {
  GuardedExport([] {
    PhysReplayInstallEventHook(5, &HookA);
    PhysReplayBegin();
    PhysReplayInstallEventHook(5, &HookB);
  });
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST_F(ReplayTest, RecordingLivesFromAllocationToEnd) {
  EXPECT_FATAL(PhysReplayRecordFrame(nullptr, 0), "g_queue != NULL");
  EXPECT_FATAL({
    PhysReplayAllocate();
    PhysReplayBegin();
  }, "g_queue == NULL");
  GuardedExport([] {
    PhysReplayAllocate();
    PhysReplayRestart();
    PhysReplayRecordFrame(nullptr, 0);
    PhysReplaySeal();
    PhysReplayEnd();
    PhysReplayBegin();
  });
  EXPECT_FALSE(BGIsDLLFailed());
  EXPECT_FALSE(PhysReplayPlayMode());
}

}  // namespace
