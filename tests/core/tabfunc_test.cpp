// The tabulated function over the tyre's wear table: values between the points, the end
// segments extended beyond [0, 1], inputs that no segment holds, and a table of one value.
#include "core/tabfunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/unit_log.h"

namespace {

constexpr float WEAR_GRIP[] = {1.0f, 0.98f, 0.93f, 0.89f, 0.8f, 0.6f};

TEST(TabFunc, InterpolatesBetweenEquallySpacedPointsAndExtendsTheEnds) {
  const TabFunc table(WEAR_GRIP, 6);
  const struct {
    float x;
    float value;
  } cases[] = {
      {0.0f, 1.0f},   {0.01f, 0.999f}, {0.2f, 0.98f},  {0.5f, 0.91f},
      {0.94f, 0.66f}, {1.0f, 0.6f},    {1.2f, 0.4f},   {-0.2f, 1.02f},
  };
  for (const auto& c : cases) EXPECT_NEAR(table.Eval(c.x), c.value, 1e-5f) << c.x;
}

TEST(TabFunc, InputsBeyondAnySegmentStayOnTheEndSegments) {
  const TabFunc table(WEAR_GRIP, 6);
  EXPECT_TRUE(std::isnan(table.Eval(std::nanf(""))));
  EXPECT_LT(table.Eval(1e30f), -1e28f);
  EXPECT_GT(table.Eval(-1e30f), 1e28f);
  const float two[] = {3.0f, 5.0f};
  EXPECT_FLOAT_EQ(TabFunc(two, 2).Eval(0.25f), 3.5f);
}

TEST(TabFunc, ATableOfOneValueIsFatal) {
  test_support::InstallRecordingLog();
  EXPECT_FATAL(TabFunc(WEAR_GRIP, 1), "n > 1");
  EXPECT_FATAL(TabFunc(WEAR_GRIP, 0), "n > 1");
}

}  // namespace
