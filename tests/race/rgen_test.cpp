// A car's local progress generator behind its repeat filter: every round opens with a
// numbered no-op, reports become events numbered without gaps, each flush ends in an
// affirmation, a retired car says nothing more, and the filter drops what repeats.
#include "race/rgen.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/official_events.h"
#include "support/unit_heap.h"

namespace {

using test_support::Describe;
using test_support::Log;
using test_support::RecordingGenerator;

constexpr int CAR = 9;
constexpr uint8_t ROUND = 254;

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuardedExport([&] { m_gen = MakeLocalProgressGenerator(CAR, ROUND); });
  }
  void TearDown() override {
    GuardedExport([&] { BGDelete(m_gen); });
  }

  // What a flush at `tick` hands over: the events, then the affirmation.
  Log FlushAt(int tick) {
    RecordingGenerator out;
    GuardedExport([&] { m_gen->Flush(tick, &out); });
    Log log;
    for (const OfficialEvent& e : out.events) log.push_back(Describe(e));
    EXPECT_EQ(out.affirmations.size(), 1u);
    for (const Affirmation& a : out.affirmations) {
      log.push_back("aff car " + std::to_string(a.car) + " seq " + std::to_string(a.seq) +
                    " tick " + std::to_string(a.tick));
    }
    m_last_events = out.events;
    return log;
  }

  static SectionCrossingList Crossings(std::initializer_list<SectionCrossing> list) {
    SectionCrossingList crossings("ProgressTest/crossings");
    for (const SectionCrossing& c : list) crossings.Add(c);
    return crossings;
  }

  static PitIntention Pitting(float stop_seconds) {
    return PitIntention{PitIntention::P_PITTING, 3, 2, 0, stop_seconds, 1};
  }

  test_support::UnitHeap m_heap;
  ILocalProgressGenerator* m_gen = nullptr;
  std::vector<OfficialEvent> m_last_events;
};

TEST_F(ProgressTest, AFreshGeneratorOpensItsRoundAndAffirmsEveryFlush) {
  EXPECT_EQ(m_gen->GetCarNumber(), CAR);
  EXPECT_EQ(FlushAt(5), (Log{"nop car 9 seq 1 round 254", "aff car 9 seq 1 tick 5"}));
  ASSERT_EQ(m_last_events.size(), 1u);
  EXPECT_EQ(m_last_events[0].time.GetRaw(), 0);
  EXPECT_EQ(FlushAt(6), (Log{"aff car 9 seq 1 tick 6"}));
}

TEST_F(ProgressTest, CrossingTheLineCountsTheLapBeforeTheEvent) {
  GuardedExport([&] {
    m_gen->SetLap(7);
    m_gen->NotifySegmentCross(40, Crossings({{3, 0.25f}, {0, 0.75f}}));
  });
  EXPECT_EQ(FlushAt(40), (Log{"nop car 9 seq 1 round 254", "cross car 9 seq 2 round 254 lap 7 seg 3",
                              "cross car 9 seq 3 round 254 lap 8 seg 0", "aff car 9 seq 3 tick 40"}));
  EXPECT_EQ(m_last_events[1].time.GetRaw(), FixedPointTime::FromTick(40, 0.25f).GetRaw());
  EXPECT_EQ(m_last_events[2].time.GetRaw(), FixedPointTime::FromTick(40, 0.75f).GetRaw());
}

TEST_F(ProgressTest, EveryReportIsStampedAtItsTickAndNumberedInTurn) {
  GuardedExport([&] {
    m_gen->NotifyPitIntention(10, Pitting(12.0f));
    m_gen->NotifyPitStatus(11, PitStatus{PitStatus::S_ENTER_PIT, 20.0f});
    m_gen->NotifyMayhem(300, MayhemReport::Delayed(40));
    m_gen->NotifyReadyToSYF(301, ReadyToSYF{ReadyToSYF::READY});
  });
  EXPECT_EQ(FlushAt(301), (Log{"nop car 9 seq 1 round 254", "intent car 9 seq 2 round 254",
                               "pit car 9 seq 3 round 254", "mayhem car 9 seq 4 round 254",
                               "syf car 9 seq 5 round 254", "aff car 9 seq 5 tick 301"}));
  const int ticks[] = {0, 10, 11, 300, 301};
  for (size_t i = 0; i < m_last_events.size(); ++i) {
    EXPECT_EQ(m_last_events[i].time.GetRaw(), FixedPointTime::FromTick(ticks[i], 0.0f).GetRaw()) << i;
  }
  EXPECT_TRUE(m_last_events[1].pit_intention == Pitting(12.0f));
  EXPECT_EQ(m_last_events[2].pit_status.speed, 20.0f);
  EXPECT_EQ(m_last_events[3].mayhem.delay_ticks, 40);
}

TEST_F(ProgressTest, ARetiredCarSaysNothingButTheOpeningOfARound) {
  GuardedExport([&] {
    m_gen->NotifyIsDNFing(20);
    m_gen->NotifyPitStatus(21, PitStatus{PitStatus::S_ENTER_PIT, 1.0f});
    m_gen->NotifyMayhem(400, MayhemReport::AtSegment(2));
    m_gen->NotifySegmentCross(22, Crossings({{4, 0.5f}}));
  });
  EXPECT_EQ(FlushAt(22), (Log{"nop car 9 seq 1 round 254", "dnf car 9 seq 2 round 254",
                              "aff car 9 seq 2 tick 22"}));
  // A new round whose time stopped after the retirement (which was therefore delivered)
  // opens with its no-op only.
  GuardedExport([&] { m_gen->NewRound(21, 0); });
  EXPECT_EQ(FlushAt(23), (Log{"nop car 9 seq 1 round 0", "aff car 9 seq 1 tick 23"}));
  // A race reset: the car races again.
  GuardedExport([&] {
    m_gen->Reset(1);
    m_gen->NotifyIsDNFing(5);
  });
  EXPECT_EQ(FlushAt(5), (Log{"nop car 9 seq 1 round 1", "dnf car 9 seq 2 round 1", "aff car 9 seq 2 tick 5"}));
}

TEST_F(ProgressTest, ARoundKeepsTheLapAndAResetStartsFromLapZero) {
  GuardedExport([&] {
    m_gen->SetLap(4);
    m_gen->NewRound(0, 0);
    m_gen->NotifySegmentCross(1, Crossings({{0, 0.5f}}));
  });
  EXPECT_EQ(FlushAt(1), (Log{"nop car 9 seq 1 round 0", "cross car 9 seq 2 round 0 lap 5 seg 0",
                             "aff car 9 seq 2 tick 1"}));
  GuardedExport([&] {
    m_gen->Reset(1);
    m_gen->NotifySegmentCross(1, Crossings({{0, 0.5f}}));
  });
  EXPECT_EQ(FlushAt(1), (Log{"nop car 9 seq 1 round 1", "cross car 9 seq 2 round 1 lap 1 seg 0",
                             "aff car 9 seq 2 tick 1"}));
}

TEST_F(ProgressTest, TheFilterDropsWhatTheCarAlreadySaid) {
  GuardedExport([&] {
    m_gen->NotifyPitIntention(1, PitIntention{});                     // unstated: as at the start
    m_gen->NotifyPitIntention(2, Pitting(12.0f));
    m_gen->NotifyPitIntention(3, Pitting(12.05f));                    // the same stop
    m_gen->NotifyPitStatus(4, PitStatus{PitStatus::S_ENTER_PIT, 20.0f});
    m_gen->NotifyPitStatus(5, PitStatus{PitStatus::S_ENTER_PIT, 25.0f});   // speed not compared
    m_gen->NotifyPitStatus(6, PitStatus{PitStatus::S_LEAVE_PIT, 25.0f});
    m_gen->NotifyReadyToSYF(7, ReadyToSYF{ReadyToSYF::NOT_READY});
    m_gen->NotifyReadyToSYF(8, ReadyToSYF{ReadyToSYF::NOT_READY});
  });
  EXPECT_EQ(FlushAt(8), (Log{"nop car 9 seq 1 round 254", "intent car 9 seq 2 round 254",
                             "pit car 9 seq 3 round 254", "pit car 9 seq 4 round 254",
                             "syf car 9 seq 5 round 254", "aff car 9 seq 5 tick 8"}));
  // A new round forgets what was said.
  GuardedExport([&] {
    m_gen->NewRound(0, 0);
    m_gen->NotifyPitIntention(9, Pitting(12.0f));
    m_gen->NotifyReadyToSYF(9, ReadyToSYF{ReadyToSYF::NOT_READY});
  });
  EXPECT_EQ(FlushAt(9), (Log{"nop car 9 seq 1 round 0", "intent car 9 seq 2 round 0",
                             "syf car 9 seq 3 round 0", "aff car 9 seq 3 tick 9"}));
}

TEST_F(ProgressTest, MayhemCountsOnlyFarEnoughAfterTheLastOne) {
  const struct {
    std::vector<int> ticks;
    size_t events;
  } cases[] = {
      {{100}, 0},          // fewer than 236 ticks after the reset's 0
      {{236}, 1},
      {{300, 535}, 1},     // 235 apart
      {{300, 536}, 2},
      {{300, 400, 536, 700}, 2},   // a dropped report does not move the mark
  };
  for (const auto& c : cases) {
    GuardedExport([&] {
      m_gen->Reset(0);
      for (int tick : c.ticks) m_gen->NotifyMayhem(tick, MayhemReport::AtSegment(3));
    });
    FlushAt(1000);
    EXPECT_EQ(m_last_events.size(), 1 + c.events) << c.ticks.front() << " ... " << c.ticks.back();
  }
}

TEST_F(ProgressTest, RetiringIsForwardedOnceUntilTheNextReset) {
  GuardedExport([&] {
    m_gen->NotifyIsDNFing(3);
    m_gen->NotifyIsDNFing(4);
  });
  EXPECT_EQ(FlushAt(4), (Log{"nop car 9 seq 1 round 254", "dnf car 9 seq 2 round 254",
                             "aff car 9 seq 2 tick 4"}));
  GuardedExport([&] {
    m_gen->Reset(0);
    m_gen->NotifyIsDNFing(6);
  });
  EXPECT_EQ(FlushAt(6), (Log{"nop car 9 seq 1 round 0", "dnf car 9 seq 2 round 0", "aff car 9 seq 2 tick 6"}));
}

// Official time stops at a tick and nothing stamped from then on reaches the director; the
// round that follows replaces those events. A retirement among them is told again.
TEST_F(ProgressTest, ARetirementFromTheStopTickOnIsToldAgainInTheNextRound) {
  GuardedExport([&] { m_gen->NotifyIsDNFing(120); });
  FlushAt(120);
  GuardedExport([&] { m_gen->NewRound(100, 0); });
  EXPECT_EQ(FlushAt(121), (Log{"nop car 9 seq 1 round 0", "dnf car 9 seq 2 round 0", "aff car 9 seq 2 tick 121"}));
  EXPECT_EQ(m_last_events[1].time.GetRaw(), FixedPointTime::FromTick(100, 0.0f).GetRaw());
  // Told again, it was delivered in that round: a later round does not repeat it.
  GuardedExport([&] { m_gen->NewRound(900, 1); });
  EXPECT_EQ(FlushAt(901), (Log{"nop car 9 seq 1 round 1", "aff car 9 seq 1 tick 901"}));
}

TEST_F(ProgressTest, MoreThan32EventsBetweenTwoFlushesIsAFailedAssertion) {
  GuardedExport([&] {
    for (int i = 0; i < LOCAL_PROGRESS_QUEUE_EVENTS - 1; ++i) m_gen->NotifyMayhem(236 * (i + 1), MayhemReport::AtSegment(1));
  });
  FlushAt(10000);
  EXPECT_EQ(m_last_events.size(), 32u);   // the no-op and 31 reports fit
  EXPECT_FATAL(
      {
        for (int i = 0; i <= LOCAL_PROGRESS_QUEUE_EVENTS; ++i) m_gen->NotifyMayhem(20000 + 236 * i, MayhemReport::AtSegment(1));
      },
      "/rgen\\)[[:space:]]+\"!m_queue.IsFull\\(\\)\"");
}

TEST_F(ProgressTest, LapsAndCarNumbersOutsideTheirWidthsAreFailedAssertions) {
  EXPECT_FATAL(m_gen->SetLap(-1), "\"lap >= 0\"");
  EXPECT_FATAL(m_gen->SetLap(65536), "\"\\(\\(srcT\\)d\\) == v\"");
  EXPECT_FATAL(MakeLocalProgressGenerator(128, 0), "\"\\(\\(srcT\\)d\\) == v\"");
}

TEST(ProgressGenerator, DeletingTheFilterFreesBoth) {
  test_support::UnitHeap heap;
  const uint64_t before = heap.heap().OutstandingCount();
  GuardedExport([] {
    ILocalProgressGenerator* gen = MakeLocalProgressGenerator(0, ROUND_FIRST);
    BGDelete(gen);
  });
  EXPECT_EQ(heap.heap().OutstandingCount(), before);
  EXPECT_FALSE(BGIsDLLFailed());
}

}  // namespace
