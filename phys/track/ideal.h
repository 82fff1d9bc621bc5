// Ideal-line trackers: followers that walk the track line and answer distance, look-ahead,
// lane and pit questions. CenterLine is the tracker on the track's centerline. Each owner
// (the physics task, race control's car proxies, the cameras, the AI's car records) keeps its
// own tracker and advances it with its point.
//
// Until a tracker walks the track line, its distance is the ground distance travelled: each
// Track call adds the point's ground speed times one tick, and its speed along the line is
// that ground speed (never negative: without the line's direction nothing runs backwards).
#pragma once

#include "core/math.h"

class IdealLine {
 public:
  IdealLine();
  virtual ~IdealLine();
  // m along the track loop from the start/finish line.
  float GetDistance() const { return m_distance; }
  // m/s along the line, negative when going backwards.
  float GetLonSpeed() const { return m_lon_speed; }
  // Follows a world position (and its velocity) along the line; once per tick.
  void Track(const Vector3D& position, const Vector3D& velocity);
  // Starts following afresh (a placement or a restart): distance and speed back to 0.
  void Resync();

 protected:
  float m_distance = 0.0f;   // m
  float m_lon_speed = 0.0f;  // m/s
};

class CenterLine : public IdealLine {
 public:
  CenterLine();
};
