// The computer drivers' scheduler and driving modes: once per tick, the drivers whose car
// number has the other parity than the tick run their frame, phase by phase over the whole
// half of the field, then every auxiliary driver runs its step. Sleeping drivers only brake
// and wait to wake; mode 3 is a short reverse manoeuvre.
#include "core/bglog.h"
#include "core/sarray.h"
#include "drivers/aicar.h"
#include "drivers/auxdriver.h"
#include "multi/ndriver.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/prox.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

constexpr float START_RAMP_SECONDS = 60.0f;   // of green flag over which the push grows in
constexpr float DRAFT_FALL = 0.005f;          // of the difference per frame
constexpr float FIGHT_DECAY = 0.97f * 0.97f;
constexpr float SPIN_DECAY = 0.97f * 0.97f;
constexpr float BUMPED_DECAY = 0.995f * 0.995f;
constexpr float MIN_STEER_DIR_SQR = 0.01f;
constexpr float CONTACT_SLOW_SPEED = 2.2222223f;   // m/s (5 mph)
constexpr float PATH_CHECK_PUSHES = 50.0f;

// Recovery: a shove backward, then reverse gear with the wheel turned toward the line.
constexpr float RECOVERY_SHOVE_TIME = 0.1f;   // s
constexpr float RECOVERY_END_TIME = 2.0f;     // s
constexpr float RECOVERY_SHOVE = -44500.0f;   // N along the car's forward axis
constexpr float RECOVERY_PUSH = -22250.0f;    // N while slow
constexpr float RECOVERY_SLOW = 6.6666665f;   // m/s (15 mph)

float g_start_ramp = 1.0f;

// A car whose speed or place is no longer a finite number has been lost by the world: race
// control puts it back on the track, or the host stops the race. Until then its driver keeps
// its controls as they are, for nothing it would work out from that car means anything.
bool CarStateIsFinite(const Car& car) {
  return IsReal(car.GetSpeed()) && IsReal(car.GetFrame().origin);
}

}  // namespace

float AIGetStartRamp() { return g_start_ramp; }

void AIDriverTick() { AIDriverScheduleFrame(); }

void AIDriverScheduleFrame() {
  if (g_ai_tunables.session_kind != SESSION_KIND_SCENARIO) {
    g_start_ramp = Remap(0.0f, START_RAMP_SECONDS, 0.0f, 1.0f,
                         PhysicsGetElapsedSeconds() - DeityGetGreenFlagSeconds());
  } else {
    g_start_ramp = 1.0f;
  }
  SimpleArray<AIDriver*, MAX_CARS> sleeping("AIDriverScheduleFrame/sleep");
  SimpleArray<AIDriver*, MAX_CARS> normal("AIDriverScheduleFrame/normal");
  const int tick = PhysicsGetTick();
  for (int i = 0; i < MAX_CARS; ++i) {
    AIDriver* driver = AIDriverGetByCar(i);
    if (driver == nullptr || ((i + tick) & 1) == 0 || !driver->IsConnected()) continue;
    if (!CarStateIsFinite(*driver->GetCar())) continue;
    (driver->IsAsleep() ? sleeping : normal).Add(driver);
  }
  for (int i = 0; i < sleeping.Count(); ++i) sleeping[i]->BeginFrame();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->BeginFrame();
  for (int i = 0; i < sleeping.Count(); ++i) sleeping[i]->SleepStep();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->RaceControlPhase();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->TrafficPhase();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->SteeringPhase();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->PedalPhase();
  for (int i = 0; i < normal.Count(); ++i) normal[i]->AfterPhase();
  AuxDriversUpdate();
  NetDriverUpdateAll();
}

// ---- Modes ----

void AIDriver::PushMode(int mode) {
  BG_ASSERT(m_pushed_mode == M_INVALID);
  m_pushed_mode = m_mode;
  m_mode = mode;
}

void AIDriver::PopMode() {
  BG_ASSERT(m_pushed_mode != M_INVALID);
  m_mode = m_pushed_mode;
  m_pushed_mode = M_INVALID;
}

void AIDriver::EnterRecovery() {
  if (m_mode == M_RECOVER) return;
  if (m_pushed_mode == M_INVALID) {
    PushMode(M_RECOVER);
  } else {
    m_mode = M_RECOVER;
  }
  m_mode_start = m_now;
}

// ---- Phases ----

void AIDriver::BeginFrame() {
  m_reasons = 0;
  m_mayhem_sent = false;
  m_speed = m_car->GetSpeed();
  m_now = PhysicsGetElapsedSeconds();
  BlendException();
  if (!m_sleep) {
    const int before = m_pit_state;
    UpdateTarget();
    // A car leaving the pit sequence drives this frame to a race target.
    if (before != PS_NORMAL && m_pit_state == PS_NORMAL) UpdateTarget();
  }
  const float draft = m_car->GetDraftFactor();
  m_draft = draft > m_draft ? draft : Lerp(m_draft, draft, DRAFT_FALL);
  m_lookahead_pos = ILPos{};
}

void AIDriver::RaceControlPhase() {
  m_fight *= FIGHT_DECAY;
  m_spun *= SPIN_DECAY;
  m_bumped *= BUMPED_DECAY;
  UpdateFlagsAndAids();
  PeriodicChecks();
}

void AIDriver::SteeringPhase() {
  if (m_mode != M_RACE && m_mode != M_PLAYER_PIT) return;
  m_diag.axis = m_targ.axis;
  Drive(m_rabbit);
  // The rabbit into the car's frame: x to the right, y forward.
  const Frame& frame = m_car->GetFrame();
  const Vec2 offset(m_rabbit.point.x - frame.origin.x, m_rabbit.point.y - frame.origin.z);
  const Vec2 right(frame.rotation.row[0].x, frame.rotation.row[0].z);
  const Vec2 forward(frame.rotation.row[2].x, frame.rotation.row[2].z);
  m_rabbit.point.Set(Vec2Dot(offset, right), Vec2Dot(offset, forward));
  m_steer_dir = m_rabbit.point;
  if (Vec2LengthSqr(m_steer_dir) > MIN_STEER_DIR_SQR) Vec2Normalize(m_steer_dir);
}

void AIDriver::PedalPhase() {
  if (m_mode == M_RACE || m_mode == M_PLAYER_PIT) {
    ControlStep();
  } else if (m_mode == M_RECOVER) {
    RecoveryStep();
  }
}

void AIDriver::AfterPhase() {
  if (m_now - m_last_crash < g_ai_tunables.crash_aftershock) CrashStep();
  if (m_push_count > PATH_CHECK_PUSHES && m_speed < CONTACT_SLOW_SPEED) PathCheck();
  if (m_mode == M_PLAYER_PIT && m_lookahead_pos.ok() && m_lookahead_pos.s->pit == 0)
    SendPlayerPitOut();
  AIContactCounter(m_car_num) = 0;
}

// The player's car is back on the track: its visit ends once. The computer may drive on (under
// a caution, or on the host's request), and every repeat would be one more pit-out to race
// control and the player's driver.
void AIDriver::SendPlayerPitOut() {
  if (m_pit_out_sent) return;
  m_pit_out_sent = true;
  m_car->OnTrigger(CAR_EVENT_LEFT_PIT_ROAD);
}

void AIDriver::SleepStep() {
  m_reasons |= 1ull << AIR_SLEEP;
  m_car->SetBrake(1.0f);
  m_car->SetThrottle(0.0f);
  if (m_wake_time > 0.0f && m_now > m_wake_time) WakeUpCheck();
  m_car->SetSteer(0.0f);
  Proxer::GetGlobal()->SortFor(m_car_num);
}

void AIDriver::RecoveryStep() {
  const float t = m_now - m_mode_start;
  for (int i = 0; i < WHEELS_PER_CAR; ++i)
    if (!m_wheels[i].IsOnGround()) return;
  if (t >= RECOVERY_END_TIME) {
    PopMode();
    return;
  }
  const Vector3D& forward = m_car->GetFrame().rotation.row[2];
  const Vector3D& origin = m_car->GetFrame().origin;
  Vector3D force;
  if (t < RECOVERY_SHOVE_TIME)
    m_car->ApplyForce(Vector3D::Scale(force, forward, RECOVERY_SHOVE), origin);
  Vec2 ground_forward(forward.x, forward.z);
  if (Vec2LengthSqr(ground_forward) > 0.0f) Vec2Normalize(ground_forward);
  m_car->SetSteer(Clamp(Vec2Dot(m_targ.axis, ground_forward), -1.0f, 1.0f));
  m_car->SetGear(-1);
  m_car->SetBrake(0.0f);
  m_car->SetClutch(1.0f);
  m_car->SetThrottle(1.0f);
  if (m_speed < RECOVERY_SLOW) {
    m_car->SetClutch(0.0f);
    m_car->ApplyForce(Vector3D::Scale(force, forward, RECOVERY_PUSH), origin);
  }
}
