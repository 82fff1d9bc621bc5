// The computer drivers' rules that hold no driver state: the look-ahead factor and wander
// temperance of a curvature, the pedals' demand, the fork blend, the turn-in time, and the
// order-safe clamp of bounds that track data can put either way round. Each has the case in
// which a plain division or clamp would have failed.
#include <gtest/gtest.h>

#include <cmath>

#include "core/util.h"
#include "drivers/aicar.h"

namespace {

constexpr float MIN_LA = 0.3f;    // the "AI" table's defaults
constexpr float MAX_LA = 0.7f;
constexpr float MIN_TEMPERANCE = 0.5f;

TEST(AIRules, LookaheadAndTemperanceFollowTheLinesCurvature) {
  const float tightest = 1.0f / 200.0f;   // 1/m
  EXPECT_FLOAT_EQ(AILookaheadFactor(0.0f, tightest, MIN_LA, MAX_LA), MAX_LA);
  EXPECT_FLOAT_EQ(AILookaheadFactor(tightest, tightest, MIN_LA, MAX_LA), MIN_LA);
  EXPECT_FLOAT_EQ(AILookaheadFactor(tightest / 2, tightest, MIN_LA, MAX_LA), 0.5f);
  EXPECT_FLOAT_EQ(AITemperance(0.0f, tightest, MIN_TEMPERANCE), 1.0f);
  EXPECT_FLOAT_EQ(AITemperance(tightest, tightest, MIN_TEMPERANCE), MIN_TEMPERANCE);
  // A line without any curvature is a straight, not 0/0.
  EXPECT_FLOAT_EQ(AILookaheadFactor(0.0f, 0.0f, MIN_LA, MAX_LA), MAX_LA);
  EXPECT_FLOAT_EQ(AITemperance(0.0f, 0.0f, MIN_TEMPERANCE), 1.0f);
  // A temperance floor above 1 in the table clamps between the two, never fails.
  EXPECT_FLOAT_EQ(AITemperance(0.0f, tightest, 1.5f), 1.0f);
}

TEST(AIRules, PedalDemandIsFiniteForAnyLookahead) {
  // 5 m/s short over half a second: 10 m/s^2 (throttle 10 / 0.981, clamped to 1 by the car).
  EXPECT_FLOAT_EQ(AIPedalAcceleration(5.0f, 0.5f), 10.0f);
  EXPECT_FLOAT_EQ(AIPedalAcceleration(-5.0f, 0.5f), -10.0f);
  // A look-ahead time of nothing asks for the speed within one frame (two ticks).
  const float frame = 2.0f * 0.016683351f;
  EXPECT_FLOAT_EQ(AIPedalAcceleration(1.0f, 0.0f), 1.0f / frame);
  EXPECT_FLOAT_EQ(AIPedalAcceleration(0.0f, 0.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(AIPedalAcceleration(-3.0f, -1.0f)));
}

TEST(AIRules, ForkBlendGoalFallsOverTheLastTenSecondsEvenForASlowCar) {
  struct Case {
    float distance, speed, goal;
  } cases[] = {
      {1000.0f, 60.0f, 1.0f},                              // farther than 10 s: no blend yet
      {15.25f + 0.5f * (600.0f - 15.25f), 60.0f, 0.5f},    // halfway
      {10.0f, 60.0f, 0.0f},                                // within the last 15.25 m
      {20.0f, 1.525f, 1.0f},                               // the span is nil at 1.525 m/s
      {20.0f, 1.0f, 1.0f},                                 // and negative below it
      {10.0f, 1.0f, 0.0f},
      {10.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AIForkBlendGoal(c.distance, c.speed), c.goal, 1e-5f)
        << c.distance << " m at " << c.speed << " m/s";
  }
}

TEST(AIRules, TurnInTimeOfACarStandingStillIsFinite) {
  EXPECT_FLOAT_EQ(AITurnInTime(26.0f, 13.0f), 2.0f);
  EXPECT_TRUE(std::isfinite(AITurnInTime(26.0f, 0.0f)));
  EXPECT_GT(AITurnInTime(26.0f, 0.0f), AITurnInTime(26.0f, 1.0f));
}

TEST(AIRules, BoundsFromTrackDataClampEitherWayRound) {
  EXPECT_FLOAT_EQ(ClampEitherWay(5.0f, -1.0f, 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(ClampEitherWay(5.0f, 2.0f, -1.0f), 2.0f);
  EXPECT_FLOAT_EQ(ClampEitherWay(-5.0f, 2.0f, -1.0f), -1.0f);
  EXPECT_FLOAT_EQ(ClampEitherWay(0.5f, 2.0f, -1.0f), 0.5f);
}

}  // namespace
