#include "core/bglog.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exportutil.h"

BRIDGE_DEFINE_TABLE(LOG)
BRIDGE_DEFINE_SLOT_INSTALLER(LOG, LogString)
BRIDGE_DEFINE_SLOT_INSTALLER(LOG, AbnormallyTerminate)

namespace {

constexpr int LOG_BUFFER_SIZE = 512;
constexpr const char* FATAL_RULER_TOP = "===================================\r\n";
constexpr const char* FATAL_RULER_BOTTOM = "\r\n===================================\r\n";

bool g_fatal_in_progress = false;

// Formats into a fixed buffer; longer text is cut to the buffer and terminated.
void FormatLine(char (&buffer)[LOG_BUFFER_SIZE], const char* format, va_list args) {
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) buffer[0] = '\0';
}

void SendLogString(const char* text) {
  BridgeCallGuard _xmmreg;
  (void)_xmmreg;
  BRIDGE_CHECK(LOG, LogString);
  BRIDGE_FPTR(LOG, LogString)(text);
}

}  // namespace

void BGLog(const char* format, ...) {
  char line[LOG_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  FormatLine(line, format, args);
  va_end(args);
  BridgeCallGuard _xmmreg;
  (void)_xmmreg;
  BRIDGE_CHECK(LOG, LogString);
  BRIDGE_FPTR(LOG, LogString)(line);
  BRIDGE_FPTR(LOG, LogString)("\r\n");
}

void dll_fail_permanently_and_abandon() {
  g_dll_failed = true;
  if (g_longjmp_valid) {
    g_longjmp_valid = false;
    std::longjmp(g_dll_jmp_buf, 0);
  }
  // No guarded export is running: there is nowhere to return to, so the call must not go on.
  std::abort();
}

void fatal_log(const char* prefix, const char* format, va_list args) {
  if (!g_fatal_in_progress) {
    g_fatal_in_progress = true;
    g_dll_failed = true;
    char message[LOG_BUFFER_SIZE];
    FormatLine(message, format, args);
    SendLogString(FATAL_RULER_TOP);
    SendLogString(prefix);
    SendLogString(message);
    SendLogString(FATAL_RULER_BOTTOM);
    BridgeCallGuard _xmmreg;
    (void)_xmmreg;
    BRIDGE_CHECK(LOG, AbnormallyTerminate);
    BRIDGE_FPTR(LOG, AbnormallyTerminate)();
  }
  dll_fail_permanently_and_abandon();
}

void BGPanic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fatal_log("BGPanic: ", format, args);
}

void BGAssertFailed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fatal_log("ASSERTION FAILED: ", format, args);
}

void BGAssertMsg(bool condition, const char* format, ...) {
  if (condition) return;
  va_list args;
  va_start(args, format);
  fatal_log("ASSERTION FAILED: ", format, args);
}

void BGAssertFailedAt(int line, const char* file, const char* expression) {
  const char* slash = std::strrchr(file, '/');
  const char* base = slash ? slash + 1 : file;
  char module[64];
  std::snprintf(module, sizeof module, "%s", base);
  if (char* dot = std::strrchr(module, '.')) *dot = '\0';
  BGAssertFailed("(%d/%s)\r\n\t\"%s\"", line, module, expression);
}

void BGLogTick() {}
