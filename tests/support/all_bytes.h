// True when every byte of a record is `value`: a record the library zeroed or left alone.
#pragma once

#include <cstddef>

namespace test_support {

template <class Record>
bool AllBytes(const Record& r, unsigned char value) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (p[i] != value) return false;
  return true;
}

}  // namespace test_support
