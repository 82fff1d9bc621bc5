// The car's controls and driving aids as its driver sets them: steering, pedals, gear, the
// anti-lock help in the brake, the wheel-braking stability help, the arcade helps' steering lock
// and the collision class that the aids give the car's volume.
#include "core/bglog.h"
#include "core/util.h"
#include "presentation/physrepl.h"
#include "vehicle/car.h"
#include "vehicle/volume.h"

namespace {

// The wheels in the car's order.
constexpr int LF = 0;
constexpr int RF = 1;
constexpr int LR = 2;
constexpr int RR = 3;

// Largest change of the steering per call (15 per second at one call per tick).
constexpr float STEER_RATE = 0.25025028f;
// With the power steering failed, turning away from centre is this slow (0.2 per second).
constexpr float FAILED_POWER_STEER_RATE = 0.0033366703f;
constexpr float LOW_SPEED_STEER_LOCK = 30.0f * RADIANS_PER_DEGREE;   // 30 deg -> rad
constexpr float LOW_SPEED_LOCK_SPEED = 26.666666f;                   // m/s, widening gone
constexpr float LITE_STEER_LOCK = 35.0f * RADIANS_PER_DEGREE;        // 35 deg -> rad
constexpr float ARCADE_STEER_LOCK = 35.0f * RADIANS_PER_DEGREE;      // 35 deg -> rad
constexpr float ARCADE_STEER_LOCK_BLEND = 0.3f;
// CarEntry flags bit read by the aids: the car counts as helped.
constexpr uint32_t ENTRY_FLAG_HELPS = 0x4;

// Anti-lock help: only above this forward speed (m/s); below 1 m/s a wheel counts as rolling.
constexpr float ANTI_LOCK_START_SPEED = 5.0f;
constexpr float ANTI_LOCK_ROLLING_SPEED = 1.0f;
// Blend of the slowest wheel into the better axle, and the ratio-to-brake ramp: released at a
// blended wheel-to-body speed ratio of 0.425, full at 0.925.
constexpr float ANTI_LOCK_LOWEST_BLEND = 0.5f;
constexpr float ANTI_LOCK_GAIN = 2.0f;
constexpr float ANTI_LOCK_OFFSET = -0.85f;

// Stability help: nothing at or below this speed (m/s); gains per level, and the gain of the
// outer front wheel that checks an over-rotation.
constexpr float STABILITY_MIN_SPEED = 0.8888889f;
constexpr float STABILITY_GAIN_MILD = 0.5f;
constexpr float STABILITY_GAIN_STRONG = 5.0f;
constexpr float STABILITY_COUNTER_GAIN = 5.0f;

// The righting lift may start only with the car's up axis this far from upright.
constexpr float RIGHTING_UP_THRESHOLD = 0.707f;
constexpr float RIGHTING_START_TIME = 0.01f;        // s
constexpr float RIGHTING_NO_TARGET = -1000.0f;      // m, the lift has no target height yet

}  // namespace

// ---- Steering ----

float Car::ForwardVelocity() const {
  return Vector3D::Dot(GetVelocity(), GetFrame().rotation.row[2]);
}

void Car::SteerFrontWheels(float angle) {
  m_wheels[LF].SetSteer(angle);
  m_wheels[RF].SetSteer(angle);
}

// The player's rate-limited steering, with the lock widened at low speed by the option.
void Car::SteerToward(float target) {
  float change = Clamp(target - m_steer, -STEER_RATE, STEER_RATE);
  if (m_power_steering_failed && change * m_steer > 0.0f) {
    change = Clamp(change, -FAILED_POWER_STEER_RATE, FAILED_POWER_STEER_RATE);
  }
  const float s = Clamp(m_steer + change, -1.0f, 1.0f);
  const float wide = Max(m_steer_lock, LOW_SPEED_STEER_LOCK);
  float lock = LerpClamped(wide, m_steer_lock, ForwardVelocity() / LOW_SPEED_LOCK_SPEED);
  lock = Lerp(m_steer_lock, lock, CarGetLowSpeedSteering());
  float angle = s * lock;
  if (m_heavy_physics) angle += m_steer_offset;
  SteerFrontWheels(angle);
  m_steer = s;
}

// Direct steering of the computer and network drivers: no rate limit, widening or offset.
void Car::SetSteer(float x) {
  SteerFrontWheels(m_steer_lock * x);
  m_steer = x;
}

float Car::GetSteerLock() const { return m_heavy_physics ? m_steer_lock : LITE_STEER_LOCK; }

// ---- Pedals ----

void Car::SetThrottle(float throttle) { m_throttle = throttle; }

// The brake after a brake failure and, in the heavy model, the anti-lock help: the brake eases
// off as the wheels' surface speed falls behind the body's.
void Car::SetBrake(float pedal) {
  m_brake_pedal = pedal;
  float b = pedal * (1.0f - m_brake_failure);
  if (m_heavy_physics && !m_hardcore) {
    float lowest = 1.0f;
    float best[2] = {0.0f, 0.0f};   // front axle, rear axle
    const float speed = m_speed;
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      const int axle = (i == LF || i == RF) ? 0 : 1;
      if (speed <= ANTI_LOCK_ROLLING_SPEED) {
        best[axle] = 1.0f;
      } else {
        const float r = m_wheels[i].GetSpin() * m_wheels[i].GetRadius() / speed;
        lowest = Min(lowest, r);
        best[axle] = Max(best[axle], r);
      }
    }
    const float l = Lerp(Min(best[0], best[1]), lowest, ANTI_LOCK_LOWEST_BLEND);
    if (ForwardVelocity() > ANTI_LOCK_START_SPEED) {
      b *= Clamp(l * ANTI_LOCK_GAIN + ANTI_LOCK_OFFSET, 0.0f, 1.0f);
    }
  }
  m_brake = b;
}

void Car::SetHandbrake(float handbrake) { m_handbrake = handbrake; }

void Car::SetClutch(float pedal) { m_clutch_pedal = pedal; }

// ---- Gear and shifting ----

void Car::SetGear(int gear) {
  m_transmission.SetGear(gear);
  m_cur_gear = m_transmission.GetSelectedGear();
}

// The drivetrain picks the gear; only with the clutch help on, and only in the heavy model.
void Car::AutoShift() {
  BG_ASSERT(m_clutch_help);
  if (!m_heavy_physics) return;
  m_transmission.AutoSelectGear();
  m_cur_gear = m_transmission.GetSelectedGear();
}

void Car::PlayerAutoShift() { AutoShift(); }

void Car::SetAutoClutch(bool on) { m_clutch_help = on; }

void Car::SetAutoShift(bool on) { m_auto_shift = on; }

// ---- Aids ----

void Car::SetArcadeStabilityHelp(bool on) {
  m_arcade_stability_help = on;
  UpdateAssists();
}

void Car::SetArcadeBrakingHelp(bool on) {
  m_arcade_braking_help = on;
  UpdateAssists();
}

void Car::SetHardcoreMode(bool on) {
  m_hardcore = on;
  UpdateAssists();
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

// Brakes one wheel against a yaw rate that strays from the one the steering asks for: the inner
// rear wheel when the car turns too little, the outer front wheel when it turns too much. Only
// raises the demands.
void Car::ApplyStabilityBraking(float brake[WHEELS_PER_CAR]) const {
  if (m_stability_help == 0) return;
  if (m_speed <= STABILITY_MIN_SPEED) return;
  const float wheelbase = m_front_axle.z - m_rear_axle.z;
  const float expected = m_speed * Tan(m_steer * m_steer_lock) / wheelbase;
  const float yaw = GetAngularVelocity().y;
  const float gain = m_stability_help == 1 ? STABILITY_GAIN_MILD : STABILITY_GAIN_STRONG;
  const float e = expected - yaw;
  if (yaw > 0.0f) {
    if (e > 0.0f) {
      brake[RR] = Max(brake[RR], e * gain);
    } else {
      brake[LF] = Max(brake[LF], -e * STABILITY_COUNTER_GAIN);
    }
  } else {
    const float e2 = -e;
    if (e2 > 0.0f) {
      brake[LR] = Max(brake[LR], e2 * gain);
    } else {
      brake[RF] = Max(brake[RF], -e2 * STABILITY_COUNTER_GAIN);
    }
  }
}

// ---- Other driver inputs ----

void Car::SetLowSpeedMode() { m_low_speed_mode = true; }

void Car::SetDriverSignal(bool on) { m_driver_signal = on; }

void Car::SetLookBack(bool on) { m_look_back = on; }

void Car::SetLookAxis(float axis) { m_look_angle = axis; }

// Starts the righting lift of a car on its side; the lift itself runs in the post-step.
void Car::StartRighting() {
  if (!IS_ZERO(m_righting_time)) return;
  if (GetFrame().rotation.row[1].y >= RIGHTING_UP_THRESHOLD) return;
  m_righting_time = RIGHTING_START_TIME;
  m_righting_height = RIGHTING_NO_TARGET;
}

// While a replay plays, the replayed pedal; otherwise the engine's smoothed throttle.
float Car::GetThrottle() const { return PhysReplayPlayMode() ? m_throttle : GetEngineThrottle(); }
