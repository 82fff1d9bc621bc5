// Byte streams for the reliable stream between players: whole bytes and little-endian typed
// values copied into a caller's buffer and out of received data. No allocation; writing past
// the buffer or reading past the data is a fatal assertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
