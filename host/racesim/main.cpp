// racesim: the stand-in host's main job. Until a race can run it is the smoke run: load the
// library, install the tables, give it its memory, print the version, tear down.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {
constexpr uint64_t DEFAULT_HEAP_BYTES = 64ull << 20;
}

int main(int argc, char** argv) {
  std::string library = PHYS_DEFAULT_LIBRARY;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) library = argv[++i];
  }
  host::Host& h = host::Host::Instance();
  h.log.echo = stdout;
  if (!h.Load(library)) {
    std::fprintf(stderr, "racesim: cannot load %s: %s\n", library.c_str(), h.Lib().Error().c_str());
    return 1;
  }
  h.InstallAll();
  h.MemInit(DEFAULT_HEAP_BYTES);
  std::printf("racesim: library %s\n", PHYS_CALL(h.Lib(), VersionGetString)());
  PHYS_CALL(h.Lib(), PhysicsMemDestroy)();
  int failed = PHYS_CALL(h.Lib(), PhysicsIsDLLFailed)();
  std::printf("racesim: smoke run %s\n", failed ? "FAILED" : "ok");
  h.Unload();
  return failed ? 1 : 0;
}
