#include "vehicle/carpart.h"

#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/math.h"
#include "core/util.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "vehicle/phobdyno.h"

namespace {

constexpr float TICK = SECONDS_PER_TICK;
constexpr float HP_TORQUE_CONSTANT = 5252.0f;   // lb-ft = hp * 5252 / rpm

}  // namespace

float FinalDriveRatioFromSetup(const float* garage_setup) {
  BG_ASSERT_TEXT(garage_setup != nullptr, "garage_setup != NULL");
  const float final_drive = garage_setup[GARAGE_SETUP_FINAL_DRIVE];
  BG_ASSERT(final_drive > 0.0f);
  return final_drive;
}

// ---- Torque nodes -------------------------------------------------------------------------

float TorqueInput::GetTotalInertia() const { BGPanic("TorqueInput::GetTotalInertia!"); }

void Shaft::Init(PhobDyno* body, float inertia, float drag) {
  BG_ASSERT(inertia > 0.0f);
  m_body = body;
  m_shaft.inertia = inertia;
  m_shaft.inv_inertia = 1.0f / inertia;
  m_shaft.drag = drag;
}

float Shaft::ForceRPM(float rpm) {
  m_rpm = rpm;
  return -rpm * m_shaft.drag;
}

void Shaft::ApplyTorque(float torque) {
  const float old_rpm = m_rpm;
  const float net = torque - m_rpm * m_shaft.drag;
  m_rpm += m_shaft.inv_inertia * net / RAD_PER_SEC_PER_RPM * TICK;
  if (m_body == nullptr) return;
  // The body is pushed about its forward axis in the sense of the shaft's acceleration.
  Vector3D reaction;
  Vector3D::Scale(reaction, m_body->GetFrame().rotation.row[2],
                  (m_rpm - old_rpm) * RAD_PER_SEC_PER_RPM * m_shaft.inertia / TICK);
  m_body->ApplyTorque(reaction);
}

void Differential::Setup(float ratio, float lock) {
  BG_ASSERT(ratio > 0.0f);
  m_ratio = ratio;
  m_lock = lock;
}

void Differential::Connect(TorqueInput* out_a, TorqueInput* out_b) {
  m_out_a = out_a;
  m_out_b = out_b;
}

void Differential::Reset() {
  m_rpm_a = 0.0f;
  m_rpm_b = 0.0f;
}

float Differential::GetRPM() const {
  return m_ratio * (m_out_a->GetRPM() + m_out_b->GetRPM()) / 2.0f;
}

float Differential::GetTotalInertia() const {
  return 2.0f * (m_out_a->GetTotalInertia() + m_out_b->GetTotalInertia()) / Sqr(m_ratio);
}

void Differential::SetRPM(float rpm) {
  (void)rpm;
  BGPanic("Differential::SetRPM not impl");
}

void Differential::ApplyTorque(float torque) {
  m_rpm_a = m_out_a->GetRPM();
  m_rpm_b = m_out_b->GetRPM();
  const float half = m_ratio * torque / 2.0f;
  // The lock acts on drive torque only.
  const float transfer = torque < 0.0f ? 0.0f : (m_rpm_b - m_rpm_a) * m_lock;
  m_out_a->ApplyTorque(half + transfer);
  m_out_b->ApplyTorque(half - transfer);
}

// ---- Heat ---------------------------------------------------------------------------------

namespace {
constexpr float HEAT_MASS_RESET_TEMPERATURE = 290.0f;   // K
}  // namespace

void HeatMass::Init(float specific_heat, float mass, float thickness, float area,
                    float conductivity) {
  BG_ASSERT(thickness > 0.0f);
  m_setup.capacity = specific_heat * mass;
  BG_ASSERT(m_setup.capacity > 0.0f);
  m_setup.inv_capacity = 1.0f / m_setup.capacity;
  m_setup.k_ambient = area * conductivity / thickness;
  Reset();
}

void HeatMass::Reset() {
  m_temperature = HEAT_MASS_RESET_TEMPERATURE;
  m_heat = 0.0f;
  m_airflow_factor = 1.0f;
}

void HeatMass::Integrate(float dt, float ambient, float extra_heat) {
  m_heat += ((ambient - m_temperature) * m_setup.k_ambient * m_airflow_factor + extra_heat) * dt;
  m_temperature += m_heat * m_setup.inv_capacity;
  m_heat = 0.0f;
}

void HeatTube::Transfer(float dt) {
  const float q = m_k * (m_b->GetTemperature() - m_a->GetTemperature()) * dt;
  m_a->AddHeat(q);
  m_b->AddHeat(-q);
}

// ---- Clutch -------------------------------------------------------------------------------

namespace {
constexpr float CLUTCH_FILTER_KEEP = 0.85f;   // share of last tick's torque kept
}  // namespace

void Clutch::Load(BGValueTable transmission_table) {
  // lb-ft -> N*m
  m_setup.max_capacity =
      BGValueTableMustGetReal(transmission_table, "clutch_torque") * NEWTON_METRES_PER_POUND_FOOT;
  const float clutch_rpm = BGValueTableMustGetReal(transmission_table, "clutch_rpm");   // rpm
  BG_ASSERT(clutch_rpm > 0.0f);
  m_setup.stiffness = m_setup.max_capacity / clutch_rpm;
  m_capacity = m_setup.max_capacity;
}

void Clutch::Connect(Engine* engine_side, Transmission* transmission_side) {
  m_engine_side = engine_side;
  m_transmission_side = transmission_side;
}

void Clutch::Set(float clutch) {
  BG_ASSERT(clutch >= 0.0f);
  BG_ASSERT(clutch <= 1.0f);
  m_clutch = clutch;
}

void Clutch::Reset() {
  m_filtered_torque = 0.0f;
  m_torque = 0.0f;
  m_clutch = 0.0f;
  m_capacity = m_setup.max_capacity;
}

void Clutch::Damage(float damage_amount) {
  BG_ASSERT(damage_amount <= 1.0001f);
  BG_ASSERT(damage_amount >= -.0001f);
  m_capacity = m_setup.max_capacity * damage_amount;
}

void Clutch::Update() {
  BG_ASSERT(m_clutch >= 0.0f);
  BG_ASSERT(m_clutch <= 1.0f);
  Engine& engine = *m_engine_side;
  Transmission& transmission = *m_transmission_side;
  const float engine_torque = engine.BeginStep();
  const float cap = Max(0.0f, m_capacity * m_clutch);
  const float slip = transmission.GetRPM() - engine.GetRPM();   // rpm
  const float spring = Clamp(slip * m_setup.stiffness, -cap, cap);
  m_filtered_torque = CLUTCH_FILTER_KEEP * m_filtered_torque + (1.0f - CLUTCH_FILTER_KEEP) * spring;
  const float engagement_sqr = Sqr(m_clutch);
  float torque = m_filtered_torque * engagement_sqr;

  // The speeds the two sides would reach this tick without the clutch: the engine under its
  // own torque; a gearbox in neutral under its drag, one in gear held by the wheels on the
  // road. The clutch may bring them to one speed but never carry them past it: a stiff
  // clutch on small inertias would otherwise slam between +capacity and -capacity, and the
  // filter's lag would make it judder. What is passed is kept in the filter, so it does not
  // wind up against the limit.
  const float engine_free = engine.FreeRPM(engine_torque);
  float transmission_free = transmission.GetRPM();
  float rpm_per_torque = engine.RPMPerTorque();
  if (!transmission.IsInGear()) {
    transmission_free = transmission.FreeRPM(0.0f);
    rpm_per_torque += transmission.RPMPerTorque();
  }
  const float lock_torque = (transmission_free - engine_free) / rpm_per_torque;
  const float limited = Clamp(torque, Min(0.0f, lock_torque), Max(0.0f, lock_torque));
  if (limited != torque) {
    torque = limited;
    m_filtered_torque = torque / engagement_sqr;   // torque was not 0, so neither is this
  }
  m_torque = torque;
  engine.EndStep(torque);
  transmission.ApplyTorque(-torque);
}

// ---- Transmission -------------------------------------------------------------------------

namespace {
constexpr float GEARBOX_DRAG_LIMIT = 400.0f;             // N*m, drag of the slaved input shaft
constexpr float SHIFT_NEUTRAL_SECONDS = 0.3f;            // manual: neutral between two gears
constexpr float NEUTRAL_HELD_SECONDS = 0.4f;             // manual: leaving neutral is immediate
constexpr float CLUTCH_TRAVEL_PER_SECOND = 8.0f;         // automatic: full travel in 1/8 s
constexpr float SLOW_CAR_SPEED = 3.5f;                   // m/s
constexpr float ENGAGE_RPM_ABOVE_IDLE = 1000.0f;         // rpm
constexpr float ENGAGE_RPM_SLOW_EXTRA = 3000.0f;         // rpm, added at low speed
constexpr float REV_MATCH_SHARE = 0.9f;
constexpr float AUTO_SHIFT_REDLINE_MARGIN = 400.0f;      // rpm below the redline
constexpr float AUTO_DOWNSHIFT_WAIT = 2.3f;              // s
constexpr float AUTO_UPSHIFT_WAIT = 0.2f;                // s

enum ShiftState : int {
  SHIFT_ENGAGED = 0,
  SHIFT_DECLUTCH = 1,
  SHIFT_UPSHIFT_GAP = 2,
  SHIFT_REV_MATCH = 3,
  SHIFT_ENGAGE = 4,
};
}  // namespace

Transmission::Transmission() { Reset(); }

void Transmission::Load(PhobDyno* body, BGValueTable transmission_table,
                        const float* garage_setup, Engine* engine, Clutch* clutch) {
  BG_ASSERT_TEXT(garage_setup != nullptr, "garage_setup != NULL");
  // lb-ft per rpm -> N*m per rpm
  const float drag =
      BGValueTableMustGetReal(transmission_table, "drag") * NEWTON_METRES_PER_POUND_FOOT;
  // lb*ft^2 -> kg*m^2
  const float inertia =
      BGValueTableMustGetReal(transmission_table, "inertia") * KG_M2_PER_POUND_FOOT2;
  m_setup.m_num_gears = BGValueTableMustGetInt(transmission_table, "num_gears");
  BG_ASSERT_TEXT(m_setup.m_num_gears <= MAX_GEARS, "m_num_gears <= MAX_GEARS");
  BG_ASSERT_TEXT(m_setup.m_num_gears >= 1, "m_num_gears >= 1");
  for (int i = 0; i < m_setup.m_num_gears; ++i)
    m_setup.ratios[i] = garage_setup[GARAGE_SETUP_FIRST_GEAR_RATIO + i];
  Shaft::Init(body, inertia, drag);
  m_engine = engine;
  m_clutch = clutch;
}

void Transmission::Reset() {
  m_rpm = 0.0f;
  m_in_gear = false;
  m_output_rpm_in = 0.0f;
  m_last_shift_time = 0.0f;
  m_ratio = 0.0f;
  m_selected_gear = 0;
  m_clutch_out = 0.0f;
  m_clutch_pedal = 0.0f;
  m_throttle_in = 0.0f;
  m_engaged_gear = 0;
  m_shift_state = SHIFT_ENGAGE;
}

void Transmission::SyncToCar(int current_gear, float engine_rpm) {
  m_selected_gear = current_gear;
  m_engaged_gear = current_gear;
  m_shift_state = SHIFT_ENGAGED;
  m_in_gear = current_gear != 0;
  if (current_gear >= 1) {
    m_ratio = m_setup.ratios[current_gear - 1];
    m_rpm = engine_rpm;
    m_output_rpm_in = engine_rpm;
    BG_ASSERT(m_input);
    m_input->ApplyTorque(0.0f);
  }
}

void Transmission::SetGear(int gearno) {
  BG_ASSERT(gearno >= -1);
  BG_ASSERT_TEXT(gearno <= m_setup.m_num_gears, "gearno <= m_num_gears");
  m_selected_gear = gearno;
}

float Transmission::GetGearRatio(int index) const {
  BG_ASSERT(index >= 0 && index < m_setup.m_num_gears);
  return m_setup.ratios[index];
}

float Transmission::GetOutputRPM() const {
  BG_ASSERT(m_input);
  return m_input->GetRPM();
}

float Transmission::GetRPM() const {
  BG_ASSERT(m_input);
  return m_in_gear ? m_input->GetRPM() * m_ratio : m_rpm;
}

float Transmission::GetTotalInertia() const {
  return m_in_gear ? m_input->GetTotalInertia() / Sqr(m_ratio) : m_shaft.inertia;
}

void Transmission::ApplyTorque(float clutch_torque) {
  BG_ASSERT(m_input);
  if (!m_in_gear) {
    m_output_rpm_in = m_rpm;
    m_input->ApplyTorque(0.0f);
    Shaft::ApplyTorque(clutch_torque);
    return;
  }
  m_output_rpm_in = m_input->GetRPM() * m_ratio;
  const float drag = Clamp(ForceRPM(m_output_rpm_in), -GEARBOX_DRAG_LIMIT, GEARBOX_DRAG_LIMIT);
  m_input->ApplyTorque(m_ratio * clutch_torque + m_ratio * drag);
}

void Transmission::UpdateShift(bool auto_clutch, bool auto_shift, float car_speed) {
  BG_ASSERT(m_input);
  const float selected_ratio =
      m_selected_gear >= 1 ? m_setup.ratios[m_selected_gear - 1] : m_ratio;
  const float rpm_needed = m_input->GetRPM() * selected_ratio;   // engine speed the gear asks
  const float rpm_engine = m_engine->GetRPM();
  const float idle = m_engine->GetIdleSpeed();
  const bool slow = car_speed < SLOW_CAR_SPEED;
  const float engage_rpm = idle + ENGAGE_RPM_ABOVE_IDLE + (slow ? ENGAGE_RPM_SLOW_EXTRA : 0.0f);
  const float step = CLUTCH_TRAVEL_PER_SECOND * TICK;
  float throttle_out = m_throttle_in;

  if (!auto_clutch) {
    const float now = PhysicsGetElapsedSeconds();
    if (m_engaged_gear == m_selected_gear) {
      m_last_shift_time = now - (m_selected_gear == 0 ? NEUTRAL_HELD_SECONDS : 0.0f);
    } else {
      const float since = now - m_last_shift_time;
      if (m_engaged_gear != 0) {
        m_engaged_gear = 0;
        m_last_shift_time = now;
      } else if (since >= SHIFT_NEUTRAL_SECONDS || m_selected_gear == 0) {
        m_engaged_gear = m_selected_gear;
      }
    }
    m_shift_state = SHIFT_ENGAGED;
    m_clutch_out = m_clutch_pedal;
  } else {
    if (m_engine->IsNotRunning()) m_shift_state = SHIFT_ENGAGED;
    switch (m_shift_state) {
      case SHIFT_ENGAGED:
        m_clutch_out = m_clutch_pedal;
        if (m_engaged_gear != m_selected_gear) m_shift_state = SHIFT_DECLUTCH;
        break;
      case SHIFT_DECLUTCH:
        throttle_out = 0.0f;
        m_clutch_out -= step;
        if (m_engaged_gear < m_selected_gear && m_clutch_out < 0.5f) m_engaged_gear = 0;
        if (m_clutch_out < 0.0f) {
          m_clutch_out = 0.0f;
          if (m_selected_gear < m_engaged_gear) {
            m_shift_state = SHIFT_REV_MATCH;
          } else if (m_engaged_gear < m_selected_gear) {
            m_shift_state = SHIFT_UPSHIFT_GAP;
          } else {
            m_shift_state = SHIFT_ENGAGE;
          }
        }
        break;
      case SHIFT_UPSHIFT_GAP:
        throttle_out = 0.0f;
        m_clutch_out = 0.0f;
        m_shift_state = SHIFT_ENGAGE;
        break;
      case SHIFT_REV_MATCH:
        // The engine spins up against the free gearbox input.
        throttle_out = 1.0f;
        m_engaged_gear = 0;
        m_clutch_out = 1.0f;
        if (rpm_needed * REV_MATCH_SHARE < rpm_engine || rpm_needed >= m_engine->GetRedline()) {
          m_clutch_out = 0.0f;
          m_shift_state = SHIFT_ENGAGE;
        }
        break;
      case SHIFT_ENGAGE:
        m_engaged_gear = m_selected_gear;
        m_clutch_out += step;
        if (m_clutch_out > 1.0f) {
          m_clutch_out = 1.0f;
          m_shift_state = SHIFT_ENGAGED;
        }
        m_clutch_out = Min(m_clutch_pedal, m_clutch_out);
        if (auto_shift && m_engaged_gear > 1) throttle_out = 0.0f;
        break;
      default:
        BG_ASSERT(m_shift_state >= SHIFT_ENGAGED && m_shift_state <= SHIFT_ENGAGE);
    }
    if (m_selected_gear == 0) {
      m_clutch_out = 0.0f;
    } else if (rpm_engine < engage_rpm && m_shift_state != SHIFT_REV_MATCH) {
      // A launch: the clutch comes in as the engine rises from idle to engage_rpm.
      throttle_out = m_throttle_in;
      m_clutch_out = Min(m_clutch_out, Max(0.0f, (rpm_engine - idle) / (engage_rpm - idle)));
    }
  }

  m_engine->SetThrottle(throttle_out);
  m_clutch->Set(m_clutch_out);
  if (m_engaged_gear >= 1) {
    m_ratio = m_setup.ratios[m_engaged_gear - 1];
  } else if (m_engaged_gear == -1) {
    m_ratio = -m_setup.ratios[0];   // reverse runs on first gear's ratio
  } else {
    m_ratio = 0.0f;
  }
  m_in_gear = m_engaged_gear != 0;
}

void Transmission::AutoSelectGear() {
  if (m_engaged_gear < 1 && m_selected_gear < 1) {
    SetGear(1);
    return;
  }
  if (m_engaged_gear != m_selected_gear) return;   // a shift is under way
  if (IS_ZERO(m_ratio) || m_output_rpm_in < m_engine->GetIdleSpeed()) {
    SetGear(1);
    return;
  }
  const float output_rpm = m_output_rpm_in / m_ratio;
  const float redline = m_engine->GetRedline();
  const float throttle = Min(1.0f, m_engine->GetSmoothThrottle());
  // A lower gear is judged at a higher speed, so that it is not chosen too eagerly.
  const float margin = (throttle * 500.0f + 500.0f) * redline / 8500.0f;
  int best_gear = m_engaged_gear;
  float best_wheel_torque = 0.0f;
  for (int i = 1; i <= m_setup.m_num_gears; ++i) {
    const float gear_ratio = m_setup.ratios[i - 1];
    const float rpm = (output_rpm + (i < m_engaged_gear ? margin : 0.0f)) * gear_ratio;
    const float wheel_torque = rpm > redline - AUTO_SHIFT_REDLINE_MARGIN
                                   ? 0.0f
                                   : m_engine->GetNetTorque(rpm, 1.0f) * gear_ratio;
    if (wheel_torque >= best_wheel_torque) {
      best_wheel_torque = wheel_torque;
      best_gear = i;
    }
  }
  if (m_shift_state != SHIFT_ENGAGED && best_gear >= 1) return;
  const float now = PhysicsGetElapsedSeconds();
  float since = now - m_last_shift_time;
  if (since < 0.0f) {
    m_last_shift_time = now;
    since = 0.0f;
  }
  if (best_gear < m_engaged_gear && since < AUTO_DOWNSHIFT_WAIT) return;
  if (best_gear > m_engaged_gear && since < AUTO_UPSHIFT_WAIT) return;
  if (best_gear != m_engaged_gear) {
    SetGear(best_gear);
    m_last_shift_time = now;
  }
}

// ---- Engine -------------------------------------------------------------------------------

namespace {
constexpr float DEFAULT_RADIATOR_AREA = 3.22f;                 // ft^2
constexpr float IDLE_TORQUE_SHARE = 0.3f;                      // of peak torque, at idle
constexpr float OVERREV_SLOPE_DIVISOR = 8000.0f;               // rpm
constexpr float STARTER_TORQUE = 80.0f;                        // N*m
constexpr float ENGINE_BRAKING_PER_RPM = 0.00678625f;          // N*m per rpm, throttle shut
constexpr float MISFIRE_MIN_RPM = 580.0f;
constexpr float DEAD_ENGINE_DRAG_SHARE = 0.5f;                 // a dead engine's drag
constexpr float OVERREV_SHARE_OF_REDLINE = 0.97f;
constexpr float OVERREV_DECAY = 0.998f;                        // per tick, not over-revving
constexpr float OVERREV_RATE = 0.05f;                          // per second of over-revving
constexpr float COMBUSTION_HEAT_SHARE = 0.1f;
constexpr float STARTER_RELEASE_ABOVE_IDLE = 200.0f;           // rpm
constexpr float STALL_RPM = 400.0f;
constexpr int CATCH_CHANCE = 20;                               // 1 in 20 per step
constexpr float LOW_FUEL_LITRES = 0.9475f;                     // a quarter gallon
constexpr float EMPTY_FUEL_LITRES = 0.01f;
constexpr float DRY_TANK_CUT_SPEED = 8.888889f;                // m/s
constexpr int FEED_PERIOD_TICKS = 10;
constexpr float BACKFIRE_MIN_RPM = 7200.0f;
constexpr int BACKFIRE_OPEN_TICKS = 76;
constexpr float BACKFIRE_WINDOW_SECONDS = 1.2f;
constexpr float THERMOSTAT_CONDUCTANCE = 36000.0f;             // W/K, fully open
constexpr float DAMAGED_RADIATOR_CONDUCTANCE = 500.0f;         // W/K
constexpr float AIRFLOW_PER_SPEED = 0.04f;                     // per m/s
constexpr float OVERHEAT_POWER_LOSS = 0.01f;                   // per K above 220 degF
constexpr float OIL_PRESSURE_RATE = 10.0f;                     // gauge units per second
constexpr float FUEL_PRESSURE_RATE = 0.9f;                     // gauge units per second
constexpr float FUEL_PRESSURE_REST = 9.1f;
constexpr float FUEL_PRESSURE_FULL_POWER_DROP = 3.1000004f;
constexpr float FUEL_PRESSURE_FULL_POWER = 800000.0f;          // W
constexpr float FUEL_PRESSURE_FULL_LITRES = 4.5480003f;        // 1.2 gal

// Misfire chance in tenths by damage state.
constexpr int MISFIRE_TENTHS[ENGINE_DAMAGE_MAX + 1] = {0, 1, 3, 9, 9};

float IdleThrottleScale(float redline, float rpm) { return redline / Max(1000.0f, rpm); }
}  // namespace

float TorqueCurve::GetTorque(float rpm) const {
  if (rpm > torque_rpm) {
    const float over = Max(0.0f, rpm - m_power_rpm) * overrev_slope;
    return Max(floor, a1 * rpm * rpm + b1 * rpm + c1 - over);
  }
  return a2 * rpm * rpm + b2 * rpm + c2;
}

Engine::Engine() {
  m_tube_block_coolant.Connect(&m_block, &m_coolant);
  m_tube_block_oil.Connect(&m_block, &m_oil);
  m_tube_coolant_radiator.Connect(&m_coolant, &m_radiator);
  m_setup.redline = 6000.0f;
  m_setup.shift_light_rpm = 0.0f;
  Reset();
}

void Engine::Load(PhobDyno* body, BGValueTable engine_table, IEngineDamageSink* damage_sink,
                  float power_multiplier, const float* upgrades) {
  BG_ASSERT_TEXT(upgrades != nullptr, "upgrades != NULL");
  m_damage_sink = damage_sink;
  // ft^2 -> m^2
  const float radiator_area = BGValueTableGetReal(engine_table, "radiator_area",
                                                  DEFAULT_RADIATOR_AREA) *
                              Sqr(METRES_PER_FOOT);
  // lb-ft per rpm -> N*m per rpm
  const float drag = BGValueTableMustGetReal(engine_table, "drag") * NEWTON_METRES_PER_POUND_FOOT;
  // lb*ft^2 -> kg*m^2
  const float inertia = BGValueTableMustGetReal(engine_table, "inertia") * KG_M2_PER_POUND_FOOT2;
  m_setup.idle_speed = BGValueTableMustGetReal(engine_table, "idle_speed");             // rpm
  m_setup.cold_idle_speed = BGValueTableMustGetReal(engine_table, "cold_idle_speed");   // rpm
  const float redline =
      BGValueTableMustGetReal(engine_table, "redline") * upgrades[UPGRADE_REDLINE_FACTOR];  // rpm
  BG_ASSERT(redline > 0.0f);
  m_setup.redline = redline;
  const float power_rpm = BGValueTableMustGetReal(engine_table, "power_rpm");   // rpm
  m_setup.shift_light_rpm = Min(0.95f * m_setup.redline, 1.02f * power_rpm);
  // degF -> K
  m_setup.thermostat_temp = FahrenheitToKelvin(BGValueTableMustGetReal(engine_table, "engine_temp"));
  Vector3D oil;
  BGValueTableMustGetVector3D(&oil, engine_table, "oil_pressure");   // base, per 1000 rpm, max
  m_setup.oil_base = oil.x;
  m_setup.oil_per_1000 = oil.y;
  m_setup.oil_max = oil.z;

  m_block.Init(900.0f, 80.0f, 0.8f, 0.02f, 237.0f);
  m_coolant.Init(4180.0f, 2.8f, 0.5f, 0.05f, 80.4f);
  m_radiator.Init(4180.0f, 12.8f, 0.01f, radiator_area, 80.4f);
  m_oil.Init(4180.0f, 10.0f, 0.25f, 0.15f, 80.4f);
  m_tube_block_coolant.SetConductance(40000.0f);
  m_tube_block_oil.SetConductance(20000.0f);

  Shaft::Init(body, inertia, drag);
  BuildTorqueCurve(engine_table, power_multiplier * upgrades[UPGRADE_POWER_FACTOR],
                   upgrades[UPGRADE_TORQUE_RPM_FACTOR], upgrades[UPGRADE_POWER_RPM_FACTOR]);

  // Idle throttles that hold the engine at idle against its drag.
  const float idle = m_setup.idle_speed;
  const float scale = IdleThrottleScale(m_setup.redline, idle);
  const float idle_torque = m_setup.curve.GetTorque(idle);
  BG_ASSERT_TEXT(idle_torque > 0.0f, "torque at idle_speed > 0.0f");
  m_setup.warm_idle_throttle = idle * drag / idle_torque / scale;
  m_setup.cold_idle_throttle = m_setup.cold_idle_speed * drag / idle_torque / scale;
  m_idle_throttle = m_setup.warm_idle_throttle;
  SetRPM(1000.0f);
}

void Engine::BuildTorqueCurve(BGValueTable engine_table, float power_factor,
                              float torque_rpm_factor, float power_rpm_factor) {
  TorqueCurve& c = m_setup.curve;
  // Each value is checked as read, after its factor, so that no branch of the curve divides
  // by zero or turns over: idle_speed < torque_rpm < power_rpm.
  const float power_max = BGValueTableMustGetReal(engine_table, "power_max") * power_factor;   // hp
  const float torque_max =
      BGValueTableMustGetReal(engine_table, "torque_max") * power_factor;   // lb-ft
  BG_ASSERT(torque_max > 0.0f);
  const float power_rpm = BGValueTableMustGetReal(engine_table, "power_rpm") * power_rpm_factor;
  const float torque_rpm =
      BGValueTableMustGetReal(engine_table, "torque_rpm") * torque_rpm_factor;
  const float idle_speed = m_setup.idle_speed;
  BG_ASSERT(torque_rpm > idle_speed);
  BG_ASSERT(power_rpm > torque_rpm);
  c.m_power_rpm = power_rpm;
  c.torque_rpm = torque_rpm;
  c.drag = m_shaft.drag;
  c.floor = 0.0f;

  // hp at rpm -> lb-ft -> N*m
  const float power_torque =
      power_max * HP_TORQUE_CONSTANT / power_rpm * NEWTON_METRES_PER_POUND_FOOT;
  const float peak_torque = torque_max * NEWTON_METRES_PER_POUND_FOOT;   // lb-ft -> N*m

  c.a1 = (power_torque - peak_torque) / Sqr(power_rpm - torque_rpm);
  c.b1 = -2.0f * c.a1 * torque_rpm + c.drag;
  c.c1 = c.a1 * Sqr(torque_rpm) + peak_torque;
  c.overrev_slope = power_torque / OVERREV_SLOPE_DIVISOR;
  c.a2 = (IDLE_TORQUE_SHARE * peak_torque - peak_torque) / Sqr(idle_speed - torque_rpm);
  c.b2 = -2.0f * c.a2 * torque_rpm + c.drag;
  c.c2 = c.a2 * Sqr(torque_rpm) + peak_torque;
}

void Engine::Reset() {
  ClearRPM();
  const float air = PhysicsGetAirTemperature();
  HeatMass* nodes[] = {&m_block, &m_radiator, &m_coolant, &m_oil};
  for (HeatMass* node : nodes) {
    node->Reset();
    node->SetTemperature(air);
  }
  m_tube_coolant_radiator.SetConductance(0.0f);
  m_oil_pressure = 0.0f;
  m_fuel_pressure = 0.0f;
  m_starter = false;
  m_not_running = false;
  m_misfire_timer = 0.0f;
  m_power = 0.0f;
  m_idle_throttle = 0.0f;
  m_throttle = 0.0f;
  m_smooth_throttle = 0.0f;
  m_feed_counter = 0;
  m_fuel_cut = false;
  m_overrev = 0.0f;
  m_damage_state = ENGINE_HEALTHY;
  m_radiator_damaged = false;
  m_power_factor = 1.0f;
  m_power_mult = 1.0f;
}

void Engine::SetWarm() {
  m_block.SetTemperature(FahrenheitToKelvin(200.0f));
  m_oil.SetTemperature(FahrenheitToKelvin(200.0f));
  m_coolant.SetTemperature(FahrenheitToKelvin(180.0f));
  m_radiator.SetTemperature(FahrenheitToKelvin(180.0f));
  m_oil_pressure = 60.0f;
  m_fuel_pressure = 9.0f;
}

void Engine::SetMode(int damage_state) {
  BG_ASSERT(damage_state >= ENGINE_HEALTHY && damage_state <= ENGINE_DAMAGE_MAX);
  m_damage_state = damage_state;
}

void Engine::RaiseDamage(int state) {
  if (m_damage_sink != nullptr) {
    m_damage_sink->RaiseEngineDamage(state);
  } else if (state > m_damage_state) {
    SetMode(state);
  }
}

float Engine::GetTorque(float rpm, float throttle) {
  float torque = m_setup.curve.GetTorque(rpm) * throttle * m_power_factor;
  if (rpm > m_setup.redline) torque = 0.0f;   // fuel cut at the redline
  if (m_not_running || m_fuel_cut) torque = -rpm * m_shaft.drag * DEAD_ENGINE_DRAG_SHARE;
  m_power = torque * rpm * RAD_PER_SEC_PER_RPM;
  return torque;
}

float Engine::GetNetTorque(float rpm, float throttle) {
  return GetTorque(rpm, throttle) - rpm * m_shaft.drag;
}

float Engine::GetMaxPower() const {
  const TorqueCurve& c = m_setup.curve;
  BG_ASSERT(!IS_ZERO(c.m_power_rpm));
  return c.GetNetTorque(c.m_power_rpm) * c.m_power_rpm * RAD_PER_SEC_PER_RPM;
}

float Engine::GetFuelBurnPower() const { return Max(0.0f, m_power); }

float Engine::FuelUsed(float litres_per_joule, float seconds) const {
  return litres_per_joule * GetFuelBurnPower() * seconds;
}

void Engine::ApplyTorque(float clutch_torque) {
  BeginStep();
  EndStep(clutch_torque);
}

float Engine::BeginStep() {
  m_smooth_throttle = 0.7f * m_smooth_throttle + 0.3f * m_throttle;
  const float rpm = m_rpm;
  const float idle_throttle = m_idle_throttle;
  const float effective = Min(1.0f, IdleThrottleScale(m_setup.redline, rpm) *
                                        (m_smooth_throttle * (1.0f - idle_throttle) + idle_throttle));
  float torque = GetTorque(rpm, effective);
  if (m_starter) torque += STARTER_TORQUE;
  if (rpm > m_setup.idle_speed) torque -= rpm * ENGINE_BRAKING_PER_RPM * (1.0f - m_smooth_throttle);

  BG_ASSERT(m_damage_state >= ENGINE_HEALTHY && m_damage_state <= ENGINE_DAMAGE_MAX);
  bool misfire = false;
  if (m_damage_state != ENGINE_HEALTHY)
    misfire = BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 10) < MISFIRE_TENTHS[m_damage_state];
  if ((misfire || m_misfire_timer > 0.0f) && rpm > MISFIRE_MIN_RPM &&
      BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 11) < 7) {
    torque = -rpm * m_shaft.drag * DEAD_ENGINE_DRAG_SHARE;
  }

  // The accumulator decays only while the engine is below the over-rev band, so that about
  // 20 s of over-revving breaks a healthy engine.
  if (rpm > OVERREV_SHARE_OF_REDLINE * m_setup.redline) {
    if (rpm > m_setup.redline) m_smooth_throttle *= 0.7f;
    if (m_damage_state == ENGINE_HEALTHY) {
      m_overrev += OVERREV_RATE * TICK;
      if (m_overrev > 1.0f) {
        const int roll = Random(RANDOM_STREAM_PHYSICS, 10);
        RaiseDamage(roll < 3 ? 3 : (roll < 6 ? 4 : 2));
      }
    }
  } else {
    m_overrev *= OVERREV_DECAY;
  }

  m_step_rpm = rpm;
  m_step_torque = torque;
  return torque;
}

void Engine::EndStep(float clutch_torque) {
  const float rpm = m_step_rpm;
  const float torque = m_step_torque;
  Shaft::ApplyTorque(clutch_torque + torque);
  m_block.AddHeat((COMBUSTION_HEAT_SHARE * torque + m_shaft.drag * rpm) * rpm *
                  RAD_PER_SEC_PER_RPM * TICK);
  if (m_starter && rpm > m_setup.idle_speed + STARTER_RELEASE_ABOVE_IDLE) m_starter = false;
  if (rpm <= STALL_RPM) {
    m_not_running = true;
  } else if (m_not_running && Random(RANDOM_STREAM_PHYSICS, CATCH_CHANCE) == 0) {
    m_not_running = false;   // the engine catches
  }
}

void Engine::CheckStarter() {
  if (m_not_running && m_rpm < 10.0f && !m_fuel_cut) m_starter = true;
}

void Engine::UpdateFuelFeed(float fuel_litres, float car_speed, float clutch_engagement,
                            BackfireState& backfire) {
  m_feed_counter += 1;
  if (m_feed_counter >= FEED_PERIOD_TICKS) {
    m_feed_counter = 0;
    m_fuel_cut = false;
    if (fuel_litres < LOW_FUEL_LITRES) {
      if (fuel_litres >= EMPTY_FUEL_LITRES) {
        m_fuel_cut = BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 11) < 3;   // a stutter
      } else {
        m_fuel_cut = car_speed > DRY_TANK_CUT_SPEED;
      }
    }
  }
  UpdateBackfire(clutch_engagement, backfire);
}

void Engine::UpdateLite(float clutch_engagement, BackfireState& backfire) {
  m_smooth_throttle = 0.7f * m_smooth_throttle + 0.3f * m_throttle;
  m_misfire_timer = 0.0f;
  m_feed_counter = 0;
  m_fuel_cut = false;
  m_not_running = false;
  UpdateBackfire(clutch_engagement, backfire);
}

void Engine::UpdateBackfire(float clutch_engagement, BackfireState& backfire) {
  if (!backfire.can_backfire) return;
  const float now = PhysicsGetElapsedSeconds();
  const float closing = m_smooth_throttle - m_throttle;   // > 0 while the throttle shuts
  if (closing > 0.5f && m_rpm > BACKFIRE_MIN_RPM && clutch_engagement > 0.9f &&
      ++backfire.throttle_open_ticks >= BACKFIRE_OPEN_TICKS) {
    backfire.window_time = now + BGRandomFloat(RANDOM_STREAM_PHYSICS, -0.6f, 0.6f);
    backfire.throttle_open_ticks = 0;
  } else if (closing > 0.0f) {
    backfire.throttle_open_ticks = 0;
  } else if (closing < 0.0f) {
    backfire.throttle_open_ticks += 1;
  }
  if (now - backfire.window_time < BACKFIRE_WINDOW_SECONDS) {
    backfire.pending = true;
    backfire.strength = 1.0f;
  }
}

void Engine::UpdateThermal(float dt, float car_speed, float blockage, float fuel_litres) {
  m_misfire_timer = Max(0.0f, m_misfire_timer - dt);
  const float ambient = PhysicsGetAirTemperature();

  const float open =
      Clamp((m_coolant.GetTemperature() - (m_setup.thermostat_temp - 1.0f)) / 2.0f, 0.0f, 1.0f);
  m_tube_coolant_radiator.SetConductance(m_radiator_damaged ? DAMAGED_RADIATOR_CONDUCTANCE
                                                            : open * THERMOSTAT_CONDUCTANCE);
  m_tube_block_coolant.Transfer(dt);
  m_tube_block_oil.Transfer(dt);
  m_tube_coolant_radiator.Transfer(dt);

  const float cold = FahrenheitToKelvin(60.0f);
  const float warm = Clamp((m_block.GetTemperature() - cold) / (m_setup.thermostat_temp - cold),
                           0.0f, 1.0f);
  m_idle_throttle = m_setup.cold_idle_throttle +
                    warm * (m_setup.warm_idle_throttle - m_setup.cold_idle_throttle);

  const float airflow = car_speed * (1.0f - blockage);
  m_radiator.SetAirflow(1.0f + AIRFLOW_PER_SPEED * airflow);
  m_oil.SetAirflow(1.0f + AIRFLOW_PER_SPEED * airflow);

  m_power_factor =
      Clamp(1.0f - (m_block.GetTemperature() - FahrenheitToKelvin(220.0f)) * OVERHEAT_POWER_LOSS,
            0.2f, 1.0f) *
      m_power_mult;

  m_block.Integrate(dt, ambient, 0.0f);
  m_radiator.Integrate(dt, ambient, 0.0f);
  m_coolant.Integrate(dt, ambient, 0.0f);
  m_oil.Integrate(dt, ambient, 0.0f);

  const float oil_target =
      Min(m_setup.oil_max, m_setup.oil_base + Max(0.0f, m_rpm - m_setup.idle_speed) *
                                                  m_setup.oil_per_1000 / 1000.0f);
  m_oil_pressure += Clamp(oil_target - m_oil_pressure, -OIL_PRESSURE_RATE, OIL_PRESSURE_RATE) * dt;

  // The pump's pressure falls with the fuel flowing, which only positive power draws.
  const float fuel_target =
      (FUEL_PRESSURE_REST -
       FUEL_PRESSURE_FULL_POWER_DROP * Min(1.0f, GetFuelBurnPower() / FUEL_PRESSURE_FULL_POWER)) *
      Clamp(fuel_litres / FUEL_PRESSURE_FULL_LITRES, 0.0f, 1.0f);
  m_fuel_pressure +=
      Clamp(fuel_target - m_fuel_pressure, -FUEL_PRESSURE_RATE, FUEL_PRESSURE_RATE) * dt;
}

// ---- Suspension functions -----------------------------------------------------------------

namespace {
constexpr float DAMPER_LOW_SPEED = 0.1016f;    // m/s (4 in/s)
constexpr float DAMPER_HIGH_SPEED = 0.762f;    // m/s (30 in/s)

// The line through (DAMPER_LOW_SPEED, low) and (DAMPER_HIGH_SPEED, high).
void DamperLine(float low, float high, float& slope, float& offset) {
  const float q = DAMPER_LOW_SPEED / DAMPER_HIGH_SPEED;
  offset = (q * high - low) / (q - 1.0f);
  slope = (low - offset) / DAMPER_LOW_SPEED;
}
}  // namespace

void DamperCurve::Build(float bump_low, float bump_high, float rebound_low, float rebound_high) {
  DamperLine(bump_low, bump_high, bump_slope, bump_offset);
  DamperLine(rebound_low, rebound_high, rebound_slope, rebound_offset);
}

float DamperCurve::GetRate(float compression_speed) const {
  const float v = compression_speed;
  return Max(0.0f, v > 0.0f ? bump_slope * v + bump_offset : -rebound_slope * v + rebound_offset);
}

float WheelRateAtSpeed(float sprung_mass, float unsprung_mass, float tire_rate,
                       float spring_rate, float unused, float speed) {
  (void)sprung_mass;
  (void)unsprung_mass;
  (void)tire_rate;
  (void)unused;
  return 0.01f * spring_rate * 1.25e-5f * (speed + 4.4444447f);
}
