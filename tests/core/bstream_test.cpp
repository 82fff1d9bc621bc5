// The bit streams and byte streams: exact bytes for mixed-width fields, round trips at every
// bit offset against an independent packer, typed values, counter unwrapping across the wrap
// point, and every overrun of a buffer or of received data ending in the fatal path.
#include "core/bstream.h"
#include "core/rstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/unit_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Field {
  uint32_t value;
  unsigned bits;
};

// The wire rule written out plainly: field after field, bit i of a value at the next bit
// position, bit 0 of byte 0 first.
Bytes ReferencePack(const std::vector<Field>& fields) {
  Bytes out;
  uint64_t position = 0;
  for (const Field& f : fields) {
    for (unsigned i = 0; i < f.bits; ++i, ++position) {
      if (position / 8 >= out.size()) out.push_back(0);
      if ((f.value >> i) & 1u) out[position / 8] |= uint8_t(1u << (position % 8));
    }
  }
  return out;
}

Bytes WriteFields(const std::vector<Field>& fields, size_t capacity = 64) {
  Bytes buffer(capacity, 0xEE);
  WriteStream ws(buffer.data(), buffer.size());
  for (const Field& f : fields) ws.WriteBits(f.value, f.bits, "test");
  buffer.resize(ws.Length());
  return buffer;
}

// The fatal message of a failed check in a module: "(line/module)\r\n\t\"expression\"".
std::string AssertRegex(const char* module, const std::string& expression) {
  std::string escaped;
  for (char c : expression) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return std::string("ASSERTION FAILED: \\([0-9]+/") + module + "\\)[[:space:]]+\"" + escaped + "\"";
}

struct WriteCase {
  const char* what;
  std::vector<Field> fields;
  Bytes bytes;
};

TEST(WriteStream, FieldsProduceExactBytes) {
  const WriteCase cases[] = {
      {"3 bits then 1 bit", {{5, 3}, {1, 1}}, {0x0D}},
      {"12 bits", {{0xABC, 12}}, {0xBC, 0x0A}},
      {"one whole byte", {{0xA5, 8}}, {0xA5}},
      {"a byte straddling two", {{1, 1}, {0xFF, 8}}, {0xFF, 0x01}},
      {"nine single bits", {{1, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}},
       {0x8D, 0x01}},
      {"widest field", {{0x7FFFFFFF, 31}}, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"mixed widths", {{3, 2}, {0x1FF, 9}, {0, 5}, {0x2A, 6}}, {0xFF, 0x07, 0x2A}},
      {"31 bits at offset 7", {{0x55, 7}, {0x40000001, 31}}, {0xD5, 0x00, 0x00, 0x00, 0x20}},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(WriteFields(c.fields), c.bytes) << c.what;
    EXPECT_EQ(ReferencePack(c.fields), c.bytes) << c.what;
  }
}

TEST(WriteStream, LengthStoresOnlyAPartialByte) {
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  WriteStream ws(buffer, sizeof buffer);
  ws.WriteBits(0xC3, 8, "byte");
  EXPECT_EQ(ws.BitCount(), 8u);
  EXPECT_EQ(buffer[0], 0xC3);  // stored as soon as it is complete
  EXPECT_EQ(ws.Length(), 1u);
  EXPECT_EQ(buffer[1], 0xEE);

  WriteStream empty(buffer, sizeof buffer);
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(WriteStream, CountersSendOnlyTheirLowBits) {
  EXPECT_EQ(WriteFields({}), Bytes{});
  uint8_t buffer[4] = {};
  WriteStream ws(buffer, sizeof buffer);
  ws.WriteCounter16(0x12345);
  ws.WriteCounter3(0xFFFFFFFD);  // low bits 101
  ws.WriteBool(true);
  ws.WriteBool(false);
  ASSERT_EQ(ws.Length(), 3u);
  EXPECT_EQ(buffer[0], 0x45);
  EXPECT_EQ(buffer[1], 0x23);
  EXPECT_EQ(buffer[2], 0x0D);
}

TEST(BitStreams, RoundTripEveryWidthAtEveryOffset) {
  for (unsigned offset = 0; offset < 8; ++offset) {
    for (unsigned width = 1; width <= 31; ++width) {
      const uint32_t value = (0x9E3779B9u * (width + 7 * offset)) & ((1u << width) - 1);
      const std::vector<Field> fields = {{(1u << offset) - 1, offset}, {value, width}, {1, 1}};
      std::vector<Field> written;
      for (const Field& f : fields)
        if (f.bits > 0) written.push_back(f);
      const Bytes bytes = WriteFields(written);
      ASSERT_EQ(bytes, ReferencePack(written)) << "offset " << offset << " width " << width;

      ReadStream rs(bytes.data(), bytes.size());
      if (offset > 0) {
        EXPECT_EQ(rs.ReadBits(offset), (1u << offset) - 1);
      }
      EXPECT_EQ(rs.ReadBits(width), value) << "offset " << offset << " width " << width;
      EXPECT_TRUE(rs.ReadBool());
    }
  }
}

TEST(BitStreams, MixedFieldsRoundTripAgainstTheReferencePacker) {
  std::vector<Field> fields;
  uint32_t state = 12345;
  for (int n = 0; n < 300; ++n) {
    state = state * 1664525u + 1013904223u;
    const unsigned bits = 1 + (state >> 24) % 31;
    fields.push_back({(state * 2654435761u) & ((1u << bits) - 1), bits});
  }
  const Bytes bytes = WriteFields(fields, 1400);
  ASSERT_EQ(bytes, ReferencePack(fields));
  ReadStream rs(bytes.data(), bytes.size());
  for (const Field& f : fields) ASSERT_EQ(rs.ReadBits(f.bits), f.value);
}

TEST(BitStreams, ThirtyTwoBitAndTypedValuesKeepMemoryOrder) {
  struct Vec3 {
    float x, y, z;
  };
  uint8_t buffer[32] = {};
  WriteStream ws(buffer, sizeof buffer);
  ws.WriteBits(0, 3, "pad");
  ws.Write<uint32_t>(0xDEADBEEF);
  ws.Write<uint16_t>(0x1234);
  ws.Write<uint8_t>(0x7F);
  ws.Write<float>(1.0f);
  ws.Write(Vec3{-2.0f, 0.5f, 3.25f});
  const uint64_t length = ws.Length();
  EXPECT_EQ(length, 24u);  // 3 + 8 * (4 + 2 + 1 + 4 + 12) bits

  // The typed values land as their bytes, lowest first, shifted up by the 3-bit field.
  std::vector<Field> expected = {{0, 3}};
  for (uint8_t b : {0xEF, 0xBE, 0xAD, 0xDE, 0x34, 0x12, 0x7F,  // u32, u16, u8
                    0x00, 0x00, 0x80, 0x3F,                    // 1.0f
                    0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x50, 0x40})
    expected.push_back({b, 8});
  EXPECT_EQ(Bytes(buffer, buffer + length), ReferencePack(expected));

  ReadStream rs(buffer, length);
  EXPECT_EQ(rs.ReadBits(3), 0u);
  EXPECT_EQ(rs.ReadBits(32), 0xDEADBEEFu);  // a full 32-bit read
  EXPECT_EQ(rs.Read<uint16_t>(), 0x1234);
  EXPECT_EQ(rs.Read<uint8_t>(), 0x7F);
  EXPECT_EQ(rs.Read<float>(), 1.0f);
  const Vec3 v = rs.Read<Vec3>();
  EXPECT_EQ(v.x, -2.0f);
  EXPECT_EQ(v.y, 0.5f);
  EXPECT_EQ(v.z, 3.25f);
}

TEST(ReadStream, FetchesAByteOnlyWhenOneOfItsBitsIsNeeded) {
  const uint8_t one = 0xA5;
  ReadStream rs(&one, 1);
  EXPECT_TRUE(rs.can_read());
  unsigned bits = 0;
  for (int i = 0; i < 8; ++i) bits |= unsigned(rs.ReadBool()) << i;
  EXPECT_EQ(bits, 0xA5u);
  EXPECT_FALSE(rs.can_read());  // used up, but nothing beyond was touched

  ReadStream none(nullptr, 0);  // constructing over no data reads nothing
  EXPECT_FALSE(none.can_read());
}

TEST(ReadStream, ReadingPastTheEndIsFatal) {
  const uint8_t two[2] = {0xFF, 0xFF};
  EXPECT_FATAL(
      {
        ReadStream rs(two, 1);
        for (int i = 0; i < 9; ++i) rs.ReadBool();
      },
      AssertRegex("bstream", "can_read()"));
  EXPECT_FATAL(
      {
        ReadStream rs(two, 0);
        rs.ReadBool();
      },
      AssertRegex("bstream", "can_read()"));
  // A field that runs into a byte beyond the data fails on that byte.
  EXPECT_FATAL(
      {
        ReadStream rs(two, 1);
        rs.ReadBits(3);
        rs.ReadBits(6);
      },
      AssertRegex("bstream", "can_read()"));
  EXPECT_FATAL(
      {
        ReadStream rs(two, 2);
        rs.ReadBits(17);
      },
      AssertRegex("bstream", "can_read()"));
  EXPECT_FATAL(
      {
        ReadStream rs(two, 2);
        rs.ReadBits(1);
        rs.Read<uint16_t>();
      },
      AssertRegex("bstream", "can_read()"));
}

TEST(BitStreams, BadWidthsAndOverrunsAreFatal) {
  const uint8_t data[8] = {};
  EXPECT_FATAL(
      {
        ReadStream rs(data, sizeof data);
        rs.ReadBits(0);
      },
      AssertRegex("bstream", "bit_count > 0"));
  EXPECT_FATAL(
      {
        ReadStream rs(data, sizeof data);
        rs.ReadBits(33);
      },
      AssertRegex("bstream", "bit_count <= sizeof(uint32_t)*8"));
  EXPECT_FATAL(
      {
        ReadStream rs(data, sizeof data);
        rs.ReadBitsAcc(9);
      },
      AssertRegex("bstream", "bit_count <= ACC_BITS"));

  uint8_t buffer[2];
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBits(8, 3, "car_idx");
      },
      "WriteStream::WriteBits\\(00000008,00000003,car_idx\\): value does not fit in mask\\."
      "(.|[[:space:]])*" + AssertRegex("bstream", "is_legal_mask"));
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBits(1, 32, "wide");
      },
      AssertRegex("bstream", "bit_count < sizeof(v)*8"));
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBits(0, 0, "empty");
      },
      AssertRegex("bstream", "bit_count > 0"));
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBitsAcc(0, 9);
      },
      AssertRegex("bstream", "bit_count <= ACC_BITS"));
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBitsAcc(4, 2);
      },
      AssertRegex("bstream", "(v&~mask) == 0"));
  // Two bytes hold 16 bits; the 17th completes nothing yet, so Length is what overruns.
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBits(0xFFFF, 16, "fill");
        ws.WriteBool(true);
        ws.Length();
      },
      AssertRegex("bstream", "m_cnt < m_max"));
  EXPECT_FATAL(
      {
        WriteStream ws(buffer, sizeof buffer);
        ws.WriteBits(0x7FFFFF, 23, "fill");
        ws.Write<uint8_t>(1);
      },
      AssertRegex("bstream", "m_cnt < m_max"));
}

struct UnwrapCase {
  uint32_t low;
  uint32_t reference;
  uint32_t expected;
};

TEST(CounterUnwrap, DocumentedValues) {
  const UnwrapCase counter16[] = {
      {0x0005, 0x1FFF0, 0x20005},  // wrapped forward past the reference
      {0xFFF0, 0x20005, 0x1FFF0},  // lagging behind across the wrap
      {0x1234, 0x11234, 0x11234},  // equal
      {0x9233, 0x11234, 0x19233},  // 0x7FFF ahead stays
      {0x9234, 0x11234, 0x09234},  // 0x8000 ahead is taken as behind
      {0x9235, 0x21234, 0x19235},
      {0xFFFF, 0x00000, 0xFFFFFFFF},  // behind a reference of 0: below zero, as unsigned
  };
  for (const UnwrapCase& c : counter16)
    EXPECT_EQ(UnwrapCounter16(c.low, c.reference), c.expected) << std::hex << c.low << " " << c.reference;

  const UnwrapCase counter3[] = {
      {0, 5, 8}, {7, 5, 7}, {0, 4, 8}, {4, 0, 0xFFFFFFFC}, {1, 4, 1}, {7, 9, 7}, {1, 14, 17},
  };
  for (const UnwrapCase& c : counter3)
    EXPECT_EQ(UnwrapCounter3(c.low, c.reference), c.expected) << c.low << " " << c.reference;
}

TEST(CounterUnwrap, RebuildsTheNearestValueAcrossTheWrapInBothDirections) {
  // The reader's copy may lag or lead the sender's by less than half a period.
  for (uint32_t reference : {0x0FFF8u, 0x10000u, 0x10007u, 0x2FFFFu}) {
    for (int32_t delta = -0x7FFF; delta <= 0x7FFF; delta += 0x7FF) {
      const uint32_t sent = reference + uint32_t(delta);
      uint8_t buffer[2];
      WriteStream ws(buffer, sizeof buffer);
      ws.WriteCounter16(sent);
      ReadStream rs(buffer, ws.Length());
      EXPECT_EQ(rs.ReadCounter16(reference), sent) << std::hex << reference << " " << delta;
    }
  }
  for (uint32_t reference : {6u, 7u, 8u, 9u, 15u, 16u}) {
    for (int32_t delta = -3; delta <= 3; ++delta) {
      const uint32_t sent = reference + uint32_t(delta);
      uint8_t buffer[1];
      WriteStream ws(buffer, sizeof buffer);
      ws.WriteCounter3(sent);
      ReadStream rs(buffer, ws.Length());
      EXPECT_EQ(rs.ReadCounter3(reference), sent) << reference << " " << delta;
    }
  }
}

TEST(ByteStreams, TypedValuesRoundTripLittleEndian) {
  uint8_t buffer[16] = {};
  ByteWriter bw(buffer, sizeof buffer);
  bw.WriteU8(0x9A);
  bw.Write<uint32_t>(0x11223344);
  const uint8_t raw[] = {0xAB, 0xCD, 0xEF};
  bw.Write(raw, sizeof raw);
  ASSERT_EQ(bw.Count(), 8u);
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x9A, 0x44, 0x33, 0x22, 0x11, 0xAB, 0xCD, 0xEF}));

  ByteReader br(buffer, 8);
  EXPECT_EQ(br.ReadU8(), 0x9A);
  EXPECT_EQ(br.ReadU32(), 0x11223344u);
  EXPECT_EQ(br.ReadU16(), 0xCDAB);
  uint8_t last = 0;
  br.Read(&last, 1);
  EXPECT_EQ(last, 0xEF);
  EXPECT_EQ(br.Remaining(), 0u);
}

TEST(ByteStreams, OverrunsAreFatal) {
  uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_FATAL(
      {
        ByteReader br(buffer, 4);
        br.ReadU16();
        uint8_t dst[4];
        br.Read(dst, 4);  // two left: both copied, then the first missing byte fails
      },
      AssertRegex("rstream", "0"));
  // A length taken from received data, however large, stops at the data's end.
  EXPECT_FATAL(
      {
        ByteReader br(buffer, 4);
        br.ReadU16();
        uint8_t dst[4];
        br.Read(dst, std::numeric_limits<size_t>::max());
      },
      AssertRegex("rstream", "0"));
  EXPECT_FATAL(
      {
        ByteReader br(buffer, 3);
        br.ReadU32();
      },
      AssertRegex("rstream", "0"));
  EXPECT_FATAL(
      {
        ByteWriter bw(buffer, 4);
        bw.WriteU8(0);
        bw.Write<uint32_t>(0);
      },
      AssertRegex("rstream", "dst < m_eob"));
}

}  // namespace
