// The replay's frame ring: frames of any size go in newest last, the oldest are dropped when the
// bytes or the slots run out, a frame that does not fit before the buffer's end wraps to offset
// 0 leaving slack that is taken back once the free region grows into it, and every frame held
// keeps its bytes.
#include "presentation/framepool.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/unit_heap.h"

namespace {

// A frame of `size` bytes, each the low byte of its tick.
std::vector<uint8_t> FrameOf(int tick, uint64_t size) {
  return std::vector<uint8_t>(size, static_cast<uint8_t>(tick));
}

void ExpectFramesIntact(const FramePool& pool) {
  for (uint32_t i = 0; i < pool.Count(); ++i) {
    const uint32_t slot = pool.SlotOf(i);
    const FrameSlot& frame = pool.Slot(slot);
    const std::vector<uint8_t> expected = FrameOf(frame.mTick, frame.mSize);
    EXPECT_EQ(std::vector<uint8_t>(pool.Bytes(slot), pool.Bytes(slot) + frame.mSize), expected)
        << "frame of tick " << frame.mTick;
  }
}

struct PoolStep {
  const char* what;
  int tick;
  uint64_t size;
  // After the frame went in:
  uint32_t count;
  int oldest_tick;
  uint64_t free_start, free_bytes, slack_start, slack_bytes;
};

class FramePoolTest : public ::testing::Test {
 protected:
  void Create(uint32_t slots, uint64_t bytes) {
    GuardedExport([&] { pool.Create(slots, bytes); });
    ASSERT_FALSE(BGIsDLLFailed());
  }
  void TearDown() override { GuardedExport([&] { pool.Destroy(); }); }
  void Run(const std::vector<PoolStep>& steps) {
    for (const PoolStep& step : steps) {
      SCOPED_TRACE(step.what);
      const std::vector<uint8_t> bytes = FrameOf(step.tick, step.size);
      GuardedExport([&] { pool.Add(step.tick, bytes.data(), step.size); });
      ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
      EXPECT_EQ(pool.Count(), step.count);
      EXPECT_EQ(pool.Slot(pool.OldestSlot()).mTick, step.oldest_tick);
      EXPECT_EQ(pool.Slot(pool.NewestSlot()).mTick, step.tick);
      EXPECT_EQ(pool.FreeStart(), step.free_start);
      EXPECT_EQ(pool.FreeBytes(), step.free_bytes);
      EXPECT_EQ(pool.SlackStart(), step.slack_start);
      EXPECT_EQ(pool.SlackBytes(), step.slack_bytes);
      ExpectFramesIntact(pool);
    }
  }

  test_support::UnitHeap heap_;
  FramePool pool;
};

TEST_F(FramePoolTest, OldestFramesGiveWayToBytesAndFramesWrapPastTheSlack) {
  Create(8, 100);
  EXPECT_EQ(pool.Count(), 0u);
  Run({
      {"fits", 0, 30, 1, 0, 30, 70, 100, 0},
      {"fits", 6, 30, 2, 0, 60, 40, 100, 0},
      {"fits", 12, 30, 3, 0, 90, 10, 100, 0},
      {"wraps to 0: the 10 bytes at the end become slack", 18, 30, 3, 6, 30, 0, 90, 10},
      {"two dropped; the free region takes the slack in", 24, 50, 2, 18, 80, 20, 100, 0},
      {"fills the buffer to its end", 30, 20, 3, 18, 100, 0, 100, 0},
      {"wraps with no slack left behind", 36, 10, 3, 24, 10, 20, 100, 0},
  });
}

TEST_F(FramePoolTest, EverySlotInUseDropsTheOldestThoughTheBytesWouldHoldIt) {
  Create(3, 1000);
  Run({
      {"fits", 0, 10, 1, 0, 10, 990, 1000, 0},
      {"fits", 6, 10, 2, 0, 20, 980, 1000, 0},
      {"fits", 12, 10, 3, 0, 30, 970, 1000, 0},
      {"slot of tick 0 reused, its bytes at 0 too", 18, 10, 3, 6, 10, 0, 30, 970},
      {"slot of tick 6 reused", 24, 10, 3, 12, 20, 0, 30, 970},
      {"slot of tick 12 reused; the slack comes back", 30, 10, 3, 18, 30, 970, 1000, 0},
  });
  // A reset empties every slot and the whole buffer is free again.
  GuardedExport([&] { pool.Reset(); });
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_EQ(pool.Slot(pool.NewestSlot()).mTick, -1);
  EXPECT_EQ(pool.FreeBytes(), 1000u);
}

TEST_F(FramePoolTest, TheFrameOfATickIsTheLastWrittenAtOrBeforeIt) {
  Create(16, 1000);
  // A jump of the tick counter leaves frames unevenly apart.
  const int ticks[] = {600, 606, 612, 1500, 1506};
  for (int tick : ticks) GuardedExport([&] { pool.Add(tick, FrameOf(tick, 8).data(), 8); });
  const struct {
    int tick;
    int frame_tick;
  } cases[] = {{600, 600}, {605, 600}, {609, 606}, {612, 612},
               {1499, 612}, {1500, 1500}, {9999, 1506}};
  for (const auto& c : cases) {
    uint32_t slot = 0;
    GuardedExport([&] { slot = pool.FindFrame(c.tick); });
    EXPECT_EQ(pool.Slot(slot).mTick, c.frame_tick) << "tick " << c.tick;
  }
  EXPECT_FATAL(pool.FindFrame(599), "\"s >= 0\"");
}

TEST_F(FramePoolTest, AFrameLargerThanTheWholeBufferIsFatal) {
  Create(4, 100);
  const std::vector<uint8_t> bytes(101);
  EXPECT_FATAL(pool.Add(0, bytes.data(), bytes.size()), "\"size <= mBufSize\"");
  EXPECT_FATAL({
    FramePool other;
    other.Create(0, 100);
  }, "maxFrames > 0 && bufSize > 0");
}

}  // namespace
