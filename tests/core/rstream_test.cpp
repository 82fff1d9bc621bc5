// The reliable stream: what a writer puts in a section and what an acknowledgement removes,
// what a reader accepts and acknowledges, the wrap of the sequence numbers, the writer's limit,
// delivery exactly once and in order over a link that loses, duplicates and reorders, and
// sections from a peer that are cut short or lie about their sizes, which are dropped.
#include "core/rstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/unit_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A message whose one data byte is its index, so that the reader's output can be compared.
void SendIndex(RS::Writer& w, int index) {
  const uint8_t byte = static_cast<uint8_t>(index);
  ASSERT_TRUE(w.Send(&byte, 1));
}

Bytes Section(const RS::Writer& w, size_t capacity = 1024) {
  Bytes out(capacity);
  ByteWriter ws(out.data(), out.size());
  w.WriteSection(ws);
  out.resize(ws.Count());
  return out;
}

// The sequence numbers a section carries, read back plainly.
std::vector<int> SeqsIn(const Bytes& section) {
  std::vector<int> seqs;
  size_t i = 0;
  while (i < section.size() && section[i] != 0) {
    seqs.push_back(section[i + 1]);
    i += 3 + section[i + 2];
  }
  EXPECT_EQ(i + 1, section.size()) << "ends with the byte 0";
  return seqs;
}

bool Ack(RS::Writer& w, int ack) {
  const uint8_t byte = static_cast<uint8_t>(ack);
  ByteReader rs(&byte, 1);
  return w.ReadAck(rs);
}

int AckOf(const RS::Reader& r) {
  uint8_t byte = 0;
  ByteWriter ws(&byte, 1);
  r.WriteAck(ws);
  return byte;
}

// A section of messages {seq, data byte seq}, as a writer would build it.
Bytes MakeSection(const std::vector<int>& seqs) {
  Bytes out;
  for (int s : seqs)
    out.insert(out.end(), {1, static_cast<uint8_t>(s), 1, static_cast<uint8_t>(s)});
  out.push_back(0);
  return out;
}

bool Read(RS::Reader& r, const Bytes& section) {
  ByteReader rs(section.data(), section.size());
  return r.ReadSection(rs);
}

// Takes and releases every accepted message; their data bytes in order.
std::vector<int> Drain(RS::Reader& r) {
  std::vector<int> got;
  while (RS::Message* m = r.Receive()) {
    got.push_back(m->len > 0 ? m->data[0] : -1);
    r.Release(m);
  }
  return got;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// A reader that has accepted messages 1 .. n - 1 and now expects n.
void Expecting(RS::Reader& r, int n) {
  for (int s = 1; s < n; ++s) {
    Read(r, MakeSection({s}));
    Drain(r);
  }
  ASSERT_EQ(AckOf(r), n);
}

TEST(ReliableWriter, ASectionCarriesTheOldestSixteenUntilAnAcknowledgementRemovesThem) {
  RS::Writer w;
  for (int i = 1; i <= 20; ++i) SendIndex(w, i);
  EXPECT_EQ(SeqsIn(Section(w)), Range(1, 16));
  EXPECT_EQ(w.GetCount(), 20) << "a section leaves its messages queued";
  EXPECT_TRUE(Ack(w, 17));
  EXPECT_EQ(SeqsIn(Section(w)), Range(17, 20));
}

TEST(ReliableWriter, OnlyAnAcknowledgementOneToSixteenAheadOfTheOldestRemovesAnything) {
  const struct {
    int ack;
    int left;   // of messages 1 .. 20
  } cases[] = {{1, 20}, {18, 20}, {0, 20}, {200, 20}, {2, 19}, {17, 4}};
  for (const auto& c : cases) {
    RS::Writer w;
    for (int i = 1; i <= 20; ++i) SendIndex(w, i);
    Ack(w, c.ack);
    EXPECT_EQ(w.GetCount(), c.left) << "ack " << c.ack;
  }
}

TEST(ReliableWriter, TheMessageAfterTheLimitIsRefusedAndNotQueued) {
  RS::Writer w;
  for (int i = 0; i < RS::WRITER_MESSAGES; ++i) SendIndex(w, i);
  const uint8_t byte = 0;
  EXPECT_FALSE(w.Send(&byte, 1));
  EXPECT_EQ(w.GetCount(), RS::WRITER_MESSAGES);
}

TEST(ReliableWriter, ASectionHoldsOnlyWholeMessagesThatFitItsWriter) {
  RS::Writer w;
  const uint8_t data[RS::MESSAGE_BYTES] = {};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.Send(data, sizeof data));
  // Two 35-byte messages and the end byte fit 71 bytes, a third does not; with one byte kept
  // for what follows the section, only one does.
  EXPECT_EQ(SeqsIn(Section(w, 71)).size(), 2u);
  Bytes out(71);
  ByteWriter ws(out.data(), out.size());
  w.WriteSection(ws, 1);
  out.resize(ws.Count());
  EXPECT_EQ(SeqsIn(out).size(), 1u);
}

TEST(ReliableWriter, AMessageLongerThanThirtyTwoBytesIsFatal) {
  RS::Writer w;
  const uint8_t data[RS::MESSAGE_BYTES + 1] = {};
  EXPECT_FATAL(w.Send(data, sizeof data), "srclen <= ARRAY_N\\(data\\)");
}

TEST(ReliableReader, AcceptsOnlyTheNextInSequenceAndAcknowledgesWhatItExpects) {
  RS::Reader r;
  Expecting(r, 5);
  EXPECT_TRUE(Read(r, MakeSection({6, 7})));
  EXPECT_EQ(Drain(r), std::vector<int>{});
  EXPECT_EQ(AckOf(r), 5);
  EXPECT_TRUE(Read(r, MakeSection({5, 6, 7})));
  EXPECT_EQ(Drain(r), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(AckOf(r), 8);
  EXPECT_TRUE(Read(r, MakeSection({})));   // the single byte 0
  EXPECT_EQ(AckOf(r), 8);
}

TEST(ReliableStream, SequenceNumbersWrapFrom255To0) {
  RS::Writer w;
  RS::Reader r;
  for (int i = 0; i < 256; ++i) {
    SendIndex(w, i);
    Read(r, Section(w));
    Drain(r);
    Ack(w, AckOf(r));
  }
  ASSERT_EQ(AckOf(r), 1);   // message 256 was number 0
  SendIndex(w, 0);
  EXPECT_EQ(SeqsIn(Section(w)), std::vector<int>{1});

  RS::Reader at255;
  Expecting(at255, 255);
  Read(at255, MakeSection({255, 0, 1}));
  EXPECT_EQ(Drain(at255), (std::vector<int>{255, 0, 1}));
  EXPECT_EQ(AckOf(at255), 2);
}

// Every packet lost, kept, duplicated or held back a few steps, in both directions.
TEST(ReliableStream, DeliversEveryMessageOnceInOrderOverALinkThatLosesDuplicatesAndReorders) {
  struct Packet {
    int due;
    Bytes bytes;
  };
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    std::vector<Packet> forward, backward;
    auto post = [&](std::vector<Packet>& pipe, const Bytes& bytes, int step) {
      for (int copies = chance(20) ? 2 : 1; copies > 0; --copies)
        if (!chance(50)) pipe.push_back({step + 1 + static_cast<int>(rng() % 6), bytes});
    };
    auto arrive = [](std::vector<Packet>& pipe, int step, auto take) {
      for (size_t i = 0; i < pipe.size();) {
        if (pipe[i].due > step) {
          ++i;
          continue;
        }
        ByteReader rs(pipe[i].bytes.data(), pipe[i].bytes.size());
        take(rs);
        pipe.erase(pipe.begin() + static_cast<long>(i));
      }
    };
    RS::Writer w;
    RS::Reader r;
    constexpr int MESSAGES = 2000;   // several wraps of the numbers
    int sent = 0;
    std::vector<int> got;
    for (int step = 0; step < 100000 && static_cast<int>(got.size()) < MESSAGES; ++step) {
      while (sent < MESSAGES && w.GetCount() < 40 && chance(60)) {
        const uint8_t data[2] = {static_cast<uint8_t>(sent), static_cast<uint8_t>(sent >> 8)};
        ASSERT_TRUE(w.Send(data, sizeof data));
        ++sent;
      }
      post(forward, Section(w), step);
      Bytes ack(1);
      ByteWriter ws(ack.data(), 1);
      r.WriteAck(ws);
      post(backward, ack, step);
      arrive(forward, step, [&](ByteReader& rs) { EXPECT_TRUE(r.ReadSection(rs)); });
      arrive(backward, step, [&](ByteReader& rs) { EXPECT_TRUE(w.ReadAck(rs)); });
      while (RS::Message* m = r.Receive()) {
        got.push_back(m->data[0] | m->data[1] << 8);
        r.Release(m);
      }
    }
    EXPECT_EQ(got, Range(0, MESSAGES - 1));
  }
}

// A peer's section is read only as far as it holds together.
TEST(ReliableReader, MalformedSectionsAreDroppedWhereTheyBreakAndWhatCameBeforeStays) {
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<int> accepted;
  } cases[] = {
      {"nothing at all", {}, {}},
      {"no end byte", {1, 1, 1, 1}, {1}},
      {"cut in the header", {1, 1}, {}},
      {"cut in the data", {1, 1, 4, 1, 2}, {}},
      {"a length above 32", {1, 1, 33, 1, 0}, {}},
      {"a length of 255 after a good message", {1, 1, 1, 1, 1, 2, 255, 0}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RS::Reader r;
    EXPECT_FALSE(Read(r, c.bytes));
    EXPECT_EQ(Drain(r), c.accepted);
    EXPECT_EQ(AckOf(r), 1 + static_cast<int>(c.accepted.size()));
  }
}

TEST(ReliableReader, MoreInSequenceThanItsSlotsWaitsForTheSenderToRepeatThem) {
  RS::Reader r;
  const Bytes forty = MakeSection(Range(1, 40));
  EXPECT_TRUE(Read(r, forty));
  EXPECT_EQ(AckOf(r), RS::READER_SLOTS + 1) << "the rest is not acknowledged";
  EXPECT_EQ(Drain(r), Range(1, RS::READER_SLOTS));
  EXPECT_TRUE(Read(r, forty));
  EXPECT_EQ(Drain(r), Range(RS::READER_SLOTS + 1, 40));
}

TEST(ReliableWriter, AnAcknowledgementThatIsNotThereRemovesNothing) {
  RS::Writer w;
  SendIndex(w, 1);
  ByteReader empty(nullptr, 0);
  EXPECT_FALSE(w.ReadAck(empty));
  EXPECT_EQ(w.GetCount(), 1);
}

TEST(ReliableReader, ReleasingWhatItDidNotHandOutIsFatal) {
  const struct {
    const char* what;
    void (*run)();
    const char* text;
  } cases[] = {
      {"null",
       [] {
         RS::Reader r;
         r.Release(nullptr);
       },
       "p != NULL"},
      {"a foreign message",
       [] {
         RS::Reader r;
         RS::Message m{};
         r.Release(&m);
       },
       "m_data.IsMember\\(p\\)"},
      {"a message released twice",
       [] {
         RS::Reader r;
         Read(r, MakeSection({1}));
         RS::Message* m = r.Receive();
         r.Release(m);
         r.Release(m);
       },
       "!m_pool.Contains\\(p\\)"},
      {"a message not yet taken",
       [] {
         RS::Reader r;
         Read(r, MakeSection({1, 2}));
         RS::Message* m = r.Receive();
         r.Release(m + 1);
       },
       "!m_incoming.Contains\\(p\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(c.run(), c.text);
  }
}

}  // namespace
