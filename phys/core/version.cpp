#include "core/version.h"

#include "core/exportutil.h"

#define PHYS_STRINGIFY2(x) #x
#define PHYS_STRINGIFY(x) PHYS_STRINGIFY2(x)

#ifdef NDEBUG
#define PHYS_DEBUG_SUFFIX ""
#else
#define PHYS_DEBUG_SUFFIX "( DEBUG)"
#endif

namespace {
// __DATE__ is "Mmm dd yyyy" with the day right-aligned in two characters.
constexpr const char g_version_string[] = "(VER=" PHYS_STRINGIFY(40) ") " __DATE__ " " __TIME__
                                          " gcc " __VERSION__ " linux-x86_64" PHYS_DEBUG_SUFFIX;
static_assert(PHYS_VERSION_NUMBER == 40, "the version text carries the number");
}  // namespace

PHYS_EXPORT const char* VersionGetString(void) { return g_version_string; }
PHYS_EXPORT int VersionGetNumber(void) { return PHYS_VERSION_NUMBER; }
