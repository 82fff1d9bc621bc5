#include "core/strfunc.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

#include "core/bglog.h"

namespace {

// Largest length StringScanf accepts for a %*s buffer; larger is taken for a caller's error.
constexpr int SCANF_MAX_STRING_LENGTH = 16384;

bool IsParseWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

const char* SkipWhitespace(const char* s) {
  while (IsParseWhitespace(*s)) ++s;
  return s;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the string in the first size bytes of s, or size when none of them ends it.
int BoundedLength(const char* s, int size) {
  const void* end = size > 0 ? std::memchr(s, '\0', size_t(size)) : nullptr;
  return end ? int(static_cast<const char*>(end) - s) : size;
}

// The C locale, whatever the process's locale is. glibc hands out its static C locale object
// for this request, so nothing is allocated and nothing needs freeing.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c_locale;
}

double ParseDouble(const char* s, const char** end) {
  char* stop = nullptr;
  double value = strtod_l(s, &stop, CLocale());
  if (end) *end = stop;
  return value;
}

int ParseInt(const char* s, const char** end) {
  char* stop = nullptr;
  long value = strtol_l(s, &stop, 10, CLocale());
  if (end) *end = stop;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

// The size checks shared by the copying functions.
void CheckDestinationSize(int sizeof_dst, int tinydest_paranoia) {
  BG_ASSERT_TEXT(unsigned(sizeof_dst) > sizeof(intptr_t) ||
                     tinydest_paranoia == SC_TINY_DESTINATION_OK,
                 "(uint)sizeof_dst > sizeof(intptr_t) || tinydest_paranoia == SC_TINY_DESTINATION_OK");
  BG_ASSERT(sizeof_dst > 0);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- Formatting -------------------------------------------------------------------------

void StringVPrintf(char* dst, int dst_size, const char* format, va_list args) {
  BG_ASSERT(dst_size > 0);
  BG_ASSERT_TEXT(unsigned(dst_size) > sizeof(intptr_t), "(uint)dst_size > sizeof(intptr_t)");
  dst[0] = '\0';
  int n = std::vsnprintf(dst, size_t(dst_size), format, args);
  if (n < 0 || n >= dst_size) {
    BGPanic("strfunc: buffer overflow (%d > %d)", n < INT_MAX ? n + 1 : n, dst_size);
  }
}

void StringNPrintf(char* dst, int dst_size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  StringVPrintf(dst, dst_size, format, args);
  va_end(args);
}

char* StringPrintf(char* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  StringVPrintf(dst, STRING_PRINTF_SIZE, format, args);
  va_end(args);
  return dst;
}

void StringAppendf(char* dst, int dst_size, const char* format, ...) {
  BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
  // Measured within the buffer: without a terminator there is no room, which the core reports.
  int len = BoundedLength(dst, dst_size);
  va_list args;
  va_start(args, format);
  StringVPrintf(dst + len, dst_size - len, format, args);
  va_end(args);
}

// ---- Copying and measuring --------------------------------------------------------------

int StringLength(const char* s) {
  BG_ASSERT_TEXT(s != nullptr, "s != NULL");
  return int(std::strlen(s));
}

void StringCopy(char* dstbuf, const char* src, int sizeof_dst, int warn_on_truncate,
                int tinydest_paranoia) {
  CheckDestinationSize(sizeof_dst, tinydest_paranoia);
  BG_ASSERT_TEXT(dstbuf != nullptr, "dstbuf != NULL");
  BG_ASSERT_TEXT(src != nullptr, "src != NULL");
  for (int i = 0; i < sizeof_dst; ++i) {
    dstbuf[i] = src[i];
    if (src[i] == '\0') return;
  }
  dstbuf[sizeof_dst - 1] = '\0';
  if (warn_on_truncate == SC_WARN_ON_TRUNCATE) {
    BGPanic("strfunc: Truncated [%s] to length %d (did not add [%s])", dstbuf, sizeof_dst,
            src + sizeof_dst - 1);
  }
}

void StringCat(char* dst, const char* src, int sizeof_dst, int warn_on_truncate,
               int tinydest_paranoia) {
  CheckDestinationSize(sizeof_dst, tinydest_paranoia);
  BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
  BG_ASSERT_TEXT(src != nullptr, "src != NULL");
  int len = BoundedLength(dst, sizeof_dst);
  int room = sizeof_dst - len;
  BG_ASSERT_TEXT(room > 0, "sizeof_dst > 0");   // no terminator within the buffer
  StringCopy(dst + len, src, room, warn_on_truncate, SC_TINY_DESTINATION_OK);
}

void StringCopyRange(char* dst, const char* src, int sizeof_dst, const char* stop_loc) {
  BG_ASSERT_TEXT(stop_loc != nullptr, "stop_loc != NULL");
  BG_ASSERT_TEXT(src != nullptr, "src != NULL");
  BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
  std::ptrdiff_t required_size = stop_loc - src + 1;
  BG_ASSERT(required_size <= sizeof_dst);
  // A stop before src leaves a size below 1, which the copy refuses.
  StringCopy(dst, src, int(required_size > 0 ? required_size : 0), SC_TRUNCATE_SILENTLY,
             SC_TINY_DESTINATION_OK);
}

// ---- Comparing, searching and case ------------------------------------------------------

int StringNCompare(const char* a, const char* b, int len) {
  for (int i = 0; i < len; ++i) {
    signed char ca = static_cast<signed char>(a[i]);
    signed char cb = static_cast<signed char>(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StringEqualNoCase(const char* a, const char* b) {
  BG_ASSERT_TEXT(a != nullptr, "a != NULL");
  BG_ASSERT_TEXT(b != nullptr, "b != NULL");
  return StringCompareNoCase(a, b) == 0;
}

int StringCompareNoCase(const char* a, const char* b) {
  BG_ASSERT_TEXT(a != nullptr, "a != NULL");
  BG_ASSERT_TEXT(b != nullptr, "b != NULL");
  for (;; ++a, ++b) {
    signed char ca = static_cast<signed char>(ToLowerAscii(*a));
    signed char cb = static_cast<signed char>(ToLowerAscii(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

const char* StrChr(const char* str, char c) {
  BG_ASSERT_TEXT(str != nullptr, "str");
  for (;; ++str) {
    if (*str == c) return str;
    if (*str == '\0') return nullptr;
  }
}

char* StrChr(char* str, char c) { return const_cast<char*>(StrChr(static_cast<const char*>(str), c)); }

// ---- Conversions and editing ------------------------------------------------------------

float StringToFloat(const char* s) {
  BG_ASSERT_TEXT(s != nullptr, "s");
  return float(ParseDouble(s, nullptr));
}

int StringToInt(const char* s) {
  BG_ASSERT_TEXT(s != nullptr, "s");
  return ParseInt(s, nullptr);
}

int64_t ParseDecimal(const char* s) {
  uint64_t value = 0;
  for (; IsDecimalDigit(*s); ++s) {
    value = value * 10 + uint64_t(*s - '0');
    if (value > uint64_t(INT64_MAX)) return INT64_MAX;   // more digits than the type holds
  }
  return int64_t(value);
}

void UIntToString(char* buf, int size, unsigned value) {
  char* p = buf;
  // 0 still has one digit.
  do {
    BG_ASSERT(size > 0);
    *p++ = char('0' + value % 10);
    --size;
    value /= 10;
  } while (value != 0);
  BG_ASSERT(size > 0);
  *p = '\0';
  for (char* lo = buf; lo < --p; ++lo) {
    char t = *lo;
    *lo = *p;
    *p = t;
  }
}

int StringReplaceChar(char* buf, int len, const char* str, char from, char to) {
  BG_ASSERT(len > 0);
  int n = 0;
  for (; n < len - 1 && str[n] != '\0'; ++n) buf[n] = (str[n] == from) ? to : str[n];
  buf[n] = '\0';
  return n;
}

void StringReplace(char* buf, int buf_size, const char* key, const char* repl) {
  BG_ASSERT_TEXT(key != nullptr, "key");
  BG_ASSERT_TEXT(repl != nullptr, "repl");
  BG_ASSERT_TEXT(buf != nullptr, "buf");
  BG_ASSERT(buf_size > 0);
  int len = BoundedLength(buf, buf_size);
  BG_ASSERT_TEXT(len + 1 <= buf_size, "StringLength(buf)+1 <= buf_size");
  int key_len = StringLength(key);
  int repl_len = StringLength(repl);
  if (key_len == 0) return;   // an empty key occurs everywhere and would never end the scan
  int growth = repl_len - key_len;
  int room = buf_size - len - 1;
  for (char* p = buf; *p != '\0';) {
    if (StringNCompare(p, key, key_len) != 0) {
      ++p;
      continue;
    }
    if (growth > room) return;
    char* tail = p + key_len;
    std::memmove(p + repl_len, tail, std::strlen(tail) + 1);
    std::memcpy(p, repl, size_t(repl_len));
    room -= growth;
    p += repl_len;
  }
}

int StringScanf(const char* data, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int stored = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') ++f;   // "%%" is a literal '%'
      data = SkipWhitespace(data);
      if (IsParseWhitespace(*f)) continue;
      if (*data != *f) break;
      ++data;
      continue;
    }
    char code = *++f;
    if (code == 'c') {
      char* dst = va_arg(args, char*);
      BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
      if (*data == '\0') break;   // nothing left to store
      *dst = *data++;
      ++stored;
    } else if (code == 'd') {
      int* dst = va_arg(args, int*);
      BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
      // The scan goes on after exactly the text the conversion read.
      *dst = ParseInt(SkipWhitespace(data), &data);
      ++stored;
    } else if (code == 'f') {
      float* dst = va_arg(args, float*);
      BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
      *dst = float(ParseDouble(SkipWhitespace(data), &data));
      ++stored;
    } else if (code == 'x') {
      uint32_t* dst = va_arg(args, uint32_t*);
      if (dst == nullptr) BGPanic("StringSscanf: null %%x");
      data = SkipWhitespace(data);
      *dst = 0;
      for (int digit; (digit = HexDigitValue(*data)) >= 0; ++data) *dst = (*dst << 4) | uint32_t(digit);
      ++stored;
    } else if (code == '*') {
      char kind = *++f;
      if (kind != 's') BGPanic("StringScanf: bad arg %%*%c", kind);
      int len = va_arg(args, int);
      char* dst = va_arg(args, char*);
      BG_ASSERT_TEXT(len != 0, "0");
      if (len < 0 || len > SCANF_MAX_STRING_LENGTH) BGPanic("StringScanf: unlikely string length %d", len);
      BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
      data = SkipWhitespace(data);
      if (*data == '\0') continue;
      for (; *data != '\0' && !IsParseWhitespace(*data); ++data) {
        BG_ASSERT(len > 0);
        *dst++ = *data;
        --len;
      }
      BG_ASSERT(len > 0);
      *dst = '\0';
      ++stored;
    } else if (code == 's') {
      BGPanic("StringScanf: only %%*s supported");
    } else {
      BGPanic("StringScanf: unhandled code %c", code);
    }
  }
  va_end(args);
  return stored;
}

// ---- Sound ------------------------------------------------------------------------------

SoundHandle* SoundLoad(const char*, int) { return nullptr; }
int SoundPlay(SoundHandle*, int) { return 0; }
void SoundStopObject(int) {}
void SoundPauseAll() {}
void SoundResumeAll() {}
