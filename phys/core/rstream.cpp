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
