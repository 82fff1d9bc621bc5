// Qualifying's parts: the result keeper's order (the latest round first, the faster first,
// cars without a time last) and its rules for a second time, the run order of the next round,
// the stages of a classic round, and the rounds and cuts of each format.
#include "race/qm-results.h"
#include "race/qm-seq.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/phystask.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

FixedPointTime Seconds(float s) { return FixedPointTime::FromSeconds(s); }

std::vector<int> Order(const ResultKeeper& keeper) {
  std::vector<int> cars;
  for (int place = 0; place < keeper.Count(); ++place) cars.push_back(keeper.CarAtOrder(place));
  return cars;
}

std::vector<int> Cars(const ParticipantList& list) {
  std::vector<int> cars;
  for (int i = 0; i < list.Count(); ++i) cars.push_back(list[i].car);
  return cars;
}

TEST(ResultKeeper, TheLatestRoundLeadsFastestFirstThenEarlierRoundsThenCarsWithoutATime) {
  ResultKeeper keeper;
  GuardedExport([&] {
    keeper.Reset(5);
    EXPECT_EQ(Order(keeper), (std::vector<int>{0, 1, 2, 3, 4})) << "no times: by car number";
    keeper.AddResult(0, 0, Seconds(40.0f));
    keeper.AddResult(0, 1, Seconds(41.0f));
    keeper.AddResult(0, 2, Seconds(42.0f));
    keeper.AddResult(0, 3, Seconds(39.0f));
    keeper.AddResult(1, 2, Seconds(45.0f));   // slower, but a round later
    keeper.AddResult(1, 1, Seconds(44.0f));
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(Order(keeper), (std::vector<int>{1, 2, 3, 0, 4}));
  EXPECT_EQ(keeper.Position(4), 4);
  EXPECT_FALSE(keeper.HasResult(4));
  EXPECT_TRUE(keeper.HasResultInRound(2, 1));
  EXPECT_FALSE(keeper.HasResultInRound(3, 1));

  // A copy is a snapshot: changing the keeper leaves it as it was.
  const ResultKeeper saved = keeper;
  GuardedExport([&] { keeper.AddResult(1, 0, Seconds(30.0f)); });
  EXPECT_EQ(Order(keeper), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Order(saved), (std::vector<int>{1, 2, 3, 0, 4}));
  EXPECT_EQ(saved.Position(0), 3);
}

TEST(ResultKeeper, ASecondTimeOfARoundCountsOnlyWhenFasterAndRoundsNeverGoBack) {
  struct Case {
    int round;
    float seconds;
    bool stored;
  };
  const Case cases[] = {
      {0, 40.0f, false},   // as fast as the stored time
      {0, 41.0f, false},   // slower
      {0, 39.5f, true},    // faster
      {1, 60.0f, true},    // any time of a later round
  };
  for (const Case& c : cases) {
    ResultKeeper keeper;
    bool stored = false;
    GuardedExport([&] {
      keeper.Reset(2);
      keeper.AddResult(0, 0, Seconds(40.0f));
      stored = keeper.AddResult(c.round, 0, Seconds(c.seconds));
    });
    EXPECT_EQ(stored, c.stored) << c.round << " " << c.seconds;
    EXPECT_EQ(keeper.GetResult(0).time.GetRaw(), Seconds(c.stored ? c.seconds : 40.0f).GetRaw());
  }
  ResultKeeper keeper;
  EXPECT_FATAL(
      {
        keeper.Reset(2);
        keeper.AddResult(1, 0, Seconds(40.0f));
        keeper.AddResult(0, 0, Seconds(30.0f));
      },
      "r >= m_round");
}

TEST(Participants, TheNextRoundRunsTheSlowestOfTheCutFirstAndPlayerCarsLast) {
  test_support::UnitHeap heap;
  ParticipantList all("test/all");
  ParticipantList top("test/top");
  ResultKeeper results;
  GuardedExport([&] {
    const int players[] = {1, 3};
    make_generic_participant_list(all, 6, players, 2);
    results.Reset(6);
    const float times[] = {40.0f, 39.0f, 41.0f, 38.0f, 42.0f, 43.0f};
    for (int car = 0; car < 6; ++car) results.AddResult(0, car, Seconds(times[car]));
    pull_top_n(top, all, results, 4);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(Cars(all), (std::vector<int>{0, 2, 4, 5, 1, 3})) << "other drivers' cars first";
  // The best four: 3, 1, 0, 2; slowest first, the players' after the others.
  EXPECT_EQ(Cars(top), (std::vector<int>{2, 0, 1, 3}));
}

// Six cars; the round holds cars 2 and 3 and the players' cars 4 and 5, cars 0 and 1 are out
// with times of round 0 that the keeper ranks ahead of the players without a time.
TEST(Participants, TheCutTakesTheRoundsTimedCarsThenItsOthersAndNoCarFromOutside) {
  struct Case {
    const char* what;
    float player4, player5;   // a time of round 0, or 0 for none
    int cut;
    std::vector<int> next;
  };
  const Case cases[] = {
      {"room for one player without a time: the lower number", 0.0f, 0.0f, 3, {3, 2, 4}},
      {"a player with an earlier round's time before one without", 0.0f, 45.0f, 3, {3, 2, 5}},
      {"a cut beyond the round takes the round", 0.0f, 0.0f, 6, {3, 2, 5, 4}},
      {"a cut within the timed cars takes no player", 45.0f, 44.0f, 2, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::UnitHeap heap;
    ParticipantList round("test/round");
    ParticipantList next("test/next");
    ResultKeeper results;
    GuardedExport([&] {
      const int players[] = {4, 5};
      ParticipantList all("test/all");
      make_generic_participant_list(all, 6, players, 2);
      for (int i = 0; i < all.Count(); ++i)
        if (all[i].car >= 2) round.Add(all[i]);
      results.Reset(6);
      results.AddResult(0, 0, Seconds(42.0f));
      results.AddResult(0, 1, Seconds(43.0f));
      if (c.player4 > 0.0f) results.AddResult(0, 4, Seconds(c.player4));
      if (c.player5 > 0.0f) results.AddResult(0, 5, Seconds(c.player5));
      results.AddResult(1, 2, Seconds(40.0f));
      results.AddResult(1, 3, Seconds(41.0f));
      pull_top_n(next, round, results, c.cut);
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    EXPECT_EQ(Cars(next), c.next);
  }
}

TEST(Participants, AnInconsistentComparatorIsFatal) {
  Participant list[2] = {{0, false, 0}, {1, false, 0}};
  EXPECT_FATAL(bubble_sort(list, 2, [](const Participant&, const Participant&) { return 1; }),
               "bubble_sort: degenerate sort function used.");
}

class Formats : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_seq != nullptr) GuardedExport([&] { BGDelete(m_seq); });
  }
  // A sequence of the format over cars 0 .. n-1, the given ones players' cars.
  IQualifySequence& Start(int multi_round, int track_type, int cars,
                          std::vector<int> players = {}) {
    GuardedExport([&] {
      m_seq = QMMakeSequence(multi_round, track_type);
      ParticipantList list("test/list");
      make_generic_participant_list(list, cars, players.data(), static_cast<int>(players.size()));
      m_seq->Start(list);
    });
    EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    return *m_seq;
  }
  test_support::UnitHeap m_heap{4ull << 20};
  IQualifySequence* m_seq = nullptr;
};

TEST_F(Formats, EachTrackTypeHasItsRoundsAndTheTimedOnesRunForATime) {
  struct Case {
    int multi_round, track_type;
    int rounds;
    bool timed;
    int stage_laps;
    float stage_seconds;
  };
  const Case cases[] = {
      {0, TT_INTERMEDIATE, 1, false, 1, 0.0f},
      {0, TT_SUPERSPEEDWAY, 1, false, 2, 0.0f},
      {1, TT_SUPERSPEEDWAY, 2, false, 2, 0.0f},
      {1, TT_ROAD_COURSE, 2, true, QM_UNLIMITED_LAPS, 1500.0f},
      {1, TT_SHORT, 3, true, QM_UNLIMITED_LAPS, 1200.0f},
      {1, TT_INTERMEDIATE, 3, true, QM_UNLIMITED_LAPS, 1200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.multi_round) + " " + TrackTypeName(c.track_type));
    IQualifySequence& seq = Start(c.multi_round, c.track_type, 4);
    EXPECT_EQ(seq.GetRoundCount(), c.rounds);
    EXPECT_EQ(seq.IsTimed(), c.timed);
    const StageLength length = seq.GetCurrentRound()->GetCurrentStage()->GetLength();
    EXPECT_EQ(length.laps, c.stage_laps);
    if (c.timed) {
      EXPECT_NEAR(length.time.GetSeconds(), c.stage_seconds, 0.01f);
    } else {
      EXPECT_EQ(length.time.GetRaw(), QM_UNLIMITED_TIME_RAW);
    }
    GuardedExport([&] { BGDelete(m_seq); });
    m_seq = nullptr;
  }
}

TEST_F(Formats, AClassicRoundRunsEachComputerCarAloneAndThePlayersTogether) {
  IQualifySequence& seq = Start(0, TT_INTERMEDIATE, 5, {3, 4});
  IQualifyRound& round = *seq.GetCurrentRound();
  EXPECT_EQ(round.GetStageCount(), 4);
  std::vector<std::vector<int>> stages;
  std::vector<std::string> names;
  GuardedExport([&] {
    do {
      stages.push_back(Cars(round.GetCurrentStage()->GetParticipants()));
      names.push_back(round.GetCurrentStage()->GetName());
    } while (round.NextStage());
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(stages, (std::vector<std::vector<int>>{{0}, {1}, {2}, {3, 4}}));
  EXPECT_EQ(names.back().rfind("ClassicSingleCarStage(", 0), 0u) << names.back();
  EXPECT_NE(names.back().find(","), std::string::npos) << "the players' tags joined";
  EXPECT_EQ(round.GetCurrentStage(), nullptr);
  EXPECT_STREQ(round.GetName(), "ClassicQualifyRound(all-cars)");
}

// 40 cars on an intermediate track: all of them, the best 24, the best 12. A field smaller
// than a cut sends every car of the round before on.
TEST_F(Formats, EachRoundTakesTheFastestOfTheOneBeforeUpToItsCut) {
  struct Case {
    int cars;
    std::vector<int> round_cars, cuts;
  };
  const Case cases[] = {{40, {40, 24, 12}, {24, 12, 0}}, {10, {10, 10, 10}, {10, 10, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cars);
    IQualifySequence& seq = Start(1, TT_INTERMEDIATE, c.cars);
    ResultKeeper results;
    std::vector<int> round_cars, cuts;
    bool advanced = true;
    int round = 0;
    GuardedExport([&] {
      results.Reset(c.cars);
      while (advanced) {
        const ParticipantList& cars = seq.GetCurrentRound()->GetCurrentStage()->GetParticipants();
        round_cars.push_back(cars.Count());
        cuts.push_back(seq.GetNextRoundCut());
        // The higher the car number, the faster.
        for (int i = 0; i < cars.Count(); ++i)
          results.AddResult(round, cars[i].car, Seconds(100.0f - cars[i].car));
        seq.GetCurrentRound()->NextStage();
        advanced = seq.Advance(results);
        ++round;
      }
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    EXPECT_EQ(round_cars, c.round_cars);
    EXPECT_EQ(cuts, c.cuts);
    EXPECT_EQ(seq.GetCurrentRound(), nullptr);
    EXPECT_EQ(results.CarAtOrder(0), c.cars - 1);
    GuardedExport([&] { BGDelete(m_seq); });
    m_seq = nullptr;
  }
}

}  // namespace
