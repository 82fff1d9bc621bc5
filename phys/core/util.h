// Small helpers every module shares: scalar functions (clamping, interpolation, rounding,
// zero and finite tests, the unset marker, quantising), checked integer conversions, and
// memory helpers. Pure inline functions, no state; a failed check takes the fatal path.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <bit>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/bglog.h"

// ---- Scalar helpers -----------------------------------------------------------------------
// Single precision throughout. Min and Max are written so that a NaN in the second argument
// of Max, or in either of Min, behaves as Clamp documents: Clamp (NaN, lo, hi) is lo.

constexpr float ZERO_TOLERANCE = 1.1920929e-7f;        // the float epsilon, 2^-23
constexpr float LOOSE_ZERO_TOLERANCE = 1.1920929e-6f;  // 10 x ZERO_TOLERANCE

inline float Abs(float x) { return std::fabs(x); }
inline float Sqr(float x) { return x * x; }
inline float Sqrt(float x) { return std::sqrt(x); }
inline float Sin(float x) { return std::sin(x); }
inline float Cos(float x) { return std::cos(x); }
inline float Tan(float x) { return std::tan(x); }
inline float Atan(float x) { return std::atan(x); }
inline float ArcCos(float x) { return std::acos(x); }
inline float Fmod(float x, float y) { return std::fmod(x, y); }

inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return b < a ? a : b; }
inline int IntMin(int a, int b) { return a < b ? a : b; }

inline float Clamp(float x, float min, float max) {
  BG_ASSERT(min <= max);
  return Max(Min(max, x), min);
}
inline int Clamp(int x, int min, int max) {
  BG_ASSERT(min <= max);
  return IntMax(IntMin(max, x), min);
}
inline int IntClamp(int x, int min, int max) { return Clamp(x, min, max); }
// x within the range between a and b, whichever of them is the larger: for bounds that data
// can put in either order.
inline float ClampEitherWay(float x, float a, float b) {
  return a <= b ? Clamp(x, a, b) : Clamp(x, b, a);
}

// t is not limited: values outside 0..1 extrapolate.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float LerpClamped(float a, float b, float t) { return Lerp(a, b, Clamp(t, 0.0f, 1.0f)); }

// Maps x from in_lo..in_hi onto out_lo..out_hi, clamped to the output range. An empty input
// range (in_lo == in_hi) gives out_hi above it and out_lo at or below it.
inline float LerpRemap(float out_lo, float out_hi, float in_lo, float in_hi, float x) {
  return LerpClamped(out_lo, out_hi, (x - in_lo) / (in_hi - in_lo));
}
// The same mapping with the ranges in reading order: from in_lo..in_hi to out_lo..out_hi.
inline float Remap(float in_lo, float in_hi, float out_lo, float out_hi, float x) {
  return LerpRemap(out_lo, out_hi, in_lo, in_hi, x);
}

// Four consecutive floats at once; out may be a or b.
inline void LerpFloats(float* out, const float* a, const float* b, float t) {
  for (int i = 0; i < 4; ++i) out[i] = Lerp(a[i], b[i], t);
}

// 1 for positive x, -1 otherwise (0 gives -1).
inline float SignOf(float x) { return x > 0.0f ? 1.0f : -1.0f; }

// sign(x) (3x^2 - 2|x|^3) over x clamped to -1..1: 0 at 0, +-1 at +-1, flat at both ends.
inline float SignedSmoothStep(float x) {
  x = Clamp(x, -1.0f, 1.0f);
  const float a = -2.0f * x * x * x;
  return x > 0.0f ? a + 3.0f * x * x : a - 3.0f * x * x;
}

// x + 0.5 truncated toward zero: 2.5 gives 3, -1.7 gives -1.
inline int RoundToInt(float x) { return static_cast<int>(x + 0.5f); }

inline bool IsReal(float x) { return std::isfinite(x); }
inline bool IS_ZERO(float x) { return Abs(x) <= ZERO_TOLERANCE; }
inline bool IsNearZeroLoose(float x) { return Abs(x) <= LOOSE_ZERO_TOLERANCE; }

// No test for b <= 0: the arithmetic's infinity or NaN is the answer.
inline float DivideBySqrt(float a, float b) { return a / Sqrt(b); }

// The marker of a float that must be assigned before use: a signalling NaN, 0x7FBFFFFF.
constexpr uint32_t UNSET_FLOAT_BITS = 0x7FBFFFFFu;
inline float UnsetFloat() { return std::bit_cast<float>(UNSET_FLOAT_BITS); }
inline bool IsUnsetFloat(float x) { return std::bit_cast<uint32_t>(x) == UNSET_FLOAT_BITS; }

// 0 counts as a power of two.
inline bool IsPowerOf2(uint64_t x) { return (x & (x - 1)) == 0; }

// a rounded up to a multiple of pad_to, which must be a power of two.
inline uint64_t PadTo(uint64_t a, uint64_t pad_to) {
  BG_ASSERT(pad_to > 0);
  BG_ASSERT(IsPowerOf2(pad_to));
  return (a + pad_to - 1) & ~(pad_to - 1);
}

// A float range packed into 8 or 16 bits for replay records; values outside lo..hi saturate.
inline uint8_t QuantizeU8(float x, float lo, float hi) {
  return static_cast<uint8_t>(LerpRemap(0.0f, 255.0f, lo, hi, x) + 0.5f);
}
inline uint16_t QuantizeU16(float x, float lo, float hi) {
  return static_cast<uint16_t>(LerpRemap(0.0f, 65535.0f, lo, hi, x) + 0.5f);
}
// The packed value back in lo..hi.
inline float DequantizeU8(uint8_t q, float lo, float hi) {
  return LerpRemap(lo, hi, 0.0f, 255.0f, static_cast<float>(q));
}
inline float DequantizeU16(uint16_t q, float lo, float hi) {
  return LerpRemap(lo, hi, 0.0f, 65535.0f, static_cast<float>(q));
}

// ---- Checked integer conversions ----------------------------------------------------------
// Each returns the converted value and asserts that nothing was lost. The type parameters
// carry long names so that the compile-time width conditions read as their own message.

// signed -> unsigned of the same or a wider width.
template <class unsigned_integer_type, class signed_integer_type>
inline unsigned_integer_type UnsignedCast(signed_integer_type s) {
  static_assert(std::is_unsigned_v<unsigned_integer_type> && std::is_signed_v<signed_integer_type>);
  static_assert(sizeof(unsigned_integer_type) >= sizeof(signed_integer_type),
                "sizeof(unsigned_integer_type) >= sizeof(signed_integer_type)");
  BG_ASSERT(s >= 0);
  return static_cast<unsigned_integer_type>(s);
}

inline size_t SizeFromInt(int s) { return UnsignedCast<size_t>(s); }

// unsigned (32 or 64 bits) -> int: no bit at or above the int's sign bit may be set.
template <class signed_integer_type = int, class unsigned_integer_type>
inline signed_integer_type SignedCast(unsigned_integer_type s) {
  static_assert(std::is_unsigned_v<unsigned_integer_type> && std::is_signed_v<signed_integer_type>);
  static_assert(sizeof(unsigned_integer_type) >= sizeof(signed_integer_type),
                "sizeof(unsigned_integer_type) >= sizeof(signed_integer_type)");
  const unsigned_integer_type mask =
      ~static_cast<unsigned_integer_type>(std::numeric_limits<signed_integer_type>::max());
  BG_ASSERT((s&mask) == 0);
  return static_cast<signed_integer_type>(s);
}

inline int IntFromSize(size_t s) { return SignedCast<int>(s); }

// signed -> narrower unsigned (64 -> 32 bits, int -> 8 bits): not negative, and no bit above
// the target's width.
template <class unsigned_integer_type, class signed_integer_type>
inline unsigned_integer_type NarrowUnsignedCast(signed_integer_type s) {
  static_assert(std::is_unsigned_v<unsigned_integer_type> && std::is_signed_v<signed_integer_type>);
  static_assert(sizeof(signed_integer_type) > sizeof(unsigned_integer_type),
                "sizeof(signed_integer_type) > sizeof(unsigned_integer_type)");
  using UT = std::make_unsigned_t<signed_integer_type>;
  const UT mask = ~static_cast<UT>(std::numeric_limits<unsigned_integer_type>::max());
  BG_ASSERT(s >= 0);
  BG_ASSERT((UT(s)&mask) == 0);
  return static_cast<unsigned_integer_type>(s);
}

// signed 64-bit -> signed 32-bit: the dropped bits, and the new sign bit, must all equal the
// value's sign.
template <class narrow_integer_type = int32_t, class wide_integer_type>
inline narrow_integer_type NarrowCast(wide_integer_type s) {
  static_assert(std::is_signed_v<narrow_integer_type> && std::is_signed_v<wide_integer_type>);
  static_assert(sizeof(wide_integer_type) > sizeof(narrow_integer_type),
                "sizeof(wide_integer_type) > sizeof(narrow_integer_type)");
  using UT = std::make_unsigned_t<wide_integer_type>;
  const UT t = static_cast<UT>(s);
  const UT mask = ~static_cast<UT>(std::numeric_limits<narrow_integer_type>::max());
  if (s >= 0) {
    BG_ASSERT((t&mask) == 0);
  } else {
    BG_ASSERT(((t&mask)) == mask);
  }
  return static_cast<narrow_integer_type>(s);
}

// Any integer -> another (int -> short, 64 -> 32 bits): the value must survive unchanged.
// Besides the round trip, the comparison is made by value so that a change of sign between
// types of one width (-1 as 0xFFFFFFFF) is caught too. A conversion into a type that holds
// every source value needs no run-time test.
template <class dstT, class srcT>
inline dstT ExactCast(srcT v) {
  static_assert(std::is_integral_v<dstT> && std::is_integral_v<srcT>,
                "is_integral(dstT) && is_integral(srcT)");
  const dstT d = static_cast<dstT>(v);
  if constexpr (!std::in_range<dstT>(std::numeric_limits<srcT>::min()) ||
                !std::in_range<dstT>(std::numeric_limits<srcT>::max())) {
    BG_ASSERT_TEXT(((srcT)d) == v && std::cmp_equal(d, v), "((srcT)d) == v");
  }
  return d;
}

// ---- Memory helpers -----------------------------------------------------------------------

inline void MemZero(void* address, size_t n) { std::memset(address, 0, n); }

// The number of elements of a fixed array, as an int (assertion texts name it ARRAY_N).
template <class T, std::size_t N>
constexpr int ARRAY_N(const T (&)[N]) {
  return static_cast<int>(N);
}

// ---- Sorting ------------------------------------------------------------------------------
// The library's own in-place sort, used instead of the C library's so that every platform
// gives the same order: it allocates nothing, is not stable, and reads and writes only inside
// the array even when the comparator contradicts itself. The comparator is given the
// addresses of two elements and answers negative, zero or positive, as for qsort.
#include <cstddef>

using SortCompareFn = int (*)(const void* a, const void* b);

void Sort(void* base, std::size_t count, std::size_t element_size, SortCompareFn compare);

// Three-way comparisons of keys, for record comparators to wrap.
inline int CompareInt(int a, int b) { return a > b ? 1 : (a < b ? -1 : 0); }
// NaN compares equal to everything.
inline int CompareFloat(float a, float b) { return a > b ? 1 : (a < b ? -1 : 0); }
// Descending order.
inline int CompareFloatReverse(float a, float b) { return -CompareFloat(a, b); }
