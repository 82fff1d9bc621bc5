#include "core/rstream.h"

#include <cstring>

#include "core/bglog.h"

// The room is compared as a count, so a length from received data can never form a pointer
// beyond the buffer.
void ByteWriter::Write(const void* src, size_t len) {
  const size_t room = static_cast<size_t>(m_eob - m_cur);
  const size_t n = len < room ? len : room;
  if (n > 0) std::memcpy(m_cur, src, n);
  m_cur += n;
  BG_ASSERT_TEXT(n == len, "dst < m_eob");
}

void ByteReader::Read(void* dst, size_t len) {
  const size_t n = len < Remaining() ? len : Remaining();
  if (n > 0) std::memcpy(dst, m_cur, n);
  m_cur += n;
  BG_ASSERT_TEXT(n == len, "0");
}

namespace RS {

namespace {

// Presence byte, sequence number, length.
constexpr size_t MESSAGE_HEADER_BYTES = 3;

}  // namespace

void Message::Set(uint8_t sequence, const void* src, size_t srclen) {
  BG_ASSERT_TEXT(srclen <= sizeof data, "srclen <= ARRAY_N(data)");
  seq = sequence;
  len = static_cast<uint8_t>(srclen);
  if (srclen > 0) std::memcpy(data, src, srclen);
}

bool Writer::Send(const void* data, size_t len) {
  if (m_queue.IsFull()) return false;
  Message message;
  message.Set(static_cast<uint8_t>(m_seq + 1), data, len);
  m_seq = message.seq;
  m_queue.Push(message);
  return true;
}

void Writer::WriteSection(ByteWriter& ws, size_t reserve) const {
  size_t room = ws.Room() > reserve ? ws.Room() - reserve : 0;
  // The end byte always goes in: a writer without room for it is the caller's fault.
  room = room > 0 ? room - 1 : 0;
  for (int i = 0; i < SECTION_MESSAGES; ++i) {
    const Message* message = m_queue.PeekHead(i);
    if (message == nullptr || MESSAGE_HEADER_BYTES + message->len > room) break;
    room -= MESSAGE_HEADER_BYTES + message->len;
    ws.WriteU8(SECTION_MESSAGE_FOLLOWS);
    ws.WriteU8(message->seq);
    ws.WriteU8(message->len);
    ws.Write(message->data, message->len);
  }
  ws.WriteU8(SECTION_END);
}

// An acknowledgement within 1 to SECTION_MESSAGES ahead of the oldest waiting message covers
// everything before it; any other (equal, stale, or from nowhere) removes nothing.
bool Writer::ReadAck(ByteReader& rs) {
  if (rs.Remaining() < 1) return false;
  const uint8_t ack = rs.ReadU8();
  while (const Message* oldest = m_queue.PeekHead(0)) {
    const uint8_t ahead = static_cast<uint8_t>(ack - oldest->seq);
    if (ahead == 0 || ahead > SECTION_MESSAGES) break;
    Message acknowledged;
    m_queue.Pop(&acknowledged);
  }
  return true;
}

void Reader::Reset() {
  m_expected = 1;
  m_incoming.Clear();
  m_pool.Clear();
  m_data.Clear();
  for (int i = 0; i < READER_SLOTS; ++i) m_pool.Push(&m_data.Append());
}

// Sections come from another player: every byte is counted before it is read. A message is
// read whole before a slot is taken, so one that is not accepted costs nothing; one that finds
// no free slot is not acknowledged and comes again.
bool Reader::ReadSection(ByteReader& rs) {
  for (;;) {
    if (rs.Remaining() < 1) return false;
    if (rs.ReadU8() == SECTION_END) return true;
    if (rs.Remaining() < MESSAGE_HEADER_BYTES - 1) return false;
    Message message;
    message.seq = rs.ReadU8();
    message.len = rs.ReadU8();
    if (message.len > MESSAGE_BYTES || rs.Remaining() < message.len) return false;
    rs.Read(message.data, message.len);
    if (message.seq != m_expected) continue;   // its predecessor was lost: it comes again
    Message* slot = nullptr;
    if (!m_pool.Pop(&slot)) continue;
    *slot = message;
    m_incoming.Push(slot);
    m_expected = static_cast<uint8_t>(m_expected + 1);
  }
}

Message* Reader::Receive() {
  Message* message = nullptr;
  return m_incoming.Pop(&message) ? message : nullptr;
}

void Reader::Release(Message* message) {
  BG_ASSERT_TEXT(message != nullptr, "p != NULL");
  BG_ASSERT_TEXT(!m_incoming.Contains(message), "!m_incoming.Contains(p)");
  BG_ASSERT_TEXT(!m_pool.Contains(message), "!m_pool.Contains(p)");
  BG_ASSERT_TEXT(m_data.IsMember(message), "m_data.IsMember(p)");
  m_pool.Push(message);
}

}  // namespace RS
