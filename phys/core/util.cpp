#include "core/util.h"

#include <cstring>

#include "core/bglog.h"

// ---- Sorting ------------------------------------------------------------------
// Insertion sort for short runs, heapsort otherwise: both work in place, need no stack beyond
// a few locals, and touch only indexes below count whatever the comparator answers, so an
// inconsistent comparator leaves some permutation of the input, never a wild access.

namespace {

// Below this many elements insertion sort does fewer comparisons than the heap.
constexpr std::size_t SORT_INSERTION_MAX = 12;

class SortRange {
 public:
  SortRange(void* base, std::size_t element_size, SortCompareFn compare)
      : m_base(static_cast<unsigned char*>(base)), m_size(element_size), m_compare(compare) {}

  int Compare(std::size_t i, std::size_t j) const { return m_compare(At(i), At(j)); }

  // i != j: the two slots never overlap.
  void Swap(std::size_t i, std::size_t j) const {
    unsigned char* a = At(i);
    unsigned char* b = At(j);
    unsigned char chunk[64];
    for (std::size_t left = m_size; left > 0;) {
      const std::size_t n = left < sizeof chunk ? left : sizeof chunk;
      std::memcpy(chunk, a, n);
      std::memcpy(a, b, n);
      std::memcpy(b, chunk, n);
      a += n;
      b += n;
      left -= n;
    }
  }

  void InsertionSort(std::size_t count) const {
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = i; j > 0 && Compare(j - 1, j) > 0; --j) Swap(j - 1, j);
    }
  }

  void HeapSort(std::size_t count) const {
    for (std::size_t root = count / 2; root-- > 0;) SiftDown(root, count);
    for (std::size_t end = count - 1; end > 0; --end) {
      Swap(0, end);
      SiftDown(0, end);
    }
  }

 private:
  unsigned char* At(std::size_t i) const { return m_base + i * m_size; }

  // Restores the max-heap below root within the first count slots. A node has children
  // exactly when root < count / 2, so 2 * root + 2 never passes count.
  void SiftDown(std::size_t root, std::size_t count) const {
    while (root < count / 2) {
      std::size_t child = 2 * root + 1;
      if (child + 1 < count && Compare(child, child + 1) < 0) ++child;
      if (Compare(root, child) >= 0) return;
      Swap(root, child);
      root = child;
    }
  }

  unsigned char* m_base;
  std::size_t m_size;
  SortCompareFn m_compare;
};

}  // namespace

void Sort(void* base, std::size_t count, std::size_t element_size, SortCompareFn compare) {
  if (count < 2 || element_size == 0) return;
  BG_ASSERT_TEXT(compare != nullptr, "compare != NULL");
  const SortRange range(base, element_size, compare);
  if (count <= SORT_INSERTION_MAX) {
    range.InsertionSort(count);
  } else {
    range.HeapSort(count);
  }
}
