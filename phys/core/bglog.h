// Logging to the host and the fatal path. Every failed assertion and every panic of every
// module ends here: the first one is logged between two rulers and reported to the host,
// the library is marked failed and control returns to the running guarded export.
#pragma once

#include <cstdarg>

void BGLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void BGPanic(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void BGAssertFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BGAssertMsg(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal_log(const char* prefix, const char* format, va_list args);
[[noreturn]] void dll_fail_permanently_and_abandon();

// A failed check at a source position: the message reads "(line/module)\r\n\t\"expression\"",
// with the bare module name (no folder, no extension).
[[noreturn]] void BGAssertFailedAt(int line, const char* file, const char* expression);

// Kept for the frame-packet query; nothing observes it.
void BGLogTick();

#define BG_ASSERT_TEXT(condition, text) \
  ((condition) ? (void)0 : BGAssertFailedAt(__LINE__, __FILE__, text))
#define BG_ASSERT(condition) BG_ASSERT_TEXT(condition, #condition)
