// The shims around race control's event interfaces: the text form of an official event, the
// line each logging shim writes per call before forwarding it unchanged, the delaying shim's
// order and timing, and the chain built with the switches on as it would run with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bgrandom.h"
#include "race/deity-events.h"
#include "race/event-encoding.h"
#include "race/oeg-delay.h"
#include "race/oeg-verbose.h"
#include "race/result-stream.h"
#include "race/rgen-verbose.h"
#include "race/rgen.h"
#include "race/shim-deo.h"
#include "support/official_events.h"
#include "support/unit_heap.h"

namespace {

using test_support::Log;
using test_support::LogLines;
using test_support::RecordingGenerator;
using test_support::RecordingListener;

OfficialEvent Event(uint8_t type, int car = 3, uint8_t round = 253, uint16_t seq = 12,
                    int32_t raw = 1500 * 512 + 256) {
  OfficialEvent e;
  e.car = static_cast<int8_t>(car);
  e.round = round;
  e.seq = seq;
  e.time = FixedPointTime::FromRaw(raw);
  e.type = type;
  return e;
}

std::string Text(const OfficialEvent& e, int size = 256) {
  std::vector<char> text(static_cast<size_t>(size));
  return OfficialEventToText(text.data(), size, e);
}

// The log lines, without the line ends the log callback receives separately.
Log Lines() {
  Log lines;
  for (const std::string& s : LogLines())
    if (s != "\r\n") lines.push_back(s);
  return lines;
}

TEST(OfficialEventText, EveryTypeHasItsTextAfterTheHeader) {
  OfficialEvent cross = Event(OE_SEGMENT_CROSS);
  cross.lap_segment = LapSegment{4, 2};
  OfficialEvent intent = Event(OE_PIT_INTENTION);
  intent.pit_intention.intent = PitIntention::P_NOT_PITTING;
  OfficialEvent enter = Event(OE_PIT_STATUS);
  enter.pit_status = PitStatus{PitStatus::S_ENTER_PIT, 21.6f};
  OfficialEvent leave = Event(OE_PIT_STATUS);
  leave.pit_status = PitStatus{PitStatus::S_LEAVE_PIT, 3.0f};
  OfficialEvent ready = Event(OE_READY_TO_SYF);
  ready.ready_to_syf.state = ReadyToSYF::NOT_READY;
  const struct {
    OfficialEvent event;
    const char* text;
  } cases[] = {
      {cross, "c03:r253:s0012:t01500.256: : l004.s2"},
      {intent, "c03:r253:s0012:t01500.256: : pit-intent: i2"},
      {enter, "c03:r253:s0012:t01500.256: : enter-pit @ 22"},
      {leave, "c03:r253:s0012:t01500.256: : leave-pit @ 3"},
      {Event(OE_DNF), "c03:r253:s0012:t01500.256: : DNF"},
      {Event(OE_MAYHEM), "c03:r253:s0012:t01500.256: : mayhem"},
      {ready, "c03:r253:s0012:t01500.256: : ready_to_syf: state=1"},
      {MakeDisconnectedEvent(12, 1000), "c12:r255:s65535:t01000.000: : DISCONNECTED"},
      {Event(OE_NOP, 0, 7, 1, 0), "c00:r07:s0001:t00000.000: : nop"},
      {Event(OE_INVALID), "c03:r253:s0012:t01500.256: : invalid"},
      {Event(9), "<unknown>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.event), c.text);
}

// A text is a log line: any field values fit or are cut, never fatal.
TEST(OfficialEventText, AnyFieldValuesAndAShortBufferAreCutNotFatal) {
  test_support::InstallRecordingLog();
  EXPECT_EQ(Text(Event(OE_DNF, -128, 255, 65535, INT32_MIN)),
            "c-128:r255:s65535:t-4194304.000: : DNF");
  EXPECT_EQ(Text(Event(OE_DNF), 8), "c03:r25");
  EXPECT_FALSE(BGIsDLLFailed());
}

// ---- ShimDEO ------------------------------------------------------------------------------

class RecordingObserver : public IDeityEventObserver {
 public:
  void OnLapEvent(const DeityLapEvent&) override { calls.push_back("lap"); }
  void OnFinishEvent(const DeityFinishEvent&) override { calls.push_back("finish"); }
  void OnFinishedStageEvent(const DeityFinishedStageEvent&) override { calls.push_back("stage"); }
  void OnCarPlaceChangedEvent(const DeityCarPlaceChangedEvent&) override {
    calls.push_back("place");
  }
  void OnCarBlackFlagEvent(const DeityCarBlackFlagEvent&) override { calls.push_back("black"); }
  void OnNewRoundEvent(const DeityNewRoundEvent&) override { calls.push_back("round"); }
  void NotifyReadyToSkipYellowFlag() override { calls.push_back("ready"); }
  void OnSYFBeginEvent(const DeitySYFBeginEvent&) override { calls.push_back("syf begin"); }
  int OnSYFCarEvent(const DeitySYFCarEvent&) override {
    calls.push_back("syf car");
    return 17;
  }
  void OnSYFEndEvent(const DeitySYFEndEvent&) override { calls.push_back("syf end"); }
  void OnFlagEvent(const DeityFlagEvent&) override { calls.push_back("flag"); }
  void OnPitStatusEvent(const DeityPitStatusEvent&) override { calls.push_back("pit"); }
  void OnRollingStartPosEvent(const DeityRollingStartPosEvent&) override { calls.push_back("pos"); }
  void OnStatus(const DeityStatus&) override { calls.push_back("status"); }

  std::vector<std::string> calls;
};

class DeityShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuardedExport([&] { m_shim = MakeShimDEO(&m_view); });
    LogLines().clear();
  }
  void TearDown() override {
    GuardedExport([&] { BGDelete(m_shim); });
  }

  test_support::UnitHeap m_heap;
  RecordingObserver m_view;
  IDeityEventObserver* m_shim = nullptr;
};

TEST_F(DeityShimTest, EachDeityEventIsLoggedThenForwarded) {
  DeitySYFCarEvent syf{};
  syf.car = 5;
  syf.outcome = DeitySYFCarEvent::O_WAVED_AROUND;
  syf.action = DeitySYFCarEvent::A_DID_NOT_PIT;
  syf.current_lap = 42;
  syf.pit_intention.intent = PitIntention::P_PITTING;
  const struct {
    void (*call)(IDeityEventObserver*, const DeitySYFCarEvent&);
    const char* forwarded;
    const char* line;
  } cases[] = {
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnLapEvent(DeityLapEvent{DeityLapEvent::Actual, 7, 12, 3,
                                     FixedPointTime::FromSeconds(30.5f),
                                     FixedPointTime::FromRaw(1234 * 512 + 5)});
       },
       "lap",
       "DEO: DeityLapEvent(Actual,car=07,lap=012,place=03,laptime=30.50,cross_time=01234.005"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnFinishEvent(DeityFinishEvent{2, 200, 0, FixedPointTime::FromRaw(512 * 99999)});
       },
       "finish", "DEO: DeityFinishEvent(car=02,mrlap=200,place=00,time=99999.000)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) { o->OnFinishedStageEvent({4}); },
       "stage", "DEO: DeityFinishedStageEvent(car=04)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnCarPlaceChangedEvent({4, 11});
       },
       "place", "DEO: DeityCarPlaceChangedEvent(car=04,place=11)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnCarBlackFlagEvent({4, 0x12});
       },
       "black", "DEO: DeityCarBlackFlagEvent(car=04,mask=0x0012)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnNewRoundEvent({3000, 254});
       },
       "round", "DEO: DeityNewRoundEvent(tick=3000,event_round=254)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) { o->NotifyReadyToSkipYellowFlag(); },
       "ready", "DEO: IDEO_NotifyReadyToSkipYellowFlag"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) { o->OnSYFBeginEvent({}); }, "syf begin",
       "DEO: DeitySYFBeginEvent()"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent& e) {
         EXPECT_EQ(o->OnSYFCarEvent(e), 17);
       },
       "syf car",
       "DEO: DeitySYFCarEvent(car=05,outcome=O_WAVED_AROUND,action=A_DID_NOT_PIT,current_lap=042,"
       "pit_intention=P_PITTING)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) { o->OnSYFEndEvent({4321}); }, "syf end",
       "DEO: DeitySYFEndEvent(new_physics_tick=004321)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnFlagEvent({RF_YELLOW_MAYHEM, true});
       },
       "flag", "DEO: DeityFlagEvent(t=RF_YELLOW_MAYHEM,has_gwc_extension_occurred=true)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnFlagEvent({RF_GREEN, false});
       },
       "flag", "DEO: DeityFlagEvent(t=RF_GREEN,has_gwc_extension_occurred=false)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnPitStatusEvent({DeityPitStatusEvent::Closed});
       },
       "pit", "DEO: DeityPitStatusEvent(status=Closed)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnRollingStartPosEvent({9, -99});
       },
       "pos", "DEO: DeityRollingStartPosEvent(car=09,pos=-99)"},
      {[](IDeityEventObserver* o, const DeitySYFCarEvent&) {
         o->OnStatus(DeityStatus{3, 700, FixedPointTime::Zero(), FixedPointTime::Zero(), 239, -1});
       },
       "status", "DEO: DeityStatus(laps=03,v_tick=000700,gf_tick=000239)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogLines().clear();
    m_view.calls.clear();
    GuardedExport([&] { c.call(m_shim, syf); });
    EXPECT_EQ(Lines(), Log{c.line});
    EXPECT_EQ(m_view.calls, std::vector<std::string>{c.forwarded});
  }
}

TEST_F(DeityShimTest, AValueOutsideItsEnumerationIsAFailedAssertionNamingIt) {
  EXPECT_FATAL(m_shim->OnFlagEvent({static_cast<RaceFlag>(9), false}), "\"RaceFlag\"");
  EXPECT_FATAL(m_shim->OnPitStatusEvent({static_cast<DeityPitStatusEvent::Status>(3)}),
               "\"DeityPitStatusEvent::Status\"");
  DeitySYFCarEvent e{};
  e.outcome = static_cast<DeitySYFCarEvent::Outcome>(4);
  EXPECT_FATAL(m_shim->OnSYFCarEvent(e), "\"DeitySYFCarEvent::Outcome\"");
}

// ---- ShimOEL, VerboseShimOEG, VerboseShimRGEN ------------------------------------------------

TEST(ListenerShim, EventsAndStopsAreLoggedTicksOnlyWithTheirSwitchAndAllForwarded) {
  test_support::UnitHeap heap;
  for (bool log_ticks : {false, true}) {
    RecordingListener director;
    director.stop_at = {8, 9};
    IOfficialEventListener* shim = nullptr;
    GuardedExport([&] { shim = MakeShimOEL(&director, log_ticks); });
    LogLines().clear();
    TickResult result;
    GuardedExport([&] {
      result = shim->OnTick(8);
      shim->OnEvent(Event(OE_DNF));
      shim->OnStopTime(9);
      BGDelete(shim);
    });
    EXPECT_EQ(result.kind, TickResult::STOP_TIME);
    EXPECT_EQ(result.tick, 9);
    EXPECT_EQ(director.log, (Log{"tick 8", "dnf car 3 seq 12 round 253", "stop 9"}));
    Log expected{"OEL: EVT c03:r253:s0012:t01500.256: : DNF", "OEL: STOP-TIME 9"};
    if (log_ticks) expected.insert(expected.begin(), "OEL: TICK 8");
    EXPECT_EQ(Lines(), expected);
  }
}

TEST(VerboseGeneratorShim, EveryCallButGenerateIsLoggedAffirmationsOnlyWithTheirSwitch) {
  test_support::UnitHeap heap;
  for (bool log_affirmations : {false, true}) {
    RecordingGenerator* inner = nullptr;
    IOfficialEventGenerator* shim = nullptr;
    GuardedExport([&] {
      inner = new ("test", NewTag{}) RecordingGenerator;
      shim = MakeVerboseShimOEG(inner, log_affirmations);
    });
    LogLines().clear();
    GuardedExport([&] {
      shim->Reset(254);
      shim->NewEvent(Event(OE_MAYHEM));
      shim->NewAffirmation(Affirmation{3, 12, 1500});
      RecordingListener director;
      shim->Generate(&director);
      shim->NewRound(1600, 0);
      shim->ResumeTime();
    });
    EXPECT_EQ(inner->events.size(), 1u);
    EXPECT_EQ(inner->affirmations.size(), 1u);
    Log expected{"OEG: Reset(254)", "OEG: NewEvent(c03:r253:s0012:t01500.256: : mayhem)",
                 "OEG: NewRound(tick=1600,round=0)", "OEG: ResumeTime()"};
    if (log_affirmations)
      expected.insert(expected.begin() + 2,
                      "OEG: NewAffirmation(car=3,seq=12,affirmation_tick=1500)");
    EXPECT_EQ(Lines(), expected);
    GuardedExport([&] { BGDelete(shim); });
  }
}

class RecordingProgress : public ILocalProgressGenerator {
 public:
  int GetCarNumber() const override { return 7; }
  void NotifyPitIntention(int, const PitIntention&) override { calls.push_back("intent"); }
  void NotifyPitStatus(int, const PitStatus&) override { calls.push_back("pit"); }
  void NotifyIsDNFing(int) override { calls.push_back("dnf"); }
  void NotifyMayhem(int, const MayhemReport&) override { calls.push_back("mayhem"); }
  void NotifySegmentCross(int, const SectionCrossingList& list) override {
    calls.push_back("cross " + std::to_string(list.Count()));
  }
  void NotifyReadyToSYF(int, const ReadyToSYF&) override { calls.push_back("syf"); }
  void NewRound(int, uint8_t) override { calls.push_back("round"); }
  void Flush(int, IOfficialEventGenerator*) override { calls.push_back("flush"); }
  void SetLap(int) override { calls.push_back("lap"); }
  void Reset(uint8_t) override { calls.push_back("reset"); }

  std::vector<std::string> calls;
};

TEST(VerboseProgressShim, ReportsAndFlushesAreLoggedWithCarAndTickAndAllForwarded) {
  test_support::UnitHeap heap;
  RecordingProgress* inner = nullptr;
  ILocalProgressGenerator* shim = nullptr;
  GuardedExport([&] {
    inner = new ("test", NewTag{}) RecordingProgress;
    shim = MakeVerboseShimRGEN(inner);
  });
  LogLines().clear();
  SectionCrossingList none("test/none");
  SectionCrossingList two("test/two");
  two.Add(SectionCrossing{3, 0.5f});
  two.Add(SectionCrossing{0, 0.9f});
  GuardedExport([&] {
    EXPECT_EQ(shim->GetCarNumber(), 7);
    shim->NotifyPitIntention(1234, PitIntention{PitIntention::P_PITTING, 1, 1, 0, 9.0f, 0});
    shim->NotifyPitStatus(1234, PitStatus{PitStatus::S_LEAVE_PIT, 17.4f});
    shim->NotifyIsDNFing(1234);
    shim->NotifyMayhem(1234, MayhemReport::AtSegment(2));
    shim->NotifySegmentCross(1234, none);
    shim->NotifySegmentCross(1234, two);
    shim->NotifyReadyToSYF(1234, ReadyToSYF{ReadyToSYF::READY});
    shim->NewRound(1234, 0);
    shim->Flush(1234, nullptr);
    shim->SetLap(3);
    shim->Reset(1);
  });
  EXPECT_EQ(inner->calls,
            (std::vector<std::string>{"intent", "pit", "dnf", "mayhem", "cross 0", "cross 2", "syf",
                                      "round", "flush", "lap", "reset"}));
  EXPECT_EQ(
      Lines(),
      (Log{"RGEN(07):: 01234  NotifyPitIntention(i1)",
           "RGEN(07):: 01234  NotifyPitStatus(leave-pit @ 17)", "RGEN(07):: 01234  NotifyIsDNFing",
           "RGEN(07):: 01234  NotifyMayhem", "RGEN(07):: 01234  NotifySegmentCross(cnt=2)",
           "RGEN(07):: 01234  NotifyReadyToSYF(state=0)", "RGEN(07):: 01234  Flush"}));
  EXPECT_FATAL(shim->NotifyPitStatus(1, PitStatus{PitStatus::S_INVALID, 0.0f}),
               "status != S_INVALID");
  GuardedExport([&] { BGDelete(shim); });
}

// ---- DelayLossOEG ---------------------------------------------------------------------------

// Seeds the misc stream so that its next delays are the given ones.
void SeedForDelays(const std::vector<int>& delays) {
  for (uint32_t seed = 1;; ++seed) {
    BGRandomSeed(RANDOM_STREAM_MISC, seed);
    bool match = true;
    for (int d : delays)
      match = match && BGRandomRange(RANDOM_STREAM_MISC, DELAY_MIN_TICKS, DELAY_MAX_TICKS) == d;
    if (match) {
      BGRandomSeed(RANDOM_STREAM_MISC, seed);
      return;
    }
  }
}

class DelayShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BGRandomSeed(RANDOM_STREAM_MISC, 1);
    GuardedExport([&] {
      m_inner = new ("test", NewTag{}) RecordingGenerator;
      m_shim = MakeDelayLossOEG(m_inner);
    });
    LogLines().clear();
  }
  void TearDown() override {
    GuardedExport([&] { BGDelete(m_shim); });
  }
  // The Generate calls (1-based) during which the inner generator's counts grew.
  std::vector<int> GenerateUntil(int calls, const std::vector<OfficialEvent>* events = nullptr) {
    std::vector<int> when;
    size_t seen = 0;
    for (int i = 1; i <= calls; ++i) {
      RecordingListener director;
      GuardedExport([&] { m_shim->Generate(&director); });
      const size_t now = events ? events->size() : m_inner->affirmations.size();
      for (; seen < now; ++seen) when.push_back(i);
    }
    return when;
  }

  test_support::UnitHeap m_heap{4ull << 20};
  RecordingGenerator* m_inner = nullptr;
  IOfficialEventGenerator* m_shim = nullptr;
};

TEST_F(DelayShimTest, ACarsEventsLeaveInOrderEachWaitingItsDelayFromThePassItsPredecessorLeft) {
  SeedForDelays({5, 3, 3});
  GuardedExport([&] {
    for (uint16_t seq = 1; seq <= 3; ++seq) m_shim->NewEvent(Event(OE_NOP, 3, 253, seq));
  });
  EXPECT_EQ(GenerateUntil(10, &m_inner->events), (std::vector<int>{5, 7, 9}));
  for (size_t i = 0; i < m_inner->events.size(); ++i) EXPECT_EQ(m_inner->events[i].seq, i + 1);
}

TEST_F(DelayShimTest, AnAffirmationWaitsItsOwnDelayWhateverElseIsQueued) {
  SeedForDelays({5, 5, 3});
  GuardedExport([&] {
    m_shim->NewEvent(Event(OE_NOP, 3));
    m_shim->NewAffirmation(Affirmation{3, 12, 100});
    m_shim->NewAffirmation(Affirmation{4, 1, 100});
  });
  EXPECT_EQ(GenerateUntil(6), (std::vector<int>{3, 5}));
  ASSERT_EQ(m_inner->affirmations.size(), 2u);
  EXPECT_EQ(m_inner->affirmations[0].car, 4);
}

TEST_F(DelayShimTest, TheSixtyFifthEventOfACarForcesItsOldestOutAtOnce) {
  GuardedExport([&] {
    for (uint16_t seq = 1; seq <= MAX_DELAYED_EVENTS; ++seq)
      m_shim->NewEvent(Event(OE_NOP, 6, 253, seq));
  });
  EXPECT_TRUE(m_inner->events.empty());
  GuardedExport([&] { m_shim->NewEvent(Event(OE_NOP, 6, 253, MAX_DELAYED_EVENTS + 1)); });
  ASSERT_EQ(m_inner->events.size(), 1u);
  EXPECT_EQ(m_inner->events[0].seq, 1);
  EXPECT_EQ(Lines(), Log{"rstrm: delayqueue overflow, increase MAX_DELAYED_EVENTS?"});
}

TEST_F(DelayShimTest, AResetDropsTheWaitingAffirmationsButNotTheEvents) {
  GuardedExport([&] {
    m_shim->NewEvent(Event(OE_NOP, 3));
    m_shim->NewAffirmation(Affirmation{3, 12, 100});
    m_shim->Reset(254);
  });
  GenerateUntil(6);
  EXPECT_TRUE(m_inner->affirmations.empty());
  EXPECT_EQ(m_inner->events.size(), 1u);
}

// ---- The chain with its switches ------------------------------------------------------------

TEST(OfficialEventChain,
     WithTheSwitchesOnTheLogAndDelayShimsStandInTheirPlacesAndNothingElseChanges) {
  test_support::UnitHeap heap(8ull << 20);
  BGRandomSeed(RANDOM_STREAM_MISC, 1);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    OfficialEventChainShims shims;
    shims.log_generator = on;
    shims.delay = on;
    IOfficialEventGenerator* chain = nullptr;
    GuardedExport([&] { chain = MakeOfficialEventChain(1, 253, shims); });
    LogLines().clear();
    RecordingListener director;
    director.log_ticks = false;
    int delivered_at = 0;
    GuardedExport([&] {
      chain->NewEvent(Event(OE_NOP, 0, 253, 1, 0));
      for (int call = 1; call <= 12 && director.log.empty(); ++call) {
        // As a car does: an affirmation every tick; the one that arrives before the event is
        // not taken.
        chain->NewAffirmation(Affirmation{0, 1, call});
        chain->Generate(&director);
        delivered_at = call;
      }
    });
    EXPECT_EQ(director.log, Log{"nop car 0 seq 1 round 253"});
    // The logging shim sits inside the delaying one: the event is logged on its way out.
    EXPECT_EQ(Lines(), on ? Log{"OEG: NewEvent(c00:r253:s0001:t00000.000: : nop)"} : Log{});
    if (on) {
      EXPECT_GE(delivered_at, DELAY_MIN_TICKS);
    } else {
      EXPECT_EQ(delivered_at, 1);
    }
    // The encoding test stays in, inside the delaying shim: a lap beyond its field stops the
    // library when the event reaches it.
    OfficialEvent wide = Event(OE_SEGMENT_CROSS, 0, 253, 2, 0);
    wide.lap_segment = LapSegment{1024, 1};
    EXPECT_FATAL(
        {
          chain->NewEvent(wide);
          for (int call = 0; call < DELAY_MAX_TICKS; ++call) chain->Generate(&director);
        },
        "encode:LAP_BITS");
    GuardedExport([&] { BGDelete(chain); });
  }
}

}  // namespace
