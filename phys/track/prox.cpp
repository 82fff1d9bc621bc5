#include "track/prox.h"

#include "core/bglog.h"
#include "core/bgmem.h"

Proxer* g_proxer = nullptr;

namespace {

Proxer* GetGlobal() {
  BG_ASSERT_TEXT(g_proxer != nullptr, "global != NULL");
  return g_proxer;
}

}  // namespace

Proxer* ProxerCreate(int n) {
  // A world without race cars is refused later, by the multiplayer begin's check of car 0.
  g_proxer = new ("Proxer", NewTag{}) Proxer{n};
  return g_proxer;
}

void ProxerDestroy() {
  BGDelete(GetGlobal());
  g_proxer = nullptr;
}

void ProxerReset() { GetGlobal(); }

void ProxerResetObj(int car) {
  (void)car;
  GetGlobal();
}

void ProxerUpdateObj(int car) {
  (void)car;
  GetGlobal();
}

void ProxerUpdateDeltas() { GetGlobal(); }

void ProxerUpdateWorld() { GetGlobal(); }
