// Fixed-capacity arrays: the library's only container for lists whose size varies at run
// time. Elements live inside the array object (a global, an owning object or the stack); a
// count says how many are in use, and a debug name ("Owner/m_member", "function/local" or a
// global's name) is carried by every failure. Every checked access fails fatally, never clamps.
#pragma once

#include <cstdint>

#include "core/util.h"

// The one checking base of every SimpleArray, so that a broken index anywhere ends in the same
// fatal message naming the array: "(line/sarray): SimpleArrayBaseGA(name): (check)".
class SimpleArrayBaseGA {
 public:
  static void Check(const char* array_name, bool condition, const char* message, const char* file,
                    int line) {
    if (!condition) Fail(array_name, message, file, line);
  }

 private:
  [[noreturn]] static void Fail(const char* array_name, const char* message, const char* file,
                                int line);
};

// A check whose message is the condition as written.
#define SIMPLE_ARRAY_CHECK(condition) SIMPLE_ARRAY_CHECK_TEXT(condition, #condition)
#define SIMPLE_ARRAY_CHECK_TEXT(condition, text) \
  SimpleArrayBaseGA::Check(m_name, (condition), text, __FILE__, __LINE__)

// Up to N elements of the plain record T. Elements are copied by assignment, which for a plain
// record is a bytewise copy; slots beyond Count() hold unspecified contents.
template <class T, int N>
class SimpleArray : private SimpleArrayBaseGA {
  static_assert(N > 0, "a SimpleArray holds at least one element");

 public:
  using GAType = SimpleArray;
  using Element = T;

  // The name pointer is kept, not the text: give a string literal.
  explicit SimpleArray(const char* debug_name) : m_cnt(0), m_name(debug_name) {}

  // A copy carries the source's name and its elements in use.
  SimpleArray(const SimpleArray& r) : m_cnt(0), m_name(r.m_name) { *this = r; }

  static constexpr int SAMax() { return N; }

  int Count() const { return m_cnt; }
  // Written as n <= N - m_cnt so that a huge n cannot overflow into a yes.
  bool CanAdd(int n) const { return n <= GAType::SAMax() - m_cnt; }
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

  // The new last element; its contents are whatever the slot held.
  T& Append() {
    SIMPLE_ARRAY_CHECK(m_cnt < GAType::SAMax());
    return m_data[m_cnt++];
  }

  T& Add(const T& value) {
    T& slot = Append();
    slot = value;
    return slot;
  }

  // add_cnt new elements at the end; the address of the first (one past the old last).
  T* AppendN(int add_cnt) {
    SIMPLE_ARRAY_CHECK(add_cnt >= 0);
    // The sum itself could overflow for a huge add_cnt; the room left cannot.
    SIMPLE_ARRAY_CHECK_TEXT(add_cnt <= GAType::SAMax() - m_cnt, "m_cnt+add_cnt <= GAType::SAMax()");
    T* first = m_data + m_cnt;
    m_cnt += add_cnt;
    return first;
  }

  // The value is taken by copy: it may be an element of this array, which the shift moves.
  T& Insert(int idx, T value) {
    SIMPLE_ARRAY_CHECK(idx >= 0);
    SIMPLE_ARRAY_CHECK(idx <= Count());
    Append();
    for (int i = m_cnt - 1; i > idx; --i) m_data[i] = m_data[i - 1];
    m_data[idx] = value;
    return m_data[idx];
  }

  // The slot of the removed element; it stays valid until the next append.
  T& RemoveLast() {
    SIMPLE_ARRAY_CHECK(m_cnt > 0);
    return m_data[--m_cnt];
  }

  // The later elements move down by one.
  void Remove(int idx) {
    CheckIndex(idx);
    for (int i = idx + 1; i < m_cnt; ++i) m_data[i - 1] = m_data[i];
    --m_cnt;
  }

  // Shrinks only.
  void SetCount(int new_cnt) {
    SIMPLE_ARRAY_CHECK(new_cnt >= 0);
    SIMPLE_ARRAY_CHECK(new_cnt <= m_cnt);
    m_cnt = new_cnt;
  }

  void Clear() { m_cnt = 0; }

  // The first element equal to value, scanning from slot 0; null when there is none.
  T* Find(const T& value) {
    for (int i = 0; i < m_cnt; ++i) {
      if (m_data[i] == value) return &m_data[i];
    }
    return nullptr;
  }
  const T* Find(const T& value) const { return const_cast<SimpleArray*>(this)->Find(value); }
  bool Contains(const T& value) const { return Find(value) != nullptr; }

  // True when p points at one of the elements in use. Compared as addresses, so any pointer
  // may be asked about.
  bool IsMember(const T* p) const {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const auto first = reinterpret_cast<std::uintptr_t>(m_data);
    const auto end = reinterpret_cast<std::uintptr_t>(m_data + m_cnt);
    return address >= first && address < end;
  }

  int IndexOf(const T* p) const {
    SIMPLE_ARRAY_CHECK(IsMember(p));
    return static_cast<int>(p - m_data);
  }

  // Copies r's elements in use; the name stays this array's.
  SimpleArray& operator=(const SimpleArray& r) { return Assign(r); }
  template <int M>
  SimpleArray& operator=(const SimpleArray<T, M>& r) {
    return Assign(r);
  }

  // Sorts the elements in use in place (not stable). The comparator gets two element addresses.
  void Sort(SortCompareFn compare) { ::Sort(m_data, SizeFromInt(m_cnt), sizeof(T), compare); }

 private:
  template <class, int>
  friend class SimpleArray;

  void CheckIndex(int idx) const {
    SIMPLE_ARRAY_CHECK(idx >= 0);
    SIMPLE_ARRAY_CHECK(idx < m_cnt);
  }

  template <int M>
  SimpleArray& Assign(const SimpleArray<T, M>& r) {
    if (static_cast<const void*>(&r) == static_cast<const void*>(this)) return *this;
    SIMPLE_ARRAY_CHECK(r.m_cnt <= this->GAType::SAMax());
    m_cnt = r.m_cnt < GAType::SAMax() ? r.m_cnt : GAType::SAMax();
    for (int i = 0; i < m_cnt; ++i) m_data[i] = r.m_data[i];
    return *this;
  }

  T m_data[N];
  int m_cnt;           // elements in use, 0 <= m_cnt <= N
  const char* m_name;  // debug name, not copied
};

#undef SIMPLE_ARRAY_CHECK
#undef SIMPLE_ARRAY_CHECK_TEXT
