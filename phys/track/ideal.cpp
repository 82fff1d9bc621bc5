#include "track/ideal.h"

#include "core/phystask.h"

IdealLine::IdealLine() = default;
IdealLine::~IdealLine() = default;

void IdealLine::Track(const Vector3D& position, const Vector3D& velocity) {
  (void)position;
  Vec2 ground_velocity;
  Vec2FromVector3D(ground_velocity, velocity);
  m_lon_speed = Vec2Length(ground_velocity);
  m_distance += m_lon_speed * SECONDS_PER_TICK;
}

void IdealLine::Resync() {
  m_distance = 0.0f;
  m_lon_speed = 0.0f;
}

CenterLine::CenterLine() = default;
