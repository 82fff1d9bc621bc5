// The car's set-up: the layout's value tables and the host's garage set-up and upgrades turned
// into the constants of the dynamics - mass and model offset, axles, tank, suspension, steering,
// drivetrain wiring, aerodynamics, the lite model's grip and the shift points. Runs whole at
// every Init and Reset; the pit tasks change only the spoiler and the cross weight.
#include "core/bglog.h"
#include "core/bgvaluefile.h"
#include "core/util.h"
#include "sim/physics.h"
#include "vehicle/car.h"
#include "vehicle/layout.h"
#include "vehicle/tire.h"

namespace {

// Indexes of the host's garage set-up.
constexpr int SETUP_FRONT_SWAY = 0;
constexpr int SETUP_FRONT_SPOILER = 3;
constexpr int SETUP_REAR_SWAY = 4;
constexpr int SETUP_REAR_SPOILER = 7;
constexpr int SETUP_STEER_LOCK = 28;
constexpr int SETUP_CROSS_WEIGHT = 38;
constexpr int SETUP_LEFT_WEIGHT = 39;
constexpr int SETUP_FRONT_WEIGHT = 40;
constexpr int SETUP_STEER_OFFSET = 42;   // deg

// Indexes of the host's upgrades.
constexpr int UPGRADE_MASS = 5;
constexpr int UPGRADE_DRAG = 6;
constexpr int UPGRADE_FRONT_DOWNFORCE = 9;
constexpr int UPGRADE_REAR_DOWNFORCE = 10;
constexpr int UPGRADE_BREAKDOWN = 15;

// Words of the game options record.
constexpr int GAMEOPTS_WORD_BREAKDOWNS = 2;   // byte 8: random breakdowns on

constexpr int LF = 0;
constexpr int RF = 1;
constexpr int LR = 2;
constexpr int RR = 3;

constexpr float GRAVITY = 9.81f;                      // m/s^2
constexpr float AIR_DENSITY = 1.29f;                  // kg/m^3
constexpr float ROLLING_RESISTANCE_AXLE_SHARE = 0.5f; // of each axle's "resistance", for the car
constexpr float DEFAULT_BREAKDOWN_MILES = 500.0f;
constexpr float BREAKDOWN_ROLL_METRES = 100.0f;       // the chance is per 100 m
// gal per hp*h -> l per J: 3.79 l per gal over 2685600 J per hp*h.
constexpr float LITRES_PER_JOULE_PER_GAL_PER_HP_HOUR = LITRES_PER_GALLON / 2685600.0f;
// The differentials' lock stiffness, lb*ft per rpm -> N*m per rpm.
constexpr float LOCK_NEWTON_METRES_PER_POUND_FOOT = NEWTONS_PER_POUND_FORCE * METRES_PER_FOOT;
constexpr float CAMBER_STIFFNESS_LOAD = 4450.0f;      // N at which the camber ratio is taken
constexpr float FRONT_DRIVE_BELOW = 0.01f;            // torque_balance: the rear's share
constexpr float REAR_DRIVE_ABOVE = 0.99f;
constexpr float LITE_GRIP_TRANSFER_SHARE = 0.3f;      // load moved across an axle for the slope

// Shift points.
constexpr float SHIFT_REDLINE_SHARE = 0.96f;
constexpr float SHIFT_SEARCH_FROM_RPM = 3500.0f;
constexpr float SHIFT_SEARCH_STEP_RPM = 50.0f;
constexpr float SHIFT_OVAL_DOWNSHIFT_RPM = 3500.0f;
constexpr float SHIFT_LAST_GEAR_UPSHIFT = 100000.0f;
constexpr float DOWNSHIFT_LOW_SHARE = 0.5f;
constexpr float DOWNSHIFT_HIGH_SHARE = 0.9f;
constexpr float WHEELS_INERTIA_FACTOR = 4.0f;

void ClampInPlace(float& value, float lo, float hi) { value = Clamp(value, lo, hi); }

}  // namespace

void ClampGarageSetup(GarageSetup& setup) {
  ClampInPlace(setup.value[SETUP_FRONT_SPOILER], 0.0f, 1.0f);
  ClampInPlace(setup.value[SETUP_REAR_SPOILER], 1.0f / 6.0f, 1.0f);
  ClampInPlace(setup.value[SETUP_LEFT_WEIGHT], 0.458f, 0.542f);
  ClampInPlace(setup.value[SETUP_FRONT_WEIGHT], 0.48f, 0.55f);
}

void Car::ApplySetup(const CarData* data) {
  Place();
  SetFrame(m_placement.frame);

  SetupChassis();
  SetupSuspension();
  SetupDrivetrain();
  SetupAero();
  SetupLiteGrip();

  // The chassis "mass" includes a full tank.
  m_base_mass = data->mass * m_upgrades.factor[UPGRADE_MASS] * KG_PER_POUND -   // lb -> kg
                m_fuel_capacity * FUEL_KG_PER_LITRE;                          // l of fuel -> kg
  SetCrossWeight(m_setup.value[SETUP_CROSS_WEIGHT]);

  if (BGValueTableHasValue(m_layout->chassis, "model_offset")) {
    Vector3D extra;
    BGValueTableMustGetVector3D(&extra, m_layout->chassis, "model_offset");   // in
    Vector3D offset;
    Vector3D::AddScaled(offset, GetModelOffset(), extra, METRES_PER_INCH);   // in -> m
    SetModelOffset(offset);
  }
}

void Car::SetupChassis() {
  const BGValueTable chassis = m_layout->chassis;
  const float wheelbase = BGValueTableMustGetReal(chassis, "wheelbase") * METRES_PER_INCH;   // in -> m
  const float height = BGValueTableMustGetReal(chassis, "cm_height") * METRES_PER_INCH;      // in -> m
  const float front_track = BGValueTableMustGetReal(chassis, "ftrack") * METRES_PER_INCH;    // in -> m
  const float rear_track = BGValueTableMustGetReal(chassis, "rtrack") * METRES_PER_INCH;     // in -> m
  const float front_share = m_setup.value[SETUP_FRONT_WEIGHT];
  const float left_share = m_setup.value[SETUP_LEFT_WEIGHT];
  const float track = front_share * front_track + (1.0f - front_share) * rear_track;

  // The centre of mass is the car's origin: the graphic model moves the other way.
  SetModelOffset(Vector3D(0.5f * track * (2.0f * left_share - 1.0f), -height,
                          -0.5f * wheelbase * (2.0f * front_share - 1.0f)));
  ModelPointToObject(m_front_axle, Vector3D(0.0f, 0.0f, wheelbase / 2.0f));
  ModelPointToObject(m_rear_axle, Vector3D(0.0f, 0.0f, -wheelbase / 2.0f));

  m_fuel_capacity = BGValueTableMustGetReal(chassis, "fuel_capacity") * LITRES_PER_GALLON;   // gal -> l
  BGValueTableMustGetVector3D(&m_head_pos, chassis, "head_pos");                            // in
  Vector3D::Scale(m_head_pos, m_head_pos, METRES_PER_INCH);                                 // in -> m
  m_head_pitch = BGValueTableMustGetReal(chassis, "head_pitch") * RADIANS_PER_DEGREE_SETUP;  // deg -> rad

  const float breakdown_metres =
      BGValueTableGetReal(chassis, "breakdown_dist", DEFAULT_BREAKDOWN_MILES) * METRES_PER_MILE;   // mi -> m
  m_breakdown_chance = BREAKDOWN_ROLL_METRES / breakdown_metres * m_upgrades.factor[UPGRADE_BREAKDOWN];
  if (m_entry.kind != PLAYER_CAR || PhysicsGetGameOpts()->words[GAMEOPTS_WORD_BREAKDOWNS] == 0) {
    m_breakdown_chance = 0.0f;
  }
}

void Car::SetupSuspension() {
  const BGValueTable front = m_layout->front;
  const BGValueTable rear = m_layout->rear;
  // lb/in -> N/m
  m_front_sway = BGValueTableMustGetScale(front, "sway", m_setup.value[SETUP_FRONT_SWAY]) *
                 NEWTONS_PER_POUND_FORCE / METRES_PER_INCH;
  m_rear_sway = BGValueTableMustGetScale(rear, "sway", m_setup.value[SETUP_REAR_SWAY]) *
                NEWTONS_PER_POUND_FORCE / METRES_PER_INCH;

  const bool front_solid = BGValueTableMustGetBool(front, "solid_axle");
  const bool rear_solid = BGValueTableMustGetBool(rear, "solid_axle");
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const bool solid = i < LR ? front_solid : rear_solid;
    Wheel* partner = solid ? &m_wheels[i ^ 1] : nullptr;   // the other wheel of the axle
    m_wheel_vectors[i] = ZERO_VECTOR;
    m_wheels[i].LoadSetup(this, m_layout, &m_setup, i, &m_wheel_vectors[i], partner);
  }

  m_front_sway_offset = m_wheels[LF].GetSetup().m_attach.y - m_wheels[RF].GetSetup().m_attach.y;
  m_rear_sway_offset = m_wheels[LR].GetSetup().m_attach.y - m_wheels[RR].GetSetup().m_attach.y;
  m_wheels[LR].SetSteer(0.0f);
  m_wheels[RR].SetSteer(0.0f);

  m_steer_lock = BGValueTableMustGetScale(m_layout->chassis, "wheel_lock", m_setup.value[SETUP_STEER_LOCK]) *
                 RADIANS_PER_DEGREE_SETUP;   // deg -> rad
  m_layout_steer_lock = m_steer_lock;

  // Static camber pulls the car aside in proportion to the tyres' camber stiffness; the offset
  // steers against it.
  m_steer_offset = 0.0f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Tire* tire = m_wheels[i].GetTire();
    const float ratio = tire->GetCamberStiffness(CAMBER_STIFFNESS_LOAD) /
                        tire->GetCorneringStiffness(CAMBER_STIFFNESS_LOAD);
    const float term = 0.5f * m_wheels[i].GetSetup().m_static_camber * ratio;
    m_steer_offset += i < LR ? term : -term;
  }
  m_steer_offset += m_setup.value[SETUP_STEER_OFFSET] * RADIANS_PER_DEGREE;   // deg -> rad
}

void Car::SetupDrivetrain() {
  // gal per hp*h -> l per J
  m_fuel_consumption = BGValueTableMustGetReal(m_layout->engine, "fuel_consumption") *
                       LITRES_PER_JOULE_PER_GAL_PER_HP_HOUR;
  const BGValueTable transmission = m_layout->transmission;
  const float torque_balance = BGValueTableMustGetReal(transmission, "torque_balance");

  const float power = m_entry.kind == PLAYER_CAR && m_arcade_braking_help
                          ? CarGetTunables().arcade_power
                          : 1.0f;
  m_engine.Load(this, m_layout->engine, this, power, m_upgrades.factor);
  m_transmission.Load(this, transmission, m_setup.value, &m_engine, &m_clutch_part);
  m_clutch_part.Load(transmission);

  // lb*ft per rpm -> N*m per rpm
  const float front_lock = BGValueTableMustGetReal(transmission, "fstiff") * LOCK_NEWTON_METRES_PER_POUND_FOOT;
  float rear_lock = BGValueTableMustGetReal(transmission, "rstiff") * LOCK_NEWTON_METRES_PER_POUND_FOOT;
  const float center_lock = BGValueTableMustGetReal(transmission, "cstiff") * LOCK_NEWTON_METRES_PER_POUND_FOOT;
  if (!BGValueTableGetBool(m_layout->track, "diff_lock", true)) {
    BGLog("car: Using open diff");
    rear_lock = 0.0f;
  }
  const float final_drive = FinalDriveRatioFromSetup(m_setup.value);
  m_front_diff.Setup(final_drive, front_lock);
  m_rear_diff.Setup(final_drive, rear_lock);
  m_center_diff.Setup(1.0f, center_lock);

  // Whatever the layout, the road speed blends the tyres by the torque balance.
  m_speed_per_rpm = (torque_balance * m_wheels[LR].GetRadius() +
                     (1.0f - torque_balance) * m_wheels[LF].GetRadius()) *
                    RAD_PER_SEC_PER_RPM / final_drive;

  m_front_diff.Connect(&m_wheels[LF], &m_wheels[RF]);
  m_rear_diff.Connect(&m_wheels[LR], &m_wheels[RR]);
  m_center_diff.Connect(&m_front_diff, &m_rear_diff);
  if (torque_balance < FRONT_DRIVE_BELOW) {
    m_drive_output = &m_front_diff;
  } else if (torque_balance > REAR_DRIVE_ABOVE) {
    m_drive_output = &m_rear_diff;
  } else {
    m_drive_output = &m_center_diff;
  }
  m_transmission.SetOutput(m_drive_output);
  m_clutch_part.Connect(&m_engine, &m_transmission);
  SetGear(0);
}

void Car::SetupAero() {
  const BGValueTable body = m_layout->body;
  const float area = BGValueTableMustGetReal(body, "frontal_area") * METRES2_PER_FOOT2;   // ft^2 -> m^2
  const float q = 0.5f * area * AIR_DENSITY;
  const float drag_upgrade = m_upgrades.factor[UPGRADE_DRAG];

  const Vector3D pressure_offset(0.0f, BGValueTableMustGetReal(body, "cp_height") * METRES_PER_INCH,   // in -> m
                                 -BGValueTableMustGetReal(body, "cp_long") * METRES_PER_INCH);        // in -> m
  Vector3D::Add(m_center_of_pressure, m_front_axle, pressure_offset);

  m_drag = BGValueTableMustGetReal(body, "drag") * q * drag_upgrade;
  // The whole car's rolling resistance as the heavy model's wheels have it, a quarter of
  // their axle's value each: half of front and rear together. lb per ft/s -> N per m/s
  m_rolling_resistance = ROLLING_RESISTANCE_AXLE_SHARE *
                         (BGValueTableMustGetReal(m_layout->front, "resistance") +
                          BGValueTableMustGetReal(m_layout->rear, "resistance")) *
                         NEWTONS_PER_POUND_FORCE / METRES_PER_FOOT;
  m_total_drag = m_drag;
  m_vert_drag = BGValueTableMustGetReal(body, "vert_drag") * q * 0.5f * drag_upgrade;
  m_lat_drag = BGValueTableMustGetReal(body, "lat_drag") * q * drag_upgrade;

  BG_ASSERT_TEXT(m_layout->track != nullptr, "m_layout->track");
  const float rear_spoiler = m_setup.value[SETUP_REAR_SPOILER];
  const float front_lift = BGValueTableMustGetReal(body, "front_lift");
  for (int end = 0; end < 2; ++end) {
    const float setting = static_cast<float>(end);
    m_front_lift_range[end] = (front_lift + BGValueTableMustGetScale(body, "fspoiler_lift", setting) -
                               m_upgrades.factor[UPGRADE_FRONT_DOWNFORCE]) * q;
    m_front_spoiler_drag_range[end] = BGValueTableMustGetScale(body, "fspoiler_drag", setting) * q;
  }
  m_rear_lift = (BGValueTableMustGetReal(body, "rear_lift") +
                 BGValueTableMustGetScale(body, "rspoiler_lift", rear_spoiler) -
                 m_upgrades.factor[UPGRADE_REAR_DOWNFORCE]) * q;
  m_rear_spoiler_drag = BGValueTableMustGetScale(body, "rspoiler_drag", rear_spoiler) * q;
  SetSpoiler(m_setup.value[SETUP_FRONT_SPOILER]);
}

void Car::SetupLiteGrip() {
  m_power_factor = 1.0f;
  m_lite_steer_help = 1.0f;
  const float grip = CarGetTunables().sim_lite_grip;
  const float wheelbase = m_front_axle.z - m_rear_axle.z;
  const float mass = GetMass();   // kg, the body's at this moment
  for (int axle = 0; axle < 2; ++axle) {
    const Wheel& left = m_wheels[axle == 0 ? LF : LR];
    const Wheel& right = m_wheels[axle == 0 ? RF : RR];
    // Each axle carries the share of the weight the other axle's distance gives it.
    const float share = axle == 0 ? -m_rear_axle.z / wheelbase : m_front_axle.z / wheelbase;
    const float load = mass * GRAVITY * share;   // N
    const float half = load / 2.0f;
    const float base = (left.GetTireFriction(half) + right.GetTireFriction(half)) / 2.0f * grip;
    const float transfer = load * LITE_GRIP_TRANSFER_SHARE;
    const float shifted = (left.GetTireFriction(half - transfer) * (half - transfer) +
                           right.GetTireFriction(half + transfer) * (half + transfer)) /
                          load * grip;
    m_lite_grip[axle][0] = (shifted - base) / transfer;   // per N of load transfer
    m_lite_grip[axle][1] = base;
  }
  ComputeShiftPoints(m_gear_info, CAR_GEAR_INFOS);
}

void Car::SetSpoiler(float s) {
  m_spoiler = s;
  m_front_lift = Lerp(m_front_lift_range[0], m_front_lift_range[1], s);
  m_front_spoiler_drag = Lerp(m_front_spoiler_drag_range[0], m_front_spoiler_drag_range[1], s);
  m_total_drag = m_drag + m_front_spoiler_drag + m_rear_spoiler_drag;
}

// The diagonal fraction x above one half loads the LR-RF diagonal, below it the RR-LF one.
void Car::SetCrossWeight(float x) {
  const float weight = (m_base_mass + m_fuel_capacity * FUEL_KG_PER_LITRE) * GRAVITY;   // N, full tank
  const float force = weight * (x - 0.5f) * 2.0f;
  const float preload = Abs(force) * 0.5f;
  if (x >= 0.5f) {
    m_wheels[LR].SetPreload(preload);
    m_wheels[RF].SetPreload(preload);
  } else {
    m_wheels[RR].SetPreload(preload);
    m_wheels[LF].SetPreload(preload);
  }
}

void Car::ComputeShiftPoints(GearInfo* out, int num_gears) {
  BG_ASSERT(num_gears >= GetNumGears());
  for (int i = 0; i < num_gears; ++i) out[i] = GearInfo{};
  const float top = SHIFT_REDLINE_SHARE * m_engine.GetRedline();   // rpm
  const float downshift_reference = PhysTaskIsRoadCourse() ? top : SHIFT_OVAL_DOWNSHIFT_RPM;
  const int gears = GetNumGears();
  const Wheel& rear_left = m_wheels[LR];
  const float engine_inertia = m_engine.GetShaftSetup().inertia;
  for (int i = 0; i < gears; ++i) {
    const float ratio = m_transmission.GetGearRatio(i);
    BG_ASSERT(ratio > .01f);
    GearInfo& info = out[i];
    if (i == gears - 1) {
      info.upshift = SHIFT_LAST_GEAR_UPSHIFT;
    } else {
      // The first engine speed at which the next gear pulls harder at the road.
      const float next = m_transmission.GetGearRatio(i + 1);
      float rpm = SHIFT_SEARCH_FROM_RPM;
      for (; rpm < top; rpm += SHIFT_SEARCH_STEP_RPM) {
        if (m_engine.GetNetTorque(rpm, 1.0f) * ratio <
            m_engine.GetNetTorque(rpm / ratio * next, 1.0f) * next) {
          break;
        }
      }
      info.upshift = rpm / ratio;
    }
    if (i > 0) {
      const float limit = Min(out[i - 1].upshift, downshift_reference / ratio);
      info.downshift_low = DOWNSHIFT_LOW_SHARE * limit;
      info.downshift_high = DOWNSHIFT_HIGH_SHARE * limit;
    }
    // The four wheels' moment as mass at the road, each as the driven left rear's, and the
    // engine's share.
    info.inertia = rear_left.GetSetup().m_inertia * WHEELS_INERTIA_FACTOR / Sqr(rear_left.GetRadius()) +
                   engine_inertia / m_speed_per_rpm * ratio;
  }
}

void Car::SetGearInfo(const GearInfo* info, int num_gears) {
  BG_ASSERT_TEXT(num_gears == ARRAY_N(m_gear_info), "num_gears == ARRAY_N(m_gear_info)");
  for (int i = 0; i < num_gears; ++i) m_gear_info[i] = info[i];
}
