// The library heap: block format, split and merge, named allocation, reports and the checks
// on every free.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bgmem.h"
#include "core/heap.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

using test_support::UnitHeap;
using test_support::UnitHeapBlock;

// The lines logged while running f, without the separate line breaks.
template <class F>
std::vector<std::string> LinesOf(F&& f) {
  test_support::InstallRecordingLog();
  test_support::LogLines().clear();
  f();
  std::vector<std::string> lines;
  for (const std::string& s : test_support::LogLines())
    if (s != "\r\n") lines.push_back(s);
  return lines;
}

struct Block {
  bool free;
  long long total_size;
  bool operator==(const Block&) const = default;
};

// The all-blocks list as the dump shows it.
std::vector<Block> AllBlocks(const Heap& heap) {
  std::vector<Block> blocks;
  for (const std::string& line : LinesOf([&] { heap.Dump("t"); })) {
    if (line.rfind("t-all-blocks: ", 0) != 0) continue;
    char kind[8] = {};
    long long size = 0;
    void* at = nullptr;
    EXPECT_EQ(std::sscanf(line.c_str(), "t-all-blocks: @%p : [%5c] %lld bytes", &at, kind, &size), 3) << line;
    blocks.push_back({std::string(kind) == "free ", size});
  }
  return blocks;
}

std::string Format(const char* format, const void* p, long long size) {
  char line[128];
  std::snprintf(line, sizeof line, format, p, size);
  return line;
}

TEST(Heap, FirstAllocationSplitsTheWholeBlock) {
  UnitHeap unit;
  unsigned char* base = UnitHeapBlock();
  EXPECT_EQ(g_heap->FreeBytes(), 1048576u);
  EXPECT_EQ(g_heap->OutstandingCount(), 0u);

  std::memset(base + 48, 0, 8);
  auto* p = static_cast<unsigned char*>(must_alloc(1, "one"));
  EXPECT_EQ(p, base + 48);
  EXPECT_EQ(p[0], 0xE3);
  EXPECT_EQ(p[1], 0);   // the rounding slack is not filled
  EXPECT_EQ(g_heap->OutstandingCount(), 1u);

  const std::vector<std::string> expected = {
      "DUMP t-free-blocks",
      Format("t-free-blocks: @%p : [free ] %7lld bytes", base + 56 + 48, 1048576 - 56),
      "END DUMP: t-free-blocks total 1023K",
      "DUMP t-all-blocks",
      Format("t-all-blocks: @%p : [alloc] %7lld bytes", p, 56),
      Format("t-all-blocks: @%p : [free ] %7lld bytes", base + 56 + 48, 1048576 - 56),
      "END DUMP: t-all-blocks total 1024K",
  };
  EXPECT_EQ(LinesOf([] { g_heap->Dump("t"); }), expected);
}

TEST(Heap, SplitLeavesNoShardUnder256Bytes) {
  struct Case {
    uint64_t request;
    bool fits;
    uint64_t free_after;
  };
  // One free block of 400 bytes: payload 352.
  const Case cases[] = {
      {1, true, 344},     // used 56, rest 344
      {96, true, 256},    // used 144, rest exactly the tiniest shard
      {97, true, 0},      // rounded to 104, used 152, rest 248: taken whole
      {100, true, 0},
      {352, true, 0},
      {353, false, 400},  // rounded to 360
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    alignas(8) unsigned char buffer[400];
    Heap heap(buffer, sizeof buffer, 8);
    void* p = heap.Alloc(c.request);
    EXPECT_EQ(p != nullptr, c.fits);
    EXPECT_EQ(heap.FreeBytes(), c.free_after);
    if (p) {
      EXPECT_EQ(p, buffer + 48);
    }
  }
}

TEST(Heap, NeighboursMergeInEveryFreeOrder) {
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::PrintToString(order));
    alignas(8) unsigned char buffer[4096];
    Heap heap(buffer, sizeof buffer, 8);
    void* p[3] = {heap.Alloc(200), heap.Alloc(200), heap.Alloc(200)};
    ASSERT_EQ(AllBlocks(heap).size(), 4u);   // three used, the rest free
    for (int i : order) {
      heap.Free(p[i]);
      std::vector<Block> blocks = AllBlocks(heap);
      for (size_t b = 1; b < blocks.size(); ++b)
        EXPECT_FALSE(blocks[b - 1].free && blocks[b].free) << "free neighbours at " << b;
    }
    EXPECT_EQ(AllBlocks(heap), (std::vector<Block>{{true, 4096}}));
    EXPECT_EQ(heap.OutstandingCount(), 0u);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Heap, FreedMemoryIsReusedFirstFit) {
  UnitHeap unit;
  void* a = must_alloc(1000, "a");
  must_alloc(1000, "b");
  BGMemFree(a);
  EXPECT_EQ(must_alloc(500, "c"), a);   // the recently freed block heads the free list
}

TEST(Heap, LargestFreePayloadStillFits) {
  UnitHeap unit;
  void* p = must_alloc(1048576 - 48, "all");
  EXPECT_EQ(p, UnitHeapBlock() + 48);
  EXPECT_EQ(g_heap->FreeBytes(), 0u);
}

TEST(Heap, NewMemoryIsFilled) {
  UnitHeap unit;
  void* used = BGMemAlloc("used", 300);
  std::memset(used, 0, 300);
  BGMemFree(used);   // freeing leaves the bytes as they were
  auto* p = static_cast<unsigned char*>(BGMemAlloc("filled", 300));
  ASSERT_EQ(p, used);
  EXPECT_TRUE(std::all_of(p, p + 300, [](unsigned char b) { return b == 0xE3; }));
}

struct Fatal {
  const char* what;
  void (*run)();
  const char* regex;
};

TEST(HeapDeathTest, BadFreesAreFailedAssertions) {
  static int foreign = 0;
  const Fatal cases[] = {
      {"null", [] { BGMemFree(nullptr); }, "ASSERTION FAILED: \\([0-9]+/heap\\).*\"p != NULL\""},
      {"foreign", [] { BGMemFree(&foreign); }, "\"in_memory_block\\(p\\)\""},
      {"misaligned", [] { BGMemFree(static_cast<char*>(must_alloc(64, "x")) + 1); }, "\"IsPayloadAligned\\(p\\)\""},
      {"header before the block", [] { BGMemFree(UnitHeapBlock() + 8); }, "\"in_memory_block\\(n\\)\""},
      {"inside a payload", [] { BGMemFree(static_cast<char*>(must_alloc(256, "x")) + 64); }, "\"n->IsValidNode\\(\\)\""},
      {"double free",
       [] {
         void* p = must_alloc(64, "x");
         BGMemFree(p);
         BGMemFree(p);
       },
       "\"!n->IsFree\\(\\)\""},
      {"null object", [] { BGDelete(static_cast<Block*>(nullptr)); }, "/heap\\).*\"p != NULL\""},
  };
  UnitHeap unit;
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(c.run(), c.regex);
  }
}

TEST(HeapDeathTest, OutOfMemoryPanicsWithSizeAndName) {
  struct Case {
    uint64_t bytes;
    const char* regex;
  };
  const Case cases[] = {
      {2u << 20, "BGPanic: bgmem: Can't alloc 2048K for \\(phob_list\\)"},
      {(1u << 20) - 47, "Can't alloc 1023K for \\(phob_list\\)"},
      // Sizes whose rounding or header would wrap around to a small request.
      {UINT64_MAX, "Can't alloc 18014398509481983K for \\(phob_list\\)"},
      {UINT64_MAX - 3, "Can't alloc 18014398509481983K for \\(phob_list\\)"},
      {UINT64_MAX - 47, "Can't alloc 18014398509481983K for \\(phob_list\\)"},
  };
  UnitHeap unit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_FATAL(must_alloc(c.bytes, "phob_list"), c.regex);
  }
}

TEST(HeapDeathTest, BlocksTooSmallForAHeaderGiveAnEmptyHeap) {
  struct Case {
    void* block;
    uint64_t size;
  };
  unsigned char* base = UnitHeapBlock();
  const Case cases[] = {{nullptr, 1u << 20}, {nullptr, 0}, {base, 0}, {base, 1}, {base, 47}, {base, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    UnitHeap unit(c.block, c.size);
    ASSERT_NE(g_heap, nullptr);
    EXPECT_EQ(g_heap->FreeBytes(), 0u);
    EXPECT_FALSE(g_heap->in_memory_block(reinterpret_cast<void*>(uintptr_t{0x100})));
    EXPECT_FATAL(must_alloc(1, "tiny"), "Can't alloc 0K for \\(tiny\\)");
  }
  UnitHeap smallest(base, 56);   // one header and eight bytes
  EXPECT_EQ(must_alloc(8, "eight"), base + 48);
}

TEST(HeapDeathTest, NoHeapNoAllocation) {
  UnitHeap unit;
  BGMemDestroy();
  EXPECT_FATAL(must_alloc(8, "x"), "/bgmem\\).*\"g_heap != NULL\"");
  EXPECT_FATAL(BGMemFree(UnitHeapBlock() + 48), "\"g_heap != NULL\"");
  EXPECT_FATAL(BGMemDestroy(), "\"g_heap != NULL\"");
}

TEST(BGMem, ReportFree) {
  struct Case {
    void* block;
    uint64_t size;
    uint64_t allocate;
    const char* line;
  };
  const Case cases[] = {
      {UnitHeapBlock(), 1u << 20, 1, "bgmem: 1023K/1024K free (99%)"},
      {UnitHeapBlock(), 600, 0, "bgmem: 0K/0K free (100%)"},   // under 1K: no division by zero
      {nullptr, 0, 0, "bgmem: 0K/0K free (0%)"},
  };
  for (const Case& c : cases) {
    UnitHeap unit(c.block, c.size);
    if (c.allocate) must_alloc(c.allocate, "x");
    EXPECT_EQ(LinesOf(BGMemReportFree), std::vector<std::string>{c.line});
  }
}

TEST(BGMem, ReplayBudgetLooksAtTheHeapSize) {
  {
    UnitHeap unit(0xA00000);
    uint64_t budget = 0;
    EXPECT_EQ(LinesOf([&] { budget = BGMemReplayBudget(); }),
              std::vector<std::string>{"bgmem: surprisingly small amount of memory available."});
    EXPECT_EQ(budget, 0x100000u);
  }
  UnitHeap unit(0xA00001);
  must_alloc(0x200000, "taken");   // free bytes do not count
  EXPECT_TRUE(LinesOf([] { EXPECT_EQ(BGMemReplayBudget(), 1u); }).empty());
}

TEST(BGMem, DestroyReportsOutstandingBlocks) {
  struct Case {
    int blocks;
    const char* last_line;
  };
  const Case cases[] = {
      {0, nullptr},
      {1, "bgmem: physics has 1 outstanding allocation."},
      {2, "bgmem: physics has 2 outstanding allocations."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    UnitHeap unit;
    for (int i = 0; i < c.blocks; ++i) must_alloc(100, "left");
    std::vector<std::string> lines = LinesOf(BGMemDestroy);
    EXPECT_EQ(g_heap, nullptr);
    if (!c.last_line) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // Both dumps: the free list (one block), then every block.
    ASSERT_EQ(lines.size(), 3u + (c.blocks + 3u) + 1u);
    EXPECT_EQ(lines.front(), "DUMP PhysicsMemDestroy()-free-blocks");
    EXPECT_EQ(lines[3], "DUMP PhysicsMemDestroy()-all-blocks");
    EXPECT_EQ(lines.back(), c.last_line);
  }
}

TEST(BGMem, MemMoveShiftsOverlappingElements) {
  char text[] = "abcdef";
  MemMove(text + 1, text, 5);
  EXPECT_STREQ(text, "aabcde");
  char copy[7];
  MemCopy(copy, text, sizeof copy);
  EXPECT_STREQ(copy, "aabcde");
  MemSet(copy, 'z', 3);
  EXPECT_STREQ(copy, "zzzcde");
}

TEST(BGMemDeathTest, RawMemoryRoutinesRefuseNull) {
  static char buffer[4];
  const Fatal cases[] = {
      {"set", [] { MemSet(nullptr, 0, 1); }, "/bgmem\\).*\"dst\""},
      {"copy to", [] { MemCopy(nullptr, buffer, 1); }, "\"dst\""},
      {"copy from", [] { MemCopy(buffer, nullptr, 1); }, "\"src\""},
      {"move to", [] { MemMove(nullptr, buffer, 1); }, "\"dst\""},
      {"move from", [] { MemMove(buffer, nullptr, 1); }, "\"src\""},
  };
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(c.run(), c.regex);
  }
}

struct Counted {
  static int live;
  int value = 5;
  Counted() { ++live; }
  explicit Counted(int v) : value(v) { ++live; }
  ~Counted() { --live; }
};
int Counted::live = 0;

struct Left {
  virtual ~Left() = default;
  long left = 1;
};
struct Right {
  virtual ~Right() = default;
  long right = 2;
};
struct Both : Left, Right {
  ~Both() override { ++destroyed; }
  static int destroyed;
};
int Both::destroyed = 0;

TEST(BGMem, NamedNewAndDelete) {
  UnitHeap unit;
  Counted* one = new ("Counted", NewTag{}) Counted(7);
  EXPECT_EQ(one->value, 7);
  EXPECT_EQ(Counted::live, 1);
  BGDelete(one);
  EXPECT_EQ(Counted::live, 0);

  Counted* many = new ("Counted[]", NewTag{}) Counted[5];
  EXPECT_EQ(Counted::live, 5);
  EXPECT_EQ(many[4].value, 5);
  BGDeleteArray(many);
  EXPECT_EQ(Counted::live, 0);

  int* ints = new ("ints", NewTag{}) int[10];
  EXPECT_EQ(static_cast<void*>(ints), UnitHeapBlock() + 48);   // no cookie in front
  BGDeleteArray(ints);

  const int destroyed_before = Both::destroyed;
  Right* right = new ("Both", NewTag{}) Both;   // not at the start of the object
  BGDelete(right);
  EXPECT_EQ(Both::destroyed, destroyed_before + 1);
  EXPECT_EQ(g_heap->OutstandingCount(), 0u);
  EXPECT_EQ(g_heap->FreeBytes(), 1048576u);
}

// The object goes back to the library's heap, never to the global delete.
TEST(BGMem, SafeDeleteFreesToTheHeapAndNullsThePointer) {
  UnitHeap unit;
  Counted* p = new ("Counted", NewTag{}) Counted;
  SafeDelete(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(g_heap->OutstandingCount(), 0u);
  SafeDelete(p);   // nothing held: no effect
  EXPECT_EQ(p, nullptr);
}

}  // namespace
