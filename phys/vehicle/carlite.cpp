// The car's lite model: the cheap per-tick step of the computer and network cars. The engine's
// net torque in the current gear becomes a drive force at the rear wheels, the gear follows the
// precomputed shift points, and each of the four contacts is a spring, a damper, a friction
// circle and a slip-angle side force. No drivetrain integration, no wheel step, no tyre wear.
// CarStepAll calls Car::StepLite on every car that is not in the heavy model.
#include <cmath>

#include "core/bglog.h"
#include "core/bgterrain.h"
#include "core/util.h"
#include "vehicle/car.h"
#include "vehicle/tire.h"

namespace {

constexpr int FRONT_WHEELS = 2;   // LF and RF come first in the wheel order

constexpr float STEER_LOCK = 35.0f * RADIANS_PER_DEGREE;   // 35 deg -> rad
constexpr float STEER_HELP_GAIN = 10.0f;       // helped angle per unit of steer input, less yaw
constexpr float STEER_BLEND_RISE = 0.05f;      // per step while the help agrees with the last angle
constexpr float STEER_BLEND_KEEP = 0.93f;      // per step while it turns against it
constexpr float FORWARD_SPEED_SCALE = 1.05f;   // the shown and geared speed runs ahead of the body

constexpr float WEAK_DRIVE_SHARE = 0.4f;       // drive left with engine damage or an empty tank

constexpr float HOLD_MAX_SPEED = 2.2222223f;   // m/s (5 mph)
constexpr float HOLD_MAX_THROTTLE = 0.15f;
constexpr float HOLD_MIN_BRAKE = 0.1f;
// 44500 N per metre of creep, integrated over one tick: N per m/s of creep speed per tick.
constexpr float HOLD_STIFFNESS_PER_TICK = 44500.0f * SECONDS_PER_TICK;
constexpr float HOLD_MAX_FORCE = 1000.0f * NEWTONS_PER_POUND_FORCE;   // 1000 lbf -> N

constexpr float COMPRESSION_RATE = 59.94f;     // per second: compression change per tick -> m/s
constexpr float MAX_SUSPENSION_LOAD = 5000.0f * NEWTONS_PER_POUND_FORCE;   // 5000 lbf -> N
constexpr float AERO_HALF = 0.5f;

constexpr float TIRE_FRICTION_SCALE = 1.1f;
constexpr float DAMAGED_GRIP_FAST = 0.1f;      // at or above DAMAGED_FAST_SPEED
constexpr float DAMAGED_GRIP_SLOW = 0.5f;      // at or below DAMAGED_SLOW_SPEED
constexpr float DAMAGED_FAST_SPEED = 100.0f * METRES_PER_SEC_PER_MPH;   // 100 mph -> m/s
constexpr float DAMAGED_SLOW_SPEED = 40.0f * METRES_PER_SEC_PER_MPH;    // 40 mph -> m/s

constexpr float LATERAL_LIMIT_SCALE = 5.5f;
constexpr float MIN_CORNERING_SPEED = 10.0f;   // m/s: slip angles are taken at least at this speed

constexpr float MAX_BRAKE_FORCE = 3000.0f * NEWTONS_PER_POUND_FORCE;   // 3000 lbf -> N
constexpr float REAR_BRAKE_SHARE = 0.5f;
constexpr float REAR_DRIVE_SHARE = 0.5f;       // of the drive force, per driven wheel
constexpr float DRIVE_GRIP_SHARE = 0.9f;       // of the friction circle that the drive may use
constexpr float RESISTANCE_SHARE = 0.25f;      // each contact takes a quarter of rolling and air drag

constexpr float STEEP_GROUND_UP = 0.94f;       // ground normal . car up below this: steep
constexpr float STEEP_GROUND_GRIP = 0.1f;
constexpr float MIN_FRICTION_CAP = 0.1f;       // N
constexpr float SLIDING_CAP_SHARE = 0.7f;      // of the friction circle kept while sliding, unhelped
constexpr float SLIDING_CAP_HELPED = 0.3f;     // given back with full steering help
constexpr float SKID_SCALE = 5.0f;
constexpr float SKID_SCALE_SHOULDER = 3.0f;    // with full steering help, on the shoulders
constexpr float SKID_SHARE = 0.8f;
constexpr int SURFACE_SHOULDER_A = 2;
constexpr int SURFACE_SHOULDER_B = 6;

constexpr float RAISED_CONTACT = 0.5f;         // m along the car's up axis with a scaled grip
constexpr float SPIN_PER_SPEED = 5.0f;         // rad/s shown per m/s
constexpr float SPIN_ANGLE_SHARE = 0.3f;
constexpr float FULL_TURN = 6.2831855f;        // rad

constexpr float GRIP_BLEND_RISE = 0.05f;       // per step on the ground: back in about 20 steps
constexpr float GRIP_BLEND_KEEP = 0.9f;        // per step in the air or bottomed out

constexpr float RPM_NEW_SHARE = 0.1f;          // of the geared road speed each step
constexpr float IDLE_BASE_RPM = 1000.0f;
constexpr float IDLE_THROTTLE_RPM = 3000.0f;   // added at full smoothed throttle
constexpr float IDLE_PULL_KEEP = 0.75f;

// The lite model keeps the wheel's contact state itself, since the wheel step does not run.
// Pointers to the wheel's own members, taken where the wheel's protected members are visible.
struct LiteWheel : Wheel {
  static constexpr Vector3D Wheel::*attach_world = &LiteWheel::m_attach_world;
  static constexpr float Wheel::*compression = &LiteWheel::m_compression;
  static constexpr bool Wheel::*on_ground = &LiteWheel::m_on_ground;
  static constexpr Vector3D Wheel::*ground_normal = &LiteWheel::m_ground_normal;
  static constexpr Vec2 Wheel::*force_usage = &LiteWheel::m_force_usage;
  static constexpr float Wheel::*skid = &LiteWheel::m_skid;
  static constexpr Vec2 Wheel::*hold = &LiteWheel::m_slip_lag;   // N: lateral, longitudinal
  static constexpr uint8_t Wheel::*effects = &LiteWheel::m_effects;
  static constexpr uint8_t Wheel::*effect_sound = &LiteWheel::m_effect_sound;
  static constexpr float Wheel::*omega = &LiteWheel::m_omega;
  static constexpr float Wheel::*steer = &LiteWheel::m_steer;
};

// What every contact of one lite step shares.
struct LiteStep {
  Vector3D up;                  // the car's Y axis, world
  Vector3D front_forward;       // rolling direction of the steered front wheels, on the ground
  Vector3D front_lateral;
  Vector3D rear_forward;        // the car's Z axis on the ground
  Vector3D rear_lateral;        // the car's X axis on the ground
  float drive;                  // N at the driven rims
  float air_drag;               // N along the car's forward axis against its motion through
                                // the air: negative while it moves backwards
  bool hold;                    // the brakes hold the car still
  float grip_factor;            // the blended "sim_lite_grip"
  float lateral_grip;           // the blended "sim_lite_lateral_grip"
  float damaged_grip;           // of a damaged wheel or a blown tyre at this speed
  float front_lift;             // N per (m/s)^2
  float rear_lift;
  float brake;                  // 0..1
  float rolling_resistance;     // N per m/s
  float lite_scale;
  int stability_help;
  float steer_help;
};

// v on the plane normal to n, at unit length (a vector along n stays zero).
Vector3D OnGround(const Vector3D& v, const Vector3D& n) {
  Vector3D out;
  Vector3D::AddScaled(out, v, n, -Vector3D::Dot(n, v));
  Vector3D::SetLength(out, 1.0f);
  return out;
}

float DamagedWheelGrip(float speed) {
  const float t = Clamp((speed - DAMAGED_SLOW_SPEED) / (DAMAGED_FAST_SPEED - DAMAGED_SLOW_SPEED), 0.0f, 1.0f);
  return Lerp(DAMAGED_GRIP_SLOW, DAMAGED_GRIP_FAST, t);
}

// One contact: its load, grip, side force, holding forces, brake and drive, limited by the
// friction circle and put on the body. Returns true when the wheel leaves the car lifted (no
// contact, or bottomed out).
bool StepLiteContact(Car& car, Wheel& wheel, bool front, const LiteStep& step) {
  const WheelSetup& setup = wheel.GetSetup();
  const Vector3D& fwd = front ? step.front_forward : step.rear_forward;
  const Vector3D& lat = front ? step.front_lateral : step.rear_lateral;

  Vector3D p;
  car.LocalPointToWorld(p, setup.m_attach);
  wheel.*LiteWheel::attach_world = p;
  Vector3D v;
  car.GetPointVelocity(v, p);

  Vector3D ground;
  Vector3D nw(0.0f, 1.0f, 0.0f);
  int surface = 0;
  bool contact = step.up.y > 0.0f && wheel.ProbeGround(p.x, p.z, &ground, &nw, &surface);
  const float d = contact ? ground.y - p.y + setup.m_preload : 0.0f;   // m of compression
  contact = contact && d > 0.0f && !wheel.IsDetached();
  if (!contact) {
    wheel.*LiteWheel::compression = 0.0f;
    wheel.*LiteWheel::skid = 0.0f;
    wheel.*LiteWheel::on_ground = false;
    wheel.*LiteWheel::effects = 0;
    wheel.*LiteWheel::effect_sound = 0;
    return true;
  }
  const bool bottomed = d > setup.m_travel;
  const float dv = (d - wheel.*LiteWheel::compression) * COMPRESSION_RATE;   // m/s
  wheel.*LiteWheel::compression = d;
  wheel.*LiteWheel::on_ground = true;
  wheel.*LiteWheel::ground_normal = nw;
  float grip = 1.0f;
  float surface_drag = 0.0f;
  wheel.SetSurface(surface, &grip, &surface_drag);

  // Suspension and aerodynamic load.
  float load = Min(d * setup.m_spring + dv * setup.m_damper.GetRate(dv), MAX_SUSPENSION_LOAD);
  const float vf = Vector3D::Dot(v, fwd);
  const float vl = Vector3D::Dot(v, lat);
  const float lift = front ? step.front_lift : step.rear_lift;
  load = Max(0.0f, load + vf * vf * AERO_HALF * lift);

  // Grip.
  const float mu = wheel.GetTireFriction(load) * TIRE_FRICTION_SCALE * grip;
  float g = mu * step.grip_factor * step.lite_scale;
  if (wheel.IsDamaged() || wheel.IsTireBlown()) g *= step.damaged_grip;

  // Side force from the slip angle.
  const float lg = step.lateral_grip;
  const float cornering = wheel.GetTire()->GetCorneringStiffness(load) * grip * lg;
  const float limit = load * g * LATERAL_LIMIT_SCALE * lg;
  const float side = Clamp(-vl * cornering / Max(Abs(vf), MIN_CORNERING_SPEED), -limit, limit);

  // Holding forces: springs on the creep while the brakes hold the car.
  Vec2& hold = wheel.*LiteWheel::hold;
  if (step.hold) {
    hold.x = Clamp(hold.x - vl * HOLD_STIFFNESS_PER_TICK, -HOLD_MAX_FORCE, HOLD_MAX_FORCE);
    hold.y = Clamp(hold.y - vf * HOLD_STIFFNESS_PER_TICK, -HOLD_MAX_FORCE, HOLD_MAX_FORCE);
  } else {
    hold.Set(0.0f, 0.0f);
  }

  // Brake, drive, rolling resistance and air drag along the rolling direction.
  float brake = step.brake * MAX_BRAKE_FORCE * Clamp(vf, -1.0f, 1.0f);
  if (!front) brake *= REAR_BRAKE_SHARE;
  const float drive = front ? 0.0f : Min(REAR_DRIVE_SHARE * step.drive, load * g * DRIVE_GRIP_SHARE);
  const float along = drive - brake + (-vf * step.rolling_resistance - step.air_drag) * RESISTANCE_SHARE;

  Vector3D f;
  Vector3D::Scale(f, lat, side + hold.x);
  Vector3D::AddScaled(f, f, fwd, along + hold.y);
  const float m = Vector3D::Length(f);

  // Friction circle.
  if (Vector3D::Dot(nw, step.up) < STEEP_GROUND_UP && !step.hold) grip *= STEEP_GROUND_GRIP;
  float cap = Max(MIN_FRICTION_CAP, load * g * grip * lg);
  if (cap <= 1.0f || m <= cap) {
    wheel.*LiteWheel::skid = 0.0f;
  } else {
    const float shoulder = surface == SURFACE_SHOULDER_A || surface == SURFACE_SHOULDER_B ? SKID_SCALE_SHOULDER : 0.0f;
    float skid_scale = SKID_SCALE;
    if (step.stability_help == 0) {
      cap *= SLIDING_CAP_SHARE;
    } else {
      cap *= SLIDING_CAP_SHARE + SLIDING_CAP_HELPED * step.steer_help;
      skid_scale = SKID_SCALE + (shoulder - SKID_SCALE) * step.steer_help;
    }
    Vector3D::Scale(f, f, cap / m);
    wheel.*LiteWheel::skid = step.hold ? 0.0f : (m - cap) / cap * SKID_SHARE * skid_scale;
  }
  (wheel.*LiteWheel::force_usage).Set(-Vector3D::Dot(f, lat) / cap, -Vector3D::Dot(f, fwd) / cap);

  // The load along the ground normal, at the contact (raised when the grip is scaled).
  Vector3D::AddScaled(f, f, nw, load);
  Vector3D c(p.x, ground.y, p.z);
  if (!IS_ZERO(step.lite_scale - 1.0f)) Vector3D::AddScaled(c, c, step.up, RAISED_CONTACT);
  car.ApplyForce(f, c);
  return bottomed;
}

}  // namespace

void Car::StepLite() {
  // The lite model's reduced collision is set once the contacts are known (below): setting it
  // here and again there would mark the body changed every tick a car is in the air.
  StepPeriodic();

  if (m_low_speed_mode && m_cur_gear == 1) m_throttle = 1.0f;
  m_low_speed_mode = false;
  m_engine.SetThrottle(m_throttle);
  m_transmission.SetThrottle(m_throttle);
  if (m_cur_gear < 1) m_cur_gear = 1;   // no neutral and no reverse here

  // The rotating parts resist a change of road speed.
  const Matrix3& axes = m_frame.rotation;
  const float vz = Vector3D::Dot(m_velocity, axes.row[2]) * FORWARD_SPEED_SCALE;
  BG_ASSERT_TEXT(m_cur_gear - 1 >= 0, "m_cur_gear-1 >= 0");
  BG_ASSERT_TEXT(m_cur_gear - 1 < ARRAY_N(m_gear_info), "m_cur_gear-1 < ARRAY_N(m_gear_info)");
  Vector3D inertia_force;
  Vector3D::Scale(inertia_force, axes.row[2],
                  (m_forward_speed - vz) * m_gear_info[m_cur_gear - 1].inertia / SECONDS_PER_TICK);
  m_forward_speed = vz;
  m_air_velocity = m_velocity;

  for (int i = 0; i < FRONT_WHEELS; ++i) m_wheels[i].*LiteWheel::steer = m_wheels[i].GetSteerInput();

  // Steering, with the help that steers against the yaw.
  const float plain = Clamp(m_steer * STEER_LOCK, -STEER_LOCK, STEER_LOCK);
  float steer = plain;
  if (m_stability_help != 0) {
    const float helped = Clamp(STEER_HELP_GAIN * m_steer * STEER_LOCK - m_av.y, -STEER_LOCK, STEER_LOCK);
    if (m_lite_prev_steer * helped >= 0.0f) {
      m_lite_steer_blend = Min(1.0f, m_lite_steer_blend + STEER_BLEND_RISE);
    } else {
      m_lite_steer_blend *= STEER_BLEND_KEEP;
    }
    steer = plain + (helped - plain) * m_lite_steer_help * m_lite_steer_blend;
  }
  m_lite_prev_steer = steer;
  m_lite_steer = steer / STEER_LOCK;

  const CarTunables& tunables = CarGetTunables();
  LiteStep step;
  step.up = axes.row[1];
  Vector3D front_forward_local(std::sin(steer), 0.0f, std::cos(steer));
  Vector3D front_lateral_local(std::cos(steer), 0.0f, -std::sin(steer));
  Vector3D front_forward, front_lateral;
  Matrix3::LocalToWorld(front_forward, front_forward_local, axes);
  Matrix3::LocalToWorld(front_lateral, front_lateral_local, axes);
  Vector3D n(0.0f, 1.0f, 0.0f);
  BGTerrainProbe(GetTerrainCookie(), m_frame.origin.x, m_frame.origin.z, nullptr, &n, nullptr);
  m_lite_ground_normal = n;
  step.rear_lateral = OnGround(axes.row[0], n);
  step.rear_forward = OnGround(axes.row[2], n);
  step.front_forward = OnGround(front_forward, n);
  step.front_lateral = OnGround(front_lateral, n);

  m_engine_stopped = false;
  m_shown_gear = m_cur_gear;

  // Drive force at the driven rims from the engine's net torque in this gear.
  const float ratio = m_transmission.GetGearRatio(m_cur_gear - 1);
  const float torque = m_engine.GetNetTorque(m_rpm, m_throttle);
  float drive = torque * ratio / m_speed_per_rpm * RAD_PER_SEC_PER_RPM * tunables.sim_lite_power_factor;

  // A coasting engine burns nothing and gives nothing back.
  m_fuel -= m_engine.FuelUsed(m_fuel_consumption, SECONDS_PER_TICK) * m_wear_factor * tunables.sim_lite_fuel_factor;
  if (m_fuel >= 0.0f) {
    if (m_engine.GetDamageState() != ENGINE_HEALTHY) drive *= WEAK_DRIVE_SHARE;
  } else {
    m_fuel = 0.0f;
    drive *= WEAK_DRIVE_SHARE;
  }
  if (m_forward_speed < 0.0f) drive = Max(0.0f, drive);   // no drive backwards

  m_engine.UpdateLite(1.0f, m_backfire);
  m_clutch_part.Set(1.0f);

  Vector3D air;
  Vector3D::Sub(air, m_velocity, m_draft_wind);
  const float drag_coefficient = m_total_drag + m_damage_drag[2] + m_damage_drag[3];
  step.drive = drive;
  // The drag acts along the car's axis; its sign follows the air's, so that it slows a car
  // sliding backwards rather than pushing it on.
  const float air_drag = Vector3D::Dot(air, air) * drag_coefficient;
  step.air_drag = Vector3D::Dot(air, axes.row[2]) < 0.0f ? -air_drag : air_drag;
  step.hold = Abs(m_speed) < HOLD_MAX_SPEED && m_throttle < HOLD_MAX_THROTTLE && m_brake > HOLD_MIN_BRAKE;
  const float blend = m_lite_grip_blend;
  step.grip_factor = 1.0f + (tunables.sim_lite_grip - 1.0f) * blend;
  step.lateral_grip = 1.0f + (tunables.sim_lite_lateral_grip - 1.0f) * blend;
  step.damaged_grip = DamagedWheelGrip(m_speed);
  step.front_lift = m_front_lift + m_damage_drag[0];
  step.rear_lift = m_rear_lift + m_damage_drag[1];
  step.brake = m_brake;
  step.rolling_resistance = m_rolling_resistance;
  step.lite_scale = m_lite_scale;
  step.stability_help = m_stability_help;
  step.steer_help = m_lite_steer_help;

  bool lifted = false;
  const float spin = m_forward_speed * SPIN_PER_SPEED;   // rad/s shown
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    Wheel& wheel = m_wheels[i];
    if (StepLiteContact(*this, wheel, i < FRONT_WHEELS, step)) lifted = true;
    wheel.SetSpinAngle(Fmod(m_wheels[0].GetSpinAngle() + spin * SPIN_ANGLE_SHARE * SECONDS_PER_TICK, FULL_TURN));
    wheel.*LiteWheel::omega = spin;
  }

  // In the air or bottomed out the car collides like a heavy car.
  SetFullCollision(lifted);
  if (!lifted) {
    ApplyForce(inertia_force, m_frame.origin);
    m_lite_grip_blend = Min(1.0f, m_lite_grip_blend + GRIP_BLEND_RISE);
  } else {
    m_lite_grip_blend *= GRIP_BLEND_KEEP;
  }

  // Engine speed follows the geared road speed; the gear follows the shift points.
  const float output_rpm = m_forward_speed / m_speed_per_rpm;
  m_rpm = RPM_NEW_SHARE * output_rpm * ratio + (1.0f - RPM_NEW_SHARE) * m_rpm;
  BG_ASSERT_TEXT(m_cur_gear - 1 >= 0, "m_cur_gear-1 >= 0");
  BG_ASSERT_TEXT(m_cur_gear - 1 < CAR_GEAR_INFOS, "m_cur_gear-1 < MAX_GEARS");
  const GearInfo& gear = m_gear_info[m_cur_gear - 1];
  const float downshift = gear.downshift_high + (gear.downshift_low - gear.downshift_high) * m_throttle;
  if (output_rpm > gear.upshift) {
    if (m_cur_gear < m_transmission.GetNumGears()) {
      m_cur_gear += 1;
      m_engine.SetThrottle(1.0f);
    }
  } else if (output_rpm < downshift && m_cur_gear > 1) {
    m_cur_gear -= 1;
    m_engine.SetThrottle(0.0f);
  }

  if (m_cur_gear == 1) {
    const float idle = m_engine.GetSmoothThrottle() * IDLE_THROTTLE_RPM + IDLE_BASE_RPM;
    if (m_rpm < idle) m_rpm = idle + (m_rpm - idle) * IDLE_PULL_KEEP;
  }
  m_engine.SetRPM(m_rpm);
}
