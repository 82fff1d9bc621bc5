#include "vehicle/wheel.h"

#include "core/bglog.h"
#include "core/exportutil.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "sim/physics.h"
#include "vehicle/car.h"
#include "vehicle/layout.h"
#include "vehicle/tire.h"

namespace {

float g_arcade_grip = 1.0f;

// A tread zone's heat node: specific heat J/(kg*K), mass kg, thickness m, area m^2,
// conductivity W/(m*K).
constexpr float TREAD_SPECIFIC_HEAT = 1000.0f;
constexpr float TREAD_ZONE_MASS = 20.0f / 3.0f;
constexpr float TREAD_THICKNESS = 0.1f;
constexpr float TREAD_AREA = 0.36f;
constexpr float TREAD_CONDUCTIVITY = 50.0f;

constexpr float GRAVITY = 9.81f;                // m/s^2
constexpr float DIAMETER_PER_RADIUS = 2.0f;
constexpr float SECONDS_PER_MINUTE = 60.0f;
constexpr float UNLOADED_TRAVEL_SHARE = 0.2f;   // of the travel: less compression is unloaded

// Indexes of the host's garage set-up: five floats per wheel from WHEEL_SETTINGS, then the
// car-wide ones.
constexpr int SETUP_WHEEL_SETTINGS = 8;
constexpr int SETUP_FLOATS_PER_WHEEL = 5;
constexpr int SETUP_SPRING = 0;          // of the wheel's five
constexpr int SETUP_BUMP = 1;
constexpr int SETUP_REBOUND = 2;
constexpr int SETUP_CAMBER = 3;
constexpr int SETUP_COLD_PRESSURE = 4;   // psi
constexpr int SETUP_FRONT_RIDE = 2;
constexpr int SETUP_REAR_RIDE = 6;
constexpr int SETUP_BRAKE_BIAS = 29;     // front share of the brake
constexpr int SETUP_LEFT_WEIGHT = 39;    // fraction of the weight on the left wheels
constexpr int SETUP_FRONT_WEIGHT = 40;   // fraction on the front wheels
constexpr int SETUP_LEFT_REAR_RC = 43;   // in, rear roll-centre height; 0 keeps the file's
constexpr int SETUP_RIGHT_REAR_RC = 44;
constexpr int SETUP_RIGHT_RIDE = 45;     // in added to the right wheels' ride

// Indexes of the car's upgrades.
constexpr int UPGRADE_FRONT_GRIP = 7;
constexpr int UPGRADE_REAR_GRIP = 8;
constexpr int UPGRADE_FRONT_COMPLIANCE_CAMBER = 11;   // deg per 1000 lb added
constexpr int UPGRADE_REAR_COMPLIANCE_CAMBER = 12;
constexpr int UPGRADE_BRAKE = 13;

// Set-up constants.
constexpr float MIN_RIDE = 0.127f;                 // m
constexpr float DEFAULT_REAR_CAMBER_DEG = 1.8f;    // both rear wheels, same sign
constexpr float FRONT_TOE_DEG = 0.1f;
constexpr float REAR_TOE_DEG = 0.02f;
constexpr float DAMPER_HIGH_SPEED_BUMP_SHARE = 0.6f;
constexpr float TRACKBAR_DEFAULT_TRACK_SHARE = 0.7f;    // of the track width
constexpr float AXLE_ARM_DEFAULT_WHEELBASE_SHARE = 0.5f;
constexpr float DRAG_PER_WHEEL_SHARE = 0.25f;           // rolling and bearing drag per wheel
constexpr float DRIVELINE_INERTIA = 10.0f;              // kg*m^2 on a driven wheel
constexpr float FRONT_DRIVEN_BELOW = 0.9f;              // torque_balance: rear share
constexpr float REAR_DRIVEN_ABOVE = 0.1f;
constexpr float PRESSURE_RATE = 350.39368f;             // N/m per psi
constexpr float PRESSURE_RATE_ZERO = 25.0f;             // psi at which the pressure spring is 0
constexpr float UNSPRUNG_EXTRA = 9.09f;                 // added to the file's "mass"
constexpr float RUMBLE_TIRE_RATE = 350393.69f;          // N/m
constexpr float RUMBLE_SPEED_A = 26.666666f;            // m/s
constexpr float RUMBLE_SPEED_B = 71.111115f;            // m/s

// How far each compound factor moves toward 1 / hardness.
constexpr float COMPOUND_WEAR_SHARE = 0.5f;
constexpr float COMPOUND_GRIP_SHARE = 0.7f;
constexpr float COMPOUND_STIFF_SHARE = 0.3f;
constexpr float COMPOUND_HEAT_SHARE = 1.1f;
constexpr float COMPOUND_ROLL_SHARE = 0.3f;

// The brake's heat node, in the same units.
constexpr float BRAKE_SPECIFIC_HEAT = 900.0f;
constexpr float BRAKE_MASS = 2.0f;
constexpr float BRAKE_THICKNESS = 0.06f;
constexpr float BRAKE_AREA = 0.1f;
constexpr float BRAKE_CONDUCTIVITY = 80.4f;

constexpr int KEY_SIZE = 32;

// The formatted key with the side letter ('l' or 'r') and, when axle is not 0, the axle
// letter ('f' or 'r').
void CornerKey(char* dst, const char* prefix, char side, char axle) {
  if (axle != 0) {
    StringNPrintf(dst, KEY_SIZE, "%s_%c%c", prefix, side, axle);
  } else {
    StringNPrintf(dst, KEY_SIZE, "%s_%c", prefix, side);
  }
}

}  // namespace

// ---- Construction and identity ------------------------------------------------------------

Wheel::Wheel() : m_side(UnsetFloat()) {
  m_brake_heat.Init(BRAKE_SPECIFIC_HEAT, BRAKE_MASS, BRAKE_THICKNESS, BRAKE_AREA, BRAKE_CONDUCTIVITY);
  for (HeatMass& zone : m_tread) {
    zone.Init(TREAD_SPECIFIC_HEAT, TREAD_ZONE_MASS, TREAD_THICKNESS, TREAD_AREA, TREAD_CONDUCTIVITY);
  }
  // Wear stays at the least factor the game allows until the car's initialisation passes its
  // own (a wheel may be built before there are game options to read).
  m_wear_rate = 1.0f;
  Reset();
}

// A failed library frees nothing: the tyre pool of a failed race is left as it is.
Wheel::~Wheel() {
  if (!BGIsDLLFailed()) ReleaseTire();
}

void Wheel::ReleaseTire() {
  if (m_tire == nullptr) return;
  m_tire->Release();
  m_tire = nullptr;
}

void Wheel::SetupTire(Car* car, const CarLayout* layout, int index) {
  BG_ASSERT_TEXT(car != nullptr, "car != NULL");
  BG_ASSERT_TEXT(layout != nullptr, "layout != NULL");
  BG_ASSERT(index >= 0 && index < WHEELS_PER_CAR);
  // Once per car: a second acquisition would leak the first reference.
  BG_ASSERT_TEXT(m_tire == nullptr, "m_tire == NULL");
  m_index = index;
  m_car = car;
  m_car_number = car->GetNumber();
  m_side = (index == 0 || index == 2) ? -1.0f : 1.0f;

  const bool front = index < 2;
  BGValueTable axle = front ? layout->front : layout->rear;
  const float aspect = BGValueTableMustGetReal(axle, "aspect");   // per cent
  const float width = BGValueTableMustGetReal(axle, "width");     // mm
  // The size key takes the radius the wheel has before this call.
  m_tire = TireAcquire(width, aspect, m_radius * DIAMETER_PER_RADIUS / METRES_PER_INCH, axle);

  const float diameter = BGValueTableMustGetReal(axle, "tire_diameter");   // in
  BG_ASSERT_TEXT(diameter > 0.0f, "tire_diameter > 0");
  m_radius = diameter * METRES_PER_INCH / DIAMETER_PER_RADIUS;             // in -> m
  if (BGValueTableHasValue(layout->track, "tire_stagger")) {
    // Inches of circumference: right tyres grow, left ones shrink.
    const float stagger = BGValueTableMustGetReal(layout->track, "tire_stagger");
    m_radius += stagger * METRES_PER_INCH / WHEEL_FULL_TURN * m_side / DIAMETER_PER_RADIUS;
  }
  BG_ASSERT(m_radius > 0.0f);
}

// ---- Set-up -------------------------------------------------------------------------------

void Wheel::LoadSetup(Car* car, const CarLayout* layout, const GarageSetup* setup, int index,
                      const Vector3D* wheel_vector, Wheel* partner) {
  BG_ASSERT_TEXT(car != nullptr, "car != NULL");
  BG_ASSERT_TEXT(layout != nullptr, "layout != NULL");
  BG_ASSERT_TEXT(setup != nullptr, "setup != NULL");
  BG_ASSERT_TEXT(wheel_vector != nullptr, "wheel_vector != NULL");
  // SetupTire gave the wheel its index and side.
  BG_ASSERT(index == m_index);

  const bool front = index < 2;
  const bool left = index == 0 || index == 2;
  const float side = m_side;
  const float* garage = setup->value;
  const float* wheel_settings = garage + SETUP_WHEEL_SETTINGS + SETUP_FLOATS_PER_WHEEL * index;
  const CarUpgrades& upgrades = car->GetUpgrades();
  BGValueTable axle = front ? layout->front : layout->rear;
  BGValueTable chassis = layout->chassis;
  BGValueTable track = layout->track;
  const float car_mass = car->GetMass();   // kg

  m_setup = WheelSetup{};
  WheelSetup& s = m_setup;
  s.m_wheel_vector = wheel_vector;
  m_partner = partner;

  // Geometry and camber.
  const float wheelbase = BGValueTableMustGetReal(chassis, "wheelbase") * METRES_PER_INCH;   // in -> m
  BG_ASSERT(wheelbase > 0.0f);
  const float track_width =
      Abs(BGValueTableMustGetReal(chassis, front ? "ftrack" : "rtrack")) * METRES_PER_INCH;   // in -> m
  BG_ASSERT_TEXT(track_width > 0.0f, front ? "ftrack != 0" : "rtrack != 0");
  if (front) {
    const float camber = BGValueTableMustGetScale(axle, "camber", wheel_settings[SETUP_CAMBER]);   // deg
    s.m_static_camber = -side * DegToRad(camber);                                               // deg -> rad
  } else {
    const char* key = left ? "lcamber" : "rcamber";
    if (BGValueTableHasValue(track, key)) {
      s.m_static_camber = -side * DegToRad(BGValueTableMustGetReal(track, key));   // deg -> rad
    } else {
      s.m_static_camber = DegToRad(DEFAULT_REAR_CAMBER_DEG);
    }
  }
  s.m_static_toe = -side * DegToRad(front ? FRONT_TOE_DEG : REAR_TOE_DEG);

  // Spring, damper, bump stop.
  s.m_spring = BGValueTableMustGetScale(axle, "rate", wheel_settings[SETUP_SPRING]) *
               NEWTONS_PER_POUND_FORCE / METRES_PER_INCH;   // lb/in -> N/m
  BG_ASSERT_TEXT(s.m_spring > 1.0f, "m_spring > 1.0f");
  const float bump = BGValueTableMustGetScale(axle, "bump", wheel_settings[SETUP_BUMP]) *
                     NEWTONS_PER_POUND_FORCE / METRES_PER_FOOT;   // lb per ft/s -> N per m/s
  const float rebound = BGValueTableMustGetScale(axle, "rebound", wheel_settings[SETUP_REBOUND]) *
                        NEWTONS_PER_POUND_FORCE / METRES_PER_FOOT;   // lb per ft/s -> N per m/s
  s.m_damper.Build(bump, DAMPER_HIGH_SPEED_BUMP_SHARE * bump, rebound, rebound);
  s.m_rubber_rate = BGValueTableMustGetReal(axle, "rubber_rate") * NEWTONS_PER_POUND_FORCE /
                    METRES_PER_INCH;                                                   // lb/in -> N/m
  s.m_rubber_height = BGValueTableMustGetReal(axle, "rubber_height") * METRES_PER_INCH;   // in -> m

  // Ride and travel.
  const float ride = BGValueTableMustGetScale(axle, "ride", garage[front ? SETUP_FRONT_RIDE : SETUP_REAR_RIDE]) *
                     METRES_PER_INCH;   // in -> m
  s.m_ride = Max(ride, MIN_RIDE);
  if (!left) s.m_ride += garage[SETUP_RIGHT_RIDE] * METRES_PER_INCH;   // in -> m
  s.m_travel = 2.0f * s.m_ride;

  // Static share of the car's weight.
  const float left_fraction = garage[SETUP_LEFT_WEIGHT];
  const float front_fraction = garage[SETUP_FRONT_WEIGHT];
  const float s1 = left ? 1.0f : -1.0f;
  const float s2 = front ? 1.0f : -1.0f;
  const float s3 = (index == 1 || index == 2) ? 1.0f : -1.0f;
  float share = 0.5f * (left_fraction * s1 + front_fraction * s2 + 0.5f * s3);
  if (index == 3) share += 1.0f;
  const float static_load = car_mass * GRAVITY * share;
  BG_ASSERT(static_load > 1.0f);
  s.m_static_load = static_load;

  // Compression under the static load: the spring alone carries it.
  s.m_preload = 0.0f;
  s.m_static_compression = s.m_travel / 2.0f;
  const float dx = (static_load - s.m_travel / 2.0f * s.m_spring) / s.m_spring;
  s.m_travel += dx;
  s.m_ride += dx;
  s.m_static_compression += dx;

  s.m_bump_toe = -side * DegToRad(BGValueTableMustGetReal(axle, "bump_toe")) / METRES_PER_INCH;   // deg/in -> rad/m
  s.m_bump_camber = -side * DegToRad(BGValueTableMustGetReal(axle, "bump_camber")) / METRES_PER_INCH;   // deg/in -> rad/m
  s.m_caster = front ? DegToRad(BGValueTableMustGetReal(axle, "caster")) : 0.0f;   // deg -> rad

  // Track bar.
  const float trackbar_len = BGValueTableGetReal(axle, "trackbar_len",
                                                 TRACKBAR_DEFAULT_TRACK_SHARE * track_width / METRES_PER_INCH) *
                             METRES_PER_INCH;   // in -> m
  const float axle_arm = BGValueTableGetReal(axle, "axle_arm",
                                             AXLE_ARM_DEFAULT_WHEELBASE_SHARE * wheelbase / METRES_PER_INCH) *
                         METRES_PER_INCH;   // in -> m
  const float trackbar_split = BGValueTableGetReal(axle, "trackbar_split", 0.0f) * METRES_PER_INCH;   // in -> m
  BG_ASSERT_TEXT(trackbar_len > 0.0f, "trackbar_len > 0");
  BG_ASSERT_TEXT(axle_arm > 0.0f, "axle_arm > 0");
  s.m_trackbar_share = 0.5f * (1.0f - trackbar_len / track_width);
  if (left) s.m_trackbar_share = 1.0f - s.m_trackbar_share;
  s.m_trackbar_steer = trackbar_split / trackbar_len / axle_arm;

  // Compliance and pressure.
  const float compliance_camber =
      BGValueTableMustGetReal(axle, "compliance_camber") +
      upgrades.factor[front ? UPGRADE_FRONT_COMPLIANCE_CAMBER : UPGRADE_REAR_COMPLIANCE_CAMBER];   // deg per 4450 N
  s.m_compliance_camber = -DegToRad(compliance_camber) / WHEEL_COMPLIANCE_FORCE;   // -> rad/N
  s.m_compliance_steer = DegToRad(BGValueTableMustGetReal(axle, "compliance_steer")) / WHEEL_COMPLIANCE_FORCE;   // -> rad/N
  s.m_torque_steer = side * DegToRad(BGValueTableMustGetReal(axle, "torque_steer")) / WHEEL_COMPLIANCE_FORCE;   // -> rad/N
  s.m_cold_pressure = wheel_settings[SETUP_COLD_PRESSURE];   // psi
  s.m_pressure_rate = PRESSURE_RATE;
  s.m_pressure_rate_offset = -PRESSURE_RATE_ZERO * PRESSURE_RATE;

  // Attach point and the links' force axis.
  const Vector3D model_point(side * track_width / 2.0f, -s.m_travel, front ? wheelbase / 2.0f : -wheelbase / 2.0f);
  car->ModelPointToObject(s.m_attach, model_point);
  const float anti_pitch = BGValueTableMustGetReal(axle, "anti_pitch");
  float roll_centre = BGValueTableMustGetReal(axle, "rc_height") * METRES_PER_INCH;   // in -> m
  if (!front) {
    const float setup_rc = garage[left ? SETUP_LEFT_REAR_RC : SETUP_RIGHT_REAR_RC];   // in
    if (!IS_ZERO(setup_rc)) roll_centre = setup_rc * METRES_PER_INCH;                 // in -> m
  }
  const Vector3D& a = s.m_attach;
  const Vector3D u(-a.x, -a.y * anti_pitch, -a.z);
  const Vector3D w(-a.x, roll_centre, 0.0f);
  Vector3D::Cross(s.m_force_axis, u, w);
  if (s.m_force_axis.y < 0.0f) Vector3D::Scale(s.m_force_axis, s.m_force_axis, -1.0f);
  Vector3D::SetLength(s.m_force_axis, 1.0f);
  Vector3D::Sub(s.m_attach, s.m_attach, *wheel_vector);

  // Brake, grip, drag.
  const float bias = garage[SETUP_BRAKE_BIAS];
  s.m_brake_force = BGValueTableMustGetScale(axle, "brake_force", front ? bias : 1.0f - bias) *
                    NEWTONS_PER_POUND_FORCE * upgrades.factor[UPGRADE_BRAKE];   // lb -> N
  s.m_grip = upgrades.factor[front ? UPGRADE_FRONT_GRIP : UPGRADE_REAR_GRIP];
  s.m_stiffness = 1.0f;
  s.m_roll_resistance = DRAG_PER_WHEEL_SHARE * BGValueTableMustGetReal(axle, "resistance") *
                        NEWTONS_PER_POUND_FORCE / METRES_PER_FOOT;   // lb per ft/s -> N per m/s
  s.m_bearing_friction = DRAG_PER_WHEEL_SHARE * BGValueTableMustGetReal(axle, "friction") *
                         NEWTONS_PER_POUND_FORCE / static_load;   // lb -> N, per N of load

  // Inertia; the drivetrain adds its own to a driven wheel.
  const float moment = BGValueTableMustGetReal(axle, "moment");   // lb*ft^2
  const float torque_balance = BGValueTableMustGetReal(layout->transmission, "torque_balance");
  s.m_driven = front ? torque_balance < FRONT_DRIVEN_BELOW : torque_balance > REAR_DRIVEN_ABOVE;
  s.m_inertia = moment * KG_M2_PER_POUND_FOOT2;   // lb*ft^2 -> kg*m^2
  if (s.m_driven) s.m_inertia += DRIVELINE_INERTIA;
  BG_ASSERT_TEXT(s.m_inertia > 0.0f, "moment > 0");
  s.m_inv_inertia = 1.0f / s.m_inertia;

  // Rumble: a v^2 + b v through the wheel rate at two speeds.
  const float unsprung = BGValueTableMustGetReal(axle, "mass") + UNSPRUNG_EXTRA;
  const float sprung = 0.5f * (front ? front_fraction : 1.0f - front_fraction) * car_mass - unsprung;
  const float va = RUMBLE_SPEED_A;
  const float vb = RUMBLE_SPEED_B;
  const float rate_a = WheelRateAtSpeed(sprung, unsprung, RUMBLE_TIRE_RATE, s.m_spring, 0.0f, va);
  const float rate_b = WheelRateAtSpeed(sprung, unsprung, RUMBLE_TIRE_RATE, s.m_spring, 0.0f, vb);
  const float d = va * va * vb - va * vb * vb;
  s.m_rumble_a = (vb * rate_a - va * rate_b) / d;
  s.m_rumble_b = (va * va * rate_b - vb * vb * rate_a) / d;

  const float car_weight = car_mass * GRAVITY;
  s.m_damage_impulse = BGValueTableMustGetReal(axle, "damage_impulse") * car_weight;
  s.m_removal_impulse = BGValueTableMustGetReal(axle, "removal_impulse") * car_weight;

  // Compound: per corner, else per side, else 1.
  const char side_letter = left ? 'l' : 'r';
  const char axle_letter = front ? 'f' : 'r';
  char key[KEY_SIZE];
  CornerKey(key, "compound", side_letter, axle_letter);
  if (!BGValueTableHasValue(track, key)) CornerKey(key, "compound", side_letter, 0);
  const float compound_hardness = BGValueTableGetReal(track, key, 1.0f);
  // Hardness within 0.75..1.5, both ends excluded.
  BG_ASSERT(compound_hardness > .75f);
  BG_ASSERT(compound_hardness < 1.5f);
  const float k = 1.0f / compound_hardness;
  s.m_compound_wear = Lerp(1.0f, k, COMPOUND_WEAR_SHARE);
  s.m_compound_grip = Lerp(1.0f, k, COMPOUND_GRIP_SHARE);
  s.m_compound_stiff = Lerp(1.0f, k, COMPOUND_STIFF_SHARE);
  s.m_compound_heat = Lerp(1.0f, k, COMPOUND_HEAT_SHARE);
  s.m_compound_roll = Lerp(1.0f, k, COMPOUND_ROLL_SHARE);
  s.m_compound_wear /= s.m_compound_heat;
  s.m_compound_wear *= BGValueTableMustGetReal(track, "wear_factor");
  CornerKey(key, "grip", side_letter, axle_letter);
  s.m_compound_grip *= BGValueTableMustGetReal(track, "grip_factor") * BGValueTableGetReal(track, key, 1.0f);
  CornerKey(key, "stiff", side_letter, axle_letter);
  s.m_compound_stiff *= BGValueTableGetReal(track, key, 1.0f);

  g_arcade_grip = BGValueTableGetReal(track, "arcade_grip", 1.0f);

  NewTires();
}

// ---- Reset, repair and small operations ---------------------------------------------------

void Wheel::Reset() {
  m_tire_force = ZERO_VECTOR;
  m_link_force = ZERO_VECTOR;
  m_surface_speed = 0.0f;
  m_omega = 0.0f;
  m_rpm = 0.0f;
  m_spin_angle = 0.0f;
  m_skid = 0.0f;
  m_effects = 0;
  m_effect_sound = 0;
  m_friction_power = 0.0f;
  m_brake_power = 0.0f;
  m_attach_world = ZERO_VECTOR;
  m_replay_velocity = ZERO_VECTOR;
  m_contact = ZERO_VECTOR;
  m_load = 0.0f;
  m_lat_slip = 0.0f;
  m_long_slip = 0.0f;
  m_steer = 0.0f;
  m_camber = 0.0f;
  m_resist_smooth = 0.0f;
  m_v_lat = 0.0f;
  m_v_slip = 0.0f;
  m_v_long = 0.0f;
  m_camber_ground = 0.0f;
  m_steer_input = 0.0f;
  m_brake_input = 0.0f;
  m_drive_torque = 0.0f;
  m_compression = 0.0f;
  m_steer_feedback = 0.0f;
  m_fy_smooth = 0.0f;
  m_fx_smooth = 0.0f;
  m_sway_force = 0.0f;
  m_slip_lag.Set(0.0f, 0.0f);
  m_force_usage.Set(0.0f, 0.0f);
  m_bump_phase = 0;
  m_surface = 0;
  m_bend = 0.0f;
  m_on_ground = false;
  m_damaged = false;
  m_detached = false;
  m_blown = false;
  m_heading.Set(0.0f, 0.0f, 1.0f);
  m_ground_normal.Set(0.0f, 1.0f, 0.0f);   // level ground, links straight up
  m_force_axis_world = m_ground_normal;
  m_brake_heat.Reset();
  for (HeatMass& zone : m_tread) zone.Reset();
  m_grip_scale = 1.0f;
}

void Wheel::Repair() {
  m_damaged = false;
  m_detached = false;
  m_blown = false;
  m_bend = 0.0f;
  m_camber = m_setup.m_static_camber;
  m_grip_scale = 1.0f;
}

void Wheel::ClearContact() {
  m_skid = 0.0f;
  m_omega = 0.0f;
  m_on_ground = false;
}

float Wheel::GetTotalInertia() const { return m_setup.m_inertia; }

void Wheel::SetRPM(float rpm) {
  m_rpm = rpm;
  m_omega = rpm * WHEEL_FULL_TURN / SECONDS_PER_MINUTE;   // rpm -> rad/s
}

void Wheel::SetPreload(float force) {
  BG_ASSERT(m_setup.m_spring > 0.0f);
  m_setup.m_preload = force / m_setup.m_spring;
}

void Wheel::SetWearEnabled(bool on) { m_wear_rate = on ? PhysicsGetWearFactor() : 0.0f; }

bool Wheel::IsUnloaded() const {
  // Before a set-up there is no travel to be compressed into.
  if (!m_on_ground || !(m_setup.m_travel > 0.0f)) return true;
  return Min(m_compression / m_setup.m_travel, 1.0f) < UNLOADED_TRAVEL_SHARE;
}

float Wheel::GetRollingResistance(float pressure, float speed, float load) const {
  (void)pressure;
  (void)load;
  return m_setup.m_roll_resistance * speed;
}

float Wheel::GetTireFriction(float load) const {
  BG_ASSERT_TEXT(m_tire != nullptr, "m_tire");
  return m_tire->GetFriction(load);
}

Vector3D* Wheel::GetModelPosition(Vector3D* out) const {
  BG_ASSERT_TEXT(out != nullptr, "out != NULL");
  BG_ASSERT_TEXT(m_car != nullptr && m_setup.m_wheel_vector != nullptr, "m_wheel_vector != NULL");
  Vector3D::Add(*out, m_setup.m_attach, *m_setup.m_wheel_vector);
  Vector3D::Sub(*out, *out, m_car->GetModelOffset());
  out->y += Min(m_compression, m_setup.m_travel);
  return out;
}

// ---- Module state and the wheels of each car ----------------------------------------------

float WheelGetArcadeGrip() { return g_arcade_grip; }

Wheel* CarGetWheel(Car* car, int idx) {
  BG_ASSERT_TEXT(car != nullptr, "car != NULL");
  return &car->GetWheel(idx);
}
