#include "host/net/packet_link.h"

#include <cstring>

namespace host {

namespace {

constexpr uint8_t SECTION_MESSAGE_FOLLOWS = 1;
constexpr uint8_t SECTION_END = 0;
constexpr uint8_t NOT_AN_EVENT = 0xFF;
constexpr size_t SYNC_REQUEST_BYTES = 6;
constexpr size_t SHORT_LENGTH_MAX = 127;
constexpr uint8_t LONG_LENGTH_BIT = 0x80;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool SplitSentPacket(const MultiPacket& packet, SentPacket* out) {
  if (packet.length == 0 || packet.length > MULTI_PACKET_MAX_BYTES) return false;
  const size_t trailer = packet.bytes[packet.length - 1];
  if (trailer + 1 > packet.length || trailer < 1) return false;
  const size_t car_bytes = packet.length - 1 - trailer;
  const uint8_t* t = packet.bytes + car_bytes;
  out->car_data.assign(packet.bytes, t);
  size_t request = 1;
  out->sync_requested = t[0] == 1;
  if (out->sync_requested) {
    if (trailer < SYNC_REQUEST_BYTES) return false;
    out->sync_id = t[1];
    std::memcpy(&out->sync_value, t + 2, sizeof out->sync_value);
    request = SYNC_REQUEST_BYTES;
  }
  out->reliable.assign(t + request, t + trailer);
  return true;
}

void ReceiveBuffer::Clear() { m_bytes.assign(sizeof(uint32_t), 0); }

void ReceiveBuffer::SetLength() {
  const uint32_t length = static_cast<uint32_t>(m_bytes.size() - sizeof(uint32_t));
  std::memcpy(m_bytes.data(), &length, sizeof length);
}

void ReceiveBuffer::Add(uint8_t type, const std::vector<uint8_t>& payload) {
  m_bytes.push_back(type);
  if (payload.size() <= SHORT_LENGTH_MAX) {
    m_bytes.push_back(static_cast<uint8_t>(payload.size()));
  } else {
    m_bytes.push_back(static_cast<uint8_t>(LONG_LENGTH_BIT | (payload.size() >> 8)));
    m_bytes.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
  }
  m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
  SetLength();
}

void ReceiveBuffer::AddSyncReply(uint32_t clock_msec, uint8_t sync_id, uint32_t agreed) {
  std::vector<uint8_t> payload;
  PutU32(payload, clock_msec);
  payload.push_back(sync_id);
  PutU32(payload, agreed);
  Add(MULTI_SUBPACKET_SYNC_REPLY, payload);
}

void ReceiveBuffer::AddRaw(const std::vector<uint8_t>& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  SetLength();
}

bool PacketLink::Send(const MultiPacket& packet, int tick) {
  SentPacket sent;
  if (!SplitSentPacket(packet, &sent)) return false;
  sent.tick = tick;
  m_sync_requested = sent.sync_requested;
  if (sent.sync_requested) {
    m_sync_id = sent.sync_id;
    m_sync_value = sent.sync_value;
  }
  m_queued_seq = LastSeq(sent.reliable, m_queued_seq, nullptr);
  m_queue.push_back(sent);
  return true;
}

// The host's side keeps the numbering of the stream it forwards, to continue it.
uint8_t PacketLink::LastSeq(const std::vector<uint8_t>& section, uint8_t seq, uint8_t* ack) {
  size_t at = 0;
  while (at < section.size() && section[at] == SECTION_MESSAGE_FOLLOWS) {
    if (at + 3 > section.size()) return seq;
    const uint8_t message_seq = section[at + 1];
    if (static_cast<int8_t>(message_seq - seq) > 0) seq = message_seq;
    at += 3 + section[at + 2];
  }
  if (ack != nullptr && at + 1 < section.size()) *ack = section[at + 1];
  return seq;
}

void PacketLink::DeliverDue(int tick, ReceiveBuffer& out) {
  while (!m_queue.empty() && m_queue.front().tick + m_delay <= tick) {
    const SentPacket& sent = m_queue.front();
    out.AddCarData(m_sender, sent.car_data);
    out.AddReliable(sent.reliable);
    m_last_seq = LastSeq(sent.reliable, m_last_seq, &m_last_ack);
    m_queue.pop_front();
  }
}

void PacketLink::AnnounceDeparture(int tick, ReceiveBuffer& out) {
  const std::vector<uint8_t> section = {
      SECTION_MESSAGE_FOLLOWS, static_cast<uint8_t>(m_last_seq + 1), 4, NOT_AN_EVENT,
      static_cast<uint8_t>(m_sender), static_cast<uint8_t>(tick & 0xFF),
      static_cast<uint8_t>((tick >> 8) & 0xFF), SECTION_END, m_last_ack};
  ++m_last_seq;
  out.AddReliable(section);
}

void PacketLink::AcknowledgeQueued(ReceiveBuffer& to_sender) const {
  to_sender.AddReliable({SECTION_END, static_cast<uint8_t>(m_queued_seq + 1)});
}

}  // namespace host
