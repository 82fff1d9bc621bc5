#include "core/heap.h"

#include "core/bglog.h"

namespace {

HeapNode* ptr_add(HeapNode* n, uint64_t bytes) {
  return reinterpret_cast<HeapNode*>(reinterpret_cast<uintptr_t>(n) + bytes);
}

void LinkToSelf(HeapNode& sentinel) {
  sentinel = HeapNode{};
  sentinel.all_prev = sentinel.all_next = &sentinel;
  sentinel.free_prev = sentinel.free_next = &sentinel;
}

}  // namespace

uint64_t HeapNode::PayloadSize() const {
  BG_ASSERT(total_size > sizeof(*this));
  return total_size - sizeof(*this);
}

Heap::Heap(void* base, uint64_t size, uint64_t alignment)
    : m_base(static_cast<unsigned char*>(base)), m_size(size), m_alignment(alignment) {
  LinkToSelf(m_all_blocks);
  LinkToSelf(m_free_blocks);
  BG_ASSERT(IsPowerOf2(m_alignment));

  // A null block holds nothing. A block that reaches (with a header's and an alignment's
  // headroom) past the end of the address space is not one the host can have given; treat it
  // as empty too, so that no address sum below can wrap.
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uint64_t headroom = sizeof(HeapNode) + m_alignment;
  if (base == nullptr || start > UINTPTR_MAX - headroom || m_size > UINTPTR_MAX - headroom - start) {
    m_base = nullptr;
    m_size = 0;
    return;
  }

  // Too small for a header and some payload: no free block, so every allocation fails.
  const uintptr_t end = start + m_size;
  const uintptr_t first = AlignedNodePosition(start);
  if (first >= end || end - first <= sizeof(HeapNode)) return;

  HeapNode* n = reinterpret_cast<HeapNode*>(first);
  n->magic = HEAP_NODE_FREE_MAGIC;
  n->total_size = end - first;
  n->free_prev = n->free_next = nullptr;
  LinkAllAfter(&m_all_blocks, n);
  PushFree(n);
}

uintptr_t Heap::AlignedNodePosition(uintptr_t p) const {
  return PadTo(p + sizeof(HeapNode), m_alignment) - sizeof(HeapNode);
}

bool Heap::IsPayloadAligned(const void* p) const {
  return (reinterpret_cast<uintptr_t>(p) & (m_alignment - 1)) == 0;
}

bool Heap::in_memory_block(const void* p) const {
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_base);
  return q >= start && q - start < m_size;
}

void Heap::PushFree(HeapNode* n) {
  n->free_prev = &m_free_blocks;
  n->free_next = m_free_blocks.free_next;
  m_free_blocks.free_next->free_prev = n;
  m_free_blocks.free_next = n;
}

void Heap::UnlinkFree(HeapNode* n) {
  n->free_prev->free_next = n->free_next;
  n->free_next->free_prev = n->free_prev;
  n->free_prev = n->free_next = nullptr;
}

void Heap::LinkAllAfter(HeapNode* at, HeapNode* n) {
  n->all_prev = at;
  n->all_next = at->all_next;
  at->all_next->all_prev = n;
  at->all_next = n;
}

void Heap::UnlinkAll(HeapNode* n) {
  n->all_prev->all_next = n->all_next;
  n->all_next->all_prev = n->all_prev;
}

void* Heap::Alloc(uint64_t bytes) {
  HeapNode* n = AllocNode(bytes, Search::FRONT_TO_BACK);
  return n ? n->Payload() : nullptr;
}

HeapNode* Heap::AllocNode(uint64_t bytes, Search order) {
  // More than the whole block never fits. Refusing it first also keeps the rounding and the
  // header's bytes below from wrapping around to a small size.
  if (bytes > m_size) return nullptr;
  const uint64_t rounded = PadTo(bytes, HEAP_REQUEST_GRANULE);

  const bool forward = order == Search::FRONT_TO_BACK;
  HeapNode* n = forward ? m_free_blocks.free_next : m_free_blocks.free_prev;
  while (n != &m_free_blocks && n->PayloadSize() < rounded) n = forward ? n->free_next : n->free_prev;
  if (n == &m_free_blocks) return nullptr;

  UnlinkFree(n);
  n->magic = HEAP_NODE_USED_MAGIC;
  Split(n, rounded + sizeof(HeapNode));
  return n;
}

void Heap::Split(HeapNode* n, uint64_t new_total_size) {
  if (n->total_size < TINIEST_SHARD) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(n);
  HeapNode* new_node = reinterpret_cast<HeapNode*>(AlignedNodePosition(at + new_total_size));
  const uint64_t dist_to_new_node = reinterpret_cast<uintptr_t>(new_node) - at;
  // The rest would be smaller than the tiniest shard: the caller keeps the slack.
  if (n->total_size - TINIEST_SHARD < dist_to_new_node) return;
  BG_ASSERT(dist_to_new_node >= new_total_size);
  BG_ASSERT(dist_to_new_node >= sizeof(*n));

  new_node->magic = HEAP_NODE_FREE_MAGIC;
  new_node->total_size = n->total_size - dist_to_new_node;
  LinkAllAfter(n, new_node);
  PushFree(new_node);
  n->total_size = dist_to_new_node;

  BG_ASSERT(new_node->total_size < m_size);
  BG_ASSERT(n->total_size < m_size);
  BG_ASSERT(n->total_size == dist_to_new_node);
  BG_ASSERT(ptr_add(n, n->total_size) == new_node);
}

void Heap::Free(void* p) {
  BG_ASSERT_TEXT(p != nullptr, "p != NULL");
  BG_ASSERT(in_memory_block(p));
  // Checked before the header is read: a pointer that is not aligned, or whose header would
  // lie in front of the block, cannot be a payload of this heap.
  BG_ASSERT(IsPayloadAligned(p));
  const uintptr_t header = reinterpret_cast<uintptr_t>(p) - sizeof(HeapNode);
  BG_ASSERT_TEXT(in_memory_block(reinterpret_cast<const void*>(header)), "in_memory_block(n)");
  HeapNode* n = reinterpret_cast<HeapNode*>(header);
  BG_ASSERT(n->IsValidNode());
  BG_ASSERT(!n->IsFree());

  PushFree(n);
  n->magic = HEAP_NODE_FREE_MAGIC;
  Coalesce(n, n->all_next);
  Coalesce(n->all_prev, n);
}

void Heap::Coalesce(HeapNode* a, HeapNode* b) {
  if (a == &m_all_blocks || b == &m_all_blocks) return;
  BG_ASSERT(ptr_add(a, a->total_size) == b);
  if (!a->IsFree() || !b->IsFree()) return;
  UnlinkAll(b);
  UnlinkFree(b);
  a->total_size += b->total_size;
}

uint64_t Heap::OutstandingCount() const {
  uint64_t count = 0;
  for (const HeapNode* h = m_all_blocks.all_next; h != &m_all_blocks; h = h->all_next)
    count += h->magic == HEAP_NODE_USED_MAGIC;
  return count;
}

uint64_t Heap::FreeBytes() const {
  uint64_t bytes = 0;
  for (const HeapNode* h = m_all_blocks.all_next; h != &m_all_blocks; h = h->all_next) {
    BG_ASSERT(h->IsValidNode());
    if (h->IsFree()) bytes += h->total_size;
  }
  return bytes;
}

void Heap::DumpList(const char* name, const char* list_name, bool free_list) const {
  const HeapNode* sentinel = free_list ? &m_free_blocks : &m_all_blocks;
  BGLog("DUMP %s-%s", name, list_name);
  uint64_t total = 0;
  for (const HeapNode* h = free_list ? sentinel->free_next : sentinel->all_next; h != sentinel;
       h = free_list ? h->free_next : h->all_next) {
    BGLog("%s-%s: @%p : [%s] %7lld bytes", name, list_name,
          static_cast<const void*>(reinterpret_cast<const unsigned char*>(h) + sizeof(HeapNode)),
          h->IsFree() ? "free " : "alloc", static_cast<long long>(h->total_size));
    total += h->total_size;
  }
  BGLog("END DUMP: %s-%s total %lldK", name, list_name, static_cast<long long>(total / 1024));
}

void Heap::Dump(const char* name) const {
  DumpList(name, "free-blocks", true);
  DumpList(name, "all-blocks", false);
}
