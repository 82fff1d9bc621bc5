// The random streams: the generator against its published test sequence, seeding from the
// counter, the range mappings, stream independence, deterministic mode and the fatal checks.
#include "core/bgrandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/unit_log.h"

namespace {

uint32_t HashOf(const RanmarState& state) { return HashBytes(&state, sizeof state); }

RanmarState Seeded(uint32_t seed) {
  RanmarState state;
  RanmarInit(&state, seed);
  return state;
}

// Every test starts from the same streams with deterministic mode off.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BGRandomSetDeterministic(0);
    BGRandomInit(12345);
  }
  void TearDown() override { BGRandomSetDeterministic(0); }
};

TEST(Ranmar, ReproducesThePublishedTestSequence) {
  // The reference seed pair 1802 / 9373: after 20000 draws the next six, times 4096 * 4096.
  RanmarState state = Seeded(BGRANDOM_DETERMINISTIC_SEED);
  for (int n = 0; n < 20000; ++n) RanmarNext(&state);
  const float expected[] = {6533892.0f, 14220222.0f, 7275067.0f, 6172232.0f, 8354498.0f, 10633180.0f};
  for (float value : expected) EXPECT_EQ(RanmarNext(&state) * 4096.0f * 4096.0f, value);
}

TEST(Ranmar, SeedHalvesAreReducedByTheReferenceModuli) {
  // 1802 + 31328 in the low half and 9373 + 30081 in the high half reduce to the reference pair.
  uint32_t aliased = (uint32_t{9373 + 30081} << 16) | uint32_t{1802 + 31328};
  EXPECT_EQ(HashOf(Seeded(aliased)), HashOf(Seeded(BGRANDOM_DETERMINISTIC_SEED)));
  EXPECT_NE(HashOf(Seeded(aliased + 1)), HashOf(Seeded(BGRANDOM_DETERMINISTIC_SEED)));
}

TEST(Ranmar, HashBytesIsThe37Polynomial) {
  EXPECT_EQ(HashBytes("", 0), 0u);
  EXPECT_EQ(HashBytes("ab", 2), 97u * 37u + 98u);
  const unsigned char ff[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  uint32_t h = 0;
  for (int n = 0; n < 8; ++n) h = h * 37u + 255u;   // wraps modulo 2^32
  EXPECT_EQ(HashBytes(ff, 8), h);
}

TEST_F(RandomTest, InitSeedsEachStreamFromTheCounterInOrder) {
  BGRandomInit(0);
  const uint32_t expected_seed[BGRANDOM_MAX] = {0x114D114Du, 0x229A229Au, 0x33E733E7u, 0x45344534u};
  for (int m = 0; m < BGRANDOM_MAX; ++m)
    EXPECT_EQ(BGRandomStateHash(m), HashOf(Seeded(expected_seed[m]))) << "stream " << m;
  // The counter goes on from the last seed handed out, wrapping modulo 2^32.
  EXPECT_EQ(BGRandomNextSeed(), 0x56815681u);
  BGRandomInit(0xFFFFFFFFu);
  EXPECT_EQ(BGRandomAdvanceSeed(), 0xFFFFFFFFu + 5u * BGRANDOM_SEED_STEP);
  EXPECT_EQ(BGRandomStateHash(0), HashOf(Seeded(0xFFFFFFFFu + BGRANDOM_SEED_STEP)));
}

TEST_F(RandomTest, ReseedTakesTheNextSeedOfTheCounter) {
  BGRandomInit(0);
  BGRandomReseed(RANDOM_STREAM_PHYSICS);
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_PHYSICS), HashOf(Seeded(5u * BGRANDOM_SEED_STEP)));
}

// The generator's published check: seeded with the reference pair, the six draws after the
// first 20000, in units of 2^-24.
constexpr uint32_t PUBLISHED_DRAWS[] = {6533892u, 14220222u, 7275067u, 6172232u, 8354498u, 10633180u};
constexpr int PUBLISHED_SKIPPED = 20000;
constexpr int PUBLISHED_UNITS_LOG2 = 24;

// Stream m just before the published draws.
void AtThePublishedDraws(int m) {
  BGRandomSeed(m, BGRANDOM_DETERMINISTIC_SEED);
  for (int n = 0; n < PUBLISHED_SKIPPED; ++n) Random(m, 1);
}

TEST_F(RandomTest, EveryMappingScalesThePublishedDraws) {
  // A draw u over a range r gives floor(u * r): here in integers, from the published values.
  for (int range : {1, 2, 7, 1000, 4096, 100003, 1 << 20, 1 << 24}) {
    SCOPED_TRACE(range);
    AtThePublishedDraws(RANDOM_STREAM_RACE);
    for (uint32_t v : PUBLISHED_DRAWS)
      EXPECT_EQ(Random(RANDOM_STREAM_RACE, range), static_cast<int>((uint64_t{v} * range) >> PUBLISHED_UNITS_LOG2));
  }
  constexpr int HALF = 1 << (PUBLISHED_UNITS_LOG2 - 1);
  AtThePublishedDraws(RANDOM_STREAM_PHYSICS);
  for (uint32_t v : PUBLISHED_DRAWS)
    EXPECT_EQ(BGRandomRange(RANDOM_STREAM_PHYSICS, -HALF, HALF), static_cast<int>(v) - HALF);
  AtThePublishedDraws(RANDOM_STREAM_CAMERA);
  for (uint32_t v : PUBLISHED_DRAWS)
    EXPECT_EQ(BGRandomFloat(RANDOM_STREAM_CAMERA, -HALF, HALF), static_cast<float>(v) - HALF);
  // The mean of the six, summed in single precision (above 2^24 the sums round to even).
  AtThePublishedDraws(RANDOM_STREAM_MISC);
  double sum = 0.0;
  for (uint32_t v : PUBLISHED_DRAWS) sum += v;
  EXPECT_NEAR(BGRandomFloatMean(RANDOM_STREAM_MISC, 0.0f, 1 << PUBLISHED_UNITS_LOG2, 6), sum / 6.0, 2.0);
}

TEST_F(RandomTest, EveryRangeUpToTheLargestIntHoldsItsDraws) {
  for (int range : {1, 2, 7, 1000, 1 << 20, 2147483647}) {
    for (int n = 0; n < 50; ++n) {
      const int v = Random(RANDOM_STREAM_RACE, range);
      ASSERT_GE(v, 0) << "range " << range;
      ASSERT_LT(v, range) << "range " << range;
    }
  }
}

TEST_F(RandomTest, EmptyRangesDrawNothingAndOneDrawsOnce) {
  uint32_t before = BGRandomStateHash(RANDOM_STREAM_MISC);
  EXPECT_EQ(Random(RANDOM_STREAM_MISC, 0), 0);
  EXPECT_EQ(BGRandomRange(RANDOM_STREAM_MISC, 5, 5), 5);
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), before);

  RanmarState reference = Seeded(1);
  BGRandomSeed(RANDOM_STREAM_MISC, 1);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(Random(RANDOM_STREAM_MISC, 1), 0);
  for (int n = 0; n < 20; ++n) RanmarNext(&reference);
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), HashOf(reference));
}

TEST_F(RandomTest, RangeCoversMinToBelowMax) {
  std::vector<int> seen(7, 0);
  for (int n = 0; n < 2000; ++n) {
    int v = BGRandomRange(RANDOM_STREAM_RACE, -3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    ++seen[v + 3];
  }
  for (int count : seen) EXPECT_GT(count, 0);
}

TEST_F(RandomTest, FloatLiesInTheClosedRangeAndTheMeanAverages) {
  EXPECT_EQ(BGRandomFloat(RANDOM_STREAM_CAMERA, 2.0f, 2.0f), 2.0f);
  float low = 10.0f, high = 0.0f;
  for (int n = 0; n < 5000; ++n) {
    float v = BGRandomFloat(RANDOM_STREAM_CAMERA, 1.0f, 3.0f);
    ASSERT_GE(v, 1.0f);
    ASSERT_LE(v, 3.0f);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, 1.01f);
  EXPECT_GT(high, 2.99f);

  EXPECT_NEAR(BGRandomFloatMean(RANDOM_STREAM_CAMERA, 0.0f, 1.0f, 10000), 0.5f, 0.02f);
}

TEST_F(RandomTest, StreamsAreIndependent) {
  BGRandomInit(42);
  std::vector<int> alone;
  for (int n = 0; n < 100; ++n) alone.push_back(Random(RANDOM_STREAM_RACE, 1000));

  BGRandomInit(42);
  std::vector<int> interleaved;
  for (int n = 0; n < 100; ++n) {
    Random(RANDOM_STREAM_PHYSICS, 1000);
    BGRandomFloat(RANDOM_STREAM_CAMERA, 0.0f, 1.0f);
    interleaved.push_back(Random(RANDOM_STREAM_RACE, 1000));
    BGRandomRange(RANDOM_STREAM_MISC, 0, 10);
  }
  EXPECT_EQ(alone, interleaved);
}

TEST_F(RandomTest, DeterministicModeActsAtTheNextSeedingWhateverTheSeed) {
  uint32_t seeded_before = BGRandomStateHash(RANDOM_STREAM_RACE);
  EXPECT_TRUE(BGRandomSetDeterministic(7));
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_RACE), seeded_before);

  const uint32_t reference = HashOf(Seeded(BGRANDOM_DETERMINISTIC_SEED));
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    BGRandomInit(seed);
    for (int m = 0; m < BGRANDOM_MAX; ++m) EXPECT_EQ(BGRandomStateHash(m), reference);
    BGRandomSeed(RANDOM_STREAM_CAMERA, seed + 3);
    EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_CAMERA), reference);
  }
  // The counter still advances, so the seeds the physics task keeps differ.
  EXPECT_NE(BGRandomNextSeed(), BGRandomNextSeed());

  EXPECT_FALSE(BGRandomSetDeterministic(0));
  BGRandomInit(0);
  EXPECT_EQ(BGRandomStateHash(0), HashOf(Seeded(BGRANDOM_SEED_STEP)));
}

using RandomDeathTest = RandomTest;

TEST_F(RandomDeathTest, BadArgumentsAreFatal) {
  struct Case {
    const char* name;
    void (*call)();
    const char* text;
  };
  const Case cases[] = {
      {"stream below 0", [] { Random(-1, 5); }, "\"m >= 0\""},
      {"stream past the last", [] { Random(BGRANDOM_MAX, 5); }, "\"m < BGRANDOM_MAX\""},
      {"float stream", [] { BGRandomFloat(BGRANDOM_MAX, 0.0f, 1.0f); }, "\"m < BGRANDOM_MAX\""},
      {"seed stream", [] { BGRandomSeed(-1, 0); }, "\"m >= 0\""},
      {"hash stream", [] { BGRandomStateHash(BGRANDOM_MAX); }, "\"m < BGRANDOM_MAX\""},
      {"negative range", [] { Random(0, -1); }, "\"range >= 0\""},
      {"range wider than an int", [] { BGRandomRange(0, -2147483647 - 1, 2147483647); },
       "\"range >= 0\""},
      {"inverted range", [] { BGRandomRange(0, 6, 5); }, "\"min <= max\""},
      {"inverted float range", [] { BGRandomFloat(0, 3.0f, 2.0f); }, "\"v >= min && v <= max\""},
      {"mean of no draws", [] { BGRandomFloatMean(0, 0.0f, 1.0f, 0); }, "\"n > 0\""},
      {"mean of a negative count", [] { BGRandomFloatMean(0, 0.0f, 1.0f, -4); }, "\"n > 0\""},
      {"unseeded generator", [] { RanmarState unseeded{}; RanmarNext(&unseeded); },
       "\"ri->randomized\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FATAL(c.call(), std::string("ASSERTION FAILED: \\([0-9]+/bgrandom\\)\r\n\t") + c.text);
  }
}

}  // namespace
