// The reliable stream's self-test, export test_reliable: one writer and one reader over a
// simulated link that loses most packets and delays the rest, 300 messages sent at random
// steps, every send and receipt logged. Needs no race and nothing of the heap: everything it
// uses lives on its own stack for the call. Draws from the misc random stream.
#include <cstring>

#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/exportutil.h"
#include "core/queue.h"
#include "core/rstream.h"

namespace {

constexpr int TEST_MESSAGES = 300;
constexpr int PIPE_PACKETS = 65;
constexpr int PACKET_BYTES = 512;
constexpr int LOSS_PERCENT = 70;
constexpr int LINK_DELAY_STEPS = 4;
constexpr int SEND_PERCENT = 20;
constexpr int MAX_STEPS = 100000;
constexpr int32_t LOST = -1;

bool Chance(int percent) { return BGRandomRange(RANDOM_STREAM_MISC, 0, 100) < percent; }

struct TestPacket {
  int32_t due;      // step it arrives at; LOST for a lost packet
  int32_t length;   // bytes of data
  uint8_t data[PACKET_BYTES];
};

struct TestMessage {
  int32_t step;    // at which it was sent
  int32_t index;   // 0 .. TEST_MESSAGES - 1
};

// One direction of the link: what goes in at a step is lost or comes out LINK_DELAY_STEPS later.
class ReliableTestPipe {
 public:
  template <class Fill>
  void Send(Fill fill) {
    TestPacket packet;
    ByteWriter ws(packet.data, sizeof packet.data);
    fill(ws);
    packet.length = static_cast<int32_t>(ws.Count());
    packet.due = Chance(LOSS_PERCENT) ? LOST : m_step + LINK_DELAY_STEPS;
    m_packets.Push(packet);
  }

  template <class Take>
  void Deliver(Take take) {
    while (const TestPacket* packet = m_packets.PeekHead(0)) {
      if (packet->due != LOST && m_step < packet->due) break;
      if (packet->due != LOST) {
        ByteReader rs(packet->data, static_cast<size_t>(packet->length));
        take(rs);
      }
      TestPacket gone;
      m_packets.Pop(&gone);
    }
  }

  void Advance() { ++m_step; }

 private:
  Queue<TestPacket, PIPE_PACKETS> m_packets;
  int32_t m_step = 0;
};

class ReliableTestLink {
 public:
  ReliableTestLink(RS::Writer& writer, RS::Reader& reader) : m_writer(writer), m_reader(reader) {}

  void Step() {
    m_forward.Send([&](ByteWriter& ws) { m_writer.WriteSection(ws); });
    m_backward.Send([&](ByteWriter& ws) { m_reader.WriteAck(ws); });
    m_forward.Deliver([&](ByteReader& rs) { m_reader.ReadSection(rs); });
    m_backward.Deliver([&](ByteReader& rs) { m_writer.ReadAck(rs); });
    m_forward.Advance();
    m_backward.Advance();
  }

 private:
  ReliableTestPipe m_forward;    // sections, writer to reader
  ReliableTestPipe m_backward;   // acknowledgements, reader to writer
  RS::Writer& m_writer;
  RS::Reader& m_reader;
};

void RunReliableTest() {
  RS::Writer writer;
  RS::Reader reader;
  ReliableTestLink link(writer, reader);
  int sent = 0;
  int received = 0;
  int max_waiting = 0;
  for (int step = 0; sent < TEST_MESSAGES || received < TEST_MESSAGES; ++step) {
    link.Step();
    while (sent < TEST_MESSAGES && Chance(SEND_PERCENT)) {
      const TestMessage message{step, sent};
      writer.Send(&message, sizeof message);
      BGLog("%3.3d: Sent %3.3d", step, sent);
      ++sent;
    }
    if (writer.GetCount() > max_waiting) max_waiting = writer.GetCount();
    while (RS::Message* message = reader.Receive()) {
      TestMessage got;
      std::memcpy(&got, message->data, sizeof got);
      BGLog("%3.3d: Recd %3.3d delay %3.3d", step, got.index, step - got.step);
      reader.Release(message);
      ++received;
    }
    if (step > MAX_STEPS) BGPanic("never received final packet");
  }
  BGLog("max send q count: %d", max_waiting);
}

}  // namespace

// Unguarded; a failed library runs no test.
PHYS_EXPORT void test_reliable(void) {
  if (!BGIsDLLFailed()) RunReliableTest();
}
