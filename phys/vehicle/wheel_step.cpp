// The wheel's per-tick step in the heavy model: spin and resisting forces, ground contact and
// suspension load, the contact frame and slips, the tyre's forces through the shared tyre
// model, and every force, torque and impulse they put on the car; also the wheel's geometry
// and the treatment of the surface under it.
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/bgterrain.h"
#include "core/util.h"
#include "sim/phystask.h"
#include "vehicle/car.h"
#include "vehicle/tire.h"
#include "vehicle/volume.h"
#include "vehicle/wheel.h"

namespace {

constexpr float TICKS_PER_SECOND = 59.94f;      // the step's reciprocal of the tick
constexpr float SPIN_ANGLE_SHARE = 0.75f;       // of the true rolling angle, for display
const Vector3D WORLD_UP(0.0f, 1.0f, 0.0f);

// Brake and anti-lock.
constexpr float DAMAGED_BRAKE_DRAG = 0.2f;      // of the brake force, whatever the demand
constexpr float ANTI_LOCK_MIN_SPEED = 1.0f;     // m/s of tread speed
constexpr float ANTI_LOCK_TARGET_LOOSE = 1.3333334f;   // normalised slip, level 1
constexpr float ANTI_LOCK_TARGET_TIGHT = 1.1111112f;
constexpr float ANTI_LOCK_RELEASE_RATE = 100000.0f;    // N of brake per unit of slip margin

// Resisting forces at the tread.
constexpr float MIN_RESISTANCE_LOAD = 444.99997f;   // N, 100 lb
constexpr float RESISTANCE_TAPER = 0.1f;            // per rad/s: full drag from 10 rad/s
constexpr float BRAKE_BITE = 10.1f;                 // per rad/s: full brake from 0.1 rad/s
constexpr float HOLD_SPEED = 9.0f;                  // rad/s below which the brake holds
constexpr float HOLD_GAIN = 1.5f;
constexpr float HOLD_SPIN_LOSS = 0.2f;              // share of the spin a full hold takes per tick

// Ground contact.
constexpr float MIN_NORMAL_UP = 0.1f;          // the ground must face the car's up axis this much
constexpr int SURFACE_NO_CONTACT = 14;
constexpr int SURFACE_SUNKEN = 13;             // the tyre sinks in
constexpr float SUNKEN_DROP = 0.0635f;         // m
constexpr float BLOWN_DROP = 0.0762f;          // m, on every surface
constexpr float BUMP_PHASE_RATE = 8192.0f;     // phase units per m travelled
constexpr float BUMP_HEIGHT = 0.00225f;        // m between the lowest and highest bump
constexpr float BUMP_TABLE[8] = {0.2f, 0.75f, 0.1f, 0.85f, 0.3f, 1.0f, 0.5f, 0.0f};
constexpr float NORMAL_LENGTH_TOLERANCE = 0.0001f;
constexpr float MAX_OVERTRAVEL = 3.0f;         // m of compression beyond the travel

// Suspension.
constexpr float DAMAGED_SPRING_LOSS = 0.9f;    // of the spring a damaged wheel loses
constexpr float RUMBLE_SHARE = 0.3f;
constexpr float MIN_BOTTOMING_IMPULSE = 0.01f;   // N*s
constexpr float DAMAGING_IMPULSE = 28924.998f;   // N*s
constexpr float MAX_SUSPENSION_LOAD = 17800.0f;  // N

// Contact frame and slips.
constexpr float MAX_SUSTAINED_ACCEL = 3.0f * 9.81f;   // m/s^2 the car's speed can keep changing by
constexpr float MIN_LINK_NORMAL = 0.1f;          // of the links' axis along the ground normal
constexpr float MIN_SLIP_SPEED_PER_GRIP = 20.0f;   // m/s of forward speed per unit of grip
constexpr float MAX_GRIPPING_CAMBER = 0.5f;      // rad against the ground
constexpr float OVER_CAMBERED_GRIP = 0.1f;       // wear grip until the next wear update
constexpr float SLIP_LAG_LIMIT = 0.036f;         // m of slip lag before it bleeds away
constexpr float SLIP_LAG_BLEED = 100.0f;         // per m beyond the limit, per second
constexpr float SLIP_RELAXATION_SCALE = 1.0f;
constexpr float SLIP_RELAXATION_SPIN_FADE = 0.04f;   // per rad/s: gone from 25 rad/s
constexpr float SLIP_SPEED_DAMPING = 0.02f;      // s
constexpr float LONG_SLIP_LAG_SHARE = 0.4f;
constexpr float LONG_SLIP_DAMPING_SHARE = 0.2f;
constexpr float LAT_SLIP_SMOOTH_NEW = 0.004999995f;
constexpr float LAT_SLIP_SMOOTH_KEEP = 0.995f;
constexpr float LONG_SLIP_SMOOTH_NEW = 0.6f;
constexpr float LONG_SLIP_SMOOTH_KEEP = 0.4f;

// Tyre pressure (psi) against the load it suits.
constexpr float OPTIMAL_PRESSURE_BASE = 25.0f;
constexpr float OPTIMAL_PRESSURE_PER_NEWTON = 0.0011235956f;   // 5 psi per 1000 lb
constexpr float PRESSURE_HEAT_SHIFT = 0.0075f;   // per psi over
constexpr float MAX_PRESSURE_HEAT_SHIFT = 0.3f;
constexpr float PRESSURE_GRIP_LOSS = 0.005f;     // per psi off the optimum
constexpr float PRESSURE_STIFFNESS = 4.0000003e-05f;   // per psi over the optimum
constexpr float PRESSURE_STIFFNESS_BASE = 35.0f;       // psi
constexpr float PRESSURE_STIFFNESS_SLOPE = 0.002f;     // per psi over the base
constexpr float PRESSURE_ROLL_LOSS = 0.045f;           // per psi over the optimum

// Skid, feedback and force smoothing.
constexpr float SKID_SPEED_FADE = 0.1f;          // per m/s: full from 10 m/s
constexpr float SKID_THRESHOLD = 1.1f;           // combined slip below which nothing skids
constexpr float SKID_SMOOTHING = 0.2f;
// The steering feel per N*m of aligning moment. Its strength was set, 500 per unit, on the
// moment taken per newton of load and in feet of trail; this keeps it for a tyre at 1000 lb.
constexpr float ALIGN_TERM_PER_MOMENT = 500.0f / (METRES_PER_FOOT * WHEEL_COMPLIANCE_FORCE);
constexpr float ALIGN_TERM_PER_LATERAL = 0.00012699999f;
constexpr float STEER_FEEDBACK_PER_ALIGN = -0.07367839f;
constexpr float FORCE_SMOOTH_KEEP = 0.9f;
constexpr float FORCE_SMOOTH_NEW = 0.1f;
constexpr float MAX_TIRE_FORCE = 10000.0f;       // N

// Surface drag and the arcade side help.
constexpr float DRAG_SPEED_SCALE = 0.017307693f;   // 1 / 57.77778 m/s: full drag from there
constexpr float DRAG_POINT_SHARE = 0.3f;           // of the way from the centre to the wheel
constexpr float SIDE_HELP_PAVED = 0.35f;
constexpr float SIDE_HELP_OTHER = 0.1f;
constexpr float SIDE_HELP_SPEED = 10.0f;           // m/s
constexpr float SIDE_HELP_MIN_SPEED_SQR = 0.1f;    // (m/s)^2
constexpr float SIDE_HELP_SLUDGE = 0.1f;

// Geometry of a damaged wheel.
constexpr float DAMAGED_TOE_PER_FORCE_DEG = 5.0f;    // deg per 4450 N of side force
constexpr float DAMAGED_TOE_DEG = 15.0f;             // out, by side
constexpr float DAMAGED_WOBBLE_DEG = 5.0f;           // with the spin angle
constexpr float DAMAGED_CAMBER_DEG = 10.0f;          // by side
constexpr float DAMAGED_CAMBER_PER_FORCE_DEG = -10.0f;   // deg per 4450 N of side force

// The surface's treatment by host surface code.
struct SurfaceTreatment {
  uint8_t effects;
  uint8_t sound;
  float grip;
  float drag;
};
constexpr uint8_t SOUND_PAVED = 0;
constexpr uint8_t SOUND_LOOSE = 5;
constexpr uint8_t SOUND_QUIET = 8;
constexpr float BLOWN_DRAG = 0.3f;
constexpr float PAVED_SKID_LIMIT = 6.84f;         // skid above which pavement shows the slide
constexpr float SHOULDER_SKID_LIMIT = 0.2f;

// Surface codes 0, 5 and 7 are pavement, 2 and 6 its shoulders.
bool IsPaved(int surface) { return surface == 0 || surface == 5 || surface == 7; }
bool IsShoulder(int surface) { return surface == 2 || surface == 6; }

SurfaceTreatment TreatmentOf(int surface) {
  if (IsPaved(surface)) return {0, SOUND_PAVED, 1.0f, 0.0f};
  if (IsShoulder(surface)) return {0, SOUND_LOOSE, 0.9f, 0.1f};
  switch (surface) {
    case 10:
    case 11:
    case 15:
      return {WHEEL_EFFECT_OFF_SURFACE, SOUND_LOOSE, 0.5f, 0.2f};
    case SURFACE_SUNKEN:
      return {WHEEL_EFFECT_OFF_SURFACE, SOUND_LOOSE, 0.9f, 10.0f};
    case 16:
      return {0, SOUND_QUIET, 1.0f, 0.0f};
    case 21:
      return {WHEEL_EFFECT_OFF_SURFACE, SOUND_LOOSE, 0.9f, 0.2f};
    default:
      return {WHEEL_EFFECT_OFF_SURFACE, SOUND_LOOSE, 0.9f, 0.1f};
  }
}

// How much of the rumble each surface passes on.
float RumbleFactor(int surface) {
  if (surface == 10) return 9.0f;
  if (IsShoulder(surface)) return 2.0f;
  if (IsPaved(surface)) return 0.0f;
  return 3.0f;
}

// The display angle back within one turn either way; a spin of more than a turn per tick
// wraps whole turns too.
float WrapSpinAngle(float angle) {
  if (angle > WHEEL_FULL_TURN || angle < -WHEEL_FULL_TURN) return Fmod(angle, WHEEL_FULL_TURN);
  return angle;
}

// The phase advance of a forward speed over one tick, in whole units, wrapping as unsigned
// 32-bit; a speed too large to count (or not a number) advances nothing.
uint32_t BumpPhaseStep(float units) {
  constexpr float LIMIT = 2147483520.0f;   // the largest float below 2^31
  if (!(Abs(units) < LIMIT)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(units));
}

// The body's inverse inertia tensor in world axes: the sum over its local axes of
// axis axis^T / inertia about that axis.
Matrix3 WorldInverseInertia(const PhobDyno& body) {
  const Matrix3& r = body.GetFrame().rotation;
  const float* inertia = body.GetInertia();
  Matrix3 out;
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      float sum = 0.0f;
      for (int i = 0; i < 3; ++i) sum += r.row[i][j] * r.row[i][k] / inertia[i];
      out.row[j][k] = sum;
    }
  }
  return out;
}

// How much harder the tyre pulls per unit of slip ratio (N): its longitudinal stiffness along
// the chord of its force curve from no slip to the combined slip it has, so that a tyre past
// its peak still holds the spin to the slip it is at instead of letting it swing through.
float TreadChordStiffness(const Tire& tire, const TireGrip& grip, float combined_slip) {
  constexpr float SMALL_SLIP = 1.0e-3f;   // below it the curve's own slope at zero
  const MagicFormulaCoeffs& k = tire.m_lateral;
  const float chord = combined_slip > SMALL_SLIP ? tire.GetLateralForce(combined_slip) / combined_slip
                                                 : k.B * k.C * k.D;
  return grip.long_stiffness * Max(0.0f, chord);
}

// A used share of the grip, against a divisor floored as the tyre floors its own.
float GripShare(float force, float load, float friction) {
  return force / (Max(load, TIRE_MIN_LOAD) * Max(friction, TIRE_MIN_FRICTION));
}

}  // namespace

// The working values of one step, handed from one stage to the next.
struct Wheel::Tick {
  float omega = 0.0f;            // rad/s, after the low-speed hold
  float tread_force = 0.0f;      // N at the tread that turns the wheel, forward positive
  float hold = 0.0f;             // 0..1, how firmly the brake holds a slow wheel
  bool lifted = false;           // off the ground, or the ground pulls rather than pushes
  bool was_on_ground = false;    // at the last step
  Vector3D up;                   // the car's Y axis, world
  Vector3D normal;               // ground normal; straight up until a probe answers
  Vector3D heading;              // the rolling direction, world
  Vector3D contact_velocity;     // m/s at the last step's contact point
  float damper_rate = 0.0f;      // N per m/s at this step's compression speed
  float load = 0.0f;             // N, suspension load, capped
  float lateral_force = 0.0f;    // N, Fy of the tyre
  Vector3D lateral;              // unit, the contact's lateral axis
  float tread_stiffness = 0.0f;  // N per m/s of tread speed over the ground: how much harder the
                                 // tyre holds the tread back as it spins faster; never negative
  float ground_speed_change = 0.0f;   // m/s the ground under the tread is expected to change
                                      // over this tick: as the car's speed did over the last
};

void Wheel::Step() {
  // A tyre is acquired with the car: a wheel without one was never set up.
  BG_ASSERT_TEXT(m_tire != nullptr, "m_tire");
  BG_ASSERT_TEXT(m_setup.m_wheel_vector != nullptr, "m_wheel_vector != NULL");
  Tick t;
  t.omega = m_omega;
  t.up = m_car->GetFrame().rotation.row[1];
  t.normal = WORLD_UP;
  t.was_on_ground = m_on_ground;
  StepSpin(t);
  StepSuspension(t);
  StepTire(t);
  ApplyArcadeSideHelp(t);
  // The spin is stepped implicitly in the tyre's pull: with the tread force at the end of the
  // tick, taken along the tyre's slope against the tread's speed over the ground (the
  // ground's own change expected as over the last tick). A real wheel's small inertia
  // against a stiff tyre then settles at one tick instead of ringing, and follows a car that
  // speeds up or slows without lagging behind. A wheel in balance on a steady car keeps its
  // spin.
  const float free_share = 1.0f - t.hold;
  const float leverage = SECONDS_PER_TICK * m_radius * m_setup.m_inv_inertia * free_share;   // rad/s per N
  const float pull = t.tread_force + t.tread_stiffness * t.ground_speed_change;             // N
  t.omega += pull * leverage / (1.0f + leverage * m_radius * t.tread_stiffness);
  m_omega = t.omega;
  m_rpm = t.omega / RAD_PER_SEC_PER_RPM;   // rad/s -> rpm
}

// The spin's display angle, the brake, the drag of rolling and of the bearing, the hold of a
// slow braked wheel and the drive: the tread force before the tyre's.
void Wheel::StepSpin(Tick& t) {
  const WheelSetup& s = m_setup;
  m_surface_speed = m_radius * t.omega;
  m_spin_angle = WrapSpinAngle(m_spin_angle + t.omega * SECONDS_PER_TICK * SPIN_ANGLE_SHARE);
  m_car->GetPointVelocity(t.contact_velocity, m_contact);
  Matrix3::LocalToWorld(t.heading, m_heading, m_car->GetFrame().rotation);

  float brake_demand = Abs(m_brake_input) * s.m_brake_force;
  if (m_damaged) brake_demand = DAMAGED_BRAKE_DRAG * s.m_brake_force;
  if (m_anti_lock != 0 && m_brake_input > 0.0f && !m_damaged && m_surface_speed > ANTI_LOCK_MIN_SPEED) {
    const float target = m_anti_lock == 1 ? ANTI_LOCK_TARGET_LOOSE : ANTI_LOCK_TARGET_TIGHT;
    const float margin = target - m_long_slip;
    brake_demand = margin <= 0.0f ? 0.0f : Min(brake_demand, margin * ANTI_LOCK_RELEASE_RATE);
  }

  const float spin = Abs(t.omega);
  const float load = Max(Abs(m_load), MIN_RESISTANCE_LOAD);   // the last step's
  const float taper = Min(1.0f, RESISTANCE_TAPER * spin);
  const float bearing = Abs(taper * s.m_bearing_friction * load);
  const float rolling = Abs(taper * GetRollingResistance(m_pressure, m_surface_speed, load)) * m_roll_factor;
  m_friction_power = (rolling + bearing) * spin;
  const float brake = Min(BRAKE_BITE * spin * brake_demand, brake_demand);
  m_brake_power = brake * spin;
  const float resist = 0.5f * (m_resist_smooth + brake + rolling + bearing);
  m_resist_smooth = resist;
  t.tread_force = t.omega > 0.0f ? -resist : resist;

  if (spin < HOLD_SPEED) {
    t.hold = Min(HOLD_GAIN * (1.0f - spin / HOLD_SPEED) * Abs(m_brake_input), 1.0f);
    t.tread_force *= 1.0f - t.hold;
    t.omega *= 1.0f - HOLD_SPIN_LOSS * t.hold;
  }
  if (!m_damaged) t.tread_force += m_drive_torque / m_radius;
}

// The ground under the tyre, the suspension's load with its damper, bump stop and rumble,
// bottoming, lift-off, and the load put on the body along its up axis.
void Wheel::StepSuspension(Tick& t) {
  const WheelSetup& s = m_setup;
  Vector3D attach;
  Vector3D::Add(attach, s.m_attach, *s.m_wheel_vector);
  m_car->LocalPointToWorld(m_attach_world, attach);
  m_surface = 0;
  m_steer_feedback = 0.0f;
  m_load = 0.0f;
  bool contact = false;
  float c = 0.0f;
  Vector3D p = m_attach_world;

  // An upside-down car does not probe.
  if (t.up.y > 0.0f && !m_detached) {
    Vector3D q;
    Vector3D::AddScaled(q, m_attach_world, t.up, m_compression);
    Vector3D ground;
    Vector3D normal;
    const bool found = ProbeGround(q.x, q.z, &ground, &normal, &m_surface);
    if (found && Vector3D::Dot(normal, t.up) > MIN_NORMAL_UP && m_surface != SURFACE_NO_CONTACT) {
      contact = true;
      t.normal = normal;
      m_ground_normal = normal;
      p = ground;
      if (m_blown) {
        p.y -= BLOWN_DROP;
      } else if (m_surface == SURFACE_SUNKEN) {
        p.y -= SUNKEN_DROP;
      }
      // Surface bumps, at the last step's forward speed.
      m_bump_phase += BumpPhaseStep(m_v_long * BUMP_PHASE_RATE * SECONDS_PER_TICK);
      const uint32_t bump = (m_bump_phase >> 16) & 7;
      p.y += Min(Abs(m_v_long), 1.0f) * BUMP_HEIGHT * (BUMP_TABLE[bump] - 0.5f);
      const float length = Vector3D::Length(t.normal);
      BGAssertMsg(Abs(length - 1.0f) < NORMAL_LENGTH_TOLERANCE, "Bad normal: len = %f",
                  static_cast<double>(length));
      Vector3D offset;
      Vector3D::Sub(offset, p, m_attach_world);
      c = Vector3D::Dot(offset, t.up) + s.m_preload;
    }
  }
  m_contact = p;
  if (!contact || c < 0.0f) {
    contact = false;
    c = 0.0f;
  } else {
    c = Min(c, s.m_travel + MAX_OVERTRAVEL);
  }
  m_on_ground = contact;

  const float compression_speed = (c - m_compression) * TICKS_PER_SECOND;
  t.damper_rate = s.m_damper.GetRate(compression_speed);
  const float stop_start = s.m_travel - s.m_rubber_height;
  const float stop = c > stop_start ? s.m_rubber_rate * (c - stop_start) : 0.0f;
  float load = c * (s.m_spring + m_pressure_spring) + t.damper_rate * compression_speed + m_sway_force + stop;
  if (m_damaged) load -= DAMAGED_SPRING_LOSS * c * s.m_spring;

  if (contact) {
    // Rumble through the tyre, quadratic in the forward speed; one draw per wheel on the
    // ground every tick, whatever the surface passes on.
    const float vz = Vector3D::Dot(t.contact_velocity, m_car->GetFrame().rotation.row[2]);
    const float amount = (s.m_rumble_a * vz * vz + s.m_rumble_b * Abs(vz)) * Min(1.0f, Abs(vz));
    const float sign = BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 2) == 0 ? -1.0f : 1.0f;
    load += RUMBLE_SHARE * (load * amount * sign * RumbleFactor(m_surface));
  }
  m_load = load;

  if (c > s.m_travel && !m_damaged) {
    const float impulse =
        VolumeContactImpulse(m_car->GetPosition(), t.contact_velocity, m_car->GetMass(),
                             WorldInverseInertia(*m_car), m_attach_world, t.normal, 0.0f);
    if (impulse > MIN_BOTTOMING_IMPULSE) {
      if (impulse > DAMAGING_IMPULSE) ReportDamage();
      Vector3D push;
      Vector3D::Scale(push, t.normal, impulse * c);
      m_car->ApplyImpulse(push, m_attach_world);
    }
  }

  if (load < 0.0f || !m_on_ground) {
    // Off the ground the damper lets the wheel extend at a finite speed.
    t.lifted = true;
    const float damping = t.damper_rate / SECONDS_PER_TICK;
    c = (damping * m_compression - m_sway_force) / (s.m_spring + damping);
    load = 0.0f;
    m_on_ground = false;
    m_slip_lag.Set(0.0f, 0.0f);
  }
  t.load = Min(load, MAX_SUSPENSION_LOAD);
  m_compression = c;
  UpdateGeometry();

  Vector3D force;
  Vector3D::Scale(force, t.up, t.load);
  m_car->ApplyForce(force, m_attach_world);
}

// The surface, the links' share of the load, the contact frame, the slips, and the tyre's
// forces and aligning moment put on the body.
void Wheel::StepTire(Tick& t) {
  const WheelSetup& s = m_setup;
  const float dt = SECONDS_PER_TICK;
  float grip = 1.0f;
  float drag = 0.0f;
  if (!t.lifted) {
    SetSurface(m_surface, &grip, &drag);
  } else {
    m_effect_sound = 0;
    m_effects = 0;
  }
  grip *= m_grip_scale;

  // The links carry what the ground does not: the tyre's normal load follows from the
  // suspension load and the last step's tyre force along the links' axis.
  const Vector3D& axis = m_force_axis_world;
  const float normal_force = (-t.load * Vector3D::Dot(t.up, axis) + Vector3D::Dot(m_tire_force, axis)) /
                             Max(MIN_LINK_NORMAL, Vector3D::Dot(t.normal, axis));
  if (t.lifted) {
    m_link_force = ZERO_VECTOR;
  } else {
    Vector3D::AddScaled(m_link_force, m_tire_force, t.normal, -normal_force);
    Vector3D::AddScaled(m_link_force, m_link_force, t.up, -t.load);
  }
  const float tire_load = Min(Max(-normal_force, TIRE_MIN_LOAD), TIRE_MAX_LOAD);

  // Contact frame: lateral across the rolling direction on the ground, forward along it.
  Vector3D velocity;
  m_car->GetPointVelocity(velocity, m_attach_world);
  Vector3D lateral;
  Vector3D::Cross(lateral, t.normal, t.heading);
  Vector3D::SetLength(lateral, 1.0f);   // stays zero on a car whose wheel faces the ground
  Vector3D forward;
  Vector3D::Cross(forward, lateral, t.normal);
  m_v_lat = Vector3D::Dot(velocity, lateral);
  const float v_forward = Vector3D::Dot(velocity, forward);
  if (t.was_on_ground && !t.lifted) {
    // A change faster than tyres and air can keep up is a knock, not to be expected again.
    const float accel = Vector3D::Dot(m_car->GetAccel(), forward);
    t.ground_speed_change = Clamp(accel, -MAX_SUSTAINED_ACCEL, MAX_SUSTAINED_ACCEL) * dt;
  }
  // Slips are taken against a forward speed held off zero, so they stay finite at rest.
  const float min_speed = Max(MIN_SLIP_SPEED_PER_GRIP * grip, ZERO_TOLERANCE);
  m_v_long = v_forward;
  if (Abs(v_forward) < min_speed) m_v_long = v_forward <= 0.0f ? -min_speed : min_speed;

  const float u = m_radius * t.omega;
  const float long_speed = Abs(m_v_long);
  float tan_alpha = m_v_lat / long_speed;
  m_camber_ground = -Vector3D::Dot(t.up, lateral) + m_camber;
  if (Abs(m_camber_ground) > MAX_GRIPPING_CAMBER) m_wear_grip = OVER_CAMBERED_GRIP;
  m_v_slip = u - v_forward;
  float kappa = -m_v_slip / long_speed;

  // Relaxation: the tread's deflection lags the slip, strongest on a slow wheel.
  m_slip_lag.x += m_v_lat * dt;
  m_slip_lag.y += m_v_slip * dt;
  const float lag = Vec2Length(m_slip_lag);
  if (lag > SLIP_LAG_LIMIT) {
    Vec2Scale(m_slip_lag, m_slip_lag, Max(0.0f, 1.0f - (lag - SLIP_LAG_LIMIT) * dt * SLIP_LAG_BLEED));
  }
  const float w = SLIP_RELAXATION_SCALE * (1.0f - Min(1.0f, SLIP_RELAXATION_SPIN_FADE * Abs(t.omega)));
  tan_alpha += w * m_slip_lag.x + SLIP_SPEED_DAMPING * w * m_v_lat;
  kappa -= LONG_SLIP_LAG_SHARE * w * m_slip_lag.y + LONG_SLIP_DAMPING_SHARE * SLIP_SPEED_DAMPING * w * m_v_slip;

  // Pressure against the pressure that suits the load.
  const float over = m_pressure - (OPTIMAL_PRESSURE_BASE + tire_load * OPTIMAL_PRESSURE_PER_NEWTON);
  m_pressure_offset = Clamp(PRESSURE_HEAT_SHIFT * over, -MAX_PRESSURE_HEAT_SHIFT, MAX_PRESSURE_HEAT_SHIFT);
  const float pressure_grip = 1.0f - PRESSURE_GRIP_LOSS * Abs(over);
  m_stiff_factor = (1.0f + PRESSURE_STIFFNESS * over +
                    (m_pressure - PRESSURE_STIFFNESS_BASE) * PRESSURE_STIFFNESS_SLOPE) *
                   s.m_compound_stiff;
  m_roll_factor = (1.0f - PRESSURE_ROLL_LOSS * over) * s.m_compound_roll;

  const TireGrip coeffs = m_tire->GetGrip(tire_load, s.m_stiffness * m_stiff_factor,
                                          grip * s.m_grip * m_wear_grip * pressure_grip, tan_alpha,
                                          m_camber_ground);
  const TireSlip slip = TireNormaliseSlip(coeffs, tan_alpha, kappa, m_camber_ground);
  float lateral_raw = slip.lateral_raw;
  float longitudinal = slip.longitudinal;
  if (t.lifted) {
    longitudinal = 0.0f;
    lateral_raw = 0.0f;
    m_lat_slip = 0.0f;
    m_long_slip = 0.0f;
    m_load = 0.0f;
  }
  m_lat_slip = LAT_SLIP_SMOOTH_NEW * lateral_raw + LAT_SLIP_SMOOTH_KEEP * m_lat_slip;
  longitudinal = LONG_SLIP_SMOOTH_NEW * longitudinal + LONG_SLIP_SMOOTH_KEEP * m_long_slip;
  m_long_slip = longitudinal;
  const float combined = Sqrt(Sqr(longitudinal) + Sqr(slip.lateral));

  if (m_on_ground) {
    const float slide = combined * Min(1.0f, SKID_SPEED_FADE * Max(Abs(u), Abs(v_forward))) - SKID_THRESHOLD;
    m_skid = Lerp(m_skid, Max(0.0f, slide), SKID_SMOOTHING);
  } else {
    m_skid = 0.0f;
  }

  const float aligning = m_tire->GetAligningMoment(coeffs, slip.lateral);   // N*m
  m_align = ALIGN_TERM_PER_MOMENT * aligning;
  Vector3D torque;
  Vector3D::Scale(torque, t.normal, aligning);
  m_car->ApplyTorque(torque);

  const TireForce force = m_tire->GetCombinedForce(coeffs, slip, combined);
  if (!t.lifted) {
    // The slip ratio falls by this much per m/s of tread speed, through the relaxation too.
    const float ratio_per_speed = 1.0f / long_speed + w * (LONG_SLIP_LAG_SHARE * dt +
                                                           LONG_SLIP_DAMPING_SHARE * SLIP_SPEED_DAMPING);
    t.tread_stiffness = TreadChordStiffness(*m_tire, coeffs, combined) * ratio_per_speed;
  }
  m_align += ALIGN_TERM_PER_LATERAL * force.lateral;
  m_steer_feedback = STEER_FEEDBACK_PER_ALIGN * m_align;
  if (m_on_ground) {
    m_force_usage.Set(GripShare(force.lateral, tire_load, coeffs.lat_friction),
                      GripShare(force.longitudinal, tire_load, coeffs.long_friction));
  }
  m_fy_smooth = FORCE_SMOOTH_KEEP * m_fy_smooth + FORCE_SMOOTH_NEW * force.lateral;
  m_fx_smooth = FORCE_SMOOTH_KEEP * m_fx_smooth + FORCE_SMOOTH_NEW * force.longitudinal;

  // The ground pushes the tyre against its slip; the body feels it through the links of the
  // next step, the wheel's spin at once.
  Vector3D tire_force;
  Vector3D::Scale(tire_force, lateral, -force.lateral);
  Vector3D::AddScaled(tire_force, tire_force, forward, -force.longitudinal);
  if (VectorLengthSqr(tire_force) > Sqr(MAX_TIRE_FORCE)) Vector3D::SetLength(tire_force, MAX_TIRE_FORCE);
  if (t.lifted) tire_force = ZERO_VECTOR;
  t.tread_force -= Vector3D::Dot(tire_force, forward);
  m_tire_force = tire_force;
  m_car->ApplyForce(m_link_force, m_attach_world);

  // Drag of a soft surface, growing with speed up to its full share of the load, a little
  // inboard of the wheel.
  Vector3D drag_force;
  Vector3D::Scale(drag_force, velocity, DRAG_SPEED_SCALE);
  if (VectorLengthSqr(drag_force) > 1.0f) drag_force.Normalize();
  Vector3D::Scale(drag_force, drag_force, -drag * tire_load);
  Vector3D drag_point;
  Vector3D::Scale(drag_point, m_attach_world, DRAG_POINT_SHARE);
  Vector3D::AddScaled(drag_point, drag_point, m_car->GetPosition(), 1.0f - DRAG_POINT_SHARE);
  m_car->ApplyForce(drag_force, drag_point);

  t.lateral_force = force.lateral;
  t.lateral = lateral;
}

// Extra side grip for the helped driving models, applied at the centre of mass, with a drag
// of the car's sludge that grows with it.
void Wheel::ApplyArcadeSideHelp(const Tick& t) {
  if (!m_on_ground || m_car->IsHardcore()) return;
  const float share = IsPaved(m_surface) || IsShoulder(m_surface) ? SIDE_HELP_PAVED : SIDE_HELP_OTHER;
  const float speed_fade = Clamp(Sqr((m_v_long - SIDE_HELP_SPEED) / SIDE_HELP_SPEED), 0.0f, 1.0f);
  const float help_force = -t.lateral_force * share * speed_fade;
  Vector3D help;
  Vector3D::Scale(help, t.lateral, help_force);
  const Vector3D& velocity = m_car->GetVelocity();
  if (VectorLengthSqr(velocity) > SIDE_HELP_MIN_SPEED_SQR) {
    Vector3D direction = velocity;
    direction.Normalize();
    const float sideways = Abs(Vector3D::Dot(help, m_car->GetFrame().rotation.row[0]));
    Vector3D::Scale(help, help, WheelGetArcadeGrip());
    Vector3D::AddScaled(help, help, direction,
                        -SIDE_HELP_SLUDGE * m_car->GetSludge() * Min(1.0f, Sqr(help_force)) * sideways);
  }
  m_car->ApplyForce(help, m_car->GetPosition());
}

void Wheel::UpdateGeometry() {
  BG_ASSERT_TEXT(m_car != nullptr, "m_car != NULL");
  const WheelSetup& s = m_setup;
  const float c = m_compression;
  // Bump is measured against the partner of a solid axle, else against half the travel; the
  // track bar moves with both wheels of the axle.
  float bump = c - 0.5f * s.m_travel;
  float trackbar = 0.0f;
  if (m_partner != nullptr) {
    const float partner_c = m_partner->m_compression;
    bump = c - partner_c;
    trackbar = s.m_trackbar_share * (c - s.m_static_compression) +
               (1.0f - s.m_trackbar_share) * (partner_c - m_partner->m_setup.m_static_compression);
  }
  if (!m_damaged) {
    m_steer = m_steer_input + s.m_compliance_steer * m_fy_smooth + s.m_torque_steer * m_fx_smooth +
              s.m_static_toe + bump * s.m_bump_toe + trackbar * s.m_trackbar_steer;
  } else {
    // A damaged wheel ignores the steering and wobbles with its spin.
    m_steer = DegToRad(DAMAGED_TOE_PER_FORCE_DEG) / WHEEL_COMPLIANCE_FORCE * m_fy_smooth +
              DegToRad(DAMAGED_TOE_DEG) * m_side + Sin(m_spin_angle) * DegToRad(DAMAGED_WOBBLE_DEG) +
              2.0f * s.m_static_toe + bump * s.m_bump_toe;
  }
  m_heading.Set(Sin(m_steer), 0.0f, Cos(m_steer));
  m_camber = (s.m_static_camber + s.m_compliance_camber * m_fy_smooth + s.m_bump_camber * bump) * m_heading.z -
             s.m_caster * m_heading.x;
  if (m_damaged) {
    m_camber += DegToRad(DAMAGED_CAMBER_DEG) * m_side +
                m_fy_smooth * DegToRad(DAMAGED_CAMBER_PER_FORCE_DEG) / WHEEL_COMPLIANCE_FORCE;
  }
  Matrix3::LocalToWorld(m_force_axis_world, s.m_force_axis, m_car->GetFrame().rotation);
}

uint8_t Wheel::GetSurfaceClass() const {
  if (IsPaved(m_surface)) return SOUND_PAVED;
  return m_surface == 16 ? SOUND_QUIET : SOUND_LOOSE;
}

void Wheel::SetSurface(int surface, float* grip, float* drag) {
  BG_ASSERT_TEXT(grip != nullptr && drag != nullptr, "grip != NULL && drag != NULL");
  m_surface = surface;
  const SurfaceTreatment treatment = TreatmentOf(surface);
  m_effects = treatment.effects;
  m_effect_sound = treatment.sound;
  if (IsPaved(surface) && m_skid > PAVED_SKID_LIMIT) m_effects = WHEEL_EFFECT_SKID | WHEEL_EFFECT_HARD_SKID;
  if (IsShoulder(surface) && m_skid > SHOULDER_SKID_LIMIT) m_effects = WHEEL_EFFECT_SKID;
  *grip = treatment.grip;
  *drag = treatment.drag;
  if (m_blown) *drag += BLOWN_DRAG;
}

bool Wheel::ProbeGround(float x, float z, Vector3D* point, Vector3D* normal, int* surface) {
  BG_ASSERT_TEXT(point != nullptr, "point != NULL");
  point->Set(x, 0.0f, z);
  return BGTerrainProbePoint(m_car->GetTerrainCookie(), point, normal, surface);
}
