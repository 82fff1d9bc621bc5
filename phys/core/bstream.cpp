#include "core/bstream.h"

#include "core/bglog.h"

namespace {

uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The candidate shares the reference's high bits; when it lies half a period or more away,
// the counter wrapped between the two, so the value moves one period toward the reference.
uint32_t UnwrapCounter(uint32_t low, uint32_t reference, uint32_t period) {
  uint32_t a = low | (reference & ~(period - 1));
  if (AbsDiff(a, reference) < period / 2) return a;
  return a < reference ? a + period : a - period;
}

}  // namespace

uint32_t UnwrapCounter3(uint32_t low3, uint32_t reference) {
  return UnwrapCounter(low3, reference, 8);
}

uint32_t UnwrapCounter16(uint32_t low16, uint32_t reference) {
  return UnwrapCounter(low16, reference, 0x10000);
}

void WriteStream::WriteBitsAcc(uint32_t v, unsigned bit_count) {
  BG_ASSERT(bit_count <= ACC_BITS);
  const uint32_t mask = (1u << bit_count) - 1;
  BG_ASSERT((v&~mask) == 0);
  const unsigned off = m_bit_count % ACC_BITS;
  m_acc = static_cast<uint8_t>(m_acc | (v << off));
  if (ACC_BITS - off <= bit_count) {
    PutByte(m_acc);
    // The bits that did not fit start the next byte (none when the byte was exactly filled).
    m_acc = static_cast<uint8_t>(v >> (ACC_BITS - off));
  }
  m_bit_count += bit_count;
}

void WriteStream::WriteBits(uint32_t v, unsigned bit_count, const char* name) {
  BG_ASSERT(bit_count < sizeof(v)*8);
  BG_ASSERT(bit_count > 0);
  const bool is_legal_mask = (v >> bit_count) == 0;
  if (!is_legal_mask) {
    BGLog("WriteStream::WriteBits(%08x,%08x,%s): value does not fit in mask.", v, bit_count, name);
    BG_ASSERT(is_legal_mask);
  }
  while (bit_count > ACC_BITS) {
    WriteBitsAcc(v & 0xFFu, ACC_BITS);
    v >>= ACC_BITS;
    bit_count -= ACC_BITS;
  }
  BG_ASSERT(bit_count > 0);
  WriteBitsAcc(v, bit_count);
}

void WriteStream::PutByte(uint8_t byte) {
  BG_ASSERT(m_cnt < m_max);
  m_data[m_cnt++] = byte;
}

uint64_t WriteStream::Length() {
  if (m_bit_count % ACC_BITS != 0) PutByte(m_acc);
  return m_cnt;
}

uint8_t ReadStream::GetByte() {
  BG_ASSERT(can_read());
  return m_data[m_pos++];
}

uint8_t ReadStream::ReadBitsAcc(unsigned bit_count) {
  BG_ASSERT(bit_count <= ACC_BITS);
  if (m_refill) {
    m_acc = GetByte();
    m_refill = false;
  }
  const unsigned off = m_bit_count % ACC_BITS;
  const unsigned avail = ACC_BITS - off;
  const unsigned mask = (1u << bit_count) - 1;
  unsigned result = (m_acc >> off) & mask;
  if (avail < bit_count) {
    // The value runs into the next byte; the fetch is checked against the data's end.
    m_acc = GetByte();
    result |= (static_cast<unsigned>(m_acc) << avail) & mask;
  } else if (avail == bit_count) {
    m_refill = true;
  }
  m_bit_count += bit_count;
  return static_cast<uint8_t>(result);
}

uint32_t ReadStream::ReadBits(unsigned bit_count) {
  // Beyond 32 bits the groups would shift past the result's width.
  BG_ASSERT(bit_count <= sizeof(uint32_t)*8);
  uint32_t result = 0;
  unsigned shift = 0;
  while (bit_count > ACC_BITS) {
    result |= static_cast<uint32_t>(ReadBitsAcc(ACC_BITS)) << shift;
    shift += ACC_BITS;
    bit_count -= ACC_BITS;
  }
  BG_ASSERT(bit_count > 0);
  result |= static_cast<uint32_t>(ReadBitsAcc(bit_count)) << shift;
  return result;
}
