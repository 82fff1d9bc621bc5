#include "core/bgmem.h"

#include <cstring>

#include "core/bgpitinfo.h"
#include "core/exportutil.h"
#include "core/heap.h"

namespace {

constexpr uint64_t HEAP_ALIGNMENT = 8;
constexpr unsigned char NEW_MEMORY_FILL = 0xE3;
// The replay recorder gets what lies above this; a smaller heap gets the fallback.
constexpr uint64_t REPLAY_RESERVE_BYTES = 0xA00000;    // 10 MiB
constexpr uint64_t REPLAY_FALLBACK_BYTES = 0x100000;   // 1 MiB

// The heap object lives here, not in the host's block.
alignas(Heap) unsigned char g_heap_storage[sizeof(Heap)];
static_assert(std::is_trivially_destructible_v<Heap>, "the heap is dropped, never destroyed");

void RequireHeap() { BG_ASSERT_TEXT(g_heap != nullptr, "g_heap != NULL"); }

}  // namespace

Heap* g_heap = nullptr;

void BGMemResetCaches() { BGPitInfoResetCache(); }

void BGMemInit(void* block, uint64_t size) {
  BGMemResetCaches();
  BG_ASSERT_TEXT(g_heap == nullptr, "g_heap == NULL");
  g_heap = new (g_heap_storage) Heap(block, size, HEAP_ALIGNMENT);
}

void BGMemDestroy() {
  RequireHeap();
  const uint64_t outstanding = g_heap->OutstandingCount();
  if (outstanding > 0) {
    g_heap->Dump("PhysicsMemDestroy()");
    BGLog("bgmem: physics has %d outstanding allocation%s.", static_cast<int>(outstanding),
          outstanding == 1 ? "" : "s");
  }
  // Heap has a trivial destructor; the block is the host's again.
  g_heap = nullptr;
}

void* must_alloc(uint64_t bytes, const char* name) {
  RequireHeap();
  void* p = g_heap->Alloc(bytes);
  if (p == nullptr) BGPanic("bgmem: Can't alloc %lldK for (%s)", static_cast<long long>(bytes / 1024), name);
  MemSet(p, NEW_MEMORY_FILL, bytes);
  return p;
}

void* BGMemAlloc(const char* name, uint64_t bytes) { return must_alloc(bytes, name); }

void BGMemFree(void* p) {
  RequireHeap();
  g_heap->Free(p);
}

void BGMemReportFree() {
  RequireHeap();
  const uint64_t free_bytes = g_heap->FreeBytes();
  const uint64_t free_k = free_bytes / 1024;
  const uint64_t size_k = g_heap->Size() / 1024;
  // A heap under 1K has no whole kilobyte to divide by: take the share from the bytes.
  uint64_t percent = 0;
  if (size_k > 0) {
    percent = free_k * 100 / size_k;
  } else if (g_heap->Size() > 0) {
    percent = free_bytes * 100 / g_heap->Size();
  }
  BGLog("bgmem: %lldK/%lldK free (%lld%%)", static_cast<long long>(free_k), static_cast<long long>(size_k),
        static_cast<long long>(percent));
}

uint64_t BGMemReplayBudget() {
  RequireHeap();
  if (g_heap->Size() > REPLAY_RESERVE_BYTES) return g_heap->Size() - REPLAY_RESERVE_BYTES;
  BGLog("bgmem: surprisingly small amount of memory available.");
  return REPLAY_FALLBACK_BYTES;
}

void MemSet(void* dst, int value, uint64_t count) {
  BG_ASSERT_TEXT(dst != nullptr, "dst");
  std::memset(dst, value, count);
}

void MemCopy(void* dst, const void* src, uint64_t count) {
  BG_ASSERT_TEXT(dst != nullptr, "dst");
  BG_ASSERT_TEXT(src != nullptr, "src");
  std::memcpy(dst, src, count);
}

void MemMove(void* dst, const void* src, uint64_t count) {
  BG_ASSERT_TEXT(dst != nullptr, "dst");
  BG_ASSERT_TEXT(src != nullptr, "src");
  std::memmove(dst, src, count);
}

void* operator new(std::size_t size, const char* name, NewTag) { return must_alloc(size, name); }
void* operator new[](std::size_t size, const char* name, NewTag) { return must_alloc(size, name); }

PHYS_EXPORT void PhysicsMemInit(void* block, uint64_t size) {
  GuardedExport([&] { BGMemInit(block, size); });
}

PHYS_EXPORT void PhysicsMemDestroy(void) {
  GuardedExport([] { BGMemDestroy(); });
}
