// The car's damage, repair and pit-stop state: contacts, the engine's damage reports, the
// component status and the pit-stop phase reported to the host.
#include "core/util.h"
#include "vehicle/car.h"

namespace {

// Engine damage state -> component status level.
constexpr float ENGINE_STATUS_LEVEL[] = {0.0f, 0.25f, 0.5f, 1.0f};
constexpr float WHEEL_BEND_FULL = 0.043633231f;   // rad (2.5 deg) of bend for a full status
constexpr float WHEEL_GRIP_LOSS_WEIGHT = 0.75f;
constexpr int STATUS_FIRST_WHEEL = 2;
constexpr int STATUS_FIRST_BODY = 6;
constexpr int STATUS_FIRST_BODY_SLOT = 2;
constexpr int STATUS_BODY_SLOTS = 4;
constexpr int COMPONENT_STATUS_RESULT = 20;

enum PitStopPhase : int {
  PIT_PHASE_NONE = 0,
  PIT_PHASE_SERVICE = 1,
  PIT_PHASE_REPAIR = 2,
  PIT_PHASE_PENALTY = 3,
};

}  // namespace

void Car::ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                            PhobRoot* other) {
  Vector3D impulse;
  Vector3D::Scale(impulse, force, SECONDS_PER_TICK);
  OnContact(impulse, point, code, AsCar(other));
  PhobDyno::ApplyContactForce(force, point, code, other);
}

// Contacts do no damage until the damage model arrives.
void Car::OnContact(const Vector3D&, const Vector3D&, int, Car*) {}
void Car::ApplyImpactDamage(const Vector3D&, const Vector3D&, bool) {}
bool Car::IsDamageEnabled() const { return false; }
uint16_t Car::GetPitRoadFlags() const { return 0; }
void Car::OnPitTasksFinished() {}
void Car::UpdateDamageEffects() {}

// The engine's over-revving and overheating only ever raise its state.
void Car::RaiseEngineDamage(int state) {
  if (state > m_engine.GetDamageState()) m_engine.SetMode(state);
}

void Car::RepairDamage() {
  m_repair_pending = false;
  for (Wheel& wheel : m_wheels) wheel.Repair();
}

bool Car::IsEngineOverheating() const {
  return m_engine.GetBlockTemperature() > ENGINE_OVERHEAT_LIMIT ||
         m_engine.GetDamageState() == ENGINE_DAMAGE_MAX;
}

int Car::GetComponentStatus(float* out, int n) const {
  BG_ASSERT(n >= CMDA_MAX);
  for (int i = 0; i < n; ++i) out[i] = 0.0f;
  out[0] = m_damage_amount[0];
  const int state = IntMin(m_engine.GetDamageState(), ARRAY_N(ENGINE_STATUS_LEVEL) - 1);
  out[1] = Max(ENGINE_STATUS_LEVEL[state], m_damage_amount[1]);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = m_wheels[i];
    out[STATUS_FIRST_WHEEL + i] =
        wheel.GetBend() / WHEEL_BEND_FULL + (1.0f - wheel.GetGripScale()) * WHEEL_GRIP_LOSS_WEIGHT;
  }
  for (int i = 0; i < STATUS_BODY_SLOTS; ++i)
    out[STATUS_FIRST_BODY + i] = m_damage_amount[STATUS_FIRST_BODY_SLOT + i];
  return COMPONENT_STATUS_RESULT;
}

// The timers run out in order: service, repair, penalty.
int Car::GetPitStopPhase() const {
  if (!IsPerformingPitTasks()) return PIT_PHASE_NONE;
  if (m_pit_stop_time > 0.0f) return PIT_PHASE_SERVICE;
  if (m_pit_damage_time > 0.0f) return PIT_PHASE_REPAIR;
  return PIT_PHASE_PENALTY;
}
