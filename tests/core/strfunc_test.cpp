// Bounded formatting and copying (fit, truncation, the tiny-destination refusal) and the
// parsing functions, including parsing in the C locale under a comma-decimal locale.
#include "core/strfunc.h"

#include <clocale>
#include <climits>
#include <cstring>
#include <string>

#include "support/unit_log.h"

namespace {

// The exact text as a POSIX extended regular expression.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

std::string Panic(const std::string& message) { return Literal("BGPanic: " + message); }

// A failed assertion in this module, as logged: "(line/strfunc)\r\n\t\"expression\"".
std::string Assertion(const std::string& expression) {
  return "ASSERTION FAILED: \\([0-9]+/strfunc\\)\r\n\t" + Literal("\"" + expression + "\"");
}

const std::string TINY_REFUSED =
    Assertion("(uint)sizeof_dst > sizeof(intptr_t) || tinydest_paranoia == SC_TINY_DESTINATION_OK");

// A destination inside a larger buffer of marker bytes, to see that nothing is written past
// the size given.
constexpr char MARK = '#';
struct GuardedBuffer {
  char bytes[64];
  GuardedBuffer() { std::memset(bytes, MARK, sizeof bytes); }
  bool UntouchedFrom(int offset) const {
    for (int i = offset; i < int(sizeof bytes); ++i)
      if (bytes[i] != MARK) return false;
    return true;
  }
};

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

// ---- Formatting ---------------------------------------------------------------------------

struct PrintfCase {
  int size;
  int text_length;
  const char* fatal;   // null when the text fits
};

TEST(StringNPrintf, FitsUpToOneByteBelowTheSize) {
  const std::string overflow_17 = Panic("strfunc: buffer overflow (17 > 16)");
  const std::string tiny = Assertion("(uint)dst_size > sizeof(intptr_t)");
  const std::string nonpositive = Assertion("dst_size > 0");
  const PrintfCase cases[] = {
      {16, 15, nullptr}, {16, 0, nullptr},          {9, 8, nullptr},
      {16, 16, overflow_17.c_str()},                {9, 9, "buffer overflow \\(10 > 9\\)"},
      {8, 0, tiny.c_str()},                         {0, 0, nonpositive.c_str()},
      {-4, 0, nonpositive.c_str()},
  };
  for (const PrintfCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", length " << c.text_length);
    std::string text = Repeat('t', c.text_length);
    GuardedBuffer buffer;
    if (c.fatal) {
      EXPECT_FATAL(StringNPrintf(buffer.bytes, c.size, "%s", text.c_str()), c.fatal);
    } else {
      StringNPrintf(buffer.bytes, c.size, "%s", text.c_str());
      EXPECT_EQ(std::string(buffer.bytes), text);
      EXPECT_TRUE(buffer.UntouchedFrom(c.text_length + 1));
    }
  }
}

TEST(StringPrintf, AssumesFiveHundredTwelveBytes) {
  char buffer[STRING_PRINTF_SIZE];
  std::string longest = Repeat('x', 511);
  EXPECT_EQ(StringPrintf(buffer, "%s", longest.c_str()), buffer);
  EXPECT_EQ(std::string(buffer), longest);
  std::string too_long = Repeat('x', 512);
  EXPECT_FATAL(StringPrintf(buffer, "%s", too_long.c_str()),
               Panic("strfunc: buffer overflow (513 > 512)"));
}

TEST(StringAppendf, FormatsAfterTheStringAlreadyThere) {
  GuardedBuffer buffer;
  StringCopy(buffer.bytes, "lap ", 32);
  StringAppendf(buffer.bytes, 32, "%d/%d", 3, 200);
  EXPECT_STREQ(buffer.bytes, "lap 3/200");
  EXPECT_TRUE(buffer.UntouchedFrom(32));
  // The room left counts, not the whole size: 32 - 20 = 12 bytes for 12 characters.
  StringCopy(buffer.bytes, Repeat('a', 20).c_str(), 32);
  EXPECT_FATAL(StringAppendf(buffer.bytes, 32, "%s", Repeat('b', 12).c_str()),
               "buffer overflow \\(13 > 12\\)");
  // A buffer without a terminator has no room; it is not read past its size.
  EXPECT_FATAL(
      {
        char unterminated[16];
        std::memset(unterminated, 'x', sizeof unterminated);
        StringAppendf(unterminated, sizeof unterminated, "y");
      },
      Assertion("dst_size > 0"));
}

// ---- Copying ------------------------------------------------------------------------------

struct CopyCase {
  const char* src;
  int size;
  int warn_on_truncate;
  int tinydest_paranoia;
  const char* expected;   // the destination, when the copy is not fatal
  std::string fatal;      // the logged text, when it is
};

TEST(StringCopy, FitsTruncatesOrRefuses) {
  const int OK = SC_TINY_DESTINATION_OK;
  const int REFUSED = SC_TINY_DESTINATION_REFUSED;
  const CopyCase cases[] = {
      {"abcdefgh", 9, 1, REFUSED, "abcdefgh", ""},   // fits exactly
      {"", 9, 1, REFUSED, "", ""},
      {"abcdefghi", 9, 0, REFUSED, "abcdefgh", ""},   // one too long, silent
      {"abcdefghi", 9, 2, REFUSED, "abcdefgh", ""},   // only 1 asks for the warning
      {"abcdefghi", 9, 1, REFUSED, nullptr,
       Panic("strfunc: Truncated [abcdefgh] to length 9 (did not add [i])")},
      {"abcdef", 4, 0, OK, "abc", ""},
      {"abcdef", 4, 1, OK, nullptr, Panic("strfunc: Truncated [abc] to length 4 (did not add [def])")},
      {"abc", 8, 1, REFUSED, nullptr, TINY_REFUSED},
      {"abc", 8, 1, OK, "abc", ""},
      {"x", 1, 0, OK, "", ""},
      {"", 1, 1, OK, "", ""},
      {"abc", 0, 1, OK, nullptr, Assertion("sizeof_dst > 0")},
      // A negative size passes the tiny check as a huge unsigned one and fails the next.
      {"abc", -1, 1, REFUSED, nullptr, Assertion("sizeof_dst > 0")},
      {nullptr, 16, 1, REFUSED, nullptr, Assertion("src != NULL")},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << (c.src ? c.src : "null") << "] into " << c.size
                                    << ", warn " << c.warn_on_truncate << ", paranoia "
                                    << c.tinydest_paranoia);
    GuardedBuffer buffer;
    if (c.expected) {
      StringCopy(buffer.bytes, c.src, c.size, c.warn_on_truncate, c.tinydest_paranoia);
      EXPECT_STREQ(buffer.bytes, c.expected);
      EXPECT_TRUE(buffer.UntouchedFrom(c.size));
    } else {
      EXPECT_FATAL(StringCopy(buffer.bytes, c.src, c.size, c.warn_on_truncate, c.tinydest_paranoia),
                   c.fatal);
    }
  }
  EXPECT_FATAL(StringCopy(nullptr, "abc", 16), Assertion("dstbuf != NULL"));
}

struct CatCase {
  const char* initial;
  const char* src;
  int size;
  int warn_on_truncate;
  const char* expected;
  std::string fatal;
};

TEST(StringCat, AppendsWithinTheSize) {
  const CatCase cases[] = {
      {"abc", "de", 8, 1, "abcde", ""},
      {"abc", "defg", 8, 1, "abcdefg", ""},   // fits exactly
      {"", "abcdefg", 8, 1, "abcdefg", ""},
      {"abcdefg", "de", 8, 0, "abcdefg", ""},   // nothing of src fits
      {"abcdefg", "de", 8, 1, nullptr, Panic("strfunc: Truncated [] to length 1 (did not add [de])")},
      {"abcde", "xyz", 8, 1, nullptr, Panic("strfunc: Truncated [xy] to length 3 (did not add [z])")},
  };
  for (const CatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << " + " << c.src << " in " << c.size);
    GuardedBuffer buffer;
    std::memcpy(buffer.bytes, c.initial, std::strlen(c.initial) + 1);
    if (c.expected) {
      StringCat(buffer.bytes, c.src, c.size, c.warn_on_truncate, SC_TINY_DESTINATION_OK);
      EXPECT_STREQ(buffer.bytes, c.expected);
      EXPECT_TRUE(buffer.UntouchedFrom(c.size));
    } else {
      EXPECT_FATAL(StringCat(buffer.bytes, c.src, c.size, c.warn_on_truncate, SC_TINY_DESTINATION_OK),
                   c.fatal);
    }
  }
  EXPECT_FATAL(
      {
        char unterminated[8];
        std::memset(unterminated, 'x', sizeof unterminated);
        StringCat(unterminated, "de", sizeof unterminated, 1, SC_TINY_DESTINATION_OK);
      },
      Assertion("sizeof_dst > 0"));
  EXPECT_FATAL(
      {
        char small[8] = "abc";
        StringCat(small, "de", sizeof small);
      },
      TINY_REFUSED);
}

TEST(StringCopyRange, CopiesUpToTheStop) {
  const char* text = "hello world";
  const char* space = std::strchr(text, ' ');
  GuardedBuffer buffer;
  StringCopyRange(buffer.bytes, text, 6, space);
  EXPECT_STREQ(buffer.bytes, "hello");
  EXPECT_TRUE(buffer.UntouchedFrom(6));
  StringCopyRange(buffer.bytes, text, 2, text);
  EXPECT_STREQ(buffer.bytes, "");
  EXPECT_FATAL(StringCopyRange(buffer.bytes, text, 5, space), Assertion("required_size <= sizeof_dst"));
  EXPECT_FATAL(StringCopyRange(buffer.bytes, text, 16, nullptr), Assertion("stop_loc != NULL"));
  // A stop before the start is no range at all.
  EXPECT_FATAL(StringCopyRange(buffer.bytes, space, 16, text), Assertion("sizeof_dst > 0"));
}

// ---- Editing ------------------------------------------------------------------------------

struct ReplaceCase {
  const char* initial;
  int size;
  const char* key;
  const char* repl;
  const char* expected;
};

TEST(StringReplace, ReplacesWhileTheGrowthFits) {
  const ReplaceCase cases[] = {
      {"aXbXc", 8, "X", "YY", "aYYbYYc"},
      {"aXbXc", 7, "X", "YY", "aYYbXc"},   // the second one does not fit and ends the scan
      {"aXXbXX", 7, "XX", "", "ab"},       // shrinking always fits
      {"aXbXc", 6, "X", "Z", "aZbZc"},      // no growth in a full buffer
      {"aX", 16, "X", "XX", "aXX"},        // the inserted text is not scanned again
      {"abc", 16, "abcd", "z", "abc"},     // a key longer than the rest never matches
      {"abc", 16, "", "z", "abc"},         // an empty key replaces nothing
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << " [" << c.key << "->" << c.repl << "] in " << c.size);
    GuardedBuffer buffer;
    std::memcpy(buffer.bytes, c.initial, std::strlen(c.initial) + 1);
    StringReplace(buffer.bytes, c.size, c.key, c.repl);
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.UntouchedFrom(c.size));
  }
  EXPECT_FATAL(
      {
        char unterminated[8];
        std::memset(unterminated, 'X', sizeof unterminated);
        StringReplace(unterminated, sizeof unterminated, "X", "");
      },
      Assertion("StringLength(buf)+1 <= buf_size"));
}

TEST(StringReplaceChar, KeepsAtMostOneByteBelowTheLength) {
  GuardedBuffer buffer;
  EXPECT_EQ(StringReplaceChar(buffer.bytes, 4, "a.b.c", '.', '_'), 3);
  EXPECT_STREQ(buffer.bytes, "a_b");
  EXPECT_TRUE(buffer.UntouchedFrom(4));
  EXPECT_EQ(StringReplaceChar(buffer.bytes, 16, "a.b.c", '.', '_'), 5);
  EXPECT_STREQ(buffer.bytes, "a_b_c");
  EXPECT_EQ(StringReplaceChar(buffer.bytes, 1, "a.b", '.', '_'), 0);
  EXPECT_STREQ(buffer.bytes, "");
  EXPECT_FATAL(StringReplaceChar(buffer.bytes, 0, "a", '.', '_'), Assertion("len > 0"));
}

TEST(UIntToString, WritesTheDigitsAndTheTerminatorWithinTheSize) {
  GuardedBuffer buffer;
  UIntToString(buffer.bytes, 11, 4294967295u);
  EXPECT_STREQ(buffer.bytes, "4294967295");
  UIntToString(buffer.bytes, 4, 120);
  EXPECT_STREQ(buffer.bytes, "120");
  EXPECT_TRUE(buffer.UntouchedFrom(11));
  UIntToString(buffer.bytes, 2, 0);
  EXPECT_STREQ(buffer.bytes, "0");
  EXPECT_FATAL(UIntToString(buffer.bytes, 3, 120), Assertion("size > 0"));
}

// ---- Comparing and case -------------------------------------------------------------------

TEST(StringCompare, CaseAndBounds) {
  EXPECT_TRUE(StringEqualNoCase("Track", "tRACK"));
  EXPECT_FALSE(StringEqualNoCase("Track", "Tracks"));
  EXPECT_FALSE(StringEqualNoCase("Tracks", "Track"));
  EXPECT_TRUE(StringEqualNoCase("", ""));
  EXPECT_TRUE(StringEqualNoCase("[link]@", "[LINK]@"));   // only letters change case
  EXPECT_FALSE(StringEqualNoCase("@", "`"));               // 0x40 and 0x60 are not letters
  EXPECT_EQ(StringCompareNoCase("LINK", "link"), 0);
  EXPECT_LT(StringCompareNoCase("linka", "LINKB"), 0);
  EXPECT_GT(StringCompareNoCase("link", "LIN"), 0);
  EXPECT_EQ(ToLowerAscii('Q'), 'q');
  EXPECT_EQ(ToLowerAscii('\xC4'), '\xC4');
  EXPECT_FATAL(StringEqualNoCase(nullptr, "a"), Assertion("a != NULL"));

  EXPECT_EQ(StringNCompare("abcX", "abcY", 3), 0);
  EXPECT_EQ(StringNCompare("abcX", "abcY", 4), 'X' - 'Y');
  EXPECT_EQ(StringNCompare("ab", "ab", 10), 0);   // stops at the end of both
  EXPECT_EQ(StringNCompare("ab", "abc", 10), -'c');
  EXPECT_LT(StringNCompare("\x80", "a", 1), 0);    // bytes compare as signed chars
  EXPECT_EQ(StringNCompare("a", "b", 0), 0);

  const char* text = "a=b=c";
  EXPECT_EQ(StrChr(text, '='), text + 1);
  EXPECT_EQ(StrChr(text, 'z'), nullptr);
  EXPECT_FATAL(StrChr(static_cast<const char*>(nullptr), 'a'), Assertion("str"));
  EXPECT_EQ(StringLength("abc"), 3);
  EXPECT_FATAL(StringLength(nullptr), Assertion("s != NULL"));
}

// ---- Conversions --------------------------------------------------------------------------

TEST(StringConversions, DecimalEdges) {
  EXPECT_EQ(ParseDecimal("-5"), 0);
  EXPECT_EQ(ParseDecimal(" 5"), 0);
  EXPECT_EQ(ParseDecimal("123abc"), 123);
  EXPECT_EQ(ParseDecimal("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseDecimal("99999999999999999999999"), INT64_MAX);   // saturates, no overflow
  EXPECT_EQ(StringToInt("-5"), -5);
  EXPECT_EQ(StringToInt(" \t+42x"), 42);
  EXPECT_EQ(StringToInt("abc"), 0);
  EXPECT_EQ(StringToInt("99999999999"), INT_MAX);
  EXPECT_EQ(StringToInt("-99999999999"), INT_MIN);
  EXPECT_FLOAT_EQ(StringToFloat("1.5"), 1.5f);
  EXPECT_FLOAT_EQ(StringToFloat(" -2.25e1"), -22.5f);
  EXPECT_FLOAT_EQ(StringToFloat("0.1"), 0.1f);   // narrowed from the double
  EXPECT_EQ(StringToFloat("abc"), 0.0f);
  EXPECT_FATAL(StringToFloat(nullptr), Assertion("s"));
  EXPECT_FATAL(StringToInt(nullptr), Assertion("s"));
}

// ---- Scanning -----------------------------------------------------------------------------

TEST(StringScanf, ConversionsAndLiterals) {
  int n = 0, m = 0;
  char word[8] = "";
  EXPECT_EQ(StringScanf("12 abc", "%d %*s", &n, int(sizeof word), word), 2);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(word, "abc");

  n = m = -1;
  EXPECT_EQ(StringScanf("12,5", "%d;%d", &n, &m), 1);   // a literal that does not match ends it
  EXPECT_EQ(n, 12);
  EXPECT_EQ(m, -1);

  EXPECT_EQ(StringScanf("  7 , -3", "%d,%d", &n, &m), 2);   // literals match after whitespace
  EXPECT_EQ(n, 7);
  EXPECT_EQ(m, -3);

  float f = 0, g = 0;
  EXPECT_EQ(StringScanf("1.5e-2 -4 2.", "%f %d %f", &f, &n, &g), 3);   // an exponent's sign is read
  EXPECT_FLOAT_EQ(f, 0.015f);
  EXPECT_EQ(n, -4);
  EXPECT_FLOAT_EQ(g, 2.0f);

  uint32_t x = 99;
  EXPECT_EQ(StringScanf(" \r\n1aF/", "%x/", &x), 1);
  EXPECT_EQ(x, 0x1AFu);
  EXPECT_EQ(StringScanf("zz", "%x", &x), 1);   // no digits still stores 0
  EXPECT_EQ(x, 0u);

  char a = 0, b = 0;
  EXPECT_EQ(StringScanf("x y", "%c%c", &a, &b), 2);   // %c skips no whitespace
  EXPECT_EQ(a, 'x');
  EXPECT_EQ(b, ' ');
  EXPECT_EQ(StringScanf("x", "%c%c", &a, &b), 1);     // nothing left for the second

  EXPECT_EQ(StringScanf("50% q", "%d%% %c", &n, &a), 2);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(a, 'q');

  // Whitespace is exactly tab, line feed, carriage return and space.
  char first[8] = "", second[8] = "";
  EXPECT_EQ(StringScanf("\tab\vc\r\nd", "%*s%*s", 8, first, 8, second), 2);
  EXPECT_STREQ(first, "ab\vc");
  EXPECT_STREQ(second, "d");

  std::strcpy(word, "keep");
  EXPECT_EQ(StringScanf("   ", "%*s", 8, word), 0);   // nothing to read: untouched, not counted
  EXPECT_STREQ(word, "keep");
}

TEST(StringScanf, RefusalsAreFatal) {
  char word[4];
  int n;
  uint32_t* no_hex = nullptr;
  EXPECT_FATAL(StringScanf("abcd", "%*s", 4, word), Assertion("len > 0"));   // no room for the terminator
  EXPECT_FATAL(StringScanf("ab", "%*s", 0, word), Assertion("0"));
  EXPECT_FATAL(StringScanf("ab", "%*s", -1, word), Panic("StringScanf: unlikely string length -1"));
  EXPECT_FATAL(StringScanf("ab", "%*s", 16385, word), Panic("StringScanf: unlikely string length 16385"));
  EXPECT_FATAL(StringScanf("ab", "%*d", &n), Panic("StringScanf: bad arg %*d"));
  EXPECT_FATAL(StringScanf("ab", "%s", word), Panic("StringScanf: only %*s supported"));
  EXPECT_FATAL(StringScanf("ab", "%u", &n), Panic("StringScanf: unhandled code u"));
  EXPECT_FATAL(StringScanf("1f", "%x", no_hex), Panic("StringSscanf: null %x"));
}

// ---- C locale -----------------------------------------------------------------------------

// Sets a comma-decimal numeric locale for the test's duration, when one is installed.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "de_DE",
                             "fr_FR"}) {
      if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0)
        return;
    }
    std::setlocale(LC_NUMERIC, m_previous.c_str());
    GTEST_SKIP() << "no comma-decimal locale is installed";
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, m_previous.c_str()); }

 private:
  std::string m_previous;
};

TEST_F(CommaLocale, NumbersAreReadWithADecimalPoint) {
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);   // the process locale is in force
  EXPECT_FLOAT_EQ(StringToFloat("1.5"), 1.5f);
  EXPECT_FLOAT_EQ(StringToFloat("1,5"), 1.0f);
  EXPECT_FLOAT_EQ(StringToFloat("-2.5e3"), -2500.0f);
  float f = 0;
  int n = 0;
  EXPECT_EQ(StringScanf("0.25 3", "%f %d", &f, &n), 2);
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_EQ(n, 3);
}

}  // namespace
