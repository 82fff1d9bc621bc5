// The ring queue: N slots with a head and a tail index, holding at most N - 1 elements of a
// plain record T, oldest first. A push onto a full queue loses the oldest element; owners that
// must not lose one test IsFull first. The elements live inside the queue object.
#pragma once

#include "core/bglog.h"

template <class T, int N>
class Queue {
  static_assert(N > 1, "a Queue holds at least one element");

 public:
  static constexpr int Capacity() { return N - 1; }

  int Count() const { return (m_tail - m_head + N) % N; }
  bool IsEmpty() const { return m_tail == m_head; }
  bool IsFull() const { return Count() == N - 1; }

  // Stores at the tail; when the tail meets the head the oldest element is lost.
  void Push(const T& value) {
    m_data[m_tail] = value;
    m_tail = Next(m_tail);
    if (m_tail == m_head) m_head = Next(m_head);
  }

  // The idx-th element counted from the oldest; null when idx is not below the count.
  T* PeekHead(int idx) {
    BG_ASSERT(idx >= 0);
    if (idx >= Count()) return nullptr;
    return &m_data[(m_head + idx) % N];
  }
  const T* PeekHead(int idx) const { return const_cast<Queue*>(this)->PeekHead(idx); }

  // The idx-th element counted from the newest; null when idx is not below the count.
  T* PeekTail(int idx) {
    BG_ASSERT(idx >= 0);
    if (idx >= Count()) return nullptr;
    return &m_data[(m_tail - 1 - idx + N) % N];
  }
  const T* PeekTail(int idx) const { return const_cast<Queue*>(this)->PeekTail(idx); }

  // Removes the oldest element into *out; false when the queue is empty.
  bool Pop(T* out) {
    if (IsEmpty()) return false;
    *out = m_data[m_head];
    m_head = Next(m_head);
    return true;
  }

  bool Contains(const T& value) const {
    for (int i = 0; i < Count(); ++i) {
      if (*PeekHead(i) == value) return true;
    }
    return false;
  }

  void Clear() {
    m_head = 0;
    m_tail = 0;
  }

 private:
  static int Next(int slot) { return (slot + 1) % N; }

  T m_data[N];
  int m_head = 0;   // slot of the oldest element
  int m_tail = 0;   // slot the next push fills
};
