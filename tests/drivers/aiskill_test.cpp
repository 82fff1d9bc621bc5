// The AI's tables over a scripted VF module: the AI strength to a pair of skill tables and the
// fraction between them, the skill values blended from the track's tables, the strength's
// description, the random rank skew, the drivers' ranking, the catch-up settings, and the AI
// exceptions with their defaults and the stretch past the end of the lap.
#include "drivers/aiskill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/bgrandom.h"
#include "drivers/aiexcept.h"
#include "support/recording_vf.h"
#include "support/unit_heap.h"

namespace {

using test_support::FakeFile;
using test_support::FakeTable;
using test_support::FakeVF;

void SetSkillTables() {
  FakeVF().track_tables["AIEasySimCup"] = {{"speed_factor", 0.9f}, {"skill_range", 0.04f},
                                            {"max_adjusted_skill", 1.0f}, {"draft_skill_f", 1.0f}};
  FakeVF().track_tables["AIMediumSimCup"] = {{"speed_factor", 0.95f},
                                             {"skill_range", 0.03f},
                                             {"max_adjusted_skill", 1.02f},
                                             {"draft_skill_f", 1.1f}};
  FakeVF().track_tables["AIHardSimCup"] = {{"speed_factor", 1.0f}, {"skill_range", 0.02f},
                                            {"max_adjusted_skill", 1.05f}, {"draft_skill_f", 1.2f}};
}

class AISkillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    SetSkillTables();
    test_support::LogLines().clear();
  }
  test_support::UnitHeap heap_;
};

// The custom strength x is (x - 85) / 20 on a scale where Easy is 0.1, Hard 0.75 and Medium
// their midpoint 0.425: 110 is 1.25, (1.25 - 0.425) / (0.75 - 0.425) of the way from Medium to
// Hard; 85 is 0, (0 - 0.1) / (0.425 - 0.1) of the way from Easy to Medium.
TEST_F(AISkillTest, StrengthsPickTheirTablesAndTheCustomValueExtrapolates) {
  struct Case {
    int strength, custom, level;
    float fraction;
  } cases[] = {
      {0, 0, 0, 0.0f},
      {1, 0, 0, 0.5f},
      {2, 0, 0, 1.0f},   // Medium exactly
      {3, 0, 1, 0.5f},
      {4, 0, 1, 1.0f},   // Hard
      {5, 100, 1, 1.0f},
      {5, 110, 1, 2.5384615f},
      {5, 85, 0, -0.30769231f},
      {9, 0, 0, 0.0f},   // unknown: logged, Easy
  };
  for (const Case& k : cases) {
    int level = -1;
    float fraction = -1.0f;
    GuardedExport([&] { AIStrengthToLevel(k.strength, k.custom, &level, &fraction); });
    EXPECT_EQ(level, k.level) << k.strength << "/" << k.custom;
    EXPECT_NEAR(fraction, k.fraction, 1e-5f) << k.strength << "/" << k.custom;
  }
  EXPECT_FALSE(BGIsDLLFailed());
  EXPECT_NE(test_support::JoinedLog().find("Unrecognized AI Strength 9"), std::string::npos);
}

TEST_F(AISkillTest, AStrengthOutsideTheRangeIsDescribedAsUnknown) {
  char text[32];
  struct Case {
    int strength, custom;
    const char* description;
  } cases[] = {{0, 0, "Easy"},      {1, 0, "Easy/Intermediate"}, {2, 0, "Intermediate"},
               {3, 0, "Intermediate/Hard"}, {4, 0, "Hard"},   {5, 93, "custom(93)"},
               {6, 0, "unknown(6)"}, {-1, 0, "unknown(-1)"}};
  for (const Case& k : cases) {
    GuardedExport([&] { AIStrengthDescribe(text, sizeof text, k.strength, k.custom); });
    EXPECT_STREQ(text, k.description);
  }
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST_F(AISkillTest, SkillValuesBlendTwoTablesAndCloseTheSpreadBeyondHard) {
  PerSkillVars medium{}, halfway{}, beyond{};
  GuardedExport([&] {
    medium = AIBuildSkillVars(0, 1.0f);
    halfway = AIBuildSkillVars(1, 0.5f);
    beyond = AIBuildSkillVars(1, 2.54f);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_FLOAT_EQ(medium.speed_factor, 0.95f);
  EXPECT_FLOAT_EQ(medium.skill_range, 0.03f);
  EXPECT_FLOAT_EQ(medium.variance, 0.004f);
  EXPECT_FLOAT_EQ(halfway.speed_factor, 0.975f);
  EXPECT_FLOAT_EQ(halfway.draft_skill_f, 1.15f);
  EXPECT_FLOAT_EQ(halfway.variance, 0.003f);
  EXPECT_FLOAT_EQ(halfway.variance_range, 0.00075f);
  EXPECT_NEAR(beyond.speed_factor, 1.077f, 1e-5f);   // 0.95 + 2.54 x (1 - 0.95)
  EXPECT_FLOAT_EQ(beyond.skill_range, 0.001f);
  EXPECT_FLOAT_EQ(beyond.variance, 0.002f);
}

TEST_F(AISkillTest, ASkillTableWithoutTheSeriesSuffixIsUsedWithAWarning) {
  FakeVF().track_tables.erase("AIHardSimCup");
  FakeVF().track_tables["AIHardSim"] = {{"speed_factor", 1.01f}};
  PerSkillVars hard{};
  GuardedExport([&] { hard = AIBuildSkillVars(1, 1.0f); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_FLOAT_EQ(hard.speed_factor, 1.01f);
  EXPECT_FLOAT_EQ(hard.skill_range, 0.02f);   // the key's default
  const std::string log = test_support::JoinedLog();
  EXPECT_NE(log.find("AI: Warning: Track does not have skill table \"AIHardSimCup\""),
            std::string::npos);
  EXPECT_NE(log.find("AI: Warning: table \"AIHardSim\" has no element \"skill_range\""),
            std::string::npos);
  FakeVF().track_tables.erase("AIHardSim");
  EXPECT_FATAL(AIBuildSkillVars(1, 1.0f), "no ai skill \"AIHardSim\" for this track");
}

TEST_F(AISkillTest, RandomSkewKeepsItsRangeAndShrinksSmallDraws) {
  int small = 0, extreme = 0;
  GuardedExport([&] {
    BGRandomInit(7);
    for (int i = 0; i < 2000; ++i) {
      const int s = AIRandomSkew(14);
      EXPECT_GE(s, -14);
      EXPECT_LE(s, 14);
      if (std::abs(s) <= 3) ++small;
      if (std::abs(s) >= 11) ++extreme;
    }
  });
  // r uniform in [-14, 14): |s| <= 3 for |r| <= 6 (13 of 28 values); |s| >= 11 for |r| >= 13.
  EXPECT_NEAR(small / 2000.0, 13.0 / 28.0, 0.05);
  EXPECT_NEAR(extreme / 2000.0, 3.0 / 28.0, 0.03);
}

TEST_F(AISkillTest, TheRankingGivesEachCarItsFirstRecordsRank) {
  FakeFile& cup = FakeVF().files["Cup.val"];
  cup.tables = {
      {"a", {{"number", 7}, {"car_idx", 0}, {"speedway_rank", 3}, {"super_speedway_rank", 40}}},
      {"b", {{"car_idx", 1}, {"speedway_rank", 1}}},   // no "number": skipped
      {"c", {{"number", 9}, {"car_idx", 2}, {"speedway_rank", 12}, {"super_speedway_rank", 5}}},
      {"d", {{"number", 10}, {"car_idx", 2}, {"speedway_rank", 30}, {"super_speedway_rank", 6}}}};
  DriverRankLoader ranking;
  GuardedExport([&] { ranking.Load(); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(ranking.Count(), 3);
  // The unit tests run no world: its track type is the first, a superspeedway.
  EXPECT_EQ(ranking.GetRank(0), 40);
  EXPECT_EQ(ranking.GetRank(2), 5);
  EXPECT_EQ(ranking.GetRank(1), DriverRankLoader::NO_RANK);
  EXPECT_EQ(ranking.GetRank(47), DriverRankLoader::NO_RANK);
  EXPECT_STREQ(DriverRankKey(TT_INTERMEDIATE), "speedway_rank");
  EXPECT_STREQ(DriverRankKey(TT_ROAD_COURSE), "road_course_rank");
  EXPECT_FATAL(DriverRankKey(TT_COUNT), "\"0\"");
}

TEST_F(AISkillTest, CatchupComparesAtLeastOnePlaceEvenInAFieldOfOne) {
  FakeFile& catchup = FakeVF().files["catchup.val"];
  for (const char* row : {"Easy", "Medium", "Hard"})
    catchup.tables.push_back({row, {{"begin_t", 5.0f}, {"effect_t", 20.0f}, {"speed_factor", 1.2f},
                                    {"compare_car_pct", 0.25f}}});
  GuardedExport([] { AICatchupInit(0, 40, 0.5f); });
  EXPECT_EQ(AICatchupComparePlaces(), 10);
  GuardedExport([] { AICatchupInit(0, 1, 0.5f); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(AICatchupComparePlaces(), 1);
  GuardedExport([] { AICatchupReset(); });
  EXPECT_FLOAT_EQ(AIGetCatchupFactor(), 1.0f);
  EXPECT_FALSE(AICatchupIsActive());
  FakeVF().files.erase("catchup.val");
  EXPECT_FATAL(AICatchupInit(0, 4, 0.0f), "vf != NULL");
}

class AIExceptionTest : public AISkillTest {
 protected:
  static FakeTable Exception(float on, float off, float width) {
    return {{"on_lon", on},
            {"off_lon", off},
            {"on_t", -1000.0f},
            {"moveout", 0.5f},
            {"passout", -1000.0f},
            {"width", width},
            {"push_sensitivity", -1000.0f},
            {"rightwall", 1.0f},
            {"leftwall", -1000.0f},
            {"lookahead_f", -1000.0f},
            {"checks", 2.0f}};
  }
  void TearDown() override { GuardedExport([] { AIFreeExceptions(); }); }
};

TEST_F(AIExceptionTest, WithoutAFileEveryStretchHasTheDefaults) {
  GuardedExport([] { AILoadExceptions(); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  const AIExceptionRecord* d = AIGetDefaultException();
  EXPECT_EQ(AIGetException(100.0f), d);
  EXPECT_FLOAT_EQ(d->on_t, 3.0f);
  EXPECT_FLOAT_EQ(d->values[AIExceptionValues::WIDTH], 1.0f);
  EXPECT_FLOAT_EQ(d->values[AIExceptionValues::LOOKAHEAD_F], 1.0f);
  EXPECT_FLOAT_EQ(d->values[AIExceptionValues::CHECKS], 10.0f);   // without an "AI" table
  EXPECT_FATAL(d->values[8], "idx < Count\\(\\)");
}

TEST_F(AIExceptionTest, AStretchPastTheLapsEndCoversBothEndsAndTheLastLoadedWins) {
  FakeVF().files["aiexcept.val"].tables = {{"wrap", Exception(900.0f, 100.0f, 0.8f)},
                                           {"late", Exception(50.0f, 60.0f, 0.6f)}};
  GuardedExport([] { AILoadExceptions(); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  const AIExceptionRecord* d = AIGetDefaultException();
  const AIExceptionRecord* after_line = AIGetException(20.0f);
  const AIExceptionRecord* before_line = AIGetException(950.0f);
  ASSERT_NE(after_line, d);
  ASSERT_NE(before_line, d);
  EXPECT_FLOAT_EQ(before_line->values[AIExceptionValues::WIDTH], 0.8f);
  EXPECT_FLOAT_EQ(before_line->on_t, 3.0f);    // unset: the default's
  EXPECT_FLOAT_EQ(after_line->on_t, 0.1f);     // the piece after the line blends in at once
  EXPECT_FLOAT_EQ(AIGetException(9999.0f)->values[AIExceptionValues::WIDTH], 0.8f);
  EXPECT_FLOAT_EQ(AIGetException(55.0f)->values[AIExceptionValues::WIDTH], 0.6f);   // the later one
  EXPECT_EQ(AIGetException(500.0f), d);
  EXPECT_EQ(AIGetException(std::numeric_limits<float>::quiet_NaN()), d);
  EXPECT_EQ(AIGetException(std::numeric_limits<float>::infinity()), d);
  // The unset values take the defaults, the given ones stay.
  EXPECT_FLOAT_EQ(before_line->values[AIExceptionValues::PASSOUT],
                  d->values[AIExceptionValues::PASSOUT]);
  EXPECT_FLOAT_EQ(before_line->values[AIExceptionValues::MOVEOUT], 0.5f);
  EXPECT_FLOAT_EQ(before_line->values[AIExceptionValues::RIGHTWALL], 1.0f);
  EXPECT_FLOAT_EQ(before_line->values[AIExceptionValues::CHECKS], 2.0f);
}

TEST_F(AIExceptionTest, AnExceptionContainsItsEndsAndABlendMeetsBothRecords) {
  AIException e{};
  e.on_lon = 10.0f;
  e.off_lon = 20.0f;
  EXPECT_TRUE(e.ContainsLon(10.0f));
  EXPECT_TRUE(e.ContainsLon(20.0f));
  EXPECT_FALSE(e.ContainsLon(20.01f));
  AIExceptionValues a{}, b{};
  for (int i = 0; i < AIExceptionValues::Count(); ++i) {
    a.v[i] = 1.0f;
    b.v[i] = static_cast<float>(i);
  }
  const AIExceptionValues m = AIExceptionValues::Blend(a, b, 0.25f);
  for (int i = 0; i < AIExceptionValues::Count(); ++i)
    EXPECT_FLOAT_EQ(m.v[i], 0.75f + 0.25f * static_cast<float>(i));   // a quarter of the way to i
}

}  // namespace
