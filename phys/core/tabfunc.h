// A tabulated function: a piecewise-linear curve on [0, 1] over n equally spaced values, for
// small curves looked up by value (the tyre's grip against its wear). It does not own the
// values; outside [0, 1] the end segments extend linearly.
#pragma once

#include "core/bglog.h"

class TabFunc {
 public:
  TabFunc(const float* values, int n) : m_values(values), m_n(n) {
    BG_ASSERT(n > 1);
    m_step = 1.0f / static_cast<float>(n - 1);
  }

  float Eval(float x) const {
    const float segments = static_cast<float>(m_n - 1);
    const float position = x * segments;
    // The segment is chosen in floats, so that no x (NaN and huge ones included) reaches an
    // integer conversion out of range.
    int j = 0;
    if (position >= static_cast<float>(m_n - 2)) {
      j = m_n - 2;
    } else if (position > 0.0f) {
      j = static_cast<int>(position);
    }
    const float u = (x - static_cast<float>(j) * m_step) * segments;
    return m_values[j] * (1.0f - u) + m_values[j + 1] * u;
  }

 private:
  const float* m_values;   // not owned
  int m_n;
  float m_step;            // 1 / (n - 1)
};
