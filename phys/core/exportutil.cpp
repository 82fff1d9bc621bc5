#include "core/exportutil.h"

#include "core/strfunc.h"
#include "core/util.h"

bool g_dll_failed = false;
bool g_longjmp_valid = false;
std::jmp_buf g_dll_jmp_buf;
float g_bridge_float_result = 0.0f;

PHYS_EXPORT int PhysicsIsDLLFailed(void) { return g_dll_failed ? 1 : 0; }

// ---- Utility exports (unguarded) ---------------------------------------------------------

namespace {

// The host platform's error-mode bits that keep its crash and critical-error dialogs away:
// fail critical errors, no fault box, no open-file error box.
constexpr unsigned CRASH_DIALOGS_OFF_MODE = 0x8003;

// This platform has no crash dialogs. The error mode is kept here so the export behaves as
// on the host platform without changing anything in the process.
unsigned g_error_mode = 0;

unsigned SetErrorMode(unsigned mode) {
  unsigned previous = g_error_mode;
  g_error_mode = mode;
  return previous;
}

}  // namespace

PHYS_EXPORT unsigned UtilDisableWindowsCrashDialog(void) {
  unsigned previous = SetErrorMode(CRASH_DIALOGS_OFF_MODE);
  return SetErrorMode(previous | CRASH_DIALOGS_OFF_MODE);
}

PHYS_EXPORT void UtilStringCopy(char* dst, const char* src, size_t size) {
  StringCopy(dst, src, IntFromSize(size), SC_WARN_ON_TRUNCATE, SC_TINY_DESTINATION_REFUSED);
}
