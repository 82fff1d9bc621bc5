// The rolling-start layout: where each pace-line slot lies as the field follows the pace car
// toward the green flag. Two lanes of slots, even slots on lane 0 and odd ones on lane 2, rows
// one car length plus a gap apart, the whole field advancing at pit speed to reach the green-
// flag longitude at the green time. Laid out by race control from the utility centerline, the
// pit speed, the host's flag offset and the track's "AI" table; read by grid placement and by
// the cars pulled toward their slots.
#pragma once

#include "core/math.h"

class IdealLine;

// The car length the slots are spaced by (m).
constexpr float ROLLING_START_CAR_LENGTH = 5.334f;

struct RollingStart {
  float m_pace_speed;   // m/s, the pit speed limit
  float m_lon0;         // m along the loop: slot 0 at the green flag
  float m_green_time;   // s from the layout clock's start to the green flag
  float m_lat_even;     // m, lateral offset of even slots (lane 0)
  float m_lat_odd;      // m, lateral offset of odd slots (lane 2)
  float m_car_length;   // m
  float m_intercar;     // m, gap between rows
  float m_odd_offset;   // m, added to the distance of odd slots (negative: further back)
  bool m_valid;         // false until laid out

  // Fills every field from the track and its tables, green time = green_seconds.
  void Layout(const IdealLine& utility_line, float green_seconds);
  // {lateral (m, x), track distance (m, y)} of the slot t seconds after the layout clock
  // started. No wrap at the track's length is applied. Fatal before the first layout.
  Vec2 GetSlotPosition(int slot, float t) const;
};
