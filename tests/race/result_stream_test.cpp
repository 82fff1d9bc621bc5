// The official-event generator: the cars' streams merged by time, number and car, official
// time never beyond the tick every car has affirmed, affirmations taken only in sequence,
// retired cars out of the way, stopping and resuming time, rounds and their wrap, and the
// limits of the streams.
#include "race/result-stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "race/rgen.h"
#include "sim/physics.h"
#include "support/official_events.h"
#include "support/unit_heap.h"

namespace {

using test_support::Log;
using test_support::RecordingListener;

constexpr uint64_t MERGE_HEAP_BYTES = 4ull << 20;

Log Ticks(int from, int to) {
  Log log;
  for (int t = from; t <= to; ++t) log.push_back("tick " + std::to_string(t));
  return log;
}

Log operator+(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Plays the cars' side by hand: each car numbers its events per round as a progress
// generator does, and affirms what it sent.
class MergeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_oeg != nullptr) GuardedExport([&] { BGDelete(m_oeg); });
    PhysicsSetTick(0);
  }

  void Make(int cars, uint8_t round = 0) {
    m_seq.assign(static_cast<size_t>(cars), 0);
    m_round.assign(static_cast<size_t>(cars), round);
    GuardedExport([&] { m_oeg = MakeOfficialEventMerger(cars, round); });
    ASSERT_FALSE(BGIsDLLFailed());
  }

  // The car's next event of its round.
  OfficialEvent Event(int car, uint8_t type, FixedPointTime time) {
    OfficialEvent e;
    e.seq = static_cast<uint16_t>(++m_seq[static_cast<size_t>(car)]);
    e.round = m_round[static_cast<size_t>(car)];
    e.car = static_cast<int8_t>(car);
    e.time = time;
    e.type = type;
    if (type == OE_SEGMENT_CROSS) e.lap_segment = LapSegment{1, 4};
    return e;
  }
  void Send(const OfficialEvent& e) { GuardedExport([&] { m_oeg->NewEvent(e); }); }
  void Send(int car, uint8_t type, int tick, float fraction = 0.0f) {
    Send(Event(car, type, FixedPointTime::FromTick(tick, fraction)));
  }
  void SendRaw(int car, uint8_t type, int32_t raw) { Send(Event(car, type, FixedPointTime::FromRaw(raw))); }
  // The car enters `round` and opens it.
  void Open(int car, uint8_t round) {
    m_round[static_cast<size_t>(car)] = round;
    m_seq[static_cast<size_t>(car)] = 0;
    Send(Event(car, OE_NOP, FixedPointTime::Zero()));
  }
  void OpenAll(uint8_t round) {
    for (size_t car = 0; car < m_seq.size(); ++car) Open(static_cast<int>(car), round);
  }
  void Affirm(int car, int tick, int seq = -1) {
    Affirmation a;
    a.car = static_cast<int8_t>(car);
    a.seq = static_cast<uint16_t>(seq < 0 ? m_seq[static_cast<size_t>(car)] : seq);
    a.tick = tick;
    GuardedExport([&] { m_oeg->NewAffirmation(a); });
  }
  void AffirmAll(int tick) {
    for (size_t car = 0; car < m_seq.size(); ++car) Affirm(static_cast<int>(car), tick);
  }
  Log Generate() {
    GuardedExport([&] { m_generated = m_oeg->Generate(&m_director); });
    EXPECT_FALSE(BGIsDLLFailed());
    return m_director.Take();
  }

  static std::string Nop(int car, int round) {
    return "nop car " + std::to_string(car) + " seq 1 round " + std::to_string(round);
  }
  static std::string Cross(int car, int seq, int round = 0) {
    return "cross car " + std::to_string(car) + " seq " + std::to_string(seq) + " round " +
           std::to_string(round) + " lap 1 seg 4";
  }

  test_support::UnitHeap m_heap{MERGE_HEAP_BYTES};
  IOfficialEventGenerator* m_oeg = nullptr;
  RecordingListener m_director;
  bool m_generated = false;
  std::vector<int> m_seq;
  std::vector<uint8_t> m_round;
};

TEST_F(MergeTest, EventsWaitUntilEveryCarHasAffirmedTheirTick) {
  Make(6);
  OpenAll(0);
  SendRaw(5, OE_SEGMENT_CROSS, 10 * 512 + 100);
  SendRaw(2, OE_SEGMENT_CROSS, 10 * 512 + 300);
  AffirmAll(10);
  Log opening;
  for (int car = 0; car < 6; ++car) opening.push_back(Nop(car, 0));
  EXPECT_EQ(Generate(), opening + Ticks(1, 10));   // the crossings lie within tick 10
  EXPECT_TRUE(m_generated);

  // One car behind holds official time for all.
  for (int car = 0; car < 5; ++car) Affirm(car, 11);
  EXPECT_EQ(Generate(), Log{});
  Affirm(5, 11);
  EXPECT_EQ(Generate(), (Log{Cross(5, 2), Cross(2, 2), "tick 11"}));
}

TEST_F(MergeTest, EventsOfOneMomentGoByNumberThenByCar) {
  Make(3);
  OpenAll(0);
  const int32_t moment = 7 * 512 + 9;
  SendRaw(2, OE_SEGMENT_CROSS, moment - 1);
  SendRaw(2, OE_SEGMENT_CROSS, moment);
  SendRaw(1, OE_SEGMENT_CROSS, moment - 1);
  SendRaw(1, OE_SEGMENT_CROSS, moment);
  SendRaw(0, OE_SEGMENT_CROSS, moment);
  AffirmAll(8);
  m_director.log_ticks = false;
  EXPECT_EQ(Generate(), (Log{Nop(0, 0), Nop(1, 0), Nop(2, 0), Cross(1, 2), Cross(2, 2), Cross(0, 2),
                             Cross(1, 3), Cross(2, 3)}));
}

TEST_F(MergeTest, TwoEventsThatTieInTimeNumberAndCarAreAFailedAssertion) {
  Make(1);
  Open(0, 0);
  const OfficialEvent twice = Event(0, OE_SEGMENT_CROSS, FixedPointTime::FromTick(3, 0.0f));
  Send(twice);
  Send(twice);
  Affirm(0, 5);
  EXPECT_FATAL(m_oeg->Generate(&m_director), "/result-stream\\)[[:space:]]+\"c != 0\"");
}

TEST_F(MergeTest, AnAffirmationCountsOnlyForExactlyTheEventsReceived) {
  Make(2);
  OpenAll(0);
  Affirm(1, 1000);
  Send(0, OE_SEGMENT_CROSS, 3);
  Send(0, OE_SEGMENT_CROSS, 5);
  Affirm(0, 20, 4);   // tells of an event 4 not yet received: dropped
  m_director.log_ticks = false;
  EXPECT_EQ(Generate(), (Log{Nop(0, 0), Nop(1, 0), Cross(0, 2)}));
  EXPECT_EQ(m_director.last_tick, 5);   // event 3 affirms its own tick, and waits within it
  Send(0, OE_SEGMENT_CROSS, 8);         // event 4 carries time on
  EXPECT_EQ(Generate(), (Log{Cross(0, 3)}));
  EXPECT_EQ(m_director.last_tick, 8);
  Affirm(0, 20, 4);
  EXPECT_EQ(Generate(), (Log{Cross(0, 4)}));
  EXPECT_EQ(m_director.last_tick, 20);
  Affirm(0, 19, 3);   // an older number no longer matches
  Affirm(0, 30, 5);   // nor one ahead
  EXPECT_EQ(Generate(), Log{});
  EXPECT_EQ(m_director.last_tick, 20);
}

TEST_F(MergeTest, ARetiredCarHoldsNoTimeAndItsLaterEventsCountNoMoreInTheRound) {
  Make(2);
  OpenAll(0);
  Send(1, OE_DNF, 3);
  Affirm(0, 50);
  m_director.log_ticks = false;
  EXPECT_EQ(Generate(), (Log{Nop(0, 0), Nop(1, 0), "dnf car 1 seq 2 round 0"}));
  EXPECT_EQ(m_director.last_tick, 50);
  Send(1, OE_SEGMENT_CROSS, 55);
  Affirm(0, 60);
  EXPECT_EQ(Generate(), Log{});
  EXPECT_EQ(m_director.last_tick, 60);

  // The next round counts the car again.
  GuardedExport([&] { m_oeg->NewRound(60, 1); });
  OpenAll(1);
  Send(1, OE_SEGMENT_CROSS, 61);
  AffirmAll(62);
  EXPECT_EQ(Generate(), (Log{Nop(0, 1), Nop(1, 1), Cross(1, 2, 1)}));
  EXPECT_EQ(m_director.last_tick, 62);
}

TEST_F(MergeTest, ADepartedCarHoldsNoTimeAndIsAnnouncedAgainInEveryNewRound) {
  Make(2);
  OpenAll(0);
  Send(MakeDisconnectedEvent(1, 7));
  Affirm(0, 20);
  m_director.log_ticks = false;
  EXPECT_EQ(Generate(), (Log{Nop(0, 0), Nop(1, 0), "gone car 1 seq 65535 round 255"}));
  EXPECT_EQ(m_director.last_tick, 20);

  GuardedExport([&] { m_oeg->NewRound(20, 1); });
  Open(0, 1);
  Affirm(0, 30);
  EXPECT_EQ(Generate(), (Log{Nop(0, 1), "gone car 1 seq 65535 round 255"}));
  EXPECT_EQ(m_director.events.back().time.GetTicks(), 20);
  EXPECT_EQ(m_director.last_tick, 30);
  // Nothing else may come from a car whose owner left.
  EXPECT_FATAL(Open(1, 1), "\"\\(m_deadcar_flags&F_DISCONNECTED\\) == 0\"");
}

// A departure still waiting when a round begins at its very tick is not announced twice: two
// equal events could not be put in order.
TEST_F(MergeTest, ADepartureWaitingAtTheTickOfANewRoundIsAnnouncedOnce) {
  Make(2);
  OpenAll(0);
  Send(MakeDisconnectedEvent(1, 50));
  GuardedExport([&] { m_oeg->NewRound(50, 1); });
  Open(0, 1);
  Affirm(0, 60);
  m_director.log_ticks = false;
  EXPECT_EQ(Generate(), (Log{Nop(0, 1), "gone car 1 seq 65535 round 255"}));
}

// Another player can fill a car's stream with events of the next round before it leaves: the
// new round finds no room to announce the departure again, and the race goes on.
TEST_F(MergeTest, AStreamFullOfALaterRoundsEventsTakesTheNewRoundWithoutAnnouncingAgain) {
  Make(2);
  Open(0, 0);
  Open(1, 1);
  for (int i = 1; i < RESULT_STREAM_EVENTS - 1; ++i) Send(1, OE_SEGMENT_CROSS, 100 + i);
  Send(MakeDisconnectedEvent(1, 5));
  GuardedExport([&] { m_oeg->NewRound(10, 1); });
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
}

TEST_F(MergeTest, OfficialTimeStopsWhereTheDirectorAsksUntilItIsResumed) {
  Make(1);
  Open(0, 0);
  m_director.stop_at = {100, 103};
  Affirm(0, 100);
  Generate();
  EXPECT_TRUE(m_generated);   // the stop is pending
  Send(0, OE_SEGMENT_CROSS, 102);
  Send(0, OE_SEGMENT_CROSS, 104);   // after the stop: dropped with what is left of the merge
  Affirm(0, 110);
  EXPECT_EQ(Generate(), (Log{"tick 101", "tick 102", Cross(0, 2), "tick 103", "stop 103"}));
  EXPECT_FALSE(m_generated);

  Send(0, OE_SEGMENT_CROSS, 106);   // while time stands still: never handed on
  Affirm(0, 120);
  EXPECT_EQ(Generate(), Log{});
  EXPECT_TRUE(m_generated);

  GuardedExport([&] { m_oeg->ResumeTime(); });
  EXPECT_EQ(Generate(), Ticks(104, 120));   // 3 went with the stop, 4 came while stopped
  EXPECT_TRUE(m_generated);
}

// A caution the host leaves running: the cars go on crossing sections with official time
// stopped, far beyond what a stream can hold, and the next round starts with none of it.
TEST_F(MergeTest, EventsWhileTimeIsStoppedDoNotFillTheStreams) {
  Make(1);
  Open(0, 0);
  m_director.stop_at = {10, 10};
  Affirm(0, 20);
  Generate();
  ASSERT_FALSE(m_generated) << "official time stopped at 10";
  for (int tick = 21; tick < 21 + 4 * RESULT_STREAM_EVENTS; ++tick) {
    Send(0, OE_SEGMENT_CROSS, tick);
    Affirm(0, tick);
  }
  EXPECT_FALSE(BGIsDLLFailed()) << "no stream overflowed";
  EXPECT_EQ(Generate(), Log{});
  GuardedExport([&] {
    m_oeg->NewRound(10, 1);
    m_oeg->ResumeTime();
  });
  Open(0, 1);
  Affirm(0, 2000);
  EXPECT_EQ(Generate(), Log{Nop(0, 1)} + Ticks(11, 2000));
}

TEST_F(MergeTest, TimeCannotBeStoppedInThePast) {
  Make(1);
  Open(0, 0);
  m_director.stop_at = {5, 4};
  Affirm(0, 9);
  EXPECT_FATAL(m_oeg->Generate(&m_director), "\"tr.tick >= m_last_notify_tick\"");
}

TEST_F(MergeTest, RoundsFollowEachOtherAcrossTheWrapAndAResetStartsTimeAgain) {
  Make(1, 253);
  const uint8_t rounds[] = {254, 0, 1};
  m_director.log_ticks = false;
  Open(0, 253);
  Affirm(0, 30);
  EXPECT_EQ(Generate(), (Log{Nop(0, 253)}));
  for (int i = 0; i < 3; ++i) {
    const uint8_t round = rounds[i];
    Send(0, OE_SEGMENT_CROSS, 40);   // of the old round, never delivered
    GuardedExport([&] { m_oeg->Reset(round); });
    Open(0, round);
    Affirm(0, 12);
    EXPECT_EQ(Generate(), (Log{Nop(0, round)})) << int(round);
    EXPECT_EQ(m_director.last_tick, 12) << int(round);
    EXPECT_EQ(m_director.ticks, 30 + 12 * (i + 1)) << "from tick 1 again";
  }
  Send(Event(0, OE_SEGMENT_CROSS, FixedPointTime::FromTick(20, 0.0f)));
  OfficialEvent stale = Event(0, OE_SEGMENT_CROSS, FixedPointTime::FromTick(21, 0.0f));
  stale.round = 0;   // a round already over
  Send(stale);
  Affirm(0, 30, 2);
  EXPECT_EQ(Generate(), (Log{Cross(0, 2, 1)}));
}

TEST_F(MergeTest, AResetToARoundNotAfterTheStreamsIsAFailedAssertion) {
  Make(2, 7);
  EXPECT_FATAL(m_oeg->Reset(7), "\"IsRoundABeforeB\\(m_local_round,r\\)\"");
  EXPECT_FATAL(m_oeg->NewRound(0, 6), "\"IsRoundABeforeB\\(m_local_round,r\\)\"");
  EXPECT_FATAL(m_oeg->Reset(23), "\"IsRoundABeforeB\\(m_local_round,r\\)\"");   // 16 ahead
}

TEST_F(MergeTest, EventsOfACarBeyondTheStreamsAreFailedAssertions) {
  Make(2);
  OfficialEvent e = Event(0, OE_NOP, FixedPointTime::Zero());
  e.car = 2;
  EXPECT_FATAL(m_oeg->NewEvent(e), "OfficialEventGenerator/m_cars.*idx < m_cnt");
  e.car = -1;
  EXPECT_FATAL(m_oeg->NewEvent(e), "OfficialEventGenerator/m_cars.*idx >= 0");
  e.car = 0;
  e.type = OE_INVALID;
  EXPECT_FATAL(m_oeg->NewEvent(e), "\"evt.IsValid\\(\\)\"");
}

// ---- The faults the streams must not have ----

// With every car retired, or no race car at all, nothing holds official time: it follows the
// race's own clock instead of running to the last tick there is in one call.
TEST_F(MergeTest, WithNoCarHoldingTimeOfficialTimeFollowsThePhysicsTick) {
  m_director.log_ticks = false;
  Make(0);
  PhysicsSetTick(120);
  Generate();
  EXPECT_EQ(m_director.last_tick, 120);
  EXPECT_EQ(m_director.ticks, 120);
  PhysicsSetTick(121);
  Generate();
  EXPECT_EQ(m_director.last_tick, 121);
  GuardedExport([&] { BGDelete(m_oeg); });

  m_director = RecordingListener{};
  m_director.log_ticks = false;
  Make(2);
  OpenAll(0);
  Send(0, OE_DNF, 4);
  Send(1, OE_DNF, 6);
  Send(1, OE_DNF, 7);   // dropped: retired already
  PhysicsSetTick(9);
  EXPECT_EQ(Generate(), (Log{Nop(0, 0), Nop(1, 0), "dnf car 0 seq 2 round 0", "dnf car 1 seq 2 round 0"}));
  EXPECT_EQ(m_director.last_tick, 9);
}

// A car whose round opened on its side before it did here: its opening no-op waited in its
// stream and counts once the round starts, so its affirmations match again.
TEST_F(MergeTest, AnEarlyOpeningOfTheNextRoundCountsOnceTheRoundStarts) {
  Make(2);
  OpenAll(0);
  AffirmAll(20);
  m_director.log_ticks = false;
  Generate();
  Open(1, 1);   // early: this machine is still in round 0
  Affirm(1, 21);
  Affirm(0, 25);
  EXPECT_EQ(Generate(), Log{});
  EXPECT_EQ(m_director.last_tick, 25);   // the car is past this round: it holds nothing back

  GuardedExport([&] { m_oeg->NewRound(25, 1); });
  Open(0, 1);
  Affirm(0, 30);
  Affirm(1, 30);
  EXPECT_EQ(Generate(), (Log{Nop(0, 1), Nop(1, 1)}));
  EXPECT_EQ(m_director.last_tick, 30);
}

// The same for a car that retired in the old round: it never tells of anything again but
// its round's opening, so that opening must count.
TEST_F(MergeTest, ARetiredCarsEarlyOpeningOfTheNextRoundDoesNotHoldTimeForEver) {
  Make(2);
  OpenAll(0);
  Send(1, OE_DNF, 5);
  Affirm(0, 20);
  m_director.log_ticks = false;
  Generate();
  Open(1, 1);   // early, from the retired car
  GuardedExport([&] { m_oeg->NewRound(20, 1); });
  Open(0, 1);
  for (int tick = 21; tick <= 23; ++tick) AffirmAll(tick);
  EXPECT_EQ(Generate(), (Log{Nop(0, 1), Nop(1, 1)}));
  EXPECT_EQ(m_director.last_tick, 23);
}

// A stream holds 320 events while official time waits for other cars; one more would lose
// its oldest event and leave a gap in the car's numbering, so it is a fatal error.
TEST_F(MergeTest, AStreamThatWouldLoseItsOldestEventFails) {
  Make(2);
  Open(0, 0);   // car 0 never affirms: official time waits at 0
  Open(1, 0);
  for (int i = 1; i < RESULT_STREAM_EVENTS; ++i) Send(1, OE_SEGMENT_CROSS, i);
  EXPECT_FALSE(BGIsDLLFailed());
  const OfficialEvent one_more = Event(1, OE_SEGMENT_CROSS, FixedPointTime::FromTick(400, 0.0f));
  EXPECT_FATAL(m_oeg->NewEvent(one_more),
               "ResultStream: car 1 has 320 official events waiting; the oldest would be lost");
}

// The whole chain, as race control drives it each tick: the cars' progress generators flush
// into the merger, the director stops official time for a skip of the caution, and the skip
// opens a new round from the stop tick.
class ChainTest : public MergeTest {
 protected:
  void SetUp() override {
    Make(2);
    GuardedExport([&] {
      for (int car = 0; car < 2; ++car) m_cars[car] = MakeLocalProgressGenerator(car, 0);
    });
  }
  void TearDown() override {
    GuardedExport([&] {
      for (ILocalProgressGenerator* gen : m_cars) BGDelete(gen);
    });
    MergeTest::TearDown();
  }
  void RunTo(int last_tick) {
    for (; m_tick <= last_tick; ++m_tick) {
      if (m_on_tick) m_on_tick(m_tick);
      PhysicsSetTick(m_tick);
      GuardedExport([&] {
        for (ILocalProgressGenerator* gen : m_cars) gen->Flush(m_tick, m_oeg);
        m_oeg->Generate(&m_director);
      });
    }
  }
  // The skip: a new round from the stop tick, time resumed there.
  void Skip(int stop_tick, uint8_t round) {
    GuardedExport([&] {
      m_oeg->NewRound(stop_tick, round);
      for (ILocalProgressGenerator* gen : m_cars) gen->NewRound(stop_tick, round);
      m_oeg->ResumeTime();
    });
    m_tick = stop_tick + 1;
  }
  int Retirements(int car) const {
    int n = 0;
    for (const OfficialEvent& e : m_director.events) n += e.type == OE_DNF && e.car == car;
    return n;
  }

  ILocalProgressGenerator* m_cars[2] = {};
  int m_tick = 1;
  std::function<void(int)> m_on_tick;
};

TEST_F(ChainTest, ARetirementAfterTheStopTickIsToldInTheNextRound) {
  m_director.log_ticks = false;
  m_director.stop_at = {40, 50};
  m_on_tick = [&](int tick) {
    if (tick == 52) m_cars[1]->NotifyIsDNFing(tick);
  };
  RunTo(60);
  EXPECT_EQ(m_director.last_tick, 50);
  EXPECT_EQ(Retirements(1), 0);
  Skip(50, 1);
  RunTo(55);
  const Log log = m_director.Take();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Log(log.end() - 3, log.end()), (Log{Nop(0, 1), Nop(1, 1), "dnf car 1 seq 2 round 1"}));
  EXPECT_EQ(m_director.events.back().time.GetTicks(), 50);   // told at the round's start
  EXPECT_EQ(Retirements(1), 1);
  EXPECT_EQ(m_director.last_tick, 55);
}

TEST_F(ChainTest, ARetirementBeforeTheStopTickIsToldOnce) {
  m_director.log_ticks = false;
  m_director.stop_at = {40, 50};
  m_on_tick = [&](int tick) {
    if (tick == 45) m_cars[1]->NotifyIsDNFing(tick);
  };
  RunTo(60);
  EXPECT_EQ(Retirements(1), 1);
  Skip(50, 1);
  RunTo(70);
  EXPECT_EQ(Retirements(1), 1);
  EXPECT_EQ(m_director.last_tick, 70);
}

}  // namespace
