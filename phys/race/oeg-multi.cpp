#include "race/oeg-multi.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "multi/multi.h"
#include "race/event-encoding.h"
#include "race/result-stream.h"

namespace {

// First byte of a reliable message that is not an official event (an event's first byte is its
// round, and round 255 is never used).
constexpr uint8_t NOT_AN_EVENT = 0xFF;
// The acknowledgement byte that follows the section.
constexpr size_t ACK_BYTES = 1;

class MultiShimOEG : public IOfficialEventGenerator, public IMultiReliableClient {
 public:
  MultiShimOEG(IOfficialEventGenerator* inner, const IResultStreams* streams,
               const RemoteCarRules& rules, uint8_t round)
      : m_inner(inner), m_received(streams, rules, round) {
    MultiSetReliableClient(this);
  }
  ~MultiShimOEG() override {
    MultiSetReliableClient(nullptr);
    BGDelete(m_inner);
  }

  // ---- IOfficialEventGenerator ----
  void Reset(uint8_t round) override {
    m_inner->Reset(round);
    m_affirmations.Reset();
    m_received.SetRound(round);
  }
  // Only this machine's events come this way: they go to the other players as well.
  void NewEvent(const OfficialEvent& event) override {
    uint8_t bytes[ENCODED_EVENT_BYTES];
    WriteStream ws(bytes, sizeof bytes);
    OfficialEventEncode(ws, event);
    const uint64_t length = ws.Length();
    if (!m_writer.Send(bytes, length)) m_overflowed = true;
    m_inner->NewEvent(event);
  }
  void NewAffirmation(const Affirmation& affirmation) override {
    m_affirmations.Store(affirmation);
    m_inner->NewAffirmation(affirmation);
  }
  bool Generate(IOfficialEventListener* listener) override { return m_inner->Generate(listener); }
  void NewRound(int tick, uint8_t round) override {
    m_inner->NewRound(tick, round);
    m_received.SetRound(round);
  }
  void ResumeTime() override { m_inner->ResumeTime(); }

  // ---- IMultiReliableClient ----
  bool IMRC_ReadReliableSection(ByteReader& rs, UnrecognizedFn fallback) override {
    const bool framed = m_reader.ReadSection(rs) && m_writer.ReadAck(rs);
    if (!framed) BGLog("multi: malformed reliable section");
    while (RS::Message* message = m_reader.Receive()) {
      Deliver(*message, fallback);
      m_reader.Release(message);
    }
    return framed;
  }
  void IMRC_WriteReliableSection(ByteWriter& ws) override {
    m_writer.WriteSection(ws, ACK_BYTES);
    m_reader.WriteAck(ws);
  }
  bool IMRC_DecodeAffirmation(int packet_tick, int car, ReadStream& rs) override {
    Affirmation affirmation;
    if (!AffirmationDecode(packet_tick, car, rs, &affirmation)) return false;
    if (affirmation.IsValid() && m_received.IsRaceCar(car)) m_inner->NewAffirmation(affirmation);
    return true;
  }
  void IMRC_EncodeAffirmation(int packet_tick, int car, WriteStream& ws) override {
    m_affirmations.Encode(packet_tick, car, ws);
  }
  // Not sent to anyone: every machine learns of the departure from its own side.
  void IMRC_NotifyOwnerDisconnected(int tick, int car) override {
    if (m_received.Depart(car, tick)) m_inner->NewEvent(MakeDisconnectedEvent(car, tick));
  }
  bool IMRC_HasOverflowed() const override { return m_overflowed; }

 private:
  // An event is neither tested nor sent again: it goes to the merger, if it may.
  void Deliver(const RS::Message& message, UnrecognizedFn fallback) {
    if (message.len == 0) {
      BGLog("multi: empty reliable message dropped");
      return;
    }
    if (message.data[0] == NOT_AN_EVENT) {
      if (fallback != nullptr) fallback(message.data + 1, message.len - 1);
      return;
    }
    ReadStream rs(message.data, message.len);
    OfficialEvent event;
    if (!OfficialEventDecode(rs, &event)) {
      BGLog("multi: undecodable reliable message of %d bytes dropped", message.len);
      return;
    }
    if (m_received.Accept(event)) m_inner->NewEvent(event);
  }

  IOfficialEventGenerator* m_inner;   // owned
  bool m_overflowed = false;          // for good, once the writer refused a message
  RS::Reader m_reader;
  RS::Writer m_writer;
  AffirmationEncoder m_affirmations;
  ReceivedEventFilter m_received;
};

}  // namespace

IOfficialEventGenerator* MakeMultiShimOEG(IOfficialEventGenerator* inner,
                                          const IResultStreams* streams,
                                          const RemoteCarRules& rules, uint8_t round) {
  return new ("multi-oeg", NewTag{}) MultiShimOEG(inner, streams, rules, round);
}
