// Fixed-point time: the raw layout of ticks and sub-ticks, the floored ticks of negative
// times, the /511 fraction and its round trip, the limits of the tick conversions, seconds,
// wrapping arithmetic, comparisons and clamping.
#include "core/fptime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/unit_log.h"

namespace {

using FPT = FixedPointTime;

TEST(FixedPointTime, FromTickPacksTicksAboveNineSubTickBits) {
  const FPT t = FPT::FromTick(10, 0.5f);
  EXPECT_EQ(t.GetRaw(), 5376);
  EXPECT_EQ(t.GetTicks(), 10);
  EXPECT_EQ(t.GetFraction(), 256.0f / 511.0f);

  EXPECT_EQ(FPT::FractionToRaw(1.0f), 512);
  EXPECT_EQ(FPT::FractionToRaw(0.0f), 0);
  EXPECT_EQ(FPT::FractionToRaw(0.9999f), 511);  // truncated, not rounded
  EXPECT_TRUE(FPT::FromTick(10, 1.0f) == FPT::FromTick(11, 0.0f));
  EXPECT_EQ(FPT::TicksToRaw(-3), -1536);
  EXPECT_EQ(FPT::Zero().GetRaw(), 0);
}

struct RawCase {
  int32_t raw;
  int32_t ticks;
  float fraction;
};

TEST(FixedPointTime, RawValuesReadAsFlooredTicksAndAFractionOver511) {
  const RawCase cases[] = {
      {0, 0, 0.0f},
      {511, 0, 1.0f},
      {512, 1, 0.0f},
      {-1, -1, 1.0f},  // floored: one sub-tick before 0 is in tick -1
      {-512, -1, 0.0f},
      {-513, -2, 1.0f},
      {std::numeric_limits<int32_t>::max(), MAX_TICK, 1.0f},
      {std::numeric_limits<int32_t>::min(), -MAX_TICK - 1, 0.0f},
  };
  for (const RawCase& c : cases) {
    const FPT t = FPT::FromRaw(c.raw);
    EXPECT_EQ(t.GetTicks(), c.ticks) << c.raw;
    EXPECT_EQ(t.GetFraction(), c.fraction) << c.raw;
  }
}

TEST(FixedPointTime, TickAndFractionRoundTripIsExactBelowTheLastSubTick) {
  // The /511 fraction brings sub-ticks 0..510 back unchanged; sub-tick 511 reads as 1.0 and
  // so comes back as the next whole tick.
  for (int32_t sub = 0; sub < 512; ++sub) {
    const FPT t = FPT::FromRaw(7 * 512 + sub);
    const FPT back = FPT::FromTick(t.GetTicks(), t.GetFraction());
    EXPECT_EQ(back.GetRaw(), sub < 511 ? t.GetRaw() : 8 * 512) << sub;
  }
}

TEST(FixedPointTime, TickConversionsStopAtMaxTick) {
  EXPECT_EQ(MAX_TICK, 4194303);
  EXPECT_EQ(FPT::FromTick(MAX_TICK, 0.0f).GetRaw(), 0x7FFFFE00);
  EXPECT_EQ(FPT::FromTick(MAX_TICK, 0.999f).GetRaw(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FPT::TicksToRaw(MAX_TICK), 0x7FFFFE00);

  EXPECT_FATAL(FPT::FromTick(MAX_TICK + 1, 0.0f), "\\([0-9]+/fptime\\)[[:space:]]+\"tick <= MAX_TICK\"");
  EXPECT_FATAL(FPT::TicksToRaw(MAX_TICK + 1), "/fptime\\)[[:space:]]+\"ticks <= MAX_TICK\"");
  const char* fraction_check = "/fptime\\)[[:space:]]+\"sub_f >= \\.0f && sub_f <= 1\\.0f\"";
  EXPECT_FATAL(FPT::FractionToRaw(-0.01f), fraction_check);
  EXPECT_FATAL(FPT::FractionToRaw(1.01f), fraction_check);
  EXPECT_FATAL(FPT::FractionToRaw(std::nanf("")), fraction_check);
  EXPECT_FATAL(FPT::FromTick(3, 1.5f), fraction_check);
}

TEST(FixedPointTime, SecondsConvertInSinglePrecisionTruncatedTowardZero) {
  // 1 / 0.016683351 * 512 = 30689.28 in single precision.
  EXPECT_EQ(FPT::FromSeconds(1.0f).GetRaw(), 30689);
  EXPECT_EQ(FPT::FromSeconds(-1.0f).GetRaw(), -30689);
  EXPECT_EQ(FPT::FromSeconds(60.0f).GetRaw(), 1841356);
  EXPECT_EQ(FPT::FromSeconds(0.0f).GetRaw(), 0);
  EXPECT_EQ(FPT::FromRaw(512).GetSeconds(), 0.016683351f);
  EXPECT_EQ(FPT::FromRaw(0).GetSeconds(), 0.0f);
  EXPECT_NEAR(FPT::FromRaw(30689).GetSeconds(), 1.0f, 0.016683351f / 512);  // within a sub-tick
  EXPECT_FLOAT_EQ(FPT::FromRaw(-256).GetSeconds(), -0.016683351f / 2);
  // Beyond the raw range (or NaN) the conversion gives the smallest raw value, never garbage.
  EXPECT_EQ(FPT::FromSeconds(1.0e9f).GetRaw(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(FPT::FromSeconds(std::nanf("")).GetRaw(), std::numeric_limits<int32_t>::min());
}

TEST(FixedPointTime, ArithmeticAndComparisonWorkOnTheRawValues) {
  const FPT a = FPT::FromRaw(5000);
  const FPT b = FPT::FromRaw(7000);
  EXPECT_EQ((a + b).GetRaw(), 12000);
  EXPECT_EQ((a - b).GetRaw(), -2000);
  EXPECT_EQ((a - b).GetTicks(), -4);
  // Unchecked: sums wrap as 32-bit integers.
  EXPECT_EQ((FPT::FromRaw(std::numeric_limits<int32_t>::max()) + FPT::FromRaw(1)).GetRaw(),
            std::numeric_limits<int32_t>::min());

  EXPECT_FALSE(a.IsGreaterThan(a));
  EXPECT_TRUE(a >= a);
  EXPECT_TRUE(a <= a);
  EXPECT_TRUE(b.IsGreaterThan(a));
  EXPECT_FALSE(a.IsGreaterThan(b));
  EXPECT_TRUE(b >= a);
  EXPECT_FALSE(b <= a);
  EXPECT_TRUE(FPT::FromRaw(-1).IsGreaterThan(FPT::FromRaw(-2)));
  EXPECT_FALSE(a == b);
}

TEST(FixedPointTime, ClampHoldsATimeBetweenTwoTimes) {
  const FPT lo = FPT::FromRaw(-100);
  const FPT hi = FPT::FromRaw(100);
  const struct {
    int32_t raw;
    int32_t expected;
  } cases[] = {{-101, -100}, {-100, -100}, {0, 0}, {100, 100}, {5000, 100}};
  for (const auto& c : cases) EXPECT_EQ(Clamp(FPT::FromRaw(c.raw), lo, hi).GetRaw(), c.expected) << c.raw;
  EXPECT_EQ(Clamp(FPT::FromRaw(7), hi, hi).GetRaw(), 100);
  EXPECT_FATAL(Clamp(FPT::Zero(), hi, lo), "/util\\)[[:space:]]+\"min <= max\"");
}

}  // namespace
