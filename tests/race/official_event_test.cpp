// Official events and rounds: the round order and its wrap past 255, the record layout, the
// equality of two events payload by payload, and the disconnection event.
#include "race/official-event.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/unit_log.h"

namespace {

TEST(Rounds, NextRoundSkips255) {
  const struct {
    int round, next;
  } cases[] = {{0, 1}, {252, 253}, {253, 254}, {254, 0}, {255, 0}};
  for (const auto& c : cases) EXPECT_EQ(NextRoundNumber(static_cast<uint8_t>(c.round)), c.next) << c.round;
}

TEST(Rounds, ARoundComesBeforeTheFifteenThatFollowIt) {
  const struct {
    int a, b;
    bool before;
  } cases[] = {
      {253, 254, true}, {254, 0, true},  {7, 7, false},   {0, 16, false},  {16, 0, false},
      {250, 9, true},   {9, 250, false}, {0, 15, true},   {15, 0, false},  {254, 253, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRoundABeforeB(static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.b)), c.before)
        << c.a << " before " << c.b;
  }
}

TEST(OfficialEvent, RecordsKeepTheirWireLayout) {
  EXPECT_EQ(offsetof(OfficialEvent, seq), 0u);
  EXPECT_EQ(offsetof(OfficialEvent, round), 2u);
  EXPECT_EQ(offsetof(OfficialEvent, car), 3u);
  EXPECT_EQ(offsetof(OfficialEvent, time), 4u);
  EXPECT_EQ(offsetof(OfficialEvent, type), 8u);
  EXPECT_EQ(offsetof(Affirmation, seq), 2u);
  EXPECT_EQ(offsetof(Affirmation, tick), 4u);
  const OfficialEvent fresh;
  EXPECT_EQ(fresh.time.GetRaw(), 0);
  EXPECT_FALSE(fresh.IsValid());
  EXPECT_FALSE(Affirmation::Invalid().IsValid());
  EXPECT_EQ(Affirmation::Invalid().car, -1);
}

OfficialEvent Event(uint8_t type) {
  OfficialEvent e;
  e.seq = 4;
  e.round = 0;
  e.car = 3;
  e.time = FixedPointTime::FromTick(100, 0.25f);
  e.type = type;
  return e;
}

OfficialEvent PitStatusEvent(PitStatus::Status status, float speed) {
  OfficialEvent e = Event(OE_PIT_STATUS);
  e.pit_status = PitStatus{status, speed};
  return e;
}

OfficialEvent Intention(PitIntention::Intent intent, int fuel, float stop_seconds) {
  OfficialEvent e = Event(OE_PIT_INTENTION);
  e.pit_intention = PitIntention{intent, fuel, 2, 1, stop_seconds, 0};
  return e;
}

OfficialEvent Crossing(uint16_t lap, int16_t seg) {
  OfficialEvent e = Event(OE_SEGMENT_CROSS);
  e.lap_segment = LapSegment{lap, seg};
  return e;
}

OfficialEvent Mayhem(const MayhemReport& report) {
  OfficialEvent e = Event(OE_MAYHEM);
  e.mayhem = report;
  return e;
}

OfficialEvent Ready(ReadyToSYF::State state) {
  OfficialEvent e = Event(OE_READY_TO_SYF);
  e.ready_to_syf = ReadyToSYF{state};
  return e;
}

TEST(OfficialEvent, EqualityComparesThePayloadAsItsTypeMeansIt) {
  const OfficialEvent dnf = Event(OE_DNF);
  OfficialEvent dnf_with_junk = dnf;
  dnf_with_junk.payload_words[0] = 0xDEAD;
  const struct {
    const char* what;
    OfficialEvent a, b;
    bool equal;
  } cases[] = {
      {"leaving, any speeds", PitStatusEvent(PitStatus::S_LEAVE_PIT, 3.0f),
       PitStatusEvent(PitStatus::S_LEAVE_PIT, 30.0f), true},
      {"entering, 0.05 apart", PitStatusEvent(PitStatus::S_ENTER_PIT, 20.0f),
       PitStatusEvent(PitStatus::S_ENTER_PIT, 20.05f), true},
      {"entering, 0.2 apart", PitStatusEvent(PitStatus::S_ENTER_PIT, 20.0f),
       PitStatusEvent(PitStatus::S_ENTER_PIT, 20.2f), false},
      {"entering and leaving", PitStatusEvent(PitStatus::S_ENTER_PIT, 20.0f),
       PitStatusEvent(PitStatus::S_LEAVE_PIT, 20.0f), false},
      {"not pitting, other codes", Intention(PitIntention::P_NOT_PITTING, 1, 9.0f),
       Intention(PitIntention::P_NOT_PITTING, 5, 2.0f), true},
      {"pitting, stops 0.05 apart", Intention(PitIntention::P_PITTING, 1, 9.0f),
       Intention(PitIntention::P_PITTING, 1, 9.05f), true},
      {"pitting, other fuel", Intention(PitIntention::P_PITTING, 1, 9.0f),
       Intention(PitIntention::P_PITTING, 2, 9.0f), false},
      {"pitting, stops 0.2 apart", Intention(PitIntention::P_PITTING, 1, 9.0f),
       Intention(PitIntention::P_PITTING, 1, 9.2f), false},
      {"same crossing", Crossing(7, 3), Crossing(7, 3), true},
      {"other lap", Crossing(7, 3), Crossing(8, 3), false},
      {"other segment", Crossing(7, 3), Crossing(7, 4), false},
      {"mayhem at one segment", Mayhem(MayhemReport::AtSegment(5)), Mayhem(MayhemReport::AtSegment(5)), true},
      {"mayhem at two segments", Mayhem(MayhemReport::AtSegment(5)), Mayhem(MayhemReport::AtSegment(6)), false},
      {"delays", Mayhem(MayhemReport::Delayed(30)), Mayhem(MayhemReport::Delayed(31)), false},
      {"segment and delay", Mayhem(MayhemReport::AtSegment(30)), Mayhem(MayhemReport::Delayed(30)), false},
      {"ready twice", Ready(ReadyToSYF::READY), Ready(ReadyToSYF::READY), true},
      {"ready, not ready", Ready(ReadyToSYF::READY), Ready(ReadyToSYF::NOT_READY), false},
      {"no payload to compare", dnf, dnf_with_junk, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
}

TEST(OfficialEvent, EqualityComparesTheHeaderOfEveryType) {
  const OfficialEvent base = Crossing(7, 3);
  OfficialEvent other = base;
  other.seq = 5;
  EXPECT_FALSE(base == other);
  other = base;
  other.round = 1;
  EXPECT_FALSE(base == other);
  other = base;
  other.car = 4;
  EXPECT_FALSE(base == other);
  other = base;
  other.time = FixedPointTime::FromRaw(base.time.GetRaw() + 1);
  EXPECT_FALSE(base == other);
  other = base;
  other.type = OE_NOP;
  EXPECT_FALSE(base == other);
}

TEST(OfficialEvent, ADisconnectionStandsOutsideTheRounds) {
  const OfficialEvent gone = MakeDisconnectedEvent(12, 1000);
  EXPECT_EQ(gone.time.GetRaw(), 512000);
  EXPECT_EQ(gone.seq, 0xFFFF);
  EXPECT_EQ(gone.round, 0xFF);
  EXPECT_EQ(gone.car, 12);
  EXPECT_EQ(gone.type, OE_DISCONNECTED);
  EXPECT_TRUE(gone == MakeDisconnectedEvent(12, 1000));
  EXPECT_FALSE(gone == MakeDisconnectedEvent(11, 1000));
  EXPECT_FALSE(gone == MakeDisconnectedEvent(12, 1001));
}

TEST(OfficialEvent, BrokenPayloadsAreFailedAssertions) {
  EXPECT_FATAL(MayhemReport::Delayed(0), "\"delay_ticks > 0\"");
  EXPECT_FATAL((PitStatus{PitStatus::S_INVALID, 0.0f}.IsEntering()), "\"status != S_INVALID\"");
  MayhemReport unknown = MayhemReport::AtSegment(1);
  unknown.type = static_cast<MayhemReport::Type>(7);
  OfficialEvent a = Mayhem(unknown);
  EXPECT_FATAL((void)(a == a), "/official-event\\)[[:space:]]+\"0\"");
  EXPECT_FATAL(MakeDisconnectedEvent(200, 0), "\"\\(\\(srcT\\)d\\) == v\"");
}

}  // namespace
