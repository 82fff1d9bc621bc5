#include "race/rolling-start.h"

#include "core/bglog.h"
#include "core/bgpitinfo.h"
#include "drivers/ai.h"
#include "track/ideal.h"

namespace {

constexpr int LANE_EVEN_SLOTS = 0;
constexpr int LANE_ODD_SLOTS = 2;
constexpr float DEFAULT_RESTART_INTERCAR = 2.972f;   // m
constexpr float DEFAULT_RESTART_OFFSET = 2.667f;     // m, odd slots behind even ones

}  // namespace

void RollingStart::Layout(const IdealLine& utility_line, float green_seconds) {
  m_pace_speed = BGPitInfoGetPitSpeedLimit();
  m_lon0 = utility_line.GetLoopLength(0) - PITINFOPitInfoGetFlagOffset();
  m_green_time = green_seconds;
  m_lat_even = utility_line.GetLaneLatitude(LANE_EVEN_SLOTS);
  m_lat_odd = utility_line.GetLaneLatitude(LANE_ODD_SLOTS);
  m_car_length = ROLLING_START_CAR_LENGTH;
  m_intercar = AIGetReal("ym_restart_intercar", DEFAULT_RESTART_INTERCAR);
  m_odd_offset = -AIGetReal("ym_restart_offset", DEFAULT_RESTART_OFFSET);
  m_valid = true;
}

Vec2 RollingStart::GetSlotPosition(int slot, float t) const {
  BG_ASSERT(m_valid);
  const bool odd = slot % 2 != 0;
  const int row = slot / 2;
  const float lateral = odd ? m_lat_odd : m_lat_even;
  const float longitudinal = m_lon0 - m_pace_speed * (m_green_time - t) -
                             static_cast<float>(row) * (m_intercar + m_car_length) +
                             (odd ? m_odd_offset : 0.0f);
  return Vec2(lateral, longitudinal);
}
