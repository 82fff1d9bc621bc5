#include "core/fptime.h"

#include "core/bglog.h"
#include "core/util.h"

namespace {

// Truncation toward zero. A value the raw count cannot hold (or NaN) gives INT32_MIN, as the
// host platform's truncating conversion does, instead of an undefined conversion.
int32_t TruncateToRaw(float sub_ticks) {
  constexpr float TWO_POW_31 = 2147483648.0f;
  if (!(sub_ticks >= -TWO_POW_31 && sub_ticks < TWO_POW_31)) return INT32_MIN;
  return static_cast<int32_t>(sub_ticks);
}

}  // namespace

int32_t FixedPointTime::TicksToRaw(int32_t ticks) {
  BG_ASSERT(ticks <= MAX_TICK);
  return static_cast<int32_t>(static_cast<uint32_t>(ticks) * static_cast<uint32_t>(SUB_TICKS));
}

int32_t FixedPointTime::FractionToRaw(float sub_f) {
  BG_ASSERT(sub_f >= .0f && sub_f <= 1.0f);
  return static_cast<int32_t>(sub_f * static_cast<float>(SUB_TICKS));
}

FixedPointTime FixedPointTime::FromTick(int32_t tick, float fraction) {
  BG_ASSERT(tick <= MAX_TICK);
  // At MAX_TICK with a whole-tick fraction the sum wraps like any other sum of times.
  return FromRaw(TicksToRaw(tick)) + FromRaw(FractionToRaw(fraction));
}

FixedPointTime FixedPointTime::FromSeconds(float seconds) {
  const float ticks = seconds / SECONDS_PER_TICK;
  return FromRaw(TruncateToRaw(ticks * static_cast<float>(SUB_TICKS)));
}

float FixedPointTime::GetSeconds() const {
  const double ticks = static_cast<double>(m_raw) / SUB_TICKS;
  return static_cast<float>(ticks * static_cast<double>(SECONDS_PER_TICK));
}

FixedPointTime Clamp(FixedPointTime t, FixedPointTime min, FixedPointTime max) {
  return FixedPointTime::FromRaw(IntClamp(t.GetRaw(), min.GetRaw(), max.GetRaw()));
}
