// The ring queue: N slots hold N - 1 elements oldest first, a push onto a full queue loses the
// oldest, looks from either end, taking the oldest, membership and clearing.
#include "core/queue.h"

#include <gtest/gtest.h>

#include "support/unit_log.h"

namespace {

using Ring = Queue<int, 4>;   // holds 3

int Oldest(const Ring& q, int i) { return q.PeekHead(i) ? *q.PeekHead(i) : -1; }
int Newest(const Ring& q, int i) { return q.PeekTail(i) ? *q.PeekTail(i) : -1; }

TEST(Queue, HoldsOneLessThanItsSlotsAndLosesTheOldestWhenPushedFull) {
  Ring q;
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(Ring::Capacity(), 3);
  q.Push(1);
  q.Push(2);
  EXPECT_FALSE(q.IsFull());
  q.Push(3);
  EXPECT_TRUE(q.IsFull());
  EXPECT_EQ(q.Count(), 3);
  q.Push(4);   // the tail meets the head: 1 is lost
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(Oldest(q, 0), 2);
  EXPECT_EQ(Oldest(q, 2), 4);
  EXPECT_EQ(Newest(q, 0), 4);
  EXPECT_EQ(Newest(q, 2), 2);
  EXPECT_EQ(q.PeekHead(3), nullptr);
  EXPECT_EQ(q.PeekTail(3), nullptr);
  EXPECT_TRUE(q.Contains(3));
  EXPECT_FALSE(q.Contains(1));
}

TEST(Queue, TakesTheOldestFirstAcrossTheWrapUntilEmpty) {
  Ring q;
  int taken = 0;
  for (int round = 0; round < 5; ++round) {   // head and tail go round the slots
    q.Push(10 * round + 1);
    q.Push(10 * round + 2);
    ASSERT_TRUE(q.Pop(&taken));
    EXPECT_EQ(taken, 10 * round + 1);
    ASSERT_TRUE(q.Pop(&taken));
    EXPECT_EQ(taken, 10 * round + 2);
  }
  EXPECT_FALSE(q.Pop(&taken));
  EXPECT_EQ(taken, 42);   // untouched by the failed take

  q.Push(7);
  q.Push(8);
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.PeekHead(0), nullptr);
}

TEST(Queue, ANegativeIndexIsAFailedAssertion) {
  Ring q;
  q.Push(1);
  EXPECT_FATAL(q.PeekHead(-1), "\"idx >= 0\"");
  EXPECT_FATAL(q.PeekTail(-1), "\"idx >= 0\"");
}

}  // namespace
