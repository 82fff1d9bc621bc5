// Named allocation for the whole library: the one heap over the host's block (built in static
// storage by PhysicsMemInit), must_alloc and the named new, the matching delete helpers, the
// free-memory report and replay budget, and the checked raw-memory routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class Heap;

// Null before PhysicsMemInit and after PhysicsMemDestroy.
extern Heap* g_heap;

// Selects the named allocation operators below; carries nothing.
struct NewTag {};

// The bodies of the two memory exports, for library code and unit tests that already run
// inside a guarded export.
void BGMemInit(void* block, uint64_t size);
void BGMemDestroy();
// Puts the caches that must not outlive a heap back to "not known".
void BGMemResetCaches();

// A payload of `bytes` bytes, each 0xE3. Never null: running out of memory is fatal.
void* must_alloc(uint64_t bytes, const char* name);
void* BGMemAlloc(const char* name, uint64_t bytes);
// Frees a payload of the heap; null, foreign and already-free pointers are fatal.
void BGMemFree(void* p);

void BGMemReportFree();
// Bytes the replay recorder may take for its buffer.
uint64_t BGMemReplayBudget();

// The library's raw-memory routines; a null pointer is fatal.
void MemSet(void* dst, int value, uint64_t count);
void MemCopy(void* dst, const void* src, uint64_t count);   // the areas must not overlap
void MemMove(void* dst, const void* src, uint64_t count);   // the areas may overlap

// Objects and arrays are created with a name: new ("Car", NewTag{}) Car(...). There is no
// unnamed form, and the global operators are left to the host.
void* operator new(std::size_t size, const char* name, NewTag);
void* operator new[](std::size_t size, const char* name, NewTag);

// Destroys an object made with the named new and frees it. A pointer to a base of a
// polymorphic object frees the whole object. Null is fatal ("p != NULL"), as every free.
template <class T>
void BGDelete(T* p) {
  void* block = p;
  if constexpr (std::is_polymorphic_v<T>) {
    // Needs no run-time type information: it reads the offset to the complete object.
    if (p != nullptr) block = dynamic_cast<void*>(p);
  }
  if (p != nullptr) p->~T();
  BGMemFree(block);
}

// Destroys the object the pointer holds, if any, as BGDelete does, and leaves the pointer null.
template <class T>
void SafeDelete(T*& p) {
  if (p != nullptr) {
    BGDelete(p);
    p = nullptr;
  }
}

// Destroys an array made with the named new[] and frees it. An element type with a
// destructor has the compiler's array cookie in front of the elements (the element count in
// the size_t just before them, the cookie as long as the larger of size_t and the element's
// alignment); a trivially destructible one has none.
template <class T>
void BGDeleteArray(T* p) {
  if constexpr (std::is_trivially_destructible_v<T>) {
    BGMemFree(p);
  } else {
    if (p == nullptr) {
      BGMemFree(p);
      return;
    }
    constexpr std::size_t COOKIE = alignof(T) > sizeof(std::size_t) ? alignof(T) : sizeof(std::size_t);
    unsigned char* block = reinterpret_cast<unsigned char*>(p) - COOKIE;
    const std::size_t count = *reinterpret_cast<std::size_t*>(reinterpret_cast<unsigned char*>(p) - sizeof(std::size_t));
    for (std::size_t i = count; i > 0; --i) p[i - 1].~T();
    BGMemFree(block);
  }
}
