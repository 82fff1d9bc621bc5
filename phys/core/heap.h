// The library's allocator over the one block the host hands in: a first-fit free list with
// split on allocation and merge of neighbours on free. Owns only the block headers inside the
// host's block; bgmem builds the one heap and is its only caller.
#pragma once

#include <cstdint>

#include "core/util.h"

constexpr uint32_t HEAP_NODE_FREE_MAGIC = 0x00BADCABu;
constexpr uint32_t HEAP_NODE_USED_MAGIC = 0xD00DF00Du;
// Smallest free block, header included, that a split may leave behind.
constexpr uint64_t TINIEST_SHARD = 256;
// Payload sizes are rounded to this, whatever the heap's alignment.
constexpr uint64_t HEAP_REQUEST_GRANULE = 8;


// The header in front of every block; the payload follows it directly.
struct HeapNode {
  uint32_t magic;
  uint64_t total_size;   // bytes of the block, header included
  HeapNode* all_prev;
  HeapNode* all_next;
  HeapNode* free_prev;   // null while the block is allocated
  HeapNode* free_next;

  bool IsValidNode() const { return magic == HEAP_NODE_FREE_MAGIC || magic == HEAP_NODE_USED_MAGIC; }
  bool IsFree() const { return magic == HEAP_NODE_FREE_MAGIC; }
  uint64_t PayloadSize() const;
  void* Payload() { return reinterpret_cast<unsigned char*>(this) + sizeof(HeapNode); }
};
static_assert(sizeof(HeapNode) == 48, "every block pays 48 bytes of header");

class Heap {
 public:
  // A null block, or one too small for a header and some payload, gives a heap with no free
  // block: every allocation from it fails.
  Heap(void* base, uint64_t size, uint64_t alignment);
  // The sentinels point at themselves: a heap stays where it was built.
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // The payload of a new block of at least `bytes`, or null when nothing fits.
  void* Alloc(uint64_t bytes);
  void Free(void* p);

  uint64_t OutstandingCount() const;
  uint64_t FreeBytes() const;
  uint64_t Size() const { return m_size; }
  void Dump(const char* name) const;

  bool in_memory_block(const void* p) const;

 private:
  enum class Search { FRONT_TO_BACK, BACK_TO_FRONT };

  HeapNode* AllocNode(uint64_t bytes, Search order);
  void Split(HeapNode* n, uint64_t new_total_size);
  void Coalesce(HeapNode* a, HeapNode* b);
  uintptr_t AlignedNodePosition(uintptr_t p) const;
  bool IsPayloadAligned(const void* p) const;

  void PushFree(HeapNode* n);
  void UnlinkFree(HeapNode* n);
  void LinkAllAfter(HeapNode* at, HeapNode* n);
  void UnlinkAll(HeapNode* n);
  void DumpList(const char* name, const char* list_name, bool free_list) const;

  unsigned char* m_base;
  uint64_t m_size;
  uint64_t m_alignment;
  HeapNode m_all_blocks;    // sentinel: all blocks in address order
  HeapNode m_free_blocks;   // sentinel: free blocks, most recently added first
};
