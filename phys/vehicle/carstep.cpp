// The car's per-tick dynamics: the heavy model (drivetrain, wheels, helps, aerodynamics), the
// periodic wear, heat, mass and breakdown step shared with the lite model, and the post-step
// after the host's rigid-body step (stuck push, righting, wrong way, solidity, the world box,
// status flags); also the drafting pass's operations on a car. The car module's loops call
// these once per tick for every car.
//
// Car axes: X lateral (+X to the right wheels), Y up, Z forward; a positive steer angle and a
// positive yaw rate (angular velocity . Y) both turn the nose toward +X.
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/exportutil.h"
#include "core/util.h"
#include "drivers/driver.h"
#include "drivers/driving-backwards.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/prox.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

constexpr int LF = 0;
constexpr int RF = 1;
constexpr int LR = 2;
constexpr int RR = 3;

// Damage slots read here: the front of the body (covers the grille) and the engine.
constexpr int DAMAGE_SLOT_FRONT = 0;
constexpr int DAMAGE_SLOT_ENGINE = 1;
constexpr float ENGINE_DAMAGE_POWER_LOSS = 0.5f;   // of the power at full engine damage

// ---- Drivetrain ----
constexpr float STARTER_CLUTCH_BELOW = 0.01f;      // engagement below which the starter may turn
constexpr float STARTER_THROTTLE_ABOVE = 0.6f;

// ---- Periodic step ----
constexpr int PERIODIC_TICKS_HEAVY = 1;
constexpr int PERIODIC_TICKS_LITE = 8;
constexpr float BREAKDOWN_UNITS_PER_METRE = 0.01f;   // the distance counts in units of 100 m

// The breakdown kinds by weight, drawn in this order.
struct BreakdownRow {
  CarBreakdown kind;
  float weight;
};
constexpr BreakdownRow BREAKDOWN_TABLE[] = {
    {BREAKDOWN_CANDYWRAPPER, 10.0f}, {BREAKDOWN_CLUTCH, 10.0f},   {BREAKDOWN_BRAKES, 10.0f},
    {BREAKDOWN_NONE, 10.0f},         {BREAKDOWN_STEERING, 10.0f}, {BREAKDOWN_ROUGH_ENGINE, 10.0f},
};

float BreakdownWeightSum() {
  float sum = 0.0f;
  for (const BreakdownRow& row : BREAKDOWN_TABLE) sum += row.weight;
  return sum;
}

// The row reached by subtracting weights from x (0..sum) while x stays at or above zero,
// stopping at the last row.
CarBreakdown BreakdownKindAt(float x) {
  const int last = ARRAY_N(BREAKDOWN_TABLE) - 1;
  int row = 0;
  while (row < last) {
    x -= BREAKDOWN_TABLE[row].weight;
    if (x < 0.0f) break;
    ++row;
  }
  return BREAKDOWN_TABLE[row].kind;
}

// ---- Simulation help ----
constexpr float SIM_HELP_MIN_FORWARD_SPEED = 0.1f;            // m/s
constexpr float SIM_HELP_MAX_STEER_TAN = 0.26794919f;         // tan 15 deg
constexpr float SIM_HELP_SLIDE_GAIN = 0.45f;                  // per m/s of sideways speed
constexpr float SIM_HELP_SLIDE_TAN = 0.57735026f;             // tan 30 deg: the slide of full help
constexpr float SIM_HELP_TORQUE_PER_RAD = 814.35004f / 0.5235988f;   // N*m per rad/s over 30 deg

// ---- Arcade helps ----
constexpr float ARCADE_LOW_SPEED_FULL = 8.888889f;      // m/s, low-speed term 1 at or below
constexpr float ARCADE_LOW_SPEED_NONE = 20.0f;          // m/s, 0 at or above
constexpr float ARCADE_DECEL_OVERSTEER = 4.0f;          // per g of deceleration
constexpr float ARCADE_SPIN_OVERSTEER = 10.0f;          // per unit of driven-wheel overspeed
constexpr float ARCADE_SLUDGE_PER_G = 10.0f;
constexpr float ARCADE_SLUDGE_OFFSET = 1.1f;
constexpr float ARCADE_OFF_SLUDGE_UNHELPED = 0.9f;
constexpr float ARCADE_OFF_THROTTLE_UNHELPED = 0.8f;
constexpr float ARCADE_BRAKING = 0.1f;                  // brake at which the braking limit applies
constexpr float ARCADE_OVERSTEER_FALL_KEEP = 0.95f;     // smoothing as the oversteer term falls
constexpr float ARCADE_OVERSTEER_RISE_KEEP = 0.8f;      // and as it rises
constexpr float ARCADE_STEER_SPEED = 17.777779f;        // m/s of full steering gain
constexpr float ARCADE_STEER_GAIN = 0.7f;
constexpr float ARCADE_TARGET_SHARE = 0.97f;
constexpr float ARCADE_SLIDE_GAIN_HELPED = 0.002f;
constexpr float ARCADE_SLIDE_DAMP_HELPED = 0.4f;
constexpr float ARCADE_SLIDE_DAMP_UNHELPED = 1200.0f;
constexpr float ARCADE_YAW_KEEP = 0.5f;
constexpr float ARCADE_YAW_DAMPING = 3.0f;
constexpr float ARCADE_YAW_DAMPING_LOW_SPEED = 0.3f;
constexpr float ARCADE_YAW_GAIN = 35000.0f;             // N*m per rad/s
constexpr float ARCADE_MAX_YAW_TORQUE = 16000.0f;       // N*m
constexpr float ARCADE_YAW_ARM = 70.0f;                 // m ahead of the centre of mass
constexpr int ARCADE_GROUND_WHEELS = 3;
constexpr int ARCADE_GROUND_GRACE_TICKS = 10;
constexpr float ARCADE_MIN_HEADING = 0.6f;              // dir . Z
constexpr float ARCADE_MIN_FORWARD_SPEED = 0.1f;        // m/s
constexpr float ARCADE_MAX_DRAG_SLIDE = 22.222223f;     // m/s of sideways speed
// The sliding drag: 0.305^2 x 9.5 x 15 x 1.29 N per (m/s)^2 and unit of "arcade_drag".
constexpr float ARCADE_DRAG_PER_SPEED2 = METRES_PER_FOOT * METRES_PER_FOOT * 9.5f * 15.0f * 1.29f;
constexpr float ARCADE_SUPER_BRAKE_FORCE = 5000.0f * NEWTONS_PER_POUND_FORCE;   // 5000 lbf -> N
constexpr int UPGRADE_ARCADE_HELPS = 13;

// ---- Aerodynamics ----
constexpr int AERO_GROUND_WHEELS = 3;
// A car moving backwards lifts like a wing: 22250 N at the rear axle at 88.888889 m/s.
constexpr float BACKWARDS_REAR_LIFT = 22250.0f / (88.888889f * 88.888889f);   // N per (m/s)^2
constexpr float BACKWARDS_FRONT_SHARE = 0.85f;
constexpr int DAMAGE_DRAG_FRONT_LIFT = 0;
constexpr int DAMAGE_DRAG_REAR_LIFT = 1;
constexpr int DAMAGE_DRAG_FRONT = 2;
constexpr int DAMAGE_DRAG_REAR = 3;

// ---- Post-step ----
constexpr float STUCK_DELAY = 2.0f;           // s of an unloaded rear wheel before the push
constexpr float STUCK_RAMP = 2.0f;            // s over which the push grows
constexpr float STUCK_MAX_SPEED = 2.2222223f; // m/s at which the push is gone
constexpr float STUCK_FULL_RPM = 800.0f;      // rear-wheel rpm of the full push
constexpr float STUCK_ACCEL = 15.0f;          // m/s^2 of the full push

constexpr float RIGHTING_ARM = 3.0f;          // m along the up axis
constexpr float RIGHTING_SIDE_SHIFT = 2.0f;   // m
constexpr float RIGHTING_UNSET_BELOW = -600.0f;   // m: no target height yet
constexpr float RIGHTING_RISE_SPEED = 2.5f;   // m/s
constexpr float RIGHTING_GRAVITY = 9.81f;     // m/s^2
constexpr float RIGHTING_HEIGHT_SCALE = 0.5f; // m of shortfall for one weight of lift
constexpr float RIGHTING_UPRIGHT = 0.707f;    // up axis y
constexpr float RIGHTING_MAX_TIME = 17.5f;    // s

constexpr float SOLIDITY_FROZEN_AFTER = 6.2f;   // s: the fade-in stops changing
constexpr float SOLIDITY_FADE_TIME = 6.0f;      // s
constexpr float SOLIDITY_START = 0.15f;
constexpr float SOLIDITY_NEAR_CAR = 6.35f;      // m: the fade-in waits while a car is closer

constexpr float SHIFT_LIGHT_NEAR_SHARE = 0.9f;
constexpr int ENGINE_STATE_WHEEL_LIGHT = 2;     // shown with the damaged-wheel light
constexpr int ENGINE_STATE_HOT_LIGHT = 3;       // shown with the hot-engine light

// Anti-roll bar force of rate k between left and right wheels, whose attach heights differ
// by offset; a wheel off the ground lets the bar wind up against the other wheel's spring.
float SwayForce(float k, const Wheel& left, const Wheel& right, float offset) {
  const bool left_down = left.IsOnGround();
  const bool right_down = right.IsOnGround();
  const float cl = left.GetCompression();
  const float cr = right.GetCompression();
  if (left_down && right_down) return k * (cl - cr + offset);
  if (left_down) return cl * right.GetSpring() * k / (right.GetSpring() + k);
  if (right_down) return -cr * left.GetSpring() * k / (left.GetSpring() + k);
  return 0.0f;
}

void ApplySwayBar(float k, Wheel& left, Wheel& right, float offset) {
  const float force = SwayForce(k, left, right, offset);
  left.SetSwayForce(force);
  right.SetSwayForce(-force);
}

}  // namespace

// ---- Heavy model --------------------------------------------------------------------------

void Car::StepHeavy() {
  m_front_steer_feedback = 0.0f;
  SetFullCollision(true);
  StepDrivetrain();
  StepWheels();
  StepPeriodic();
  if (!m_hardcore) {
    if (m_arcade_stability_help) {
      ApplyArcadeHelps();
    } else {
      if (m_arcade_braking_help) ApplyArcadeHelps();
      ApplySimHelp();
    }
  }
  StepAero();
  m_low_speed_mode = false;
}

void Car::StepDrivetrain() {
  m_engine_stopped = m_engine.IsNotRunning();
  if (m_engine.IsNotRunning() && m_clutch_part.GetEngagement() < STARTER_CLUTCH_BELOW &&
      !m_engine.IsFuelCut() && m_throttle > STARTER_THROTTLE_ABOVE) {
    m_engine.CheckStarter();
  }
  if (IsEngineStalled()) SetThrottle(1.0f);

  m_transmission.SetThrottle(m_throttle);
  m_transmission.SetClutchPedal(m_clutch_pedal);
  m_transmission.UpdateShift(m_clutch_help, m_auto_shift, m_speed);
  m_engine.UpdateFuelFeed(m_fuel, m_speed, m_clutch_part.GetEngagement(), m_backfire);
  m_forward_speed = m_speed_per_rpm * m_transmission.GetOutputRPM();   // rpm -> m/s
  m_clutch_part.Update();

  // Only positive power burns fuel: a coasting engine gives none back.
  const float fuel_factor = m_arcade_stability_help ? CarGetTunables().st_hlp_fuel_factor : 1.0f;
  m_fuel -= m_engine.FuelUsed(m_fuel_consumption, SECONDS_PER_TICK) * m_wear_factor * fuel_factor;
  if (m_fuel < 0.0f) m_fuel = 0.0f;

  m_rpm = m_engine.GetRPM();
  m_cur_gear = m_transmission.GetSelectedGear();
  m_shown_gear = m_transmission.GetEngagedGear();
}

void Car::StepWheels() {
  float brake[WHEELS_PER_CAR] = {m_brake, m_brake, Max(m_brake, m_handbrake),
                                 Max(m_brake, m_handbrake)};
  ApplyStabilityBraking(brake);
  if (m_handbrake > 0.1f) {
    // A negative demand tells the wheel that the handbrake holds it.
    brake[LR] = -brake[LR];
    brake[RR] = -brake[RR];
  }
  for (int i = 0; i < WHEELS_PER_CAR; ++i) m_wheels[i].SetBrake(brake[i]);

  // The wheels of an axle feel the same surface bumps.
  m_wheels[LF].SetBumpPhase(m_wheels[RF].GetBumpPhase());
  m_wheels[RR].SetBumpPhase(m_wheels[LR].GetBumpPhase());
  for (Wheel& wheel : m_wheels) wheel.Step();

  ApplySwayBar(m_front_sway, m_wheels[LF], m_wheels[RF], m_front_sway_offset);
  ApplySwayBar(m_rear_sway, m_wheels[LR], m_wheels[RR], m_rear_sway_offset);
  m_front_steer_feedback = m_wheels[LF].GetSteerFeedback() + m_wheels[RF].GetSteerFeedback();
}

// ---- Periodic step (both models) ----------------------------------------------------------

void Car::StepPeriodic() {
  const int period = m_heavy_physics ? PERIODIC_TICKS_HEAVY : PERIODIC_TICKS_LITE;
  // The counter starts at the car's number to spread the field's work over the ticks; a
  // number above the period must run at once, not wait for a count it has already passed.
  m_periodic_count += 1;
  if (m_periodic_count < period) return;
  m_periodic_count = 0;
  const float dt = static_cast<float>(period) * SECONDS_PER_TICK;

  if (m_heavy_physics) {
    for (Wheel& wheel : m_wheels) wheel.UpdateWear(dt);
  }
  const float blockage = Min(1.0f, m_spoiler + m_damage_amount[DAMAGE_SLOT_FRONT]);
  m_engine.UpdateThermal(dt, m_speed, blockage, m_fuel);
  SetMass(m_base_mass + m_fuel * FUEL_KG_PER_LITRE);   // l of fuel -> kg
  m_engine.SetPowerMult(m_power_factor *
                        (1.0f - m_damage_amount[DAMAGE_SLOT_ENGINE] * ENGINE_DAMAGE_POWER_LOSS));

  m_breakdown_dist += Abs(m_speed) * dt * BREAKDOWN_UNITS_PER_METRE;
  if (m_breakdown_dist > 1.0f) {
    m_breakdown_dist -= 1.0f;
    if (m_breakdown_dist > 1.0f) m_breakdown_dist = 0.0f;   // at most one roll per pass
    RollForBreakdown();
  }
}

// One roll per 100 m. The kind is drawn whenever a breakdown happens, the kind without an
// effect included, so that the physics stream stays in step whatever the table holds.
void Car::RollForBreakdown() {
  const float u = BGRandomFloat(RANDOM_STREAM_PHYSICS, 0.0f, 1.0f);
  if (!(u < m_breakdown_chance)) return;
  const float x = BGRandomFloat(RANDOM_STREAM_PHYSICS, 0.0f, 1.0f) * BreakdownWeightSum();
  const CarBreakdown kind = BreakdownKindAt(x);
  if (kind != BREAKDOWN_NONE) ApplyRandomBreakdown(kind);
}

// ---- Helps --------------------------------------------------------------------------------

// A yaw torque toward the yaw rate that the steering asks for, growing with a moderate slide.
void Car::ApplySimHelp() {
  if (m_wheels[LF].IsDamaged() || m_wheels[RF].IsDamaged()) return;
  const Matrix3& axes = m_frame.rotation;
  const float forward = Vector3D::Dot(m_velocity, axes.row[2]);
  if (forward < SIM_HELP_MIN_FORWARD_SPEED) return;
  const float yaw = Vector3D::Dot(m_av, axes.row[1]);
  const float wheelbase = m_front_axle.z - m_rear_axle.z;
  const float steer = 0.5f * (m_wheels[LF].GetSteerInput() + m_wheels[RF].GetSteerInput());
  const float steer_tan = Clamp(Tan(steer), -SIM_HELP_MAX_STEER_TAN, SIM_HELP_MAX_STEER_TAN);
  const float target = forward * steer_tan / wheelbase;   // rad/s

  const float sideways = Vector3D::Dot(m_velocity, axes.row[0]);
  const float slide_sign = Clamp(sideways * SIM_HELP_SLIDE_GAIN, -1.0f, 1.0f);
  float help = Max(0.0f, (target - yaw) * SignedSmoothStep(slide_sign));
  const float beta = Abs(sideways / Max(Vector3D::Length(m_velocity), 1.0f));
  const float t = SIM_HELP_SLIDE_TAN;
  help *= Max(0.0f, (2.0f * t * beta - beta * beta) / (t * t));

  ApplyTorque(Vector3D(0.0f, (target - yaw) * help * SIM_HELP_TORQUE_PER_RAD, 0.0f));
}

void Car::ApplyArcadeHelps() {
  const CarTunables& tune = CarGetTunables();
  const bool braking_help = m_arcade_braking_help;
  const bool stability_help = m_arcade_stability_help;
  const float wheel_speed = m_forward_speed;
  const float speed = m_speed;
  const Matrix3& axes = m_frame.rotation;

  const float spin = Max(0.0f, wheel_speed / Max(speed, 1.0f) - 1.0f);
  const float low = LerpRemap(1.0f, 0.0f, ARCADE_LOW_SPEED_FULL, ARCADE_LOW_SPEED_NONE, speed);
  float x = Clamp(-m_g_long * ARCADE_DECEL_OVERSTEER + spin * ARCADE_SPIN_OVERSTEER +
                      (braking_help ? tune.arcade_oversteer_bias : 0.0f),
                  0.0f, 1.0f);

  const float y = Clamp(m_g_long * ARCADE_SLUDGE_PER_G + ARCADE_SLUDGE_OFFSET, 0.0f, 1.0f);
  const float sludge_off = tune.arcade_off_sludge * (braking_help ? 1.0f : ARCADE_OFF_SLUDGE_UNHELPED);
  const float sludge_on = braking_help ? tune.arcade_sludge : 0.0f;
  m_sludge = Lerp(sludge_off, sludge_on, y);

  x = Min(x, m_brake >= ARCADE_BRAKING
                 ? tune.arcade_brake_oversteer
                 : tune.arcade_off_throttle * (braking_help ? 1.0f : ARCADE_OFF_THROTTLE_UNHELPED));
  x = Min(1.0f, x + low);
  x = Max(braking_help ? tune.arcade_on_throttle : 0.0f, x);

  const float old = m_help_oversteer;
  const float keep = x <= old ? ARCADE_OVERSTEER_FALL_KEEP : ARCADE_OVERSTEER_RISE_KEEP;
  m_help_oversteer = keep * old + (1.0f - keep) * x;
  const float o = m_help_oversteer;

  const float yaw = Vector3D::Dot(m_av, axes.row[1]);
  const float wheelbase = m_front_axle.z - m_rear_axle.z;
  const float gain = 1.0f + Clamp(wheel_speed / ARCADE_STEER_SPEED, 0.0f, 1.0f) * ARCADE_STEER_GAIN;
  const float steer = 0.5f *
                      (m_wheels[LF].GetSteerInput() + m_wheels[RF].GetSteerInput() -
                       2.0f * m_steer_offset) *
                      gain;
  float target = ARCADE_TARGET_SHARE * Max(wheel_speed, 0.0f) * Tan(steer) / wheelbase;

  Vector3D dir = m_velocity;
  if (VectorLengthSqr(dir) > 1.0f) dir.Normalize();
  const float cz = Vector3D::Dot(dir, axes.row[2]);
  const float slide = 1.0f - cz;
  const float cx = Vector3D::Dot(dir, axes.row[0]);
  if (slide > 0.0f) {
    const float a = ARCADE_SLIDE_GAIN_HELPED * o + (1.0f - o);
    const float b = ARCADE_SLIDE_DAMP_HELPED * o + ARCADE_SLIDE_DAMP_UNHELPED * (1.0f - o);
    if (target * -cx >= 0.0f) target *= Max(0.0f, 1.0f - b * slide);
    target += (cx < 0.0f ? -slide : slide) * a;
  }

  m_help_yaw = ARCADE_YAW_KEEP * m_help_yaw + (1.0f - ARCADE_YAW_KEEP) * target;
  const float error =
      m_help_yaw - yaw - yaw * ARCADE_YAW_DAMPING * (1.0f - ARCADE_YAW_DAMPING_LOW_SPEED * low);
  const float yaw_force =
      Clamp(error * ARCADE_YAW_GAIN, -ARCADE_MAX_YAW_TORQUE, ARCADE_MAX_YAW_TORQUE) / ARCADE_YAW_ARM;

  bool ground;
  if (CountWheelsOnGround() >= ARCADE_GROUND_WHEELS) {
    m_help_ground_ticks = ARCADE_GROUND_GRACE_TICKS;
    ground = true;
  } else {
    ground = m_help_ground_ticks > 0;
    if (ground) --m_help_ground_ticks;
  }
  if (m_wheels[LF].IsDamaged() || m_wheels[RF].IsDamaged()) ground = false;
  for (const Wheel& wheel : m_wheels)
    if (wheel.IsTireBlown()) ground = false;

  const Vector3D& origin = GetPosition();
  if (cz > ARCADE_MIN_HEADING && ground &&
      Vector3D::Dot(m_velocity, axes.row[2]) > ARCADE_MIN_FORWARD_SPEED) {
    if (stability_help && wheel_speed > ARCADE_MIN_FORWARD_SPEED) {
      Vector3D force;
      Vector3D::Scale(force, axes.row[0], yaw_force * tune.arcade_total_yaw_force);
      Vector3D point;
      Vector3D::AddScaled(point, origin, axes.row[2], ARCADE_YAW_ARM);
      ApplyForce(force, point);
    }
    const float slide_speed = Min(Abs(Vector3D::Dot(m_velocity, axes.row[0])), ARCADE_MAX_DRAG_SLIDE);
    Vector3D drag;
    Vector3D::Scale(drag, m_velocity,
                    -slide_speed * slide_speed * tune.arcade_drag * ARCADE_DRAG_PER_SPEED2 /
                        Max(1.0f, Vector3D::Length(m_velocity)));
    ApplyForce(drag, origin);
  }
  if (ground) {
    Vector3D brake;
    Vector3D::Scale(brake, dir,
                    -Abs(cz) * m_brake * ARCADE_SUPER_BRAKE_FORCE *
                        m_upgrades.factor[UPGRADE_ARCADE_HELPS] * tune.arcade_super_brake);
    ApplyForce(brake, origin);
  }
}

// ---- Aerodynamics -------------------------------------------------------------------------

void Car::StepAero() {
  const Matrix3& axes = m_frame.rotation;
  Vector3D air;   // the air's speed past the car: the draft wind lowers it
  Vector3D::Sub(air, m_velocity, m_draft_wind);
  Matrix3::ToLocal(m_air_velocity, air, axes);

  if (CountWheelsOnGround() < AERO_GROUND_WHEELS) {
    // Tumbling: each axis of the body on its own, at the centre of pressure.
    const Vector3D& a = m_air_velocity;
    const Vector3D local(-a.x * Abs(a.x) * m_lat_drag, -a.y * Abs(a.y) * m_vert_drag,
                         -a.z * Abs(a.z) * m_drag);
    Vector3D force;
    Matrix3::LocalToWorld(force, local, axes);
    Vector3D pressure_point;
    LocalPointToWorld(pressure_point, m_center_of_pressure);
    ApplyForce(force, pressure_point);
  } else {
    const Vector3D& a = m_air_velocity;
    const float magnitude = Sqrt(Sqr(a.z * m_drag) + Sqr(a.y * m_vert_drag) + Sqr(a.x * m_lat_drag));
    Vector3D force;
    Vector3D::Scale(force, air, -magnitude);
    ApplyForce(force, GetPosition());
  }

  // Lift on the ground speed, spoiler drag on the velocity; negative lift presses down.
  const float ground_speed = Vector3D::Dot(m_velocity, axes.row[2]);
  const float speed = Vector3D::Length(m_velocity);
  float front_lift = m_front_lift;
  float rear_lift = m_rear_lift;
  if (ground_speed < 0.0f) {
    rear_lift = BACKWARDS_REAR_LIFT;
    front_lift = BACKWARDS_FRONT_SHARE * BACKWARDS_REAR_LIFT;
  }
  front_lift += m_damage_drag[DAMAGE_DRAG_FRONT_LIFT];
  rear_lift += m_damage_drag[DAMAGE_DRAG_REAR_LIFT];
  const float front_drag = m_front_spoiler_drag + m_damage_drag[DAMAGE_DRAG_FRONT];
  const float rear_drag = m_rear_spoiler_drag + m_damage_drag[DAMAGE_DRAG_REAR];
  const float ground_speed_sqr = ground_speed * ground_speed;

  Vector3D point;
  Vector3D force;
  Vector3D::Scale(force, axes.row[1], ground_speed_sqr * front_lift);
  Vector3D::AddScaled(force, force, m_velocity, -speed * front_drag);
  LocalPointToWorld(point, m_front_axle);
  ApplyForce(force, point);
  Vector3D::Scale(force, axes.row[1], ground_speed_sqr * rear_lift);
  Vector3D::AddScaled(force, force, m_velocity, -speed * rear_drag);
  LocalPointToWorld(point, m_rear_axle);
  ApplyForce(force, point);
}

// ---- Post-step ----------------------------------------------------------------------------

void Car::PostStep() {
  AdvancePitTasks(SECONDS_PER_TICK);
  m_speed = Vector3D::Length(m_velocity);
  ApplyStuckPush();
  if (m_backfire.pending) {
    RecordBackfire();
    m_backfire.pending = false;
  }
  if (m_righting_time > 0.0f) ApplyRightingLift();
  UpdateWrongWay();
  UpdateSolidity();
  if (!IsInBounds()) {
    const Vector3D& p = GetPosition();
    BGLog("%s: [%f %f %f] out of bounds. teleporting to line.", m_tag, static_cast<double>(p.x),
          static_cast<double>(p.y), static_cast<double>(p.z));
    DeityResetCar(this);
  }
  UpdateStatusFlags();
}

// A heavy car hung up by its rear wheels is pushed the way they spin, up to 15 x its mass in
// newtons once it has been stuck for 4 s.
void Car::ApplyStuckPush() {
  if (m_heavy_physics && (m_wheels[LR].IsUnloaded() || m_wheels[RR].IsUnloaded())) {
    m_stuck_time += SECONDS_PER_TICK;
  } else {
    m_stuck_time = 0.0f;
  }
  if (!(m_stuck_time > STUCK_DELAY)) return;
  const float slow = Clamp(1.0f - m_speed / STUCK_MAX_SPEED, 0.0f, 1.0f);
  const float ramp = Clamp((m_stuck_time - STUCK_DELAY) / STUCK_RAMP, 0.0f, 1.0f);
  const float left_rpm = m_wheels[LR].GetRPM();
  const float right_rpm = m_wheels[RR].GetRPM();
  const float rpm = Abs(left_rpm) > Abs(right_rpm) ? left_rpm : right_rpm;
  const float spin = Clamp(Abs(rpm) / STUCK_FULL_RPM, 0.0f, 1.0f);
  const float push = slow * ramp * spin * STUCK_ACCEL * m_mass * SignOf(rpm);
  if (push == 0.0f) return;
  Vector3D force;
  Vector3D::Scale(force, m_frame.rotation.row[2], push);
  ApplyForce(force, GetPosition());
}

// Lifts a point 3 m up the car's own up axis, shifted toward the side that rolls it back, to
// a target height that rises at 2.5 m/s.
void Car::ApplyRightingLift() {
  const Matrix3& axes = m_frame.rotation;
  Vector3D point;
  Vector3D::AddScaled(point, GetPosition(), axes.row[1], RIGHTING_ARM);
  if (m_righting_height < RIGHTING_UNSET_BELOW) m_righting_height = point.y;
  const float side = axes.row[0].y <= 0.0f ? -RIGHTING_SIDE_SHIFT : RIGHTING_SIDE_SHIFT;
  Vector3D::AddScaled(point, point, axes.row[0], side * Abs(axes.row[1].y));
  Vector3D point_velocity;
  GetPointVelocity(point_velocity, point);
  m_righting_height += (RIGHTING_RISE_SPEED - point_velocity.y) * SECONDS_PER_TICK;
  const float lift =
      Max(0.0f, (m_righting_height - point.y) * m_mass * RIGHTING_GRAVITY / RIGHTING_HEIGHT_SCALE);
  ApplyForce(Vector3D(0.0f, lift, 0.0f), point);

  m_righting_time += SECONDS_PER_TICK;
  if (axes.row[1].y > RIGHTING_UPRIGHT || m_righting_time > RIGHTING_MAX_TIME) m_righting_time = 0.0f;
}

// A local car whose driver plays by the race's rules feeds its wrong-way detector with its
// speed along the track line; the detector's verdict is the condition's wrong-way bit.
void Car::UpdateWrongWay() {
  LocalCar* local = AsLocalCar(this);
  if (local == nullptr || local->GetDriver() == nullptr || m_wrong_way == nullptr) return;
  if ((local->GetDriver()->GetFlags() & DRIVER_FLAG_RACE_RULES) != 0 &&
      PhysicsGetRaceMode() == RM_RACE && m_proxy != nullptr && m_proxy->GetCenterLine() != nullptr) {
    m_wrong_way->Update(m_proxy->GetCenterLine()->GetLonSpeed());
  }
  SetConditionBit(CAR_CONDITION_WRONG_WAY, m_wrong_way->IsDrivingBackwards());
}

// Solidity fades in over 6 s from a restart; the clock waits while the condition word is set
// or another car is within 6.35 m.
void Car::UpdateSolidity() {
  const bool was_collidable = IsCollidable();
  const float now = PhysicsGetElapsedSeconds();
  if (m_condition != 0) m_ghost_time = now;
  const float t = now - m_ghost_time;
  if (t >= SOLIDITY_FROZEN_AFTER) return;
  m_solidity = t >= SOLIDITY_FADE_TIME
                   ? 1.0f
                   : (Sqr(t / SOLIDITY_FADE_TIME) + SOLIDITY_START) / (1.0f + SOLIDITY_START);
  // A car outside the proximity table (none, or the trailing ghost car) has no neighbour.
  if (g_proxer != nullptr && m_number >= 0 && m_number < g_proxer->GetObjectCount()) {
    const ProxerDelta* nearest = g_proxer->GetNearestPair(m_number, 0);
    if (nearest != nullptr && nearest->dist_sqr < Sqr(SOLIDITY_NEAR_CAR)) m_ghost_time += SECONDS_PER_TICK;
  }
  if (IsCollidable() != was_collidable) MarkCollisionDirty();
}

void Car::UpdateStatusFlags() {
  uint16_t flags = 0;
  if (m_repair_pending) flags |= CAR_STATUS_REPAIR_PENDING;
  if (m_driver_signal) flags |= CAR_STATUS_DRIVER_SIGNAL;
  if (m_teleported) flags |= CAR_STATUS_TELEPORTED;
  if (m_engine_stopped) flags |= CAR_STATUS_ENGINE_STOPPED;
  if (m_body_part_changed) flags |= CAR_STATUS_BODY_PART_CHANGED;
  const float shift_light = m_engine.GetShiftLightRPM();
  if (m_rpm > SHIFT_LIGHT_NEAR_SHARE * shift_light) {
    flags |= CAR_STATUS_SHIFT_LIGHT_NEAR;
    if (m_rpm > shift_light) flags |= CAR_STATUS_SHIFT_LIGHT;
  }
  for (const Wheel& wheel : m_wheels)
    if (wheel.IsDamaged()) flags |= CAR_STATUS_WHEEL_DAMAGED;
  const int engine_state = m_engine.GetDamageState();
  if (engine_state == ENGINE_STATE_HOT_LIGHT || IsEngineOverheating()) flags |= CAR_STATUS_ENGINE_HOT;
  if (engine_state == ENGINE_STATE_WHEEL_LIGHT) flags |= CAR_STATUS_WHEEL_DAMAGED;
  flags |= GetPitRoadFlags();
  m_status_flags = flags;
}

// ---- Drafting -----------------------------------------------------------------------------

// Cars close together change each other's air, as a wind per car that the next tick's
// aerodynamics subtract from the car's velocity: the car behind runs in the wake of the car
// ahead (tail wind), pushes it when close (the car ahead meets a tail wind too), and slows it
// from the side-draft spot at its rear quarter (head wind). Pair positions are the proximity
// table's: dl is the car ahead minus the car behind, x lateral, y along the track.

bool g_anti_torque = true;

namespace {

constexpr float WAKE_FULL_SPEED = 88.888889f;    // m/s (200 mph): the wake is at full length
constexpr float WAKE_FULL_LENGTH = 98.03571f;    // m
constexpr float WAKE_HALF_WIDTH = 1.5250001f;    // m, right behind the car ahead
constexpr float WAKE_WIDENING = 0.3f;            // the half width grows by this share to the far end
constexpr float TAIL_WIND_SHARE = 0.1575f;       // of the car ahead's velocity, right behind it
constexpr float PUSH_SHARE = 0.09f;              // of the car behind's velocity, right behind
constexpr float PUSH_REACH = 0.3f;               // of the wake length
constexpr float SIDE_DRAFT_LATERAL = 0.305f + 1.905f;   // m off the car ahead's line
constexpr float SIDE_DRAFT_BEHIND = 4.114f;      // m behind the car ahead
constexpr float SIDE_DRAFT_REACH = 0.61f;        // m from the spot: nothing beyond
constexpr float SIDE_DRAFT_FULL = 0.305f;        // m from the spot: full effect within
constexpr float SIDE_DRAFT_HEAD_WIND = 0.3f;     // of the car ahead's own velocity
constexpr float DRAFT_FACTOR_UNIT = 0.1f;        // a forward wind of 10 % of the car's speed

Vec2 CarDraftGetDelta(const Car* behind_car, const Car* ahead_car) {
  Proxer* proxer = Proxer::GetGlobal();
  const int behind = behind_car->GetNumber();
  const int ahead = ahead_car->GetNumber();
  // The table checks only the first index of a pair.
  BG_ASSERT(ahead >= 0 && ahead < proxer->GetObjectCount());
  const ProxerDelta* pair = proxer->GetPair(behind, ahead);
  return pair->GetDl(behind);
}

void CarDraftWake(const Vec2& dl, Car* behind_car, Car* ahead_car) {
  const float length = WAKE_FULL_LENGTH * Min(1.0f, ahead_car->GetSpeed() / WAKE_FULL_SPEED);
  if (!(length > 0.0f) || dl.y < 0.0f || dl.y > length) return;
  const float reach = dl.y / length;   // 0 right behind, 1 at the end of the wake
  const float half_width = WAKE_HALF_WIDTH * (1.0f + WAKE_WIDENING * reach);
  if (Abs(dl.x) > half_width) return;
  const float across = Sqr(dl.x / half_width);
  behind_car->AddDraftWind(ahead_car->GetVelocity(), (1.0f - reach) * (1.0f - across) * TAIL_WIND_SHARE);
  const float push = Max(0.0f, 1.0f - reach / PUSH_REACH) * (1.0f - across) * PUSH_SHARE;
  if (push > 0.0f) ahead_car->AddDraftWind(behind_car->GetVelocity(), push);
}

void CarDraftSide(const Vec2& dl, Car* ahead_car) {
  const float dx = Abs(dl.x) - SIDE_DRAFT_LATERAL;
  const float dy = dl.y - SIDE_DRAFT_BEHIND;
  if (dx > SIDE_DRAFT_REACH || dy > SIDE_DRAFT_REACH) return;
  const float distance = Sqrt(Sqr(dx) + Sqr(dy));
  const float t = LerpRemap(1.0f, 0.0f, SIDE_DRAFT_FULL, SIDE_DRAFT_REACH, distance);
  if (t <= 0.0f) return;
  Vector3D head_wind;
  Vector3D::Scale(head_wind, ahead_car->GetVelocity(), -SIDE_DRAFT_HEAD_WIND);
  ahead_car->AddDraftWind(head_wind, t);
}

void CarDraftStep(Car* behind_car, Car* ahead_car) {
  BG_ASSERT(ahead_car != behind_car);
  const Vec2 dl = CarDraftGetDelta(behind_car, ahead_car);
  CarDraftWake(dl, behind_car, ahead_car);
  CarDraftSide(dl, ahead_car);
}

}  // namespace

void Car::DraftWith(Car* ahead) { CarDraftStep(this, ahead); }

// Each tick starts every car with still air.
void CarDraftBegin(Car* car) {
  car->m_draft_wind = ZERO_VECTOR;
  car->m_draft_factor = 0.0f;
}

// The pass hands the later car in lap order first; dl decides which of the two is ahead.
void CarDraftPair(Car* behind, Car* ahead) { behind->DraftWith(ahead); }

void CarDraftEnd(Car* car) {
  if (!(car->m_speed > 0.0f)) {
    car->m_draft_factor = 0.0f;
    return;
  }
  const float forward_wind = Vector3D::Dot(car->m_draft_wind, car->GetFrame().rotation.row[2]);   // m/s
  car->m_draft_factor = Max(0.0f, forward_wind / car->m_speed / DRAFT_FACTOR_UNIT);
}

PHYS_EXPORT void CarDisableAntiTorque(void) { g_anti_torque = false; }
