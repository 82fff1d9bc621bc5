// Bounded string formatting, copying and parsing over caller-owned fixed-size buffers. Every
// function that writes takes the destination's size (in bytes, terminator included) and
// either fits the text or stops the library through the fatal path; nothing allocates.
// Numbers are read in the C locale whatever locale the process runs in.
#pragma once

#include <cstdarg>
#include <cstdint>

// tinydest_paranoia: a destination of 8 bytes or less (the size of a pointer) is refused,
// because such a size is usually sizeof(pointer) passed in place of the buffer's size.
constexpr int SC_TINY_DESTINATION_OK = 0;
constexpr int SC_TINY_DESTINATION_REFUSED = 1;

// warn_on_truncate: 1 makes a source that does not fit fatal; any other value truncates.
constexpr int SC_TRUNCATE_SILENTLY = 0;
constexpr int SC_WARN_ON_TRUNCATE = 1;

// The size StringPrintf assumes of its destination.
constexpr int STRING_PRINTF_SIZE = 512;

// ---- Formatting (printf formats) -------------------------------------------------------
// A text that does not fit its destination is fatal: "strfunc: buffer overflow (%d > %d)".
// The destination must be larger than 8 bytes.
void StringVPrintf(char* dst, int dst_size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
void StringNPrintf(char* dst, int dst_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// dst must hold STRING_PRINTF_SIZE bytes.
char* StringPrintf(char* dst, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats after the string already in dst; the room left must be larger than 8 bytes.
void StringAppendf(char* dst, int dst_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- Copying and measuring ------------------------------------------------------------
int StringLength(const char* s);
// Copies src with its terminator; a source that does not fit keeps its first sizeof_dst-1
// bytes and, with SC_WARN_ON_TRUNCATE, is fatal:
// "strfunc: Truncated [%s] to length %d (did not add [%s])".
void StringCopy(char* dstbuf, const char* src, int sizeof_dst,
                int warn_on_truncate = SC_WARN_ON_TRUNCATE,
                int tinydest_paranoia = SC_TINY_DESTINATION_REFUSED);
// Appends src to the string in dst; dst must hold a terminator within its sizeof_dst bytes.
void StringCat(char* dst, const char* src, int sizeof_dst,
               int warn_on_truncate = SC_WARN_ON_TRUNCATE,
               int tinydest_paranoia = SC_TINY_DESTINATION_REFUSED);
// Copies the bytes from src up to (not including) stop_loc and terminates them.
void StringCopyRange(char* dst, const char* src, int sizeof_dst, const char* stop_loc);

// ---- Comparing, searching and case ----------------------------------------------------
// At most len bytes, like the standard bounded comparison; the difference of the first
// differing bytes as signed chars, 0 when equal.
int StringNCompare(const char* a, const char* b, int len);
char ToLowerAscii(char c);   // 'A'..'Z' to 'a'..'z', every other byte unchanged
bool StringEqualNoCase(const char* a, const char* b);
int StringCompareNoCase(const char* a, const char* b);
const char* StrChr(const char* str, char c);   // first occurrence, or null
char* StrChr(char* str, char c);

// ---- Conversions and editing ----------------------------------------------------------
float StringToFloat(const char* s);   // decimal to double, narrowed; C locale
int StringToInt(const char* s);       // decimal to int, saturated to the int range
// Value of the leading decimal digits (no sign, no whitespace); 0 without a leading digit.
int64_t ParseDecimal(const char* s);
// Decimal digits of value, terminated; the digits and the terminator must fit in size.
void UIntToString(char* buf, int size, unsigned value);
// Copies str into buf with every byte from replaced by to; at most len-1 bytes are kept.
// Returns the length of the result.
int StringReplaceChar(char* buf, int len, const char* str, char from, char to);
// Replaces every occurrence of key in buf by repl, in place, while the growth fits in
// buf_size; the first replacement that does not fit ends the work and leaves the rest.
void StringReplace(char* buf, int buf_size, const char* key, const char* repl);
// A restricted scanner. Literal bytes match after whitespace (a whitespace byte of the
// format skips whitespace); conversions: %c (char*), %d (int*), %f (float*), %x (uint32_t*)
// and %*s (int size, char* buffer: one whitespace-delimited word). Returns the number of
// values stored; a literal that does not match ends the scan.
int StringScanf(const char* data, const char* format, ...);

// ---- Sound ----------------------------------------------------------------------------
// The host plays every sound itself, so the library's sound layer loads nothing.
struct SoundHandle;
SoundHandle* SoundLoad(const char* name, int voice_count);   // always null
int SoundPlay(SoundHandle* handle, int flags);              // always 0
void SoundStopObject(int object_id);
void SoundPauseAll();
void SoundResumeAll();
