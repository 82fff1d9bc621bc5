// Fixed-point time: moments and durations in 1/512 of a physics tick, one signed 32-bit count,
// so that race clocks, lap times and event stamps add and compare exactly on every machine.
// A plain value with no state; conversion to ticks, fractions and seconds happens at the edges.
#pragma once

#include <cstdint>
#include <type_traits>

// The length of one physics tick (s), for the whole library.
constexpr float SECONDS_PER_TICK = 0.016683351f;

// The largest whole tick a conversion from ticks accepts: MAX_TICK * 512 + 511 is INT32_MAX,
// about 19.4 hours of ticks.
constexpr int32_t MAX_TICK = 0x3FFFFF;

class FixedPointTime {
 public:
  static constexpr int SUB_TICK_BITS = 9;
  static constexpr int32_t SUB_TICKS = 1 << SUB_TICK_BITS;  // sub-ticks per tick

  FixedPointTime() = default;  // unset, like the records it lives in until they are cleared

  static FixedPointTime Zero() { return FromRaw(0); }
  static FixedPointTime FromRaw(int32_t raw) {
    FixedPointTime t;
    t.m_raw = raw;
    return t;
  }
  static int32_t TicksToRaw(int32_t ticks);
  // A fraction of a tick, 0 to 1 inclusive; 1 is a whole tick.
  static int32_t FractionToRaw(float sub_f);
  static FixedPointTime FromTick(int32_t tick, float fraction);
  static FixedPointTime FromSeconds(float seconds);

  int32_t GetRaw() const { return m_raw; }
  // Whole ticks, floored: a raw value of -1 is tick -1.
  int32_t GetTicks() const { return m_raw >> SUB_TICK_BITS; }
  // The sub-tick part over 511, so sub-tick 511 reads as exactly 1.
  float GetFraction() const { return static_cast<float>(m_raw & (SUB_TICKS - 1)) / 511.0f; }
  float GetSeconds() const;

  // Unchecked: sums and differences wrap as 32-bit integers.
  FixedPointTime operator+(FixedPointTime other) const {
    return FromRaw(static_cast<int32_t>(static_cast<uint32_t>(m_raw) + static_cast<uint32_t>(other.m_raw)));
  }
  FixedPointTime operator-(FixedPointTime other) const {
    return FromRaw(static_cast<int32_t>(static_cast<uint32_t>(m_raw) - static_cast<uint32_t>(other.m_raw)));
  }
  bool operator==(FixedPointTime other) const { return m_raw == other.m_raw; }
  bool operator>=(FixedPointTime other) const { return m_raw >= other.m_raw; }
  bool operator<=(FixedPointTime other) const { return m_raw <= other.m_raw; }
  bool IsGreaterThan(FixedPointTime other) const { return m_raw > other.m_raw; }

 private:
  int32_t m_raw;  // 1/512 tick; low 9 bits the sub-tick, the rest whole ticks
};

static_assert(sizeof(FixedPointTime) == 4 && std::is_trivially_copyable_v<FixedPointTime> &&
              std::is_standard_layout_v<FixedPointTime>);

// The time held between two times; min above max is fatal.
FixedPointTime Clamp(FixedPointTime t, FixedPointTime min, FixedPointTime max);
