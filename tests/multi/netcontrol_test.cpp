// The follow control's error controller: its small-error rule, its silence over the first
// samples and its window of the last 30.
#include <gtest/gtest.h>

#include "core/fptime.h"
#include "multi/netcontrol.h"

namespace {

constexpr float TENTH_INCH = 0.1f * 0.0254f;

// Only the proportional term, taken whole: the output is the newest sample times p.
NetPid Proportional(float p) { return NetPid(p, 0.0f, 0.0f, 1.0f); }

TEST(NetPid, SaysNothingUntilMoreThanFourSamplesAreHeld) {
  NetPid pid = Proportional(1.0f);
  for (int i = 0; i < 4; ++i) {
    pid.AddSample(2.0f);
    EXPECT_EQ(pid.Output(), 0.0f) << "after sample " << i + 1;
  }
  pid.AddSample(2.0f);
  EXPECT_FLOAT_EQ(pid.Output(), 2.0f);
  pid.Reset();
  pid.AddSample(2.0f);
  EXPECT_EQ(pid.Output(), 0.0f) << "a reset empties the samples";
}

TEST(NetPid, ErrorsBelowThreeInchesCountAsATenthOfAnInchOfTheirSign) {
  const struct {
    float error, sample;
  } cases[] = {{0.05f, TENTH_INCH}, {-0.05f, -TENTH_INCH}, {0.0f, -TENTH_INCH}, {0.08f, 0.08f}};
  for (const auto& c : cases) {
    NetPid pid = Proportional(1.0f);
    for (int i = 0; i < 5; ++i) pid.AddSample(c.error);
    EXPECT_FLOAT_EQ(pid.Output(), c.sample) << c.error;
  }
}

TEST(NetPid, TheMeanCoversTheLast30SamplesAndTheRateSpansFour) {
  NetPid integral(0.0f, 1.0f, 0.0f, 1.0f);
  for (int i = 0; i < 30; ++i) integral.AddSample(10.0f);
  for (int i = 0; i < 30; ++i) integral.AddSample(1.0f);
  EXPECT_FLOAT_EQ(integral.Output(), 1.0f) << "the 10s have left the window";

  NetPid rate(0.0f, 0.0f, 1.0f, 1.0f);
  for (int i = 0; i < 5; ++i) rate.AddSample(static_cast<float>(i));   // 0 becomes -0.00254
  EXPECT_NEAR(rate.Output(), 4.0f / (4.0f * SECONDS_PER_TICK) + TENTH_INCH / (4 * SECONDS_PER_TICK),
              1e-3f);

  NetPid smooth(1.0f, 0.0f, 0.0f, 0.1f);
  for (int i = 0; i < 5; ++i) smooth.AddSample(2.0f);
  EXPECT_FLOAT_EQ(smooth.Output(), 0.2f) << "a tenth of the way from 0";
}

}  // namespace
