// The clock averager of the sync point: the mean of 60 replies' tick errors, whatever a peer's
// clock says.
#include <gtest/gtest.h>

#include <cstdint>

#include "multi/syncpoint.h"

namespace {

constexpr uint8_t SYNC_ID = 7;
constexpr int SYNC_TICK = 1000;

// The sync point at SYNC_TICK, then the first reply (which only opens the window) and `samples`
// replies each `elapsed` host ticks after it, all at tick SYNC_TICK + 10.
int AverageOf(int elapsed, int samples) {
  TickErrorAverager averager;
  averager.NotifySyncPointOccurred(SYNC_ID, SYNC_TICK);
  averager.AddReply(SYNC_ID, 0, SYNC_TICK);
  for (int i = 0; i < samples; ++i) averager.AddReply(SYNC_ID, elapsed, SYNC_TICK + 10);
  return averager.TakeAverage();
}

TEST(TickErrorAverager, AveragesAWindowOfRepliesEvenFromAClockFarAhead) {
  EXPECT_EQ(AverageOf(4, TICK_ERROR_WINDOW), 6);
  EXPECT_EQ(AverageOf(4, TICK_ERROR_WINDOW - 1), 0) << "the window is not full";
  // A peer's clock 49 days ahead: each sample is about -2.6e8 ticks, 60 of them more than a
  // 32-bit sum holds.
  const int far = 258'000'000;
  EXPECT_EQ(AverageOf(far, TICK_ERROR_WINDOW), 10 - far);
  EXPECT_EQ(AverageOf(far, TICK_ERROR_WINDOW + 5), 10 - far) << "the window slides";
}

}  // namespace
