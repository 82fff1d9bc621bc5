// Random incidents: the countdown's bounds from the track's tyre wear, fuel and lap time, the
// countdown that never goes below zero and is held after a yellow until the green flag, the
// incidents that repeat with the seed and come more often with more wear, and none at all
// while switched off.
#include "race/hand-of-god.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/bgrandom.h"
#include "core/bgvaluefile.h"
#include "support/recording_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

constexpr float LAPS_PER_TANK = 100.0f;
constexpr float LAP_SECONDS = 30.0f;
// With the default keys, wear factor 1, a 30 s lap and 100 laps a tank: a stint of 26.67 laps.
constexpr int DEFAULT_MIN = 1798;
constexpr int DEFAULT_MAX = 9590;   // exclusive

struct Smiting {
  int tick;
  bool yellow, dnf;
  bool operator==(const Smiting& o) const {
    return std::tie(tick, yellow, dnf) == std::tie(o.tick, o.yellow, o.dnf);
  }
};

class HandOfGodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    test_support::FakeVF().track_tables["AI"] = {};
  }
  void TearDown() override { Delete(); }

  IHandOfGod& Make(float wear_factor, uint32_t seed = 1, float laps_per_tank = LAPS_PER_TANK) {
    Delete();
    BGRandomInit(seed);
    GuardedExport([&] {
      m_hog = HandOfGodCreate(BGGameGetTrackInfoTable("AI", false), wear_factor, laps_per_tank,
                              LAP_SECONDS);
    });
    EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    return *m_hog;
  }
  void Delete() {
    if (m_hog != nullptr) BGDelete(m_hog);
    m_hog = nullptr;
  }

  // Ticks until the countdown is due: the first ask that draws from the race stream.
  static int TicksUntilDue(IHandOfGod& hog, int limit) {
    for (int tick = 0; tick <= limit; ++tick) {
      if (AskDraws(hog)) return tick;
      hog.Tick();
    }
    return -1;
  }
  static bool AskDraws(IHandOfGod& hog) {
    const uint32_t before = BGRandomStateHash(RANDOM_STREAM_RACE);
    bool yellow = false, dnf = false;
    hog.ShouldSmiteCar(&yellow, &dnf);
    return BGRandomStateHash(RANDOM_STREAM_RACE) != before;
  }
  // Every smiting of `ticks` ticks, a car asking each tick; a yellow's held countdown is
  // rescheduled at once, as the green flag would.
  static std::vector<Smiting> Smitings(IHandOfGod& hog, int ticks) {
    std::vector<Smiting> out;
    for (int tick = 0; tick < ticks; ++tick) {
      hog.Tick();
      bool yellow = false, dnf = false;
      if (!hog.ShouldSmiteCar(&yellow, &dnf)) continue;
      out.push_back({tick, yellow, dnf});
      if (yellow) hog.Reschedule();
    }
    return out;
  }

  test_support::UnitHeap m_heap;
  IHandOfGod* m_hog = nullptr;
};

TEST_F(HandOfGodTest, TheCountdownIsDrawnBetweenBoundsFromWearFuelAndLapTime) {
  struct Case {
    float wear_factor;
    int least, most;   // most exclusive
  };
  // A wear factor above 4 counts as 4: both bounds a quarter of those at 1.
  for (const Case c : {Case{1.0f, DEFAULT_MIN, DEFAULT_MAX}, Case{6.0f, 449, 2397}}) {
    SCOPED_TRACE(c.wear_factor);
    int least = c.most, most = -1;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      IHandOfGod& hog = Make(c.wear_factor, seed);
      hog.Reset(false, true);
      const int due = TicksUntilDue(hog, c.most);
      least = std::min(least, due);
      most = std::max(most, due);
    }
    const int spread = (c.most - c.least) / 10;
    EXPECT_GE(least, c.least);
    EXPECT_LT(least, c.least + spread) << "draws reach down to the least";
    EXPECT_LT(most, c.most);
    EXPECT_GT(most, c.most - spread) << "and up to the most";
  }
}

// Two laps a tank make a stint shorter than the least gap: every countdown is the least.
TEST_F(HandOfGodTest, AStintShorterThanTheLeastGapCountsDownTheLeast) {
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    IHandOfGod& hog = Make(1.0f, seed, 2.0f);
    hog.Reset(false, true);
    EXPECT_EQ(TicksUntilDue(hog, DEFAULT_MAX), DEFAULT_MIN);
  }
}

TEST_F(HandOfGodTest, AHeldCountdownStaysHeldUntilRescheduledAndSwitchedOffNothingIsDrawn) {
  // Created, the countdown is held: ticks never make it due.
  IHandOfGod& created = Make(1.0f);
  for (int tick = 0; tick < 20000; ++tick) created.Tick();
  EXPECT_FALSE(AskDraws(created));

  // Switched off (qualifying, a scenario start): never due, and a reschedule draws nothing.
  IHandOfGod& off = Make(1.0f);
  off.Reset(true, true);
  EXPECT_EQ(TicksUntilDue(off, 3 * DEFAULT_MAX), -1);
  const uint32_t before = BGRandomStateHash(RANDOM_STREAM_RACE);
  off.Reschedule();
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_RACE), before);
  EXPECT_TRUE(Smitings(off, 1000000).empty());

  // A yellow holds the countdown until the green flag reschedules it.
  test_support::FakeVF().track_tables["AI"]["yellow_factor"] = 16.0f;
  IHandOfGod& hog = Make(1.0f);
  hog.Reset(false, false);
  bool yellow = false, dnf = false;
  int ticks = 0;
  for (; ticks < 2000000 && !yellow; ++ticks) {
    hog.Tick();
    hog.ShouldSmiteCar(&yellow, &dnf);
  }
  ASSERT_TRUE(yellow) << "no yellow in " << ticks << " ticks";
  EXPECT_EQ(TicksUntilDue(hog, 3 * DEFAULT_MAX), -1) << "held";
  hog.Reschedule();
  const int due = TicksUntilDue(hog, DEFAULT_MAX);
  EXPECT_GE(due, DEFAULT_MIN);
  EXPECT_LT(due, DEFAULT_MAX);
}

TEST_F(HandOfGodTest, IncidentsRepeatWithTheSeedAndComeMoreOftenWithMoreWear) {
  constexpr int TICKS = 3000000;
  IHandOfGod& first = Make(1.0f, 7);
  first.Reset(false, false);
  const std::vector<Smiting> a = Smitings(first, TICKS);
  IHandOfGod& again = Make(1.0f, 7);
  again.Reset(false, false);
  EXPECT_EQ(Smitings(again, TICKS), a);
  IHandOfGod& other = Make(1.0f, 8);
  other.Reset(false, false);
  EXPECT_NE(Smitings(other, TICKS), a);

  // A few hundred incidents at wear 1; four times the wear draws countdowns a quarter as long.
  ASSERT_GT(a.size(), 100u);
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Smiting& s) { return s.yellow; }));
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Smiting& s) { return s.dnf; }));
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Smiting& s) { return !s.dnf && !s.yellow; }))
      << "a plain crash";
  IHandOfGod& worn = Make(4.0f, 7);
  worn.Reset(false, false);
  const double ratio = static_cast<double>(Smitings(worn, TICKS).size()) / a.size();
  EXPECT_GT(ratio, 3.0);
  EXPECT_LT(ratio, 5.0);

  // Without yellows (flag rules without cautions) an incident never brings one out.
  IHandOfGod& no_yellows = Make(1.0f, 7);
  no_yellows.Reset(false, true);
  const std::vector<Smiting> b = Smitings(no_yellows, TICKS);
  EXPECT_FALSE(b.empty());
  EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Smiting& s) { return s.yellow; }));
}

TEST_F(HandOfGodTest, AZeroFactorIsFatal) {
  for (const char* key : {"yellow_factor", "dnf_factor"}) {
    test_support::FakeVF().track_tables["AI"] = {{key, 0.0f}};
    const std::string name = key[0] == 'y' ? "yellow" : "dnf";
    const std::string text = "!IS_ZERO\\(" + name + "\\)";
    EXPECT_FATAL(HandOfGodCreate(BGGameGetTrackInfoTable("AI", false), 1.0f, LAPS_PER_TANK,
                                 LAP_SECONDS),
                 text);
  }
}

}  // namespace
