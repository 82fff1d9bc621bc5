// Fixed-capacity arrays and the library's sort: checked access, the array's own failure
// message, and a sort that stays inside the array whatever the comparator says.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/sarray.h"
#include "core/util.h"
#include "support/unit_log.h"

namespace {

using IntArray4 = SimpleArray<int, 4>;

std::vector<int> Contents(const IntArray4& a) { return std::vector<int>(a.Data(), a.Data() + a.Count()); }

// The whole failure text, as the first fatal error logs it.
std::string ArrayFailure(const std::string& name, const std::string& check) {
  return "ASSERTION FAILED: \\([0-9]+/sarray\\): SimpleArrayBaseGA\\(" + name + "\\): \\(" + check +
         "\\)\r\n=";
}

// ---- Misuse is fatal and names the array ------------------------------------

struct MisuseCase {
  const char* what;
  void (*run)();
  const char* check;  // the message, regex-escaped
};

void Fill(IntArray4& a, int n) {
  for (int i = 0; i < n; ++i) a.Add(10 + i);
}

const MisuseCase MISUSE_CASES[] = {
    {"Get(0) of a new array", [] { IntArray4 a("test/a"); a.Get(0); }, "idx < m_cnt"},
    {"operator[] past the count", [] { IntArray4 a("test/a"); Fill(a, 2); a[2]; }, "idx < m_cnt"},
    {"Get(-1) of a full array", [] { IntArray4 a("test/a"); Fill(a, 4); a.Get(-1); }, "idx >= 0"},
    {"fifth Add with N = 4", [] { IntArray4 a("test/a"); Fill(a, 5); }, "m_cnt < GAType::SAMax\\(\\)"},
    {"Append to a full array", [] { IntArray4 a("test/a"); Fill(a, 4); a.Append(); },
     "m_cnt < GAType::SAMax\\(\\)"},
    {"Insert(3) into two", [] { IntArray4 a("test/a"); Fill(a, 2); a.Insert(3, 1); }, "idx <= Count\\(\\)"},
    {"Insert(-1)", [] { IntArray4 a("test/a"); a.Insert(-1, 1); }, "idx >= 0"},
    {"Insert into a full array", [] { IntArray4 a("test/a"); Fill(a, 4); a.Insert(0, 1); },
     "m_cnt < GAType::SAMax\\(\\)"},
    {"SetCount(3) on two", [] { IntArray4 a("test/a"); Fill(a, 2); a.SetCount(3); }, "new_cnt <= m_cnt"},
    {"SetCount(-1)", [] { IntArray4 a("test/a"); a.SetCount(-1); }, "new_cnt >= 0"},
    {"RemoveLast of an empty array", [] { IntArray4 a("test/a"); a.RemoveLast(); }, "m_cnt > 0"},
    {"Remove(2) of two", [] { IntArray4 a("test/a"); Fill(a, 2); a.Remove(2); }, "idx < m_cnt"},
    {"IndexOf one past the last in use",
     [] { IntArray4 a("test/a"); Fill(a, 2); a.IndexOf(a.Data() + 2); }, "IsMember\\(p\\)"},
    {"IndexOf a foreign element", [] { IntArray4 a("test/a"); Fill(a, 2); int x = 0; a.IndexOf(&x); },
     "IsMember\\(p\\)"},
    {"AppendN(-1)", [] { IntArray4 a("test/a"); a.AppendN(-1); }, "add_cnt >= 0"},
    {"AppendN past the capacity", [] { IntArray4 a("test/a"); Fill(a, 1); a.AppendN(4); },
     "m_cnt\\+add_cnt <= GAType::SAMax\\(\\)"},
    // m_cnt + INT_MAX would wrap negative and pass a naive test.
    {"AppendN(INT_MAX) cannot wrap", [] { IntArray4 a("test/a"); Fill(a, 1); a.AppendN(INT_MAX); },
     "m_cnt\\+add_cnt <= GAType::SAMax\\(\\)"},
    {"assigning more than fits",
     [] {
       SimpleArray<int, 8> big("test/big");
       for (int i = 0; i < 5; ++i) big.Add(i);
       IntArray4 a("test/a");
       a = big;
     },
     "r.m_cnt <= this->GAType::SAMax\\(\\)"},
};

TEST(SimpleArrayMisuse, IsFatalWithTheArrayAndTheCheckNamed) {
  for (const MisuseCase& c : MISUSE_CASES) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL(c.run(), ArrayFailure("test/a", c.check));
  }
}

// A global array reports its name before any race has begun.
SimpleArray<int, 256> g_events("scenario/g_evt");

TEST(SimpleArrayMisuse, GlobalArrayIsEmptyAndNamedAtLoad) {
  EXPECT_EQ(g_events.Count(), 0);
  EXPECT_STREQ(g_events.Name(), "scenario/g_evt");
  EXPECT_FATAL(
      {
        for (int i = 0; i < 257; ++i) g_events.Add(i);
      },
      "^=+\r\nASSERTION FAILED: \\([0-9]+/sarray\\): SimpleArrayBaseGA\\(scenario/g_evt\\): "
      "\\(m_cnt < GAType::SAMax\\(\\)\\)\r\n=+\r\n$");
}

// ---- What the operations do ---------------------------------------------------

TEST(SimpleArray, FillsToCapacity) {
  IntArray4 a("test/a");
  static_assert(IntArray4::SAMax() == 4);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_TRUE(a.CanAdd(4));
  EXPECT_FALSE(a.CanAdd(5));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.Add(i * 10), i * 10);
  EXPECT_EQ(Contents(a), (std::vector<int>{0, 10, 20, 30}));
  EXPECT_TRUE(a.CanAdd(0));
  EXPECT_FALSE(a.CanAdd(1));
  EXPECT_FALSE(a.CanAdd(INT_MAX));
  a.Get(2) = 99;
  EXPECT_EQ(a[2], 99);
}

TEST(SimpleArray, InsertShiftsTheTailUp) {
  struct Case {
    int idx;
    std::vector<int> expected;
  };
  const Case cases[] = {{0, {7, 1, 2}}, {1, {1, 7, 2}}, {2, {1, 2, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idx);
    IntArray4 a("test/a");
    a.Add(1);
    a.Add(2);
    int& placed = a.Insert(c.idx, 7);
    EXPECT_EQ(&placed, &a[c.idx]);
    EXPECT_EQ(Contents(a), c.expected);
  }
}

TEST(SimpleArray, InsertOfItsOwnElementCopiesTheValueBeforeShifting) {
  IntArray4 a("test/a");
  a.Add(1);
  a.Add(2);
  a.Add(3);
  a.Insert(0, a[1]);
  EXPECT_EQ(Contents(a), (std::vector<int>{2, 1, 2, 3}));
}

TEST(SimpleArray, RemoveLastSetCountAndClearShrink) {
  IntArray4 a("test/a");
  Fill(a, 4);
  int& removed = a.RemoveLast();
  EXPECT_EQ(removed, 13);
  EXPECT_EQ(&removed, a.Data() + 3);
  EXPECT_EQ(a.Count(), 3);
  a.SetCount(3);
  EXPECT_EQ(a.Count(), 3);
  a.SetCount(1);
  EXPECT_EQ(Contents(a), (std::vector<int>{10}));
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
}

TEST(SimpleArray, RemoveMovesTheLaterElementsDown) {
  IntArray4 a("test/a");
  Fill(a, 4);
  a.Remove(1);
  EXPECT_EQ(Contents(a), (std::vector<int>{10, 12, 13}));
  a.Remove(2);
  a.Remove(0);
  EXPECT_EQ(Contents(a), std::vector<int>{12});
}

TEST(SimpleArray, AppendNReturnsTheFirstNewSlot) {
  IntArray4 a("test/a");
  Fill(a, 2);
  EXPECT_EQ(a.AppendN(0), a.Data() + 2);
  EXPECT_EQ(a.Count(), 2);
  int* first = a.AppendN(2);
  EXPECT_EQ(first, a.Data() + 2);
  EXPECT_EQ(a.Count(), 4);
}

TEST(SimpleArray, FindsMembersOnlyAmongTheElementsInUse) {
  IntArray4 a("test/a");
  a.Add(5);
  a.Add(8);
  a.Add(5);
  a.Add(9);
  a.SetCount(3);  // 9 stays in slot 3, no longer in use
  EXPECT_EQ(a.Find(5), a.Data());
  EXPECT_EQ(a.Find(9), nullptr);
  EXPECT_TRUE(a.Contains(8));
  EXPECT_FALSE(a.Contains(9));
  EXPECT_TRUE(a.IsMember(a.Data() + 2));
  EXPECT_FALSE(a.IsMember(a.Data() + 3));
  EXPECT_FALSE(a.IsMember(a.Data() - 1));
  EXPECT_FALSE(a.IsMember(nullptr));
  EXPECT_EQ(a.IndexOf(a.Data() + 2), 2);
}

TEST(SimpleArray, AssignmentCopiesTheElementsInUseAndKeepsTheName) {
  IntArray4 a("test/a");
  IntArray4 b("test/b");
  Fill(a, 3);
  Fill(b, 1);
  b = a;
  EXPECT_EQ(Contents(b), (std::vector<int>{10, 11, 12}));
  EXPECT_STREQ(b.Name(), "test/b");

  IntArray4& self = b;
  b = self;
  EXPECT_EQ(Contents(b), (std::vector<int>{10, 11, 12}));

  SimpleArray<int, 2> small("test/small");
  small.Add(4);
  b = small;
  EXPECT_EQ(Contents(b), (std::vector<int>{4}));

  IntArray4 copy(a);
  EXPECT_EQ(Contents(copy), Contents(a));
  EXPECT_STREQ(copy.Name(), "test/a");
}

// ---- Comparators ----------------------------------------------------------------

TEST(Compare, AnswersThreeWays) {
  const float nan = std::nanf("");
  struct FloatCase {
    float a, b;
    int expected;
  };
  const FloatCase cases[] = {{1, 2, -1}, {2, 1, 1}, {3, 3, 0}, {-0.0f, 0.0f, 0}, {nan, 1, 0}, {1, nan, 0}};
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    EXPECT_EQ(CompareFloat(c.a, c.b), c.expected);
    EXPECT_EQ(CompareFloatReverse(c.a, c.b), -c.expected);
    if (!std::isnan(c.a) && !std::isnan(c.b)) {
      EXPECT_EQ(CompareInt(static_cast<int>(c.a), static_cast<int>(c.b)), c.expected);
    }
  }
  EXPECT_EQ(CompareInt(INT_MIN, INT_MAX), -1);
  EXPECT_EQ(CompareInt(INT_MAX, INT_MIN), 1);
}

// ---- Sort -----------------------------------------------------------------------

int CompareIntItems(const void* a, const void* b) {
  return CompareInt(*static_cast<const int*>(a), *static_cast<const int*>(b));
}

int CompareFloatItemsReverse(const void* a, const void* b) {
  return CompareFloatReverse(*static_cast<const float*>(a), *static_cast<const float*>(b));
}

// A fixed pseudo-random sequence, so every run sorts the same inputs.
std::vector<int> Scrambled(int n, int modulo) {
  std::vector<int> v;
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v.push_back(static_cast<int>((x >> 8) % static_cast<uint32_t>(modulo)));
  }
  return v;
}

std::vector<int> Ascending(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

std::vector<int> Descending(int n) {
  std::vector<int> v = Ascending(n);
  std::reverse(v.begin(), v.end());
  return v;
}

struct SortInput {
  const char* what;
  std::vector<int> values;
};

// Lengths on both sides of the short-run limit, and large enough for the heap.
std::vector<SortInput> SortInputs() {
  return {
      {"empty", {}},
      {"one", {5}},
      {"two reversed", {2, 1}},
      {"short with duplicates", {3, 1, 3, 2, 1, 3}},
      {"sorted 12", Ascending(12)},
      {"reversed 12", Descending(12)},
      {"sorted 13", Ascending(13)},
      {"reversed 13", Descending(13)},
      {"sorted 500", Ascending(500)},
      {"reversed 500", Descending(500)},
      {"all equal 100", std::vector<int>(100, 7)},
      {"many duplicates 1000", Scrambled(1000, 10)},
      {"scrambled 1001", Scrambled(1001, 1 << 20)},
      {"extremes", {INT_MAX, INT_MIN, 0, -1, INT_MAX, 1, INT_MIN, 0, 2, -2, 3, -3, 4, -4}},
  };
}

TEST(Sort, OrdersEveryInputLikeTheStandardSort) {
  for (const SortInput& input : SortInputs()) {
    SCOPED_TRACE(input.what);
    std::vector<int> values = input.values;
    Sort(values.data(), values.size(), sizeof(int), CompareIntItems);
    std::vector<int> expected = input.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);

    std::vector<float> floats(input.values.begin(), input.values.end());
    Sort(floats.data(), floats.size(), sizeof(float), CompareFloatItemsReverse);
    EXPECT_TRUE(std::is_sorted(floats.begin(), floats.end(), std::greater<float>()));
  }
}

// Records wider than the swap's chunk, and of an odd size, move whole.
template <int BYTES>
struct Record {
  int key;
  unsigned char body[BYTES - sizeof(int)];
};

template <int BYTES>
void CheckRecordsMoveWhole() {
  using R = Record<BYTES>;
  std::vector<int> keys = Scrambled(40, 1000);
  std::vector<R> records(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    records[i].key = keys[i];
    std::memset(records[i].body, keys[i] & 0xFF, sizeof records[i].body);
  }
  Sort(records.data(), records.size(), sizeof(R), [](const void* a, const void* b) {
    return CompareInt(static_cast<const R*>(a)->key, static_cast<const R*>(b)->key);
  });
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(records[i].key, keys[i]);
    for (unsigned char byte : records[i].body) ASSERT_EQ(byte, keys[i] & 0xFF);
  }
}

TEST(Sort, MovesRecordsOfAnySize) {
  CheckRecordsMoveWhole<200>();
  CheckRecordsMoveWhole<64>();
  CheckRecordsMoveWhole<7 * 4>();
}

// The order of equal keys is the library's own and the same everywhere; pinned so that a
// change of algorithm (or a fall back to the C library's) is seen.
TEST(Sort, OrderOfEqualKeysIsPinned) {
  struct Tagged {
    int key, tag;
  };
  std::vector<Tagged> items;
  for (int i = 0; i < 16; ++i) items.push_back({i % 3, i});
  Sort(items.data(), items.size(), sizeof(Tagged), [](const void* a, const void* b) {
    return CompareInt(static_cast<const Tagged*>(a)->key, static_cast<const Tagged*>(b)->key);
  });
  std::vector<int> tags;
  for (const Tagged& t : items) tags.push_back(t.tag);
  EXPECT_EQ(tags, (std::vector<int>{3, 0, 15, 9, 6, 12, 13, 4, 7, 10, 1, 14, 11, 5, 2, 8}));
}

// Comparators that contradict themselves: the sort must stay inside the array and leave a
// permutation of what it was given.
struct Watch {
  const unsigned char* first;
  size_t count;
  size_t size;
  int calls;
  int stray;
  uint32_t state;
};
Watch g_watch;

void Observe(const void* p) {
  auto q = static_cast<const unsigned char*>(p);
  if (q < g_watch.first || q >= g_watch.first + g_watch.count * g_watch.size ||
      (q - g_watch.first) % g_watch.size != 0) {
    ++g_watch.stray;
  }
}

int ObservedRandom(const void* a, const void* b) {
  Observe(a);
  Observe(b);
  ++g_watch.calls;
  g_watch.state = g_watch.state * 1664525u + 1013904223u;
  return static_cast<int>(g_watch.state >> 30) - 1;  // -1, 0, 1 or 2
}

int ObservedAlwaysLess(const void* a, const void* b) {
  Observe(a);
  Observe(b);
  ++g_watch.calls;
  return -1;
}

int ObservedAlwaysGreater(const void* a, const void* b) {
  Observe(a);
  Observe(b);
  ++g_watch.calls;
  return 1;
}

TEST(Sort, InconsistentComparatorStaysInsideTheArray) {
  const SortCompareFn comparators[] = {ObservedRandom, ObservedAlwaysLess, ObservedAlwaysGreater};
  for (SortCompareFn compare : comparators) {
    for (int n : {2, 5, 12, 13, 64, 777}) {
      SCOPED_TRACE(n);
      const int GUARD = 8;
      std::vector<int> buffer(n + 2 * GUARD, -12345);
      std::vector<int> input = Scrambled(n, 50);
      std::copy(input.begin(), input.end(), buffer.begin() + GUARD);
      g_watch = {reinterpret_cast<const unsigned char*>(buffer.data() + GUARD), size_t(n), sizeof(int), 0, 0,
                 uint32_t(n)};
      Sort(buffer.data() + GUARD, n, sizeof(int), compare);
      EXPECT_EQ(g_watch.stray, 0);
      EXPECT_GT(g_watch.calls, 0);
      for (int i = 0; i < GUARD; ++i) {
        EXPECT_EQ(buffer[i], -12345);
        EXPECT_EQ(buffer[GUARD + n + i], -12345);
      }
      std::vector<int> result(buffer.begin() + GUARD, buffer.begin() + GUARD + n);
      std::sort(result.begin(), result.end());
      std::sort(input.begin(), input.end());
      EXPECT_EQ(result, input);
    }
  }
}

// ---- SimpleArray::Sort ------------------------------------------------------------

struct TimedEvent {
  float time;  // s
  int id;
};

int CompareEventsByTime(const void* a, const void* b) {
  return CompareFloat(static_cast<const TimedEvent*>(a)->time, static_cast<const TimedEvent*>(b)->time);
}

int g_compare_calls = 0;
int CountingCompare(const void* a, const void* b) {
  ++g_compare_calls;
  return CompareEventsByTime(a, b);
}

TEST(SimpleArraySort, SortsTheElementsInUseOnly) {
  SimpleArray<TimedEvent, 8> events("test/events");
  g_compare_calls = 0;
  events.Sort(CountingCompare);
  EXPECT_EQ(g_compare_calls, 0);
  EXPECT_EQ(events.Count(), 0);

  events.Add({3.5f, 1});
  events.Add({0.25f, 2});
  events.Add({2.0f, 3});
  events.Add({-1.0f, 99});
  events.SetCount(3);  // the earliest event is no longer in use
  events.Sort(CompareEventsByTime);
  ASSERT_EQ(events.Count(), 3);
  EXPECT_EQ(events[0].id, 2);
  EXPECT_EQ(events[1].id, 3);
  EXPECT_EQ(events[2].id, 1);
  EXPECT_EQ(events.Data()[3].id, 99);
}

}  // namespace
