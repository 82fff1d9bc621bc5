// The wheel's 6 bytes of the car's replay record: what the replay shows of a wheel (the
// suspension, the spin, the skid, the surface and the damage), packed by the car's replay
// writer and interpolated back between two frames by its reader.
#include "core/bglog.h"
#include "core/util.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

constexpr float REPLAY_MAX_COMPRESSION = 2.0f;   // m
constexpr float REPLAY_MAX_SKID = 10.0f;
constexpr float REPLAY_MAX_SPIN = 100.0f;        // rad/s, either way
constexpr float HALF_TURN = 3.1415927f;          // rad
constexpr int SURFACE_CODES_IN_A_BYTE = 256;

}  // namespace

void Wheel::PackReplay(WheelReplayState* out) const {
  BG_ASSERT_TEXT(out != nullptr, "out != NULL");
  out->compression = QuantizeU8(m_compression, 0.0f, REPLAY_MAX_COMPRESSION);
  uint8_t flags = m_effects;
  if (m_detached) flags |= WHEEL_REPLAY_DETACHED;
  if (m_on_ground) flags |= WHEEL_REPLAY_ON_GROUND;
  if (m_damaged) flags |= WHEEL_REPLAY_DAMAGED;
  out->flags = flags;
  out->spin_angle = QuantizeU8(m_spin_angle, -WHEEL_FULL_TURN, WHEEL_FULL_TURN);
  out->skid = QuantizeU8(m_skid, 0.0f, REPLAY_MAX_SKID);
  out->omega = QuantizeU8(m_omega, -REPLAY_MAX_SPIN, REPLAY_MAX_SPIN);
  // A code the byte cannot hold (the host's, unchecked) is kept as pavement.
  const bool fits = m_surface >= 0 && m_surface < SURFACE_CODES_IN_A_BYTE;
  out->surface = fits ? static_cast<uint8_t>(m_surface) : 0;
}

void Wheel::UnpackReplay(const WheelReplayState* a, const WheelReplayState* b, float t) {
  BG_ASSERT_TEXT(a != nullptr && b != nullptr, "a != NULL && b != NULL");
  BG_ASSERT_TEXT(m_car != nullptr && m_setup.m_wheel_vector != nullptr, "m_wheel_vector != NULL");
  m_compression = Lerp(DequantizeU8(a->compression, 0.0f, REPLAY_MAX_COMPRESSION),
                       DequantizeU8(b->compression, 0.0f, REPLAY_MAX_COMPRESSION), t);

  // The spin angle runs the short way across a wrap, and may end beyond a full turn.
  float angle_a = DequantizeU8(a->spin_angle, -WHEEL_FULL_TURN, WHEEL_FULL_TURN);
  float angle_b = DequantizeU8(b->spin_angle, -WHEEL_FULL_TURN, WHEEL_FULL_TURN);
  if (angle_b > angle_a) {
    if (angle_b - angle_a > HALF_TURN) angle_a += WHEEL_FULL_TURN;
  } else if (angle_a - angle_b > HALF_TURN) {
    angle_b += WHEEL_FULL_TURN;
  }
  m_spin_angle = Lerp(angle_a, angle_b, t);

  m_omega = Lerp(DequantizeU8(a->omega, -REPLAY_MAX_SPIN, REPLAY_MAX_SPIN),
                 DequantizeU8(b->omega, -REPLAY_MAX_SPIN, REPLAY_MAX_SPIN), t);
  m_skid = Lerp(DequantizeU8(a->skid, 0.0f, REPLAY_MAX_SKID), DequantizeU8(b->skid, 0.0f, REPLAY_MAX_SKID), t);

  // The state bits jump with the earlier frame; the effect byte keeps the replay's bits.
  const uint8_t flags = a->flags;
  m_effects = flags;
  m_effect_sound = (flags & WHEEL_EFFECT_OFF_SURFACE) != 0 ? 1 : 0;
  m_damaged = (flags & WHEEL_REPLAY_DAMAGED) != 0;
  m_detached = (flags & WHEEL_REPLAY_DETACHED) != 0;
  m_on_ground = (flags & WHEEL_REPLAY_ON_GROUND) != 0;
  m_surface = a->surface;

  UpdateGeometry();
  m_replay_velocity = m_car->GetVelocity();
  Vector3D attach;
  Vector3D::Add(attach, m_setup.m_attach, *m_setup.m_wheel_vector);
  m_car->LocalPointToWorld(m_attach_world, attach);
}
