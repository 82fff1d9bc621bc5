// The reliable stream between players and the byte streams it travels in. Byte streams:
// whole bytes and little-endian typed values copied into a caller's buffer and out of received
// data; writing past the buffer or reading past the data is a fatal assertion, so a reader of
// received data checks Remaining() first. The reliable stream (namespace RS): a go-back-N
// protocol inside the players' packets, a Writer that repeats its oldest unacknowledged
// messages in every section it writes and a Reader that accepts only the next message in
// sequence and acknowledges the number it expects. No timers, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/queue.h"
#include "core/sarray.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the reliable stream carries typed values in little-endian memory order");

class ByteWriter {
 public:
  ByteWriter(uint8_t* buffer, size_t capacity)
      : m_begin(buffer), m_cur(buffer), m_eob(buffer + capacity) {}

  void Write(const void* src, size_t len);
  void WriteU8(uint8_t v) { Write(&v, 1); }
  template <class T>
  void Write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Write(&value, sizeof(T));
  }

  size_t Count() const { return static_cast<size_t>(m_cur - m_begin); }
  size_t Room() const { return static_cast<size_t>(m_eob - m_cur); }

 private:
  uint8_t* m_begin;
  uint8_t* m_cur;  // next byte to write
  uint8_t* m_eob;  // one past the end
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t length) : m_cur(data), m_end(data + length) {}

  // Copies what remains of len bytes; any byte missing from the data is fatal.
  void Read(void* dst, size_t len);
  uint8_t ReadU8() { return Read<uint8_t>(); }
  uint16_t ReadU16() { return Read<uint16_t>(); }
  uint32_t ReadU32() { return Read<uint32_t>(); }
  template <class T>
  T Read() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    Read(&value, sizeof(T));
    return value;
  }

  size_t Remaining() const { return static_cast<size_t>(m_end - m_cur); }

 private:
  const uint8_t* m_cur;
  const uint8_t* m_end;
};

namespace RS {

constexpr int MESSAGE_BYTES = 32;
// Messages waiting for their acknowledgement that a writer holds.
constexpr int WRITER_MESSAGES = 1024;
// Messages a section carries at most: an acknowledgement is good for this many.
constexpr int SECTION_MESSAGES = 16;
// Accepted messages a reader holds until its client releases them.
constexpr int READER_SLOTS = 32;

// Section bytes: a presence byte before each message, the byte that ends the section.
constexpr uint8_t SECTION_MESSAGE_FOLLOWS = 1;
constexpr uint8_t SECTION_END = 0;

struct Message {
  uint8_t seq;
  uint8_t len;   // <= MESSAGE_BYTES
  uint8_t data[MESSAGE_BYTES];

  void Set(uint8_t sequence, const void* src, size_t srclen);
};

class Writer {
 public:
  // False, and nothing queued, while WRITER_MESSAGES messages wait.
  bool Send(const void* data, size_t len);
  // The oldest waiting messages, at most SECTION_MESSAGES and as many whole ones as the
  // writer's room leaves beside the end byte and `reserve` bytes; they stay queued.
  void WriteSection(ByteWriter& ws, size_t reserve = 0) const;
  // Removes what the peer's acknowledgement covers. False when the data holds no byte.
  bool ReadAck(ByteReader& rs);
  int GetCount() const { return m_queue.Count(); }

 private:
  Queue<Message, WRITER_MESSAGES + 1> m_queue;   // oldest first
  uint8_t m_seq = 0;                             // the last number used; the first sent is 1
};

class Reader {
 public:
  Reader() : m_data("RS::Reader/m_data") { Reset(); }

  void Reset();
  // Accepts the messages of a section that come in sequence while a slot is free. False when
  // the section is malformed (it ends early, or a length exceeds MESSAGE_BYTES): the rest of
  // the data is not read, and what was accepted before stays accepted.
  bool ReadSection(ByteReader& rs);
  void WriteAck(ByteWriter& ws) const { ws.WriteU8(m_expected); }
  // The oldest accepted message not yet taken, or null; give it back with Release.
  Message* Receive();
  void Release(Message* message);

 private:
  uint8_t m_expected = 1;                             // the next sequence number accepted
  SimpleArray<Message, READER_SLOTS> m_data;
  Queue<Message*, READER_SLOTS + 1> m_pool;           // free slots of m_data
  Queue<Message*, READER_SLOTS + 1> m_incoming;       // accepted, in sequence order
};

}  // namespace RS
