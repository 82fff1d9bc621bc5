// PlayerDriver: the player's controller onto the car, with the player's driving aids, the
// stuck, upside-down and wrong-way watches, and the controller's force feedback and rumble.
#include "core/bgopt.h"
#include "core/util.h"
#include "drivers/playcar.h"
#include "multi/multi.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/prox.h"
#include "vehicle/car.h"

namespace {

constexpr float HARD_HIT_IMPULSE = 8000.0f;           // N*s: a contact this hard is mayhem
constexpr float AUTO_REVERSE_BRAKE = 0.1f;            // brake above it at a crawl reverses
constexpr float AUTO_REVERSE_SPEED = 0.8888889f;      // m/s forward, 2 mph
constexpr float REVERSE_LEAST_THROTTLE = 0.3f;
constexpr float STUCK_RESET_SECONDS = 12.0f;
constexpr float STUCK_LINE_SPEED = 13.333333f;        // m/s along the line, 48 km/h
constexpr float STUCK_MARGIN = 3.05f;                 // m beyond the track's half width, 10 ft
constexpr float MANUAL_SHIFT_CLUTCH = 0.8f;           // a shift needs the clean clutch below it
// Wrong way: the forward speed above which, and the time after which, the spotter calls it.
constexpr float WRONG_WAY_SPEED = 17.777779f;         // m/s, 64 km/h
constexpr float WRONG_WAY_SECONDS = 12.0f;
constexpr float WRONG_WAY_SPEED_MULTI = 8.888889f;    // m/s, 32 km/h
constexpr float WRONG_WAY_SECONDS_MULTI = 4.0f;
constexpr int UPSIDE_DOWN_CHECK_TICKS = 256;
constexpr float UPSIDE_DOWN_RIGHTING_SPEED = 4.4444447f;   // m/s, 16 km/h
// Forces: the contact jolt, the rumbles and the shake, as the controller gets them.
constexpr float JOLT_FORWARD_SHARE = 0.4f;
constexpr float JOLT_SAMPLE_SCALE = 0.1f;
constexpr float JOLT_GAIN = 0.009f;
constexpr float KERB_RUMBLE_SPEED = 44.444447f;       // m/s at full kerb rumble
constexpr uint8_t SURFACE_CLASS_KERB = 8;
constexpr float REAR_SKID_RUMBLE = 0.28f;
constexpr float OFF_ROAD_RUMBLE_SPEED = 17.777779f;   // m/s at full off-road rumble
constexpr float OFF_ROAD_RUMBLE = 0.4f;
constexpr float SHAKE_SHARE = 0.25f;
constexpr int SHAKE_SIGN_BIT = 2;                     // the shake flips every two ticks
constexpr float STEERING_FORCE_SHARE = 0.25f;

bool ReadPlayerOption(int player, const char* key, bool value) {
  OPTOptionsGetPlayerBool(player, key, &value);
  return value;
}

bool IsOnKerb(const Wheel& wheel) { return wheel.GetSurfaceClass() == SURFACE_CLASS_KERB; }
bool IsOffRoad(const Wheel& wheel) { return (wheel.GetFlags() & WHEEL_EFFECT_OFF_SURFACE) != 0; }

}  // namespace

PlayerDriver::~PlayerDriver() { BG_ASSERT(m_car); }

void PlayerDriver::Init(Car* car, const CarData* data) {
  (void)data;
  m_car = car;
  m_car_num = car->GetNumber();
  Activate();
  m_ff_jolt_gain = 1.0f;
  OPTOptionsGetControllerReal(m_di->GetControllerId(), "ff_jolt", &m_ff_jolt_gain);
}

uint32_t PlayerDriver::GetFlags() const {
  return DRIVER_FLAG_RACE_RULES | (m_stuck_time > 0.0f ? DRIVER_FLAG_PLAYER : 0u);
}

// The driving aids: none of the computer's; the player's options for the rest.
void PlayerDriver::Activate() {
  m_wrong_way_since = 0.0f;
  m_car->SetHeavyPhysics(!PlayerCarsUseLitePhysics());
  m_car->SetPowerFactor(1.0f);
  m_car->SetWheelAntiLock(0);
  m_car->SetWheelTractionControl(0);
  m_car->SetStabilityHelp(0);

  const int player = m_di->GetControllerId();
  m_auto_shift = ReadPlayerOption(player, "auto_shifting", true);
  m_auto_clutch = ReadPlayerOption(player, "auto_clutch", true);
  if (m_auto_shift) m_auto_clutch = true;
  m_auto_reverse = m_auto_shift ? AUTO_REVERSE_ARMED : AUTO_REVERSE_OFF;

  bool stability = ReadPlayerOption(player, "arc_stability_help", true);
  bool braking = ReadPlayerOption(player, "arcade_braking_help", true);
  const bool hardcore = ReadPlayerOption(player, "hardcore_mode", false);
  if (hardcore) stability = braking = false;
  m_car->SetArcadeStabilityHelp(stability);
  m_car->SetArcadeBrakingHelp(braking);
  m_car->SetHardcoreMode(hardcore);
  m_car->SetAutoClutch(m_auto_clutch);
  m_car->SetAutoShift(m_auto_shift);

  // The controller continues from the car's gear and throttle: a hand-over does not jump.
  m_di->SetGear(m_car->GetCurrentGear());
  m_di->SetThrottle(m_car->GetEngineThrottle());
  m_player_idx = m_di->GetControllerId();
  m_contact = ZERO_VECTOR;
  for (float& sample : m_jolt_ring) sample = 0.0f;
}

void PlayerDriver::Deactivate() {
  m_di->EnableForceFeedback(false);
  m_player_idx = -1;
}

void PlayerDriver::ResetState() {
  m_di->SetGear(0);
  if (m_auto_reverse != AUTO_REVERSE_OFF) m_auto_reverse = AUTO_REVERSE_ARMED;
  m_stuck_time = 0.0f;
}

void PlayerDriver::OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                             PhobRoot* other) {
  (void)point;
  (void)code;
  (void)other;
  Vector3D::Add(m_contact, m_contact, impulse);
  if (VectorLengthSqr(impulse) > HARD_HIT_IMPULSE * HARD_HIT_IMPULSE)
    if (IDeityProxy* proxy = m_car->GetProxy()) proxy->NotifyMayhem(PhysicsGetTick());
}

PitTasks* PlayerDriver::GetPitTasks(PitTasks* out) {
  BG_ASSERT_TEXT(false, "0");
  return out;
}

void PlayerDriver::Tick() {
  UpdateAutoReverse();
  UpdateStuckTimer();
  m_di->SetNumGears(m_car->GetNumGears());
  Proxer::GetGlobal()->SortFor(m_car_num);
  m_car->SteerToward(m_di->GetSteer(Abs(m_car->GetForwardSpeed())));
  m_car->SetThrottle(m_di->GetThrottle());
  // In automatic reverse the brake control drives the car backwards instead.
  m_car->SetBrake(IsReversing() ? 0.0f : m_di->GetBrake());
  m_car->SetHandbrake(m_di->GetHandbrake());
  ApplyGear();
  m_car->SetClutch(m_di->GetClutch());
  if (m_di->IsRightCarPressed()) m_car->StartRighting();

  const bool raceday = PhysicsIsRaceday();
  if (raceday) {
    // Held on the spot with no controller forces.
    m_car->SetBrake(1.0f);
    m_car->SetThrottle(0.0f);
    m_car->SteerToward(0.0f);
    if (!m_auto_shift) {
      m_car->SetGear(0);
      m_di->SetGear(0);
    }
    m_car->SetDriverSignal(false);
  } else {
    m_car->SetDriverSignal(m_di->GetDriverSignal());
  }
  ApplyForces(raceday);
  m_car->SetLookAxis(m_di->GetLookAxis());
  m_car->SetLookBack(m_di->IsLookingBack());
  m_contact = ZERO_VECTOR;
  CheckWrongWay();
  CheckUpsideDown();
}

void PlayerDriver::UpdateAutoReverse() {
  if (m_auto_reverse == AUTO_REVERSE_OFF) return;
  const bool reverse =
      m_di->GetBrake() > AUTO_REVERSE_BRAKE && m_car->GetForwardSpeed() < AUTO_REVERSE_SPEED;
  m_auto_reverse = reverse ? AUTO_REVERSE_REVERSING : AUTO_REVERSE_FORWARD;
}

void PlayerDriver::UpdateStuckTimer() {
  if (!IsStuck()) {
    m_stuck_time = 0.0f;
    return;
  }
  m_stuck_time += SECONDS_PER_TICK;
  if (m_stuck_time > STUCK_RESET_SECONDS) {
    DeityResetCar(m_car);
    m_stuck_time = 0.0f;
  }
}

// Slow, off the pavement or well wide of the track, on a track with pit roads, where the host
// allows the reset.
bool PlayerDriver::IsStuck() const {
  if ((PhysicsGetGameOpts()->words[GAMEOPTS_WORD_FLAGS] & GAMEOPTS_FLAG_PLAYER_STUCK_RESET) == 0)
    return false;
  if (m_owner->IsLeavingStartStall()) return false;
  const CenterLine* line = m_car->GetProxy()->GetCenterLine();
  if (line->GetBead().GetPitRoad() != 0 || line->GetPitCount() <= 0) return false;
  if (Abs(line->GetLonSpeed()) > STUCK_LINE_SPEED) return false;
  const bool off_pavement = m_car->GetWheels()[0].GetSurfaceClass() != 0;
  return off_pavement || Abs(line->GetLat()) >= STUCK_MARGIN + line->GetWidth() * 0.5f;
}

void PlayerDriver::ApplyGear() {
  if (m_di->IsReverseHeld() || IsReversing()) {
    m_car->SetGear(-1);
    m_car->SetThrottle(Max(REVERSE_LEAST_THROTTLE, m_di->GetThrottle()));
  } else if (m_auto_shift) {
    m_car->PlayerAutoShift();
  } else {
    // Without the automatic clutch a change needs the clutch pressed; a refused change is
    // undone in the controller's gear.
    if (m_auto_clutch || m_di->GetClutch() < MANUAL_SHIFT_CLUTCH) m_car->SetGear(m_di->GetGear());
    m_di->SetGear(m_car->GetCurrentGear());
  }
}

void PlayerDriver::ApplyForces(bool raceday) {
  const Matrix3& axes = m_car->GetFrame().rotation;
  const int tick = PhysicsGetTick();
  const float lateral = -Vector3D::Dot(m_contact, axes.row[0]);
  float forward = Abs(Vector3D::Dot(m_contact, axes.row[2])) * JOLT_FORWARD_SHARE;
  if (lateral < 0.0f) forward = -forward;
  m_jolt_ring[tick % JOLT_SAMPLES] = (lateral + forward) * JOLT_SAMPLE_SCALE;
  float magnitude = 0.0f, sum = 0.0f;
  for (float sample : m_jolt_ring) {
    magnitude += Abs(sample);
    sum += sample;
  }
  const float jolt = magnitude * SignOf(sum) * m_ff_jolt_gain * JOLT_GAIN;

  const float speed = m_car->GetSpeed();
  const Wheel* wheels = m_car->GetWheels();
  const float kerb = IsOnKerb(wheels[0]) || IsOnKerb(wheels[1])
                         ? Clamp(speed / KERB_RUMBLE_SPEED, 0.0f, 1.0f) : 0.0f;
  const float rear_skid =
      Clamp(wheels[2].GetSkid() + wheels[3].GetSkid(), 0.0f, 1.0f) * REAR_SKID_RUMBLE;
  const float off_road = IsOffRoad(wheels[0]) || IsOffRoad(wheels[1])
                             ? Min(speed / OFF_ROAD_RUMBLE_SPEED, 1.0f) * OFF_ROAD_RUMBLE : 0.0f;
  float shake = kerb * SHAKE_SHARE + (jolt + rear_skid + off_road) * SHAKE_SHARE;
  if ((tick & SHAKE_SIGN_BIT) != 0) shake = -shake;
  const float steering_force = STEERING_FORCE_SHARE * m_car->GetSteeringFeedback();

  if (raceday) {
    m_di->EnableForceFeedback(false);
    return;
  }
  m_di->SetForceFeedback(steering_force, jolt + shake);
  m_di->SetRumble(kerb, jolt, rear_skid, off_road);
  m_di->EnableForceFeedback(true);
}

// The spotter calls a car driven the wrong way fast enough for long enough, every tick.
void PlayerDriver::CheckWrongWay() {
  const bool multi = MultiIsMultiplayer();
  const float limit = multi ? WRONG_WAY_SPEED_MULTI : WRONG_WAY_SPEED;
  const float delay = multi ? WRONG_WAY_SECONDS_MULTI : WRONG_WAY_SECONDS;
  const float now = PhysicsGetElapsedSeconds();
  const CenterLine* line = m_car->GetProxy()->GetCenterLine();
  if (line->IsGoingBackwards(m_car->GetVelocity()) && m_car->GetForwardSpeed() > limit) {
    if (now - m_wrong_way_since > delay)
      SpotterReportCarProblem(SPOTTER_RACE_CONTROL, SPOTTER_RACE_CONTROL_WRONG_WAY, m_car_num);
  } else {
    m_wrong_way_since = now;
  }
}

void PlayerDriver::CheckUpsideDown() {
  const int tick = PhysicsGetTick();
  if (tick % UPSIDE_DOWN_CHECK_TICKS != 0) return;
  if (m_car->GetFrame().rotation.row[1].y < 0.0f) m_car->GetProxy()->NotifyMayhem(tick);
  if (m_car->GetSpeed() < UPSIDE_DOWN_RIGHTING_SPEED) m_car->StartRighting();
}
