// The car's controls and driving aids as its driver sets them: gear, aids and the collision
// class that the aids give the car's volume.
#include "core/util.h"
#include "vehicle/car.h"
#include "vehicle/volume.h"

namespace {

constexpr float ARCADE_STEER_LOCK = 35.0f * RADIANS_PER_DEGREE;   // 35 deg -> rad
constexpr float ARCADE_STEER_LOCK_BLEND = 0.3f;
// CarEntry flags bit read by the aids: the car counts as helped.
constexpr uint32_t ENTRY_FLAG_HELPS = 0x4;

}  // namespace

void Car::SetGear(int gear) {
  m_transmission.SetGear(gear);
  m_cur_gear = m_transmission.GetSelectedGear();
}

// Steering lock and collision class follow the aids; a reset clears them and runs this.
void Car::UpdateAssists() {
  const bool helps = m_arcade_stability_help || m_arcade_braking_help;
  m_steer_lock = m_layout_steer_lock;
  if (helps && !m_hardcore) {
    m_steer_lock = Lerp(m_layout_steer_lock, ARCADE_STEER_LOCK, ARCADE_STEER_LOCK_BLEND);
  }
  if (m_volume == nullptr) return;
  uint32_t volume_class = VOLUME_CLASS_NORMAL;
  if (GetType() == PHOB_TYPE_PACE_CAR) {
    volume_class = VOLUME_CLASS_PACE_CAR;
  } else if (m_hardcore) {
    volume_class = VOLUME_CLASS_HARDCORE;
  } else if (helps || (m_entry.flags & ENTRY_FLAG_HELPS) != 0) {
    volume_class = VOLUME_CLASS_HELPS;
  }
  m_volume->SetFlags(volume_class);
}

void Car::SetWheelAntiLock(int level) {
  for (Wheel& wheel : m_wheels) wheel.SetAntiLock(level);
}

void Car::SetWheelTractionControl(int level) {
  for (Wheel& wheel : m_wheels) wheel.SetTractionControl(level);
}

// The pedal as the driver set it; the engine's own throttle comes with the controls model.
float Car::GetThrottle() const { return m_throttle; }
