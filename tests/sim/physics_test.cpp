// The lifecycle's race-wide values and the fader's arithmetic, linked directly.
#include <climits>

#include "sim/physics.h"
#include "support/unit_log.h"

namespace {

TEST(Fader, ProgressIsClampedAndNeverOverflows) {
  struct Case {
    int now, start, span, level;
  } cases[] = {
      {0, 0, 45, 0},
      {45, 0, 45, 255},
      {10, 0, 45, 56},                   // 10 x 255 / 45, truncated
      {5, 0, 750, 1},                    // one paused step: 1.7, truncated
      {750, 0, 750, 255},
      {INT_MAX, 0, 45, 255},             // a very long wait stays at full level
      {INT_MIN + 10, INT_MAX - 10, 750, 7},    // the clock wrapped: 21 units have passed
      {0, 100, 45, 0},                   // before the start
  };
  for (const Case& c : cases)
    EXPECT_EQ(PhysFaderProgress(c.now, c.start, c.span), c.level) << c.now << " " << c.start;
}

TEST(RaceValues, ElapsedSecondsFollowTheTickInSinglePrecision) {
  PhysicsSetTick(60);
  EXPECT_FLOAT_EQ(PhysicsGetElapsedSeconds(), 1.0010011f);
  PhysicsSetTick(0);
  EXPECT_EQ(PhysicsGetElapsedSeconds(), 0.0f);
}

TEST(RaceValues, NamesOfModesAndKinds) {
  EXPECT_STREQ(RaceModeName(VRM_SLEEPY_PRACTICE), "VRM_SLEEPY_PRACTICE");
  EXPECT_STREQ(RestartKindName(PHYSRESTART_CONTINUE), "PHYSRESTART_CONTINUE");
  EXPECT_FATAL(RaceModeName(6), "\"0\"");
  EXPECT_FATAL(RestartKindName(2), "\"0\"");
}

}  // namespace
