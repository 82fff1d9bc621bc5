// Bit streams for the multiplayer packet and the official-event encoding: values of 1 to 32
// bits packed least significant bit first through an 8-bit accumulator into a caller's buffer,
// and the unwrapping of short counters that both sides keep. No allocation; every overrun of
// the buffer or the data is a fatal assertion.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the wire formats carry typed values in little-endian memory order");

constexpr unsigned ACC_BITS = 8;

// The full counter nearest to the reference whose low 3 or 16 bits are the given ones.
uint32_t UnwrapCounter3(uint32_t low3, uint32_t reference);
uint32_t UnwrapCounter16(uint32_t low16, uint32_t reference);

class WriteStream {
 public:
  WriteStream(uint8_t* data, uint64_t capacity)
      : m_data(data), m_cnt(0), m_max(capacity), m_bit_count(0), m_acc(0) {}

  // Up to 8 bits at the current bit position; v must fit in bit_count bits.
  void WriteBitsAcc(uint32_t v, unsigned bit_count);
  // The low bit_count (1..31) bits of v; name labels the field in the refusal's log line.
  void WriteBits(uint32_t v, unsigned bit_count, const char* name);
  void WriteBool(bool b) { WriteBitsAcc(b ? 1u : 0u, 1); }
  void WriteCounter3(uint32_t v) { WriteBits(v & 7u, 3, "LowBitsOnly"); }
  void WriteCounter16(uint32_t v) { WriteBits(v & 0xFFFFu, 16, "LowBitsOnly"); }

  // Each byte of the value in memory order, 8 bits at a time (u8, u16, u32, float, Vector3D).
  template <class T>
  void Write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (uint8_t b : bytes) WriteBitsAcc(b, 8);
  }

  void PutByte(uint8_t byte);
  // Stores a partly filled last byte (its unused high bits 0); call once, after the last write.
  uint64_t Length();

  uint64_t BitCount() const { return m_bit_count; }

 private:
  uint8_t* m_data;
  uint64_t m_cnt;        // bytes stored
  uint64_t m_max;        // capacity in bytes
  uint64_t m_bit_count;  // bits written
  uint8_t m_acc;         // bits of the byte not yet stored
};

class ReadStream {
 public:
  ReadStream(const uint8_t* data, uint64_t size)
      : m_data(data), m_pos(0), m_size(size), m_bit_count(0), m_acc(0), m_refill(true) {}

  // Up to 8 bits; a byte is fetched only when one of its bits is needed.
  uint8_t ReadBitsAcc(unsigned bit_count);
  // 1..32 bits, least significant first.
  uint32_t ReadBits(unsigned bit_count);
  bool ReadBool() { return ReadBitsAcc(1) != 0; }
  uint32_t ReadCounter3(uint32_t reference) { return UnwrapCounter3(ReadBits(3), reference); }
  uint32_t ReadCounter16(uint32_t reference) { return UnwrapCounter16(ReadBits(16), reference); }

  // sizeof(T) groups of 8 bits, the first one the lowest byte in memory.
  template <class T>
  T Read() {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t bytes[sizeof(T)];
    for (uint8_t& b : bytes) b = ReadBitsAcc(8);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  bool can_read() const { return m_pos < m_size; }
  // Bits not yet read: what a reader of received data checks before it reads a field.
  uint64_t BitsLeft() const { return m_size * ACC_BITS - m_bit_count; }
  uint8_t GetByte();

  uint64_t BitCount() const { return m_bit_count; }

 private:
  const uint8_t* m_data;
  uint64_t m_pos;        // next byte
  uint64_t m_size;       // bytes of data
  uint64_t m_bit_count;  // bits read
  uint8_t m_acc;
  bool m_refill;  // the accumulator is used up: the next bit needs a new byte
};
