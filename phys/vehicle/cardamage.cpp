// The car's damage, repair and pit stops: contacts turned into damage amounts, impact events
// and misfiring; the engine's damage reports and the random breakdowns; the damage drags; the
// repairs; the component status and damage report for the host; and the car's side of a pit
// stop (its record, length, three timers and the service done when it ends).
#include "core/bgpittasks.h"
#include "core/bgrandom.h"
#include "core/bgrecord.h"
#include "core/util.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "track/ideal.h"
#include "vehicle/car.h"
#include "vehicle/volume.h"

namespace {

// The seven damage slots.
enum DamageSlot : int {
  DAMAGE_RADIATOR = 0,   // grille and radiator
  DAMAGE_ENGINE = 1,
  DAMAGE_FRONT = 2,
  DAMAGE_REAR = 3,
  DAMAGE_SIDE_POSITIVE_X = 4,
  DAMAGE_SIDE_NEGATIVE_X = 5,
  DAMAGE_WHEELS = 6,     // wheels and suspension
};
constexpr float DAMAGE_FULL = 1.0f;

// g_car_damage_mode: what contacts do to player cars.
constexpr int DAMAGE_MODE_NONE = 0;
constexpr int DAMAGE_MODE_REDUCED = 1;
constexpr int DAMAGE_MODE_FULL = 2;
constexpr float REDUCED_DAMAGE_SHARE = 0.5f;
constexpr int UPGRADE_DAMAGE_FACTOR = 14;   // CarUpgrades index

// Contacts.
constexpr float IMPACT_THRESHOLD = 741.6667f;        // N*s of damage impulse
constexpr float MISFIRE_PER_IMPULSE = 5e-5f;         // s of misfiring per N*s
constexpr float MISFIRE_MAX_PER_IMPACT = 2.0f;       // s

// Impact damage, from the impulse in the car's axes.
constexpr float IMPACT_END_ZONE = 1.0f;              // m: |z| beyond it hits the front or rear
constexpr float GRILLE_PER_IMPULSE = 1.638e-5f;      // per N*s along z
constexpr float GRILLE_MAX = 0.2f;
constexpr float GRILLE_MIN = 0.064f;
constexpr int GRILLE_DRAW_RANGE = 10;                // 7 draws in 10 hit the radiator
constexpr int GRILLE_DRAW_RADIATOR_BELOW = 7;
constexpr float BODY_SOFT_PER_IMPULSE = 2.25e-6f;    // per N*s along z, added by any hit
constexpr float BODY_HARD_PER_IMPULSE = 1.08e-4f;    // per N*s along z, the level one hard hit reaches
constexpr float REAR_SHARE = 0.6f;
constexpr float BODY_MIN = 0.02f;
constexpr float SIDE_LATERAL_WEIGHT = 0.75f;
constexpr float SIDE_PER_IMPULSE = 7.5e-6f;          // per N*s
constexpr float SIDE_MIN = 0.03f;

// Damage drags, N per (m/s)^2: the forces of each part at the reference speed.
constexpr float DAMAGE_DRAG_SPEED = 88.888893f;      // m/s (200 mph)
constexpr float DAMAGE_DRAG_SPEED_SQUARED = DAMAGE_DRAG_SPEED * DAMAGE_DRAG_SPEED;
constexpr float BODY_DAMAGE_DRAG = 3203.9998f / DAMAGE_DRAG_SPEED_SQUARED;          // 3204 N
constexpr float SIDE_DAMAGE_DRAG = 534.0f / DAMAGE_DRAG_SPEED_SQUARED;              // 534 N
constexpr float CHANGED_PART_DAMAGE_DRAG = 178.0f / DAMAGE_DRAG_SPEED_SQUARED;      // 178 N
enum DamageDrag : int {
  DRAG_FRONT = 0,
  DRAG_REAR = 1,
  DRAG_SIDE = 2,
  DRAG_SIDE_OTHER = 3,
};

// Accumulated engine damage per engine damage state reached (states 0..5).
constexpr float ENGINE_STATE_DAMAGE[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f};
constexpr int ENGINE_FAILED = 3;   // states from here on are failures, not rough running
constexpr int ENGINE_STATE_2 = 2;

// A repaired engine's block, 10 degF below the overheat temperature.
constexpr float REPAIRED_BLOCK_BELOW_LIMIT = 5.5555556f;   // K

// Breakdowns.
constexpr float CANDYWRAPPER_DAMAGE = 0.1f;
constexpr float CLUTCH_CAPACITY_LEFT = 0.3f;
constexpr float BRAKE_FAILURE_MIN = 0.6f;
constexpr float BRAKE_FAILURE_MAX = 0.9f;
constexpr float PERCENT = 100.0f;

// Component status.
constexpr float ENGINE_STATUS_LEVEL[] = {0.0f, 0.25f, 0.5f, 1.0f};   // per engine damage state
constexpr float WHEEL_BEND_FULL = 0.043633231f;   // rad (2.5 deg) of bend for a full status
constexpr float WHEEL_GRIP_LOSS_WEIGHT = 0.75f;
constexpr int STATUS_FIRST_WHEEL = 2;
constexpr int STATUS_FIRST_BODY = 6;
constexpr int STATUS_BODY_SLOTS = 4;   // slots 2..5
constexpr int COMPONENT_STATUS_RESULT = 20;

enum PitStopPhase : int {
  PIT_PHASE_NONE = 0,
  PIT_PHASE_SERVICE = 1,
  PIT_PHASE_REPAIR = 2,
  PIT_PHASE_PENALTY = 3,
};

// Pit fuel, in units of 11 gallons.
constexpr float PIT_FUEL_UNIT = 41.69f;   // 11 gal -> 41.69 l
constexpr float fuel_array[] = {2.0f, 0.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.0f};
static_assert(ARRAY_N(fuel_array) == PIT_FUEL_MAX, "ARRAY_N(fuel_array) == PIT_FUEL_MAX");
constexpr float PIT_FUEL_RATE = 6.4051003f;   // l/s
constexpr int PIT_FUEL_CODE_SPLASH = 1;       // a splash of fuel in a fixed 3 s
constexpr float SPLASH_TIME = 3.0f;           // s
constexpr float SPLASH_FUEL_NO_TYRES = 11.37f;     // 3 gal -> 11.37 l
constexpr float SPLASH_FUEL_WITH_TYRES = 45.48f;   // 12 gal -> 45.48 l
constexpr int SPLASH_TYRE_CHANGE_NONE = 2;         // the record's code for no tyres

// Pit stop length.
constexpr float FIXED_STOP_TIME_ABOVE = 1.0f;   // s: a record's stop_time above it is the length
constexpr float FOUR_TYRE_TIME = 16.0f;         // s
constexpr float RIGHT_SIDE_TYRE_TIME = 8.5f;    // s
constexpr float STOP_TIME_MIN = 3.0f;           // s
constexpr float STOP_TIME_MAX = 30.0f;          // s
constexpr float CREW_VARIATION_LOW = -2.1f;     // s, before the shift and halving below
constexpr float CREW_VARIATION_HIGH = 1.2f;
constexpr float FUMBLE_CHANCE = 0.02f;          // computer-driven cars only
constexpr float FUMBLE_TIME_MIN = 3.0f;         // s
constexpr float FUMBLE_TIME_MAX = 8.0f;         // s

// Repair time, s per unit of damage.
constexpr float REPAIR_RADIATOR_TIME = 12.7f;
constexpr float REPAIR_ENGINE_TIME = 6.0f;
constexpr float REPAIR_FRONT_TIME = 9.3f;
constexpr float FRONT_DAMAGE_LEFT = 0.05f;   // front body damage no stop repairs
constexpr float REPAIR_SIDES_TIME = 8.1f;
constexpr float REPAIR_WHEEL_TIME = 6.0f;         // a damaged or detached wheel
constexpr float REPAIR_WHEEL_BEND_TIME = 250.0f;  // s per rad of bend
constexpr float REPAIR_WHEEL_GRIP_TIME = 5.0f;    // per unit of grip lost
constexpr float REPAIR_ENGINE_ROUGH_TIME = 20.0f;
constexpr float REPAIR_ENGINE_STATE_2_TIME = 50.0f;
constexpr float REPAIR_ENGINE_FAILED_TIME = 60.0f;
constexpr float REPLACE_ENGINE_TIME = 2400.0f;    // computer-driven cars and full damage
constexpr float REPAIR_TIME_MAX = 30.0f;
constexpr float FULL_DAMAGE_REPAIR_TIME_MAX = 120.0f;

// Garage set-up indexes of the settings a stop can change.
constexpr int SETUP_FRONT_SPOILER = 3;
constexpr int SETUP_CROSS_WEIGHT = 38;

// The wheels a tyre change fits, in wheel order LF, RF, LR, RR.
constexpr bool RIGHT_SIDE_WHEEL[WHEELS_PER_CAR] = {false, true, false, true};

// Spends what is left of dt on one timer and passes the rest on.
void SpendPitTime(float& timer, float& left) {
  const float spent = Min(timer, left);
  timer -= spent;
  left -= spent;
}

}  // namespace

float GetPitFuel(int pf) {
  BG_ASSERT(pf >= 0);
  BG_ASSERT(pf < ARRAY_N(fuel_array));
  return fuel_array[pf] * PIT_FUEL_UNIT;
}

// ---- Contacts -----------------------------------------------------------------------------

void Car::ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                            PhobRoot* other) {
  Vector3D impulse;
  Vector3D::Scale(impulse, force, SECONDS_PER_TICK);
  OnContact(impulse, point, code, AsCar(other));
  PhobDyno::ApplyContactForce(force, point, code, other);
}

void Car::OnContact(const Vector3D& impulse, const Vector3D& point, int, Car* other) {
  if (VectorLengthSqr(impulse) == 0.0f) return;

  // Two cars rubbing side by side would spin each other apart: take back the share of the
  // contact's spin that their volumes' alignment gives.
  if (g_anti_torque && HasPXObject() && other != nullptr) {
    float my_share;
    float his_share;
    VolumeApplyOverlap(&my_share, &his_share, m_volume, other->m_volume);
    if (my_share > 0.0f) {
      Vector3D arm;
      Vector3D::Sub(arm, point, GetPosition());
      Vector3D torque;
      Vector3D::Cross(torque, arm, impulse);
      UpdateWorldInertia();
      Vector3D spin;
      Matrix3::ToLocal(spin, torque, m_inertia_tensor_inv);   // the tensor is symmetric
      Vector3D av;
      Vector3D::AddScaled(av, m_av, spin, -my_share);
      SetAngularVelocity(av);
    }
  }

  Vector3D damage_impulse = impulse;
  if (m_entry.kind == PLAYER_CAR) {
    const int mode = CarGetDamageMode();
    if (mode == DAMAGE_MODE_NONE) return;
    if (mode == DAMAGE_MODE_REDUCED) Vector3D::Scale(damage_impulse, damage_impulse, REDUCED_DAMAGE_SHARE);
    Vector3D::Scale(damage_impulse, damage_impulse, m_upgrades.factor[UPGRADE_DAMAGE_FACTOR]);
  }
  const float size = Vector3D::Length(damage_impulse);
  if (size <= IMPACT_THRESHOLD) return;

  m_repair_pending = true;
  Frame local = m_frame;
  Frame::TransformPoint(local.origin, GetModelOffset(), m_frame);
  Vector3D local_point;
  Frame::PointToLocal(local_point, point, local);
  Vector3D local_impulse;
  Frame::VectorToLocal(local_impulse, damage_impulse, local);
  m_engine.SetMisfireTimer(m_engine.GetMisfireTimer() +
                           Min(size * MISFIRE_PER_IMPULSE, MISFIRE_MAX_PER_IMPACT));
  QueueImpactEvent(local_impulse, local_point);
  ApplyImpactDamage(local_impulse, local_point, false);
}

bool Car::IsDamageEnabled() const { return !DeityIsYellowFlag(); }

void Car::ApplyImpactDamage(const Vector3D& local_impulse, const Vector3D& local_point,
                            bool negate) {
  if (!IsDamageEnabled()) return;
  Vector3D v = local_impulse;
  if (negate) Vector3D::Scale(v, v, -1.0f);
  const float size = Vector3D::Length(local_impulse);
  const float ax = Abs(v.x);
  const float az = Abs(v.z);

  if (local_point.z > IMPACT_END_ZONE) {
    const float grille = Min(az * GRILLE_PER_IMPULSE, GRILLE_MAX);
    const int draw = BGRandomRange(RANDOM_STREAM_PHYSICS, 0, GRILLE_DRAW_RANGE);
    if (grille > GRILLE_MIN) {
      if (draw < GRILLE_DRAW_RADIATOR_BELOW) {
        if (AddDamage(DAMAGE_RADIATOR, grille, DAMAGE_FULL)) {
          m_engine.SetRadiatorDamaged(true);
          SpotterReportCarProblem(SPOTTER_RADIATOR, 0, m_number);
        }
      } else {
        AddDamage(DAMAGE_ENGINE, grille, DAMAGE_FULL);
      }
    }
    const float front = Max(az * BODY_SOFT_PER_IMPULSE,
                            az * BODY_HARD_PER_IMPULSE - m_damage_amount[DAMAGE_FRONT]);
    if (front > BODY_MIN) AddDamage(DAMAGE_FRONT, front, DAMAGE_FULL);
  } else if (local_point.z < -IMPACT_END_ZONE) {
    const float rear = Max(az * BODY_SOFT_PER_IMPULSE * REAR_SHARE,
                           az * BODY_HARD_PER_IMPULSE * REAR_SHARE - m_damage_amount[DAMAGE_REAR]);
    if (rear > BODY_MIN) AddDamage(DAMAGE_REAR, rear, DAMAGE_FULL);
  }

  const float side = (size + ax * SIDE_LATERAL_WEIGHT) * SIDE_PER_IMPULSE;
  if (side > SIDE_MIN)
    AddDamage(v.x > 0.0f ? DAMAGE_SIDE_POSITIVE_X : DAMAGE_SIDE_NEGATIVE_X, side, DAMAGE_FULL);

  m_repair_pending = true;
  m_damage_dirty = true;
}

// ---- Damage amounts -----------------------------------------------------------------------

bool Car::AddDamage(int slot, float amount, float threshold) {
  BG_ASSERT(slot >= 0);
  BG_ASSERT(slot < ARRAY_N(m_damage_amount));
  const float old_amount = m_damage_amount[slot];
  const float new_amount = Min(DAMAGE_FULL, old_amount + amount);
  m_damage_amount[slot] = new_amount;
  if (m_accumulate_damage) m_damage_amount_accum[slot] += amount;
  return old_amount < threshold && threshold <= new_amount;
}

float Car::GetDamage(int slot) const {
  BG_ASSERT(slot >= 0);
  BG_ASSERT_TEXT(static_cast<unsigned>(slot) < static_cast<unsigned>(ARRAY_N(m_damage_amount)),
                 "(uint)slot < ARRAY_N(m_damage_amount)");
  return m_damage_amount[slot];
}

float Car::GetDamageAccum(int slot) const {
  BG_ASSERT(slot >= 0);
  BG_ASSERT_TEXT(static_cast<unsigned>(slot) < static_cast<unsigned>(ARRAY_N(m_damage_amount_accum)),
                 "(uint)slot < ARRAY_N(m_damage_amount_accum)");
  return m_damage_amount_accum[slot];
}

// The engine's over-revving and overheating only ever raise its state.
void Car::RaiseEngineDamage(int state) {
  if (m_engine.GetDamageState() >= state) return;
  const int level = IntMin(state, ARRAY_N(ENGINE_STATE_DAMAGE) - 1);
  if (m_accumulate_damage) m_damage_amount_accum[DAMAGE_ENGINE] += ENGINE_STATE_DAMAGE[level];
  SpotterReportCarProblem(SPOTTER_ENGINE, state >= ENGINE_FAILED ? 0 : 1, m_number);
  m_engine.SetMode(state);
}

void Car::ApplyRandomBreakdown(int kind) {
  switch (kind) {
    case BREAKDOWN_CANDYWRAPPER:
      AddDamage(DAMAGE_RADIATOR, CANDYWRAPPER_DAMAGE, DAMAGE_FULL);
      SpotterReportCarProblem(SPOTTER_GRILLE_DEBRIS, 0, m_number);
      break;
    case BREAKDOWN_CLUTCH:
      m_clutch_part.Damage(CLUTCH_CAPACITY_LEFT);
      SpotterReportCarProblem(SPOTTER_CLUTCH, 0, m_number);
      break;
    case BREAKDOWN_BRAKES: {
      const float failure = BGRandomFloat(RANDOM_STREAM_PHYSICS, BRAKE_FAILURE_MIN, BRAKE_FAILURE_MAX);
      m_brake_failure = Max(m_brake_failure, failure);
      SpotterReportCarProblem(SPOTTER_BRAKES, static_cast<int>(failure * PERCENT), m_number);
      break;
    }
    case BREAKDOWN_ROUGH_ENGINE:
      if (m_engine.GetDamageState() == ENGINE_HEALTHY) RaiseEngineDamage(ENGINE_ROUGH);
      break;
    case BREAKDOWN_STEERING:
      if (!m_power_steering_failed) {
        m_power_steering_failed = true;
        SpotterReportCarProblem(SPOTTER_POWER_STEERING, 0, m_number);
      }
      break;
    default:   // BREAKDOWN_NONE: the roll's kind without a breakdown
      break;
  }
}

void Car::UpdateDamageEffects() {
  if (!m_damage_dirty) return;
  m_damage_dirty = false;
  m_damage_drag[DRAG_FRONT] = BODY_DAMAGE_DRAG * Clamp(m_damage_amount[DAMAGE_FRONT], 0.0f, 1.0f);
  m_damage_drag[DRAG_REAR] = BODY_DAMAGE_DRAG * Clamp(m_damage_amount[DAMAGE_REAR], 0.0f, 1.0f);
  m_damage_drag[DRAG_SIDE] =
      SIDE_DAMAGE_DRAG *
      Clamp(m_damage_amount[DAMAGE_SIDE_POSITIVE_X] + m_damage_amount[DAMAGE_SIDE_NEGATIVE_X], 0.0f, 1.0f);
  m_damage_drag[DRAG_SIDE_OTHER] = m_damage_drag[DRAG_SIDE];
  if (m_body_part_changed) m_damage_drag[DRAG_SIDE] += CHANGED_PART_DAMAGE_DRAG;
}

bool Car::IsEngineOverheating() const {
  return m_engine.GetBlockTemperature() > ENGINE_OVERHEAT_LIMIT ||
         m_engine.GetDamageState() == ENGINE_DAMAGE_MAX;
}

// ---- Repair -------------------------------------------------------------------------------

void Car::RepairDamage() {
  m_brake_failure = 0.0f;
  m_power_steering_failed = false;
  m_damage_dirty = true;
  m_repair_pending = false;
  for (float& amount : m_damage_amount) amount = 0.0f;
  m_engine.SetMode(ENGINE_HEALTHY);
  m_engine.SetRadiatorDamaged(false);
  m_engine.SetBlockTemperature(ENGINE_OVERHEAT_LIMIT - REPAIRED_BLOCK_BELOW_LIMIT);
  for (Wheel& wheel : m_wheels) wheel.Repair();
  PITTASKSNotifyDamageRepaired(m_number);
  UpdateDamageEffects();
}

void Car::RepairAndRefuel() {
  RepairDamage();
  ResetTires();
  m_fuel = m_fuel_capacity;
}

// ---- Reports to the host ------------------------------------------------------------------

int Car::GetComponentStatus(float* out, int n) const {
  BG_ASSERT(n >= CMDA_MAX);
  for (int i = 0; i < n; ++i) out[i] = 0.0f;
  out[DAMAGE_RADIATOR] = m_damage_amount[DAMAGE_RADIATOR];
  const int state = IntMin(m_engine.GetDamageState(), ARRAY_N(ENGINE_STATUS_LEVEL) - 1);
  out[DAMAGE_ENGINE] = Max(ENGINE_STATUS_LEVEL[state], m_damage_amount[DAMAGE_ENGINE]);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = m_wheels[i];
    out[STATUS_FIRST_WHEEL + i] =
        wheel.GetBend() / WHEEL_BEND_FULL + (1.0f - wheel.GetGripScale()) * WHEEL_GRIP_LOSS_WEIGHT;
  }
  for (int i = 0; i < STATUS_BODY_SLOTS; ++i)
    out[STATUS_FIRST_BODY + i] = m_damage_amount[DAMAGE_FRONT + i];
  return COMPONENT_STATUS_RESULT;
}

void Car::SendDamageReport(int player) const {
  static_assert(CAR_DAMAGE_SLOTS == DAMAGE_ACCUM_SLOTS);
  BGRecordSendDamageReport(m_damage_amount_accum, player);
}

uint16_t Car::GetPitRoadFlags() const {
  if (m_proxy == nullptr) return 0;
  const CenterLine* line = m_proxy->GetCenterLine();
  if (line == nullptr) return 0;
  switch (line->GetBead().GetPitRoad()) {
    case 1:
      return CAR_STATUS_PIT_ROAD_1;
    case 2:
      return CAR_STATUS_PIT_ROAD_2;
    default:
      return 0;
  }
}

// ---- Pit stops ----------------------------------------------------------------------------

PitTasks* Car::FillPitTasksRecord(PitTasks* out) const {
  float cold_pressure[PIT_TYRE_COUNT];
  for (int i = 0; i < WHEELS_PER_CAR; ++i) cold_pressure[i] = m_wheels[i].GetColdPressure();
  *out = BGPitTasksInitRecord(m_setup.value[SETUP_CROSS_WEIGHT], cold_pressure,
                              m_setup.value[SETUP_FRONT_SPOILER]);
  return out;
}

void Car::StartPitTasks(const PitTasks* tasks) { BeginPitStop(tasks, false); }

void Car::BeginPitStop(const PitTasks* tasks, bool no_variation) {
  m_pit_tasks = *tasks;
  float damage_time;
  const float stop_time = ComputePitStopTime(&m_pit_tasks, &damage_time, no_variation);
  PitPhobStart(BGPitTasksTyreWork(m_pit_tasks.tyre_change), stop_time);
  m_pit_stop_time = stop_time;
  m_pit_damage_time = damage_time;
  // A car race control does not know serves no penalty.
  m_pit_penalty_time = m_proxy != nullptr ? m_proxy->GetPenaltySeconds() : 0.0f;
  m_pit_total_time = GetPitStopTimeLeft();
}

void Car::PitPhobStart(int tyre_work, float stop_time) const {
  PITTASKSPitPhobStart(m_number, tyre_work, stop_time);
}

float Car::ComputePitStopTime(const PitTasks* tasks, float* pdamage_time, bool no_variation) {
  BG_ASSERT_TEXT(pdamage_time != nullptr, "pdamage_time != NULL");
  if (tasks->stop_time > FIXED_STOP_TIME_ABOVE) {
    *pdamage_time = 0.0f;
    return tasks->stop_time;
  }
  float tyre_time = 0.0f;
  if (tasks->tyre_change == PIT_TYRE_CHANGE_ALL) tyre_time = FOUR_TYRE_TIME;
  if (tasks->tyre_change == PIT_TYRE_CHANGE_RIGHT_SIDE) tyre_time = RIGHT_SIDE_TYRE_TIME;
  const float fuel = Min(GetPitFuel(tasks->pf), m_fuel_capacity - m_fuel);   // l
  const float fuel_time = tasks->pf == PIT_FUEL_CODE_SPLASH ? SPLASH_TIME : fuel / PIT_FUEL_RATE;
  float t = Max(tyre_time, fuel_time);
  const float repair = tasks->no_repair != 0 ? 0.0f : ComputeRepairTime();
  t /= m_upgrades.pitcrew_speed;
  if (!no_variation) {
    const float u1 = BGRandomFloat(RANDOM_STREAM_PHYSICS, -1.0f, 1.0f);
    const float u2 = BGRandomFloat(RANDOM_STREAM_PHYSICS, -1.0f, 1.0f);
    float variation = (Lerp(CREW_VARIATION_LOW, CREW_VARIATION_HIGH, u1 * u2) + 1.0f) / 2.0f;
    if (m_entry.kind != PLAYER_CAR) {
      const float u = BGRandomFloat(RANDOM_STREAM_PHYSICS, 0.0f, 1.0f);
      if (u < FUMBLE_CHANCE) variation += Lerp(FUMBLE_TIME_MIN, FUMBLE_TIME_MAX, u / FUMBLE_CHANCE);
    }
    t += variation;
  }
  t = Min(Max(t, STOP_TIME_MIN), STOP_TIME_MAX);
  *pdamage_time = repair;
  return t;
}

float Car::ComputeRepairTime() const {
  const float* d = m_damage_amount;
  float a = REPAIR_RADIATOR_TIME * Min(d[DAMAGE_RADIATOR], 1.0f) +
            REPAIR_ENGINE_TIME * Min(d[DAMAGE_ENGINE], 1.0f) +
            REPAIR_FRONT_TIME * Clamp(d[DAMAGE_FRONT] - FRONT_DAMAGE_LEFT, 0.0f, 1.0f) +
            REPAIR_SIDES_TIME * Min(d[DAMAGE_SIDE_POSITIVE_X] + d[DAMAGE_SIDE_NEGATIVE_X], 1.0f);
  for (const Wheel& wheel : m_wheels) {
    if (wheel.IsDamaged() || wheel.IsDetached()) a += REPAIR_WHEEL_TIME;
    a += REPAIR_WHEEL_BEND_TIME * wheel.GetBend();
    a += REPAIR_WHEEL_GRIP_TIME * (1.0f - wheel.GetGripScale());
  }
  const bool full_damage = CarGetDamageMode() == DAMAGE_MODE_FULL;
  const int engine_state = m_engine.GetDamageState();
  if (engine_state == ENGINE_ROUGH) a += REPAIR_ENGINE_ROUGH_TIME;
  if (engine_state == ENGINE_STATE_2) a += REPAIR_ENGINE_STATE_2_TIME;
  if (engine_state >= ENGINE_FAILED)
    a += m_entry.kind == AI_CAR || full_damage ? REPLACE_ENGINE_TIME : REPAIR_ENGINE_FAILED_TIME;
  return Min(a / m_upgrades.pitcrew_speed, full_damage ? FULL_DAMAGE_REPAIR_TIME_MAX : REPAIR_TIME_MAX);
}

// The timers run out in order: service, repair, penalty.
void Car::AdvancePitTasks(float dt) {
  if (!IsPerformingPitTasks()) return;
  float left = dt;
  SpendPitTime(m_pit_stop_time, left);
  SpendPitTime(m_pit_damage_time, left);
  SpendPitTime(m_pit_penalty_time, left);
  if (GetPitStopTimeLeft() > 0.0f) return;
  OnPitTasksFinished();
  m_pit_total_time = 0.0f;
}

void Car::CompletePitTasks() {
  BG_ASSERT(IsPerformingPitTasks());
  AdvancePitTasks(2.0f * GetPitStopTimeLeft());
}

int Car::GetPitStopPhase() const {
  if (!IsPerformingPitTasks()) return PIT_PHASE_NONE;
  if (m_pit_stop_time > 0.0f) return PIT_PHASE_SERVICE;
  if (m_pit_damage_time > 0.0f) return PIT_PHASE_REPAIR;
  return PIT_PHASE_PENALTY;
}

// The service of the stored stop. A pit repair leaves the brakes and power steering to the
// full repair, and a trace of front damage.
void Car::OnPitTasksFinished() {
  const PitTasks& tasks = m_pit_tasks;
  const bool repair = tasks.no_repair == 0;
  if (repair) {
    m_engine.SetRadiatorDamaged(false);
    m_damage_amount[DAMAGE_RADIATOR] = 0.0f;
    m_damage_amount[DAMAGE_FRONT] = Min(m_damage_amount[DAMAGE_FRONT], FRONT_DAMAGE_LEFT);
    for (int slot = DAMAGE_REAR; slot <= DAMAGE_WHEELS; ++slot) m_damage_amount[slot] = 0.0f;
    m_engine.SetMode(ENGINE_HEALTHY);
    m_damage_amount[DAMAGE_ENGINE] = 0.0f;
    PITTASKSNotifyDamageRepaired(m_number);
  }

  float added;   // l
  if (tasks.pf == PIT_FUEL_CODE_SPLASH)
    added = tasks.tyre_change == SPLASH_TYRE_CHANGE_NONE ? SPLASH_FUEL_NO_TYRES : SPLASH_FUEL_WITH_TYRES;
  else
    added = GetPitFuel(tasks.pf);
  m_fuel = Min(m_fuel_capacity, m_fuel + added);

  const bool all_tyres = tasks.tyre_change == PIT_TYRE_CHANGE_ALL;
  const bool right_tyres = tasks.tyre_change == PIT_TYRE_CHANGE_RIGHT_SIDE;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    if (!all_tyres && !(right_tyres && RIGHT_SIDE_WHEEL[i])) continue;
    if (IsReal(tasks.tyre_pressure[i])) m_wheels[i].SetColdPressure(tasks.tyre_pressure[i]);
    m_wheels[i].ChangeTire();
  }

  if (IsReal(tasks.cross_weight)) SetCrossWeight(tasks.cross_weight);
  if (IsReal(tasks.front_spoiler)) SetSpoiler(tasks.front_spoiler);

  if (repair)
    for (Wheel& wheel : m_wheels) wheel.Repair();
  m_damage_dirty = true;
  // The status flags show the service in the same tick, also when a driver ends the stop.
  UpdateStatusFlags();
}
