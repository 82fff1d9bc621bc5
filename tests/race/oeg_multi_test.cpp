// The multiplayer shim: local events go out over the reliable stream and on to the merger, the
// latest local affirmations go into packets, received events, affirmations and departures
// reach the generator beneath (and only when a player could have sent them), messages that are
// not events go to the fallback; and two machines that exchange their packets over a lossy
// link hand their directors the same events in the same order.
#include "race/oeg-multi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "multi/multi.h"
#include "race/event-encoding.h"
#include "race/result-stream.h"
#include "support/official_events.h"
#include "support/unit_heap.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::RecordingGenerator;
using test_support::RecordingListener;

constexpr uint8_t ROUND = 253;
constexpr int SEGMENTS = 8;

bool AllButCarZeroAreRemote(int car) { return car != 0; }
bool OddCarsAreRemote(int car) { return car % 2 == 1; }
bool EvenCarsAreRemote(int car) { return car % 2 == 0; }

RemoteCarRules Rules(bool (*is_remote)(int)) {
  RemoteCarRules rules;
  rules.scoring_segments = SEGMENTS;
  rules.is_remote_car = is_remote;
  return rules;
}

OfficialEvent Event(int car, uint16_t seq, uint8_t type = OE_NOP, int tick = 0,
                    uint8_t round = ROUND) {
  OfficialEvent e;
  e.car = static_cast<int8_t>(car);
  e.seq = seq;
  e.round = round;
  e.type = type;
  e.time = FixedPointTime::FromTick(tick, 0.0f);
  if (type == OE_SEGMENT_CROSS) e.lap_segment = LapSegment{1, 3};
  return e;
}

Bytes Encoded(const OfficialEvent& e) {
  Bytes bytes(ENCODED_EVENT_BYTES);
  WriteStream ws(bytes.data(), bytes.size());
  OfficialEventEncode(ws, e);
  bytes.resize(ws.Length());
  return bytes;
}

// A peer's reliable stream: messages numbered from 1 in sections of up to 16, an ack after.
class Peer {
 public:
  Bytes Section(const std::vector<Bytes>& messages) {
    Bytes out;
    for (const Bytes& m : messages) {
      out.insert(out.end(), {1, ++m_seq, static_cast<uint8_t>(m.size())});
      out.insert(out.end(), m.begin(), m.end());
    }
    out.push_back(0);
    out.push_back(1);   // acknowledges nothing of ours
    return out;
  }

 private:
  uint8_t m_seq = 0;
};

std::vector<Bytes> g_fallback;
void RecordFallback(const uint8_t* data, int length) {
  g_fallback.emplace_back(data, data + length);
}

// The merger's answers as the test wants them.
class FakeStreams : public IResultStreams {
 public:
  int GetStreamCount() const override { return count; }
  bool HasRoomFor(int) const override { return room; }
  int count = 4;
  bool room = true;
};

// The shim around a recording generator, cars 1 .. 3 remote.
class MultiShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_peer = Peer();
    GuardedExport([&] {
      m_inner = new ("test", NewTag{}) RecordingGenerator;
      m_shim = MakeMultiShimOEG(m_inner, &m_streams, Rules(&AllButCarZeroAreRemote), ROUND);
    });
    m_client = MultiGetReliableClient();
    ASSERT_NE(m_client, nullptr);
    test_support::LogLines().clear();
  }
  void TearDown() override {
    GuardedExport([&] { BGDelete(m_shim); });
    EXPECT_EQ(MultiGetReliableClient(), nullptr);
  }

  bool Receive(const Bytes& section) {
    bool framed = false;
    GuardedExport([&] {
      ByteReader rs(section.data(), section.size());
      framed = m_client->IMRC_ReadReliableSection(rs, &RecordFallback);
    });
    EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    return framed;
  }
  void ReceiveEvents(const std::vector<OfficialEvent>& events) {
    for (const OfficialEvent& e : events) Receive(m_peer.Section({Encoded(e)}));
  }
  Bytes WrittenSection() {
    Bytes out(600);
    ByteWriter ws(out.data(), out.size());
    m_client->IMRC_WriteReliableSection(ws);
    out.resize(ws.Count());
    return out;
  }
  // The bits the shim writes for the car into a packet of the tick.
  uint64_t AffirmationBits(int packet_tick, int car) {
    uint8_t bytes[4];
    WriteStream ws(bytes, sizeof bytes);
    m_client->IMRC_EncodeAffirmation(packet_tick, car, ws);
    return ws.BitCount();
  }

  test_support::UnitHeap m_heap;
  FakeStreams m_streams;
  RecordingGenerator* m_inner = nullptr;
  IOfficialEventGenerator* m_shim = nullptr;
  IMultiReliableClient* m_client = nullptr;
  Peer m_peer;
};

TEST_F(MultiShimTest, ALocalEventIsSentAndForwardedAndOnlyReceivedOnesReachTheGeneratorUnsent) {
  GuardedExport([&] { m_shim->NewEvent(Event(0, 1)); });
  ASSERT_EQ(m_inner->events.size(), 1u);
  const Bytes section = WrittenSection();
  Bytes expected = {1, 1, static_cast<uint8_t>(Encoded(Event(0, 1)).size())};
  const Bytes nop = Encoded(Event(0, 1));
  expected.insert(expected.end(), nop.begin(), nop.end());
  expected.insert(expected.end(), {0, 1});   // the end of the section, our acknowledgement
  EXPECT_EQ(section, expected);

  // The same bytes from another machine, with car 1's number on them.
  EXPECT_TRUE(Receive(m_peer.Section({Encoded(Event(1, 1))})));
  ASSERT_EQ(m_inner->events.size(), 2u);
  EXPECT_TRUE(m_inner->events[1] == Event(1, 1));
  EXPECT_EQ(WrittenSection().size(), section.size()) << "nothing more to send";
  EXPECT_EQ(WrittenSection().back(), 2) << "and message 1 acknowledged";
}

TEST_F(MultiShimTest, MessagesThatAreNotEventsGoToTheFallbackWithoutTheirFirstByte) {
  g_fallback.clear();
  Receive(m_peer.Section({{0xFF, 0x05, 0x34, 0x12}, {0xFF}}));
  EXPECT_EQ(g_fallback, (std::vector<Bytes>{{0x05, 0x34, 0x12}, {}}));
  EXPECT_TRUE(m_inner->events.empty());
}

TEST_F(MultiShimTest, TheLatestLocalAffirmationGoesIntoPacketsOfTheNextTickUntilAReset) {
  GuardedExport([&] {
    m_shim->NewAffirmation(Affirmation{0, 1, 10});
    m_shim->NewAffirmation(Affirmation{0, 3, 11});
  });
  EXPECT_EQ(m_inner->affirmations.size(), 2u);
  EXPECT_EQ(AffirmationBits(11, 0), 1u);
  EXPECT_EQ(AffirmationBits(12, 0), 17u);
  GuardedExport([&] { m_shim->Reset(254); });
  EXPECT_EQ(AffirmationBits(12, 0), 1u);
  GuardedExport([&] { m_shim->NewAffirmation(Affirmation{0, 1, 20}); });
  EXPECT_EQ(AffirmationBits(21, 0), 17u);
}

TEST_F(MultiShimTest, AReceivedAffirmationReachesTheGeneratorAsOfThePacketsTickBefore) {
  const uint8_t bits[] = {0x01 | 7 << 1, 0x00, 0x00};   // present, seq 7
  ReadStream rs(bits, sizeof bits);
  EXPECT_TRUE(m_client->IMRC_DecodeAffirmation(100, 2, rs));
  ASSERT_EQ(m_inner->affirmations.size(), 1u);
  EXPECT_EQ(m_inner->affirmations[0].car, 2);
  EXPECT_EQ(m_inner->affirmations[0].seq, 7);
  EXPECT_EQ(m_inner->affirmations[0].tick, 99);

  ReadStream cut(bits, 1);
  EXPECT_FALSE(m_client->IMRC_DecodeAffirmation(100, 2, cut)) << "the bits end inside the seq";
  ReadStream beyond(bits, sizeof bits);
  EXPECT_TRUE(m_client->IMRC_DecodeAffirmation(100, 9, beyond)) << "read, but car 9 races nowhere";
  EXPECT_EQ(m_inner->affirmations.size(), 1u);
}

TEST_F(MultiShimTest, ADepartureReachesTheGeneratorOnceAndIsSentToNoOne) {
  GuardedExport([&] {
    m_client->IMRC_NotifyOwnerDisconnected(1000, 1);
    m_client->IMRC_NotifyOwnerDisconnected(1001, 1);
    m_client->IMRC_NotifyOwnerDisconnected(5, 4);
    m_client->IMRC_NotifyOwnerDisconnected(5, 0);   // this machine's car
    m_client->IMRC_NotifyOwnerDisconnected(-1, 2);
    m_client->IMRC_NotifyOwnerDisconnected(MAX_TICK + 1, 2);
  });
  ASSERT_FALSE(BGIsDLLFailed());
  ASSERT_EQ(m_inner->events.size(), 1u);
  EXPECT_TRUE(m_inner->events[0] == MakeDisconnectedEvent(1, 1000));
  EXPECT_EQ(m_inner->events[0].time.GetRaw(), 512000);
  EXPECT_EQ(WrittenSection(), (Bytes{0, 1}));
  ReceiveEvents({Event(1, 1)});
  EXPECT_EQ(m_inner->events.size(), 1u) << "nothing more of the departed car";
}

// Each row: what the peer sends, in order; which of them (0-based) reach the generator, and
// the reason logged for the one that does not.
TEST_F(MultiShimTest, ReceivedEventsAPlayerCouldNotHaveSentAreDroppedWithTheirReason) {
  OfficialEvent negative = Event(1, 1);
  negative.time = FixedPointTime::FromRaw(-1);
  OfficialEvent off_track = Event(1, 2, OE_SEGMENT_CROSS, 5);
  off_track.lap_segment.seg = SEGMENTS;
  OfficialEvent mayhem_off_track = Event(1, 2, OE_MAYHEM, 5);
  mayhem_off_track.mayhem = MayhemReport::AtSegment(SEGMENTS);
  const struct {
    const char* what;
    std::vector<OfficialEvent> sent;
    std::vector<size_t> taken;
    const char* reason;
  } cases[] = {
      {"a car beyond the streams", {Event(4, 1)}, {}, "no such car"},
      {"a car of this machine", {Event(0, 1)}, {}, "a car of this machine"},
      {"sixteen rounds ahead", {Event(1, 1, OE_NOP, 0, 13)}, {}, "round out of reach"},
      {"an older round", {Event(1, 1, OE_NOP, 0, 252)}, {}, "round out of reach"},
      {"a round gone back", {Event(1, 1, OE_NOP, 0, 254), Event(1, 1)}, {0}, "round gone back"},
      {"a first event that is not number 1", {Event(1, 2)}, {}, "out of sequence"},
      {"a gap", {Event(1, 1), Event(1, 3, OE_SEGMENT_CROSS, 4)}, {0}, "out of sequence"},
      {"a repeat",
       {Event(1, 1), Event(1, 2, OE_DNF, 4), Event(1, 2, OE_DNF, 4)},
       {0, 1},
       "out of sequence"},
      {"a new round not opened by number 1",
       {Event(1, 1), Event(1, 2, OE_NOP, 0, 254)},
       {0},
       "out of sequence"},
      {"a time before the race", {negative}, {}, "time before the race"},
      {"a crossing into a segment the track has not",
       {Event(1, 1), off_track},
       {0},
       "no such segment"},
      {"mayhem at a segment the track has not",
       {Event(1, 1), mayhem_off_track},
       {0},
       "no such segment"},
      {"every car's own numbering, rounds ahead in reach",
       {Event(1, 1), Event(2, 1), Event(1, 2, OE_SEGMENT_CROSS, 3), Event(3, 1, OE_NOP, 0, 254),
        Event(3, 1, OE_NOP, 0, 12)},
       {0, 1, 2, 3, 4},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ReceiveEvents(c.sent);
    std::vector<OfficialEvent> expected;
    for (size_t i : c.taken) expected.push_back(c.sent[i]);
    ASSERT_EQ(m_inner->events.size(), expected.size()) << test_support::JoinedLog();
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(m_inner->events[i] == expected[i]) << i;
    const std::string log = test_support::JoinedLog();
    if (c.reason != nullptr) {
      EXPECT_NE(log.find(std::string("multi: received event dropped, ") + c.reason),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(MultiShimTest, AnEventForAFullStreamIsDroppedAndTheCarsNumberingWaitsForIt) {
  ReceiveEvents({Event(1, 1)});
  m_streams.room = false;
  ReceiveEvents({Event(1, 2, OE_DNF, 3)});
  m_streams.room = true;
  ReceiveEvents({Event(1, 3, OE_NOP, 4)});
  EXPECT_EQ(m_inner->events.size(), 1u);
  EXPECT_NE(test_support::JoinedLog().find("its stream is full"), std::string::npos);
}

TEST_F(MultiShimTest, MessagesAndSectionsThatCannotBeReadAreDropped) {
  Bytes disconnection = Encoded(Event(1, 1));
  disconnection[8] = static_cast<uint8_t>((disconnection[8] & ~0x03) | (OE_DISCONNECTED >> 2));
  disconnection[7] = static_cast<uint8_t>((disconnection[7] & 0x3F) | (OE_DISCONNECTED & 3) << 6);
  Bytes cut = Encoded(Event(1, 1));
  cut.pop_back();
  Receive(m_peer.Section({{}, disconnection, cut}));
  EXPECT_TRUE(m_inner->events.empty());
  const std::string log = test_support::JoinedLog();
  EXPECT_NE(log.find("multi: empty reliable message dropped"), std::string::npos) << log;
  EXPECT_NE(log.find("multi: undecodable reliable message of 9 bytes dropped"), std::string::npos)
      << log;
  EXPECT_NE(log.find("multi: undecodable reliable message of 8 bytes dropped"), std::string::npos)
      << log;

  // A section cut inside its second message: the first is taken, the acknowledgement not read.
  Bytes section = m_peer.Section({Encoded(Event(1, 1)), Encoded(Event(1, 2, OE_DNF))});
  section.resize(section.size() - 4);
  EXPECT_FALSE(Receive(section));
  EXPECT_EQ(m_inner->events.size(), 1u);
  EXPECT_NE(test_support::JoinedLog().find("multi: malformed reliable section"), std::string::npos);
}

TEST_F(MultiShimTest, AWriterThatCanHoldNoMoreIsRecordedAndTheEventStillForwarded) {
  GuardedExport([&] {
    for (int i = 1; i <= RS::WRITER_MESSAGES; ++i)
      m_shim->NewEvent(Event(0, static_cast<uint16_t>(i)));
  });
  EXPECT_FALSE(m_client->IMRC_HasOverflowed());
  GuardedExport([&] { m_shim->NewEvent(Event(0, RS::WRITER_MESSAGES + 1)); });
  EXPECT_TRUE(m_client->IMRC_HasOverflowed());
  EXPECT_EQ(m_inner->events.size(), static_cast<size_t>(RS::WRITER_MESSAGES + 1));
  // For good: acknowledgements do not clear it.
  Receive(Bytes{0, 17});
  EXPECT_TRUE(m_client->IMRC_HasOverflowed());
}

// ---- Two machines ---------------------------------------------------------------------------

// One player's race control: the race's chain over two cars, one of them driven here.
struct Machine {
  void Make(int local, bool (*is_remote)(int)) {
    car = local;
    const RemoteCarRules rules = Rules(is_remote);
    OfficialEventChainShims shims;
    shims.multiplayer = &rules;
    GuardedExport([&] { chain = MakeOfficialEventChain(2, ROUND, shims); });
    client = MultiGetReliableClient();
    director.log_ticks = false;
  }
  // The end of a tick: the local car's events, its affirmation, then the director's turn.
  void EndTick(int tick, bool crossed) {
    GuardedExport([&] {
      if (tick == 1) chain->NewEvent(Event(car, ++seq));
      if (crossed) {
        OfficialEvent e = Event(car, ++seq, OE_SEGMENT_CROSS, tick);
        e.time = FixedPointTime::FromTick(tick, 0.25f * static_cast<float>(car + 1));
        e.lap_segment =
            LapSegment{static_cast<uint16_t>(seq / SEGMENTS), static_cast<int16_t>(seq % SEGMENTS)};
        chain->NewEvent(e);
      }
      chain->NewAffirmation(Affirmation{static_cast<int8_t>(car), seq, tick});
      chain->Generate(&director);
    });
  }
  // The car data (the local car's affirmation) and the trailer (the reliable section).
  Bytes Packet(int tick) {
    Bytes packet(1400);
    WriteStream ws(packet.data(), 4);
    client->IMRC_EncodeAffirmation(tick, car, ws);
    const uint64_t car_data = ws.Length();
    ByteWriter trailer(packet.data() + car_data, packet.size() - car_data);
    client->IMRC_WriteReliableSection(trailer);
    packet.resize(car_data + trailer.Count());
    return packet;
  }
  void Take(const Bytes& packet, int tick, int from_car) {
    GuardedExport([&] {
      ReadStream bits(packet.data(), packet.size());
      client->IMRC_DecodeAffirmation(tick, from_car, bits);
      const size_t car_data = (bits.BitCount() + 7) / 8;
      ByteReader rs(packet.data() + car_data, packet.size() - car_data);
      client->IMRC_ReadReliableSection(rs, nullptr);
    });
  }

  IOfficialEventGenerator* chain = nullptr;
  IMultiReliableClient* client = nullptr;
  RecordingListener director;
  int car = 0;
  uint16_t seq = 0;
};

TEST(MultiShimExchange, TwoMachinesOverALossyLinkHandTheirDirectorsTheSameEventsInOrder) {
  test_support::UnitHeap heap(8ull << 20);
  Machine a, b;
  a.Make(0, &OddCarsAreRemote);
  b.Make(1, &EvenCarsAreRemote);
  std::mt19937 rng(7);
  constexpr int TICKS = 600;
  for (int tick = 1; tick <= TICKS + 60; ++tick) {
    const bool racing = tick <= TICKS;
    const bool lossy = racing;   // the link settles at the end
    const Bytes to_b = a.Packet(tick);
    const Bytes to_a = b.Packet(tick);
    if (!lossy || rng() % 100 >= 40) b.Take(to_b, tick, 0);
    if (!lossy || rng() % 100 >= 40) a.Take(to_a, tick, 1);
    a.EndTick(tick, racing && rng() % 5 == 0);
    b.EndTick(tick, racing && rng() % 7 == 0);
  }
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(a.director.log.size(), static_cast<size_t>(a.seq + b.seq));
  EXPECT_EQ(a.director.log, b.director.log);
  GuardedExport([&] {
    BGDelete(a.chain);
    BGDelete(b.chain);
  });
}

}  // namespace
