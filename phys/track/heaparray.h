// A fixed-capacity array whose element storage comes from the library heap, for lists whose
// room is known only at run time (a host polyline plus room to insert, a path's segments).
// It checks like SimpleArray and fails through the same message naming the array; the owner
// allocates and frees the storage explicitly (no destructor work, so it may stand across a
// call that can reach the fatal path).
#pragma once

#include <cstdint>

#include "core/bgmem.h"
#include "core/sarray.h"

template <class T>
class HeapSimpleArray {
 public:
  using Element = T;

  // The name pointer is kept, not the text: give a string literal.
  explicit HeapSimpleArray(const char* debug_name) : m_name(debug_name) {}

  // Room for `capacity` elements, allocated under storage_name; the array starts empty.
  void Allocate(int capacity, const char* storage_name) {
    Check(m_data == nullptr, "m_data == NULL");
    Check(capacity >= 0, "capacity >= 0");
    m_data = static_cast<T*>(must_alloc(sizeof(T) * static_cast<uint64_t>(capacity), storage_name));
    m_max = capacity;
    m_cnt = 0;
  }
  // Gives the storage back to the heap; nothing to do when none was allocated.
  void Free() {
    if (m_data != nullptr) BGMemFree(m_data);
    m_data = nullptr;
    m_max = 0;
    m_cnt = 0;
  }

  int Count() const { return m_cnt; }
  int SAMax() const { return m_max; }
  bool CanAdd(int n) const { return n <= m_max - m_cnt; }
  const char* Name() const { return m_name; }
  T* Data() { return m_data; }
  const T* Data() const { return m_data; }

  T& Get(int idx) {
    CheckIndex(idx);
    return m_data[idx];
  }
  const T& Get(int idx) const {
    CheckIndex(idx);
    return m_data[idx];
  }
  T& operator[](int idx) { return Get(idx); }
  const T& operator[](int idx) const { return Get(idx); }
  T& Last() { return Get(m_cnt - 1); }

  T& Append() {
    Check(m_cnt < m_max, "m_cnt < GAType::SAMax()");
    return m_data[m_cnt++];
  }
  T& Add(const T& value) {
    T& slot = Append();
    slot = value;
    return slot;
  }
  // add_cnt new elements at the end; the address of the first.
  T* AppendN(int add_cnt) {
    Check(add_cnt >= 0, "add_cnt >= 0");
    Check(add_cnt <= m_max - m_cnt, "m_cnt+add_cnt <= GAType::SAMax()");
    T* first = m_data + m_cnt;
    m_cnt += add_cnt;
    return first;
  }
  // The value is taken by copy: it may be an element of this array, which the shift moves.
  void Insert(int idx, T value) {
    Check(idx >= 0, "idx >= 0");
    Check(idx <= m_cnt, "idx <= Count()");
    Append();
    for (int i = m_cnt - 1; i > idx; --i) m_data[i] = m_data[i - 1];
    m_data[idx] = value;
  }
  // Removes `count` elements from idx on, keeping the order of the rest.
  void Remove(int idx, int count = 1) {
    Check(idx >= 0, "idx >= 0");
    Check(count >= 0 && count <= m_cnt - idx, "idx+count <= m_cnt");
    for (int i = idx; i + count < m_cnt; ++i) m_data[i] = m_data[i + count];
    m_cnt -= count;
  }
  // Shrinks only.
  void SetCount(int new_cnt) {
    Check(new_cnt >= 0, "new_cnt >= 0");
    Check(new_cnt <= m_cnt, "new_cnt <= m_cnt");
    m_cnt = new_cnt;
  }
  bool IsMember(const T* p) const {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const auto first = reinterpret_cast<std::uintptr_t>(m_data);
    const auto end = reinterpret_cast<std::uintptr_t>(m_data + m_cnt);
    return address >= first && address < end;
  }
  int IndexOf(const T* p) const {
    Check(IsMember(p), "IsMember(p)");
    return static_cast<int>(p - m_data);
  }

 private:
  void CheckIndex(int idx) const {
    Check(idx >= 0, "idx >= 0");
    Check(idx < m_cnt, "idx < m_cnt");
  }
  void Check(bool condition, const char* message) const {
    SimpleArrayBaseGA::Check(m_name, condition, message, __FILE__, __LINE__);
  }

  T* m_data = nullptr;
  int m_max = 0;       // room allocated
  int m_cnt = 0;       // elements in use, 0 <= m_cnt <= m_max
  const char* m_name;  // debug name
};
