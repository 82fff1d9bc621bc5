// Unit-test support: the library's heap, live for the life of a UnitHeap, over a static block
// (or a block of the test's own). Installs the recording log, so fatal checks can be logged.
//
//   test_support::UnitHeap heap;                  // 1 MiB
//   Thing* t = new ("Thing", NewTag{}) Thing;     // ... BGDelete(t);
#pragma once

#include <cstdint>

#include "core/bgmem.h"
#include "core/heap.h"
#include "support/unit_log.h"

namespace test_support {

constexpr uint64_t UNIT_HEAP_CAPACITY = 64ull << 20;
constexpr uint64_t UNIT_HEAP_DEFAULT_BYTES = 1ull << 20;

// Untouched until a test allocates from it; aligned well beyond the heap's 8 bytes.
inline unsigned char* UnitHeapBlock() {
  alignas(64) static unsigned char block[UNIT_HEAP_CAPACITY];
  return block;
}

class UnitHeap {
 public:
  // The first `bytes` of the static block (at most UNIT_HEAP_CAPACITY).
  explicit UnitHeap(uint64_t bytes = UNIT_HEAP_DEFAULT_BYTES) : UnitHeap(UnitHeapBlock(), Capped(bytes)) {}
  // Any block, null and tiny ones included.
  UnitHeap(void* block, uint64_t bytes) {
    InstallRecordingLog();
    // A heap an earlier test of this process left behind would make the init fatal.
    if (g_heap != nullptr) GuardedExport([] { BGMemDestroy(); });
    GuardedExport([&] { BGMemInit(block, bytes); });
  }
  ~UnitHeap() {
    if (g_heap != nullptr) GuardedExport([] { BGMemDestroy(); });
  }
  UnitHeap(const UnitHeap&) = delete;
  UnitHeap& operator=(const UnitHeap&) = delete;

  Heap& heap() const { return *g_heap; }

 private:
  static uint64_t Capped(uint64_t bytes) {
    EXPECT_LE(bytes, UNIT_HEAP_CAPACITY) << "UnitHeap: the static block is smaller";
    return bytes < UNIT_HEAP_CAPACITY ? bytes : UNIT_HEAP_CAPACITY;
  }
};

}  // namespace test_support
