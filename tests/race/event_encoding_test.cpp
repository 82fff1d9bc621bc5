// The bit encoding of official events and affirmations: exact bytes of the shortest event,
// every type and payload through encode and decode, the 32-byte limit, values wider than their
// fields refused, bits from a peer that are cut short or hold what no player sends refused by
// the decoder, the affirmation store and its one-tick window, and the shim that tests every
// event against its own encoding.
#include "race/event-encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "race/result-stream.h"
#include "support/official_events.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

OfficialEvent Event(uint8_t type, uint8_t round = 253, uint16_t seq = 1, int car = 0,
                    int32_t raw_time = 0) {
  OfficialEvent e;
  e.round = round;
  e.seq = seq;
  e.car = static_cast<int8_t>(car);
  e.time = FixedPointTime::FromRaw(raw_time);
  e.type = type;
  return e;
}

OfficialEvent Cross(int lap, int seg) {
  OfficialEvent e = Event(OE_SEGMENT_CROSS, 12, 300, 47, 1500 * 512 + 256);
  e.lap_segment = LapSegment{static_cast<uint16_t>(lap), static_cast<int16_t>(seg)};
  return e;
}

OfficialEvent Pitting() {
  OfficialEvent e = Event(OE_PIT_INTENTION, 254, 7, 5, 99999);
  e.pit_intention = PitIntention{PitIntention::P_PITTING, 7, 3, 1, 12.5f, 3};
  return e;
}

OfficialEvent Intent(PitIntention::Intent intent) {
  OfficialEvent e = Event(OE_PIT_INTENTION);
  // The codes of a car that does not pit are not sent.
  e.pit_intention = PitIntention{intent, 5, 2, 1, 4.0f, 2};
  return e;
}

OfficialEvent Pit(PitStatus::Status status, float speed) {
  OfficialEvent e = Event(OE_PIT_STATUS, 0, 65535, 63, INT32_MAX);
  e.pit_status = PitStatus{status, speed};
  return e;
}

OfficialEvent Mayhem(const MayhemReport& report) {
  OfficialEvent e = Event(OE_MAYHEM, 3, 2, 9, -512);
  e.mayhem = report;
  return e;
}

OfficialEvent Ready(ReadyToSYF::State state) {
  OfficialEvent e = Event(OE_READY_TO_SYF);
  e.ready_to_syf.state = state;
  return e;
}

struct Encoded {
  Bytes bytes;
  uint64_t bits;
};

Encoded Encode(const OfficialEvent& e) {
  Bytes buffer(ENCODED_EVENT_BYTES);
  WriteStream ws(buffer.data(), buffer.size());
  OfficialEventEncode(ws, e);
  const uint64_t bits = ws.BitCount();
  buffer.resize(ws.Length());
  return {buffer, bits};
}

bool Decode(const Bytes& bytes, OfficialEvent* out) {
  ReadStream rs(bytes.data(), bytes.size());
  return OfficialEventDecode(rs, out);
}

std::string Text(const OfficialEvent& e) {
  char text[256];
  return OfficialEventToText(text, sizeof text, e);
}

TEST(EventEncoding, TheRoundsOpeningEventIsSixtySixBits) {
  const Encoded nop = Encode(Event(OE_NOP));
  EXPECT_EQ(nop.bits, 66u);
  EXPECT_EQ(nop.bytes, (Bytes{0xFD, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x01}));
}

// Header 66 bits, then the payload of the type.
TEST(EventEncoding, EveryTypeAndPayloadComesBackEqualWithinThirtyTwoBytes) {
  const struct {
    const char* what;
    OfficialEvent event;
    uint64_t bits;
  } cases[] = {
      {"crossing at the widest lap and segment", Cross(1023, 63), 66 + 16},
      {"crossing of lap 0 into segment 0", Cross(0, 0), 66 + 16},
      {"pitting, every code at its widest", Pitting(), 108},
      {"not pitting", Intent(PitIntention::P_NOT_PITTING), 66 + 2},
      {"unstated", Intent(PitIntention::P_UNSTATED), 66 + 2},
      {"entering the pit road", Pit(PitStatus::S_ENTER_PIT, 21.7f), 66 + 34},
      {"leaving it", Pit(PitStatus::S_LEAVE_PIT, -3.0f), 66 + 34},
      {"retiring", Event(OE_DNF, 100, 40000, 33, 123456789), 66},
      {"mayhem at a segment", Mayhem(MayhemReport::AtSegment(63)), 66 + 7},
      {"mayhem after a delay", Mayhem(MayhemReport::Delayed(4095)), 66 + 13},
      {"ready to skip", Ready(ReadyToSYF::READY), 66 + 2},
      {"not ready", Ready(ReadyToSYF::NOT_READY), 66 + 2},
      {"opening event", Event(OE_NOP, 0, 0, 0, 0), 66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Encoded encoded = Encode(c.event);
    EXPECT_EQ(encoded.bits, c.bits);
    EXPECT_LE(encoded.bytes.size(), static_cast<size_t>(ENCODED_EVENT_BYTES));
    OfficialEvent decoded;
    ASSERT_TRUE(Decode(encoded.bytes, &decoded));
    EXPECT_TRUE(decoded == c.event) << Text(decoded) << " vs " << Text(c.event);
    EXPECT_EQ(Text(decoded), Text(c.event));
  }
  // The longest event takes 14 of the message's bytes.
  EXPECT_EQ(Encode(Pitting()).bytes.size(), 14u);
}

TEST(EventEncoding, WhatTheEncodingDoesNotCarryComesBackAsZero) {
  OfficialEvent decoded;
  ASSERT_TRUE(Decode(Encode(Intent(PitIntention::P_NOT_PITTING)).bytes, &decoded));
  EXPECT_EQ(decoded.pit_intention.fuel, 0);
  EXPECT_EQ(decoded.pit_intention.stop_seconds, 0.0f);
  EXPECT_TRUE(decoded == Intent(PitIntention::P_NOT_PITTING));
}

TEST(EventEncoding, ValuesWiderThanTheirFieldsAndEventsWithoutAnEncodingAreFatal) {
  const struct {
    const char* what;
    OfficialEvent event;
    const char* regex;
  } cases[] = {
      {"lap 1024", Cross(1024, 3),
       "WriteStream::WriteBits\\(00000400,0000000a,encode:LAP_BITS\\): value does not fit in "
       "mask\\..*is_legal_mask"},
      {"car 64", Event(OE_NOP, 253, 1, 64),
       "encode:CAR_BITS\\): value does not fit.*is_legal_mask"},
      {"a negative segment", Mayhem(MayhemReport::AtSegment(-2)),
       "encode:SCORE_SEGMENT_BITS.*is_legal_mask"},
      {"a delay of 4096 ticks", Mayhem(MayhemReport::Delayed(4096)),
       "encode:MAYHEM_DELAY_TICKS_BITS.*is_legal_mask"},
      {"an invalid crossing", Cross(5, -1), "src.IsValid\\(\\)"},
      {"a disconnection", MakeDisconnectedEvent(3, 100), "\"0\""},
      {"an invalid event", Event(OE_INVALID), "\"0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(Encode(c.event), c.regex);
  }
}

// Every cut of every event, and every field value no player sends: refused, never read past.
TEST(EventDecoding, BitsCutShortAreRefusedAtEveryLength) {
  for (const OfficialEvent& e :
       {Event(OE_NOP), Pitting(), Cross(3, 4), Pit(PitStatus::S_ENTER_PIT, 1.0f),
        Mayhem(MayhemReport::Delayed(30)), Ready(ReadyToSYF::READY)}) {
    const Bytes bytes = Encode(e).bytes;
    for (size_t n = 0; n < bytes.size(); ++n) {
      const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      OfficialEvent decoded;
      EXPECT_FALSE(Decode(cut, &decoded)) << Text(e) << " cut to " << n << " bytes";
    }
  }
}

// The header with the type's 4 bits at bits 62 to 65, then the payload bits, least significant
// first from bit 66.
Bytes WithType(unsigned type, uint32_t payload, unsigned payload_bits, uint8_t round = 253) {
  Bytes bytes(ENCODED_EVENT_BYTES);
  WriteStream ws(bytes.data(), bytes.size());
  ws.Write<uint8_t>(round);
  ws.Write<uint16_t>(1);
  ws.WriteBits(0, 6, "car");
  ws.Write<int32_t>(0);
  ws.WriteBits(type, 4, "type");
  if (payload_bits > 0) ws.WriteBits(payload, payload_bits, "payload");
  ws.WriteBits(0, 30, "padding");   // room for every payload: only the values can be wrong
  ws.Write<uint32_t>(0);
  bytes.resize(ws.Length());
  return bytes;
}

TEST(EventDecoding, ValuesNoPlayerSendsAreRefused) {
  const struct {
    const char* what;
    Bytes bytes;
    bool decodes;
  } cases[] = {
      {"a disconnection (never sent)", WithType(OE_DISCONNECTED, 0, 0), false},
      {"an invalid event", WithType(OE_INVALID, 0, 0), false},
      {"type 15", WithType(15, 0, 0), false},
      {"round 255", WithType(OE_NOP, 0, 0, 255), false},
      {"pit intention 3", WithType(OE_PIT_INTENTION, 3, PIT_INTENT_BITS), false},
      {"pit status S_INVALID", WithType(OE_PIT_STATUS, 2, PIT_STATUS_BITS), false},
      {"pit status 3", WithType(OE_PIT_STATUS, 3, PIT_STATUS_BITS), false},
      {"readiness unset", WithType(OE_READY_TO_SYF, 2, READY_TO_SYF_BITS), false},
      {"readiness 3", WithType(OE_READY_TO_SYF, 3, READY_TO_SYF_BITS), false},
      {"a delayed mayhem of 0 ticks", WithType(OE_MAYHEM, 1, 13), false},
      {"a delayed mayhem of 1 tick", WithType(OE_MAYHEM, 1 | 1 << 1, 13), true},
      {"pit status leaving", WithType(OE_PIT_STATUS, 1, PIT_STATUS_BITS), true},
  };
  for (const auto& c : cases) {
    OfficialEvent decoded;
    EXPECT_EQ(Decode(c.bytes, &decoded), c.decodes) << c.what;
  }
}

TEST(AffirmationEncoding, AnAffirmationGoesOnlyInPacketsOfTheNextTick) {
  test_support::InstallRecordingLog();
  AffirmationEncoder store;
  Affirmation a;
  a.car = 4;
  a.seq = 0xBEEF;
  a.tick = 99;
  store.Store(a);
  const struct {
    int packet_tick;
    uint64_t bits;
  } cases[] = {{100, 17}, {101, 1}, {99, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packet_tick);
    Bytes bytes(4);
    WriteStream ws(bytes.data(), bytes.size());
    store.Encode(c.packet_tick, 4, ws);
    EXPECT_EQ(ws.BitCount(), c.bits);
    bytes.resize(ws.Length());
    ReadStream rs(bytes.data(), bytes.size());
    Affirmation got;
    ASSERT_TRUE(AffirmationDecode(c.packet_tick, 4, rs, &got));
    if (c.bits == 1) {
      EXPECT_FALSE(got.IsValid());
    } else {
      EXPECT_EQ(got.car, 4);
      EXPECT_EQ(got.seq, 0xBEEF);
      EXPECT_EQ(got.tick, 99);
    }
  }
}

TEST(AffirmationEncoding, TheLatestOfEachCarIsKeptUntilAReset) {
  test_support::InstallRecordingLog();
  AffirmationEncoder store;
  auto written_seq = [&](int car) {
    uint8_t bytes[4] = {};
    WriteStream ws(bytes, sizeof bytes);
    store.Encode(11, car, ws);
    ws.Length();
    ReadStream rs(bytes, sizeof bytes);
    Affirmation got;
    AffirmationDecode(11, car, rs, &got);
    return got.IsValid() ? got.seq : -1;
  };
  store.Store(Affirmation{2, 5, 10});
  store.Store(Affirmation{47, 9, 10});
  store.Store(Affirmation{2, 6, 10});
  EXPECT_EQ(written_seq(2), 6);
  EXPECT_EQ(written_seq(47), 9);
  EXPECT_EQ(written_seq(0), -1);
  store.Reset();
  EXPECT_EQ(written_seq(2), -1);
  store.Store(Affirmation{2, 1, 10});
  EXPECT_EQ(written_seq(2), 1);
}

TEST(AffirmationEncoding, BitsCutShortAreRefusedAndCarsOutsideTheTablesAreFatal) {
  const uint8_t present = 0x01;   // the presence bit, and no seq behind it
  ReadStream rs(&present, 1);
  Affirmation got;
  EXPECT_FALSE(AffirmationDecode(5, 0, rs, &got));
  ReadStream none(nullptr, 0);
  EXPECT_FALSE(AffirmationDecode(5, 0, none, &got));
  EXPECT_FATAL(AffirmationEncoder().Store(Affirmation{48, 1, 1}), "IsValidCar\\(idx\\)");
  EXPECT_FATAL(
      {
        uint8_t b[4];
        WriteStream ws(b, sizeof b);
        AffirmationEncoder().Encode(1, -1, ws);
      },
      "IsValidCar\\(car\\)");
}

TEST(EncodingTestingShim, ForwardsWhatItsEncodingReproducesAndStopsAtWhatItDoesNot) {
  test_support::UnitHeap heap;
  test_support::RecordingGenerator* inner = nullptr;
  IOfficialEventGenerator* shim = nullptr;
  GuardedExport([&] {
    inner = new ("test", NewTag{}) test_support::RecordingGenerator;
    shim = MakeEncodingTestingShimOEG(inner);
  });
  ASSERT_NE(shim, nullptr);
  GuardedExport([&] {
    shim->NewEvent(Pitting());
    shim->NewAffirmation(Affirmation{5, 7, 30});
  });
  ASSERT_FALSE(BGIsDLLFailed());
  ASSERT_EQ(inner->events.size(), 1u);
  EXPECT_TRUE(inner->events[0] == Pitting());
  EXPECT_EQ(inner->affirmations.size(), 1u);
  // A speed that equals nothing, itself included, cannot come back equal.
  EXPECT_FATAL(shim->NewEvent(Pit(PitStatus::S_ENTER_PIT, std::numeric_limits<float>::quiet_NaN())),
               "src: c63:r00:s65535:t4194303\\.511: : enter-pit @ nan\r\n"
               "dst: c63:r00:s65535:t4194303\\.511: : enter-pit @ nan\r\n.*BGPanic: network "
               "encoding failure");
  GuardedExport([&] { BGDelete(shim); });
}

}  // namespace
