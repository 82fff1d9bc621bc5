#include "core/sarray.h"

#include <cstdio>
#include <cstring>

#include "core/bglog.h"

namespace {

// The source file as the assertion messages name it: the bare module, without folder or
// extension.
void ModuleNameOf(const char* file, char (&module)[64]) {
  const char* slash = std::strrchr(file, '/');
  std::snprintf(module, sizeof module, "%s", slash ? slash + 1 : file);
  if (char* dot = std::strrchr(module, '.')) *dot = '\0';
}

}  // namespace

void SimpleArrayBaseGA::Fail(const char* array_name, const char* message, const char* file,
                             int line) {
  char module[64];
  ModuleNameOf(file, module);
  BGAssertFailed("(%d/%s): SimpleArrayBaseGA(%s): (%s)", line, module, array_name, message);
}
