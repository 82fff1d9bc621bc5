#include "core/exportutil.h"

bool g_dll_failed = false;
bool g_longjmp_valid = false;
std::jmp_buf g_dll_jmp_buf;
float g_bridge_float_result = 0.0f;

PHYS_EXPORT int PhysicsIsDLLFailed(void) { return g_dll_failed ? 1 : 0; }
