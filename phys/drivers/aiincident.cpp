// What happens to a computer-driven car rather than what it plans: contacts and how long the
// driver reacts to them, the angry-incident record against the player, spins, cars going
// nowhere or disabled, random incidents, retirement, and the reaction to the race flag; with
// the race-control phase's flag and driving-aid update and the periodic checks.
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

// Contact kinds the driver tells apart.
constexpr int CONTACT_TOUCH = 0;          // no crash or bump analysis
constexpr int CONTACT_TOUCH_B = 5;
constexpr int CONTACT_SOFT_CRASH = 109;   // crash threshold doubled
constexpr int CONTACT_WALL = 110;

constexpr float CRASH_PIT_IMPULSE = 9000.0f;     // N*s
constexpr float FAST_CONTACT_SPEED = 40.0f;      // m/s
constexpr float PLAYER_BUMP_SPREAD = 2.0f;       // s either way
constexpr float BUMP_REACTION = 0.25f;           // s
constexpr float PUSHED_MAX_SPEED = 4.4444447f;   // m/s (10 mph)
constexpr float PUSHED_CONE = -0.5f;             // cosine: within 60 degrees of straight back
constexpr float PUSHED_STEP = 2.0f;

// Flags.
constexpr int FLAG_GREEN = 0;
constexpr int FLAG_CAUTION = 1;
constexpr int FLAG_FINISHED = 2;
constexpr int YELLOW_PIT_LAPS_LEFT = 5;
constexpr int YELLOW_PIT_CHANCE = 8;             // one in this many
constexpr float FINISH_PIT_DELAY = 10.0f;        // s
constexpr float FINISH_PIT_SKILL_SPACING = 0.7f;
constexpr int FINISH_PIT_PLACES = 4;

// Aids and retirement.
constexpr float SLIDE_MIN_SPEED = 4.4444447f;    // m/s (10 mph)
constexpr float SLIDE_RATIO = 0.176f;            // sideways over forward speed (10 degrees)
constexpr float RETIRE_REACHED = 0.1f;           // m
constexpr float RETIRED_STOPPED = 0.044444446f;  // m/s (0.1 mph)

// Periodic checks.
constexpr float OFFROAD_SPEED = 31.11111f;       // m/s (70 mph)
constexpr float OFFROAD_MARGIN = 1.0f;           // m beyond the half-width
constexpr int SLOW_CHECK_MASK = 127;
constexpr float FALLING_SPEED = -40.0f;          // m/s
constexpr float SPUN_SPEED = 4.4444447f;         // m/s (10 mph)
constexpr float PUSHED_RECOVERY = 100.0f;
constexpr float PUSHED_AFTER_RECOVERY = -200.0f;
constexpr float PUSH_FADE_SLOW = 0.992f;
constexpr float PUSH_FADE_FAST_SPEED = 6.6666665f;   // m/s (15 mph)
constexpr float UPSIDE_DOWN_RIGHTING = 10.0f;    // s
constexpr float PROGRESS_MIN_SPEED = 0.8888889f; // m/s (2 mph)
constexpr float PROGRESS_PLAYER_LANE = 3.0f;     // s
constexpr float PROGRESS_LIMIT = 20.0f;          // s
constexpr float PROGRESS_RETRY = 2.0f;           // s
constexpr float RESET_INTERVAL = 2.0f;           // s
constexpr float PATH_CHECK_INTERVAL = 0.5f;      // s
constexpr float DISABLED_FUEL = 0.1f;            // l
constexpr uint16_t DISABLING_STATUS = 0x48;      // engine hot, wheel damaged
constexpr int RANDOM_INCIDENT_KINDS = 3;
constexpr int ENGINE_MODE_FAILED = 3;
constexpr int MAYHEM_DELAY_TICKS = 299;

}  // namespace

// ---- Reports ----

void AIDriver::MarkIncident(const char* name) {
  (void)name;   // the incident statistic records nothing
  m_incident_time = m_now;
  m_incident_side = SignOf(m_lat);
  m_incident_extra = 0.0f;
}

void AIDriver::NotifyMayhem() {
  if (m_is_pace_car || m_in_pit_area || m_mayhem_sent) return;
  m_proxy->NotifyMayhem(PhysicsGetTick());
  m_mayhem_sent = true;
}

void AIDriver::NotifyDNF() {
  if (DeityIsYellowFlag()) return;
  m_proxy->NotifyIsDNFing(PhysicsGetTick());
  m_retired = true;
}

void AIDriver::AngryCheck(int car) {
  if (car < 0 || car != m_angry.target || IsAngryIncidentTriggered()) return;
  m_angry.count = m_angry.threshold;
  if (LogsEnabled()) BGLog("AI: %s had an incident with the player.", m_name);
}

void AIDriver::AngryCount(int car) {
  const int tick = PhysicsGetTick();
  if (car != m_angry.target || IsAngryIncidentTriggered()) return;
  if (tick - m_angry.last_tick >= m_angry.window) ++m_angry.count;
  m_angry.last_tick = tick;
  if (IsAngryIncidentTriggered() && LogsEnabled())
    BGLog("AI: %s had an incident with the player.", m_name);
}

// ---- Contacts ----

void AIDriver::OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                         PhobRoot* other) {
  const AITunables& t = g_ai_tunables;
  m_now = PhysicsGetElapsedSeconds();
  const float size_sqr = VectorLengthSqr(impulse);
  if (size_sqr > Sqr(CRASH_PIT_IMPULSE) && AICanPit()) GotoPit("crash", AI_PIT_OWN);
  if (size_sqr > Sqr(t.mayhem_impulse)) NotifyMayhem();
  // A wall is no car: only contacts with another object are asked what it is.
  const Car* other_car = code != CONTACT_WALL && other != nullptr ? AsCar(other) : nullptr;
  if (code != CONTACT_TOUCH && code != CONTACT_TOUCH_B) {
    const float k = code == CONTACT_SOFT_CRASH ? 2.0f : 1.0f;
    if (size_sqr > Sqr(k * t.crash_force)) {
      m_last_crash = m_now;
      AngryCheck(m_last_contact_car);
    }
    if (size_sqr > Sqr(t.bump_force)) {
      if (other_car != nullptr && other_car->GetType() == PHOB_TYPE_PLAYER_CAR) {
        const float spread =
            Clamp(t.bump_aftershock * 0.5f, -PLAYER_BUMP_SPREAD, PLAYER_BUMP_SPREAD);
        m_last_bump = m_now + BGRandomFloat(RANDOM_STREAM_RACE, -spread, spread);
        AngryCheck(other_car->GetNumber());
      } else {
        m_last_bump = m_now - t.bump_aftershock + BUMP_REACTION;
      }
    }
    if (m_speed > FAST_CONTACT_SPEED) {
      const Frame& frame = m_car->GetFrame();
      const float f = Vector3D::Dot(impulse, frame.rotation.row[2]);
      const float s = Vector3D::Dot(impulse, frame.rotation.row[0]);
      if (f > 0.0f && Abs(s) < f) m_bumped = 1.0f;
    }
    if (other_car != nullptr && m_bumped < 0.5f) {
      AngryCount(other_car->GetNumber());
      m_last_contact_car = other_car->GetNumber();
    }
  }
  Vector3D r;
  Vector3D::Sub(r, point, m_car->GetFrame().origin);
  const Vector3D& forward = m_car->GetFrame().rotation.row[2];
  const float along = Vector3D::Dot(r, forward);
  const float length = Vector3D::Length(r);
  if (along < 0.0f && length > 0.0f && along / length < PUSHED_CONE &&
      m_speed <= PUSHED_MAX_SPEED && code != CONTACT_SOFT_CRASH) {
    m_push_count += PUSHED_STEP;
    m_push_dir.Set(r.x, r.z);
  }
  if (code == CONTACT_SOFT_CRASH) AIDontMind(m_car_num) = false;
  if (code == CONTACT_WALL && m_pull_off == 1) m_pull_off = 2;
}

void AIDriver::CrashStep() {
  m_reasons |= 1ull << AIR_CRASH;
  m_car->SetSteer(Clamp(m_car->GetSteer() + m_car->GetSteerOffset(), -1.0f, 1.0f));
  m_car->SetThrottle(0.0f);
  m_car->SetBrake(0.0f);
  MarkIncident("crashola");
}

// ---- Flags and aids ----

void AIDriver::OnFlagState() {
  int state = FLAG_GREEN;
  if (m_carinfo->finished) {
    state = FLAG_FINISHED;
  } else if (!DeityIsGreenFlag()) {
    BG_ASSERT(DeityIsYellowFlag());
    state = FLAG_CAUTION;
  }
  if (state == m_flag_state) return;
  switch (state) {
    case FLAG_GREEN:
      if (!m_in_pit_area) {
        m_green_time = m_now;
        m_hold_lat = m_lat;
      }
      if (m_pit_state == PS_DESIRE) CancelPit();
      break;
    case FLAG_CAUTION: {
      const bool rolling = DeityIsRollingStart();
      m_caution_time = rolling ? -1000.0f : m_now;
      m_yellow_lat = UnsetFloat();
      if (!rolling && !m_is_pace_car) {
        if (DeityGetRaceLaps() - m_carinfo->lap > YELLOW_PIT_LAPS_LEFT &&
            BGRandomRange(RANDOM_STREAM_RACE, 0, YELLOW_PIT_CHANCE) == 1) {
          GotoPit("yellow", AI_PIT_OWN);
          if (!IsPlayerCar()) m_want_pit = 0;
        }
        if (ShouldStop()) GotoPit("should-on-yellow", AI_PIT_OWN);
      }
      break;
    }
    case FLAG_FINISHED:
      m_finish_time = m_now;
      m_finish_pit_time = m_now + FINISH_PIT_DELAY +
                          m_skill_used / FINISH_PIT_SKILL_SPACING *
                              static_cast<float>(m_carinfo->place % FINISH_PIT_PLACES);
      m_finish_side = SignOf(m_lat);
      break;
    default:
      if (LogsEnabled()) BGLog("AIDriver: Unrecognized flag %d", state);
      break;
  }
  m_flag_state = state;
}

void AIDriver::UpdateFlagsAndAids() {
  const AITunables& t = g_ai_tunables;
  if (m_first_frame) {
    m_first_frame = false;
    m_start_factor = 1.0f;
    // Drawn and not used: the stream's sequence keeps them.
    const float s = m_skill_used;
    const float a = BGRandomFloat(RANDOM_STREAM_RACE, s, 2.0f * s);
    BGRandomFloat(RANDOM_STREAM_RACE, 2.0f * a, 4.0f * a);
    BGRandomFloat(RANDOM_STREAM_RACE, 0.1f, 0.3f);
    BGRandomFloat(RANDOM_STREAM_RACE, 0.8f, 1.0f);
  }
  OnFlagState();
  UpdateMoveout(0.0f);

  bool slides = false;
  const float forward = GetForwardSpeed();
  if (m_aids_off && forward > SLIDE_MIN_SPEED) {
    const float sideways = Vector3D::Dot(m_car->GetFrame().rotation.row[0], m_car->GetVelocity());
    slides = Abs(sideways / forward) > SLIDE_RATIO;
  }
  const bool bumped = m_last_bump > m_now - t.bump_aftershock &&
                      (m_pit_state == PS_NORMAL || m_pit_state == PS_DESIRE);
  m_aids_off = slides || bumped;
  if (m_aids_off) m_reasons |= 1ull << AIR_AIDS_OFF;
  SetAids(!m_aids_off);

  switch (m_pull_off) {
    case 0: break;
    case 1: {
      const float side = m_dest_pit != 0 ? PitSide() : 1.0f;
      const float target = -side * (m_half_width + AI_RETIRE_WIDTH);
      if (Abs(m_lat - target) < RETIRE_REACHED) m_pull_off = 2;
      break;
    }
    case 2:
      if (m_speed < RETIRED_STOPPED) {
        NotifyDNF();
        Sleep();
      }
      break;
    default: BG_ASSERT(0); break;
  }
}

// ---- Periodic checks ----

bool AIDriver::IsUpsideDown() const { return m_car->GetModelFrame().rotation.row[1].y < 0.0f; }

bool AIDriver::TryReset() {
  if (m_now - m_reset_time < RESET_INTERVAL) return false;
  m_reset_time = m_now;
  return DeityResetCar(m_car);
}

void AIDriver::ProgressCheck() {
  if (IsUpsideDown()) {
    m_reasons |= 1ull << AIR_UPSIDE_DOWN;
    NotifyMayhem();
    if (m_now - m_upright_time > UPSIDE_DOWN_RIGHTING) m_car->StartRighting();
    m_last_crash = m_now;
  } else {
    m_upright_time = m_now;
  }
  const ILSeg* seg = m_targ_pos.s;
  if (seg == m_progress_seg || GetForwardSpeed() < PROGRESS_MIN_SPEED) {
    const float limit =
        IsPlayerCar() && m_pit_state == PS_LANE ? PROGRESS_PLAYER_LANE : PROGRESS_LIMIT;
    if (m_now - m_progress_time > limit) {
      if (TryReset()) m_progress_time = m_now;
      m_progress_time += PROGRESS_RETRY;
    }
  } else {
    m_progress_seg = m_targ_pos.s;
    m_progress_time = m_now;
  }
}

void AIDriver::DisabledCheck() {
  bool disabled = false;
  if (!DeityIsRollingStart()) {
    disabled = IsUpsideDown() || m_car->GetFuel() < DISABLED_FUEL ||
               (m_car->GetStatusFlags() & DISABLING_STATUS) != 0;
    for (int i = 0; i < WHEELS_PER_CAR && !disabled; ++i)
      disabled = m_wheels[i].IsTireBlown() || m_wheels[i].IsDamaged();
  }
  m_disabled = disabled;
  if (!disabled) {
    m_disabled_since = UnsetFloat();
    return;
  }
  m_reasons |= 1ull << AIR_DISABLED;
  if (IsUnsetFloat(m_disabled_since)) m_disabled_since = m_now;
  if (m_is_pace_car) {
    m_car->RepairAndRefuel();
  } else {
    m_forced_pit = true;
    GotoPit("disabled", AI_PIT_OWN);
  }
}

void AIDriver::RandomIncident() {
  if (IsPlayerCar() || m_is_pace_car || m_disabled) return;
  bool yellow = false;
  bool dnf = false;
  if (!AIShouldSmiteCar(&yellow, &dnf)) return;
  const int what = BGRandomRange(RANDOM_STREAM_RACE, 0, RANDOM_INCIDENT_KINDS);
  switch (what) {
    case 0: m_wheels[BGRandomRange(RANDOM_STREAM_RACE, 0, WHEELS_PER_CAR)].BlowTire(); break;
    case 1: m_wheels[BGRandomRange(RANDOM_STREAM_RACE, 0, WHEELS_PER_CAR)].ReportDamage(); break;
    case 2: m_car->GetEngine().SetMode(ENGINE_MODE_FAILED); break;
    default: BG_ASSERT(0); break;
  }
  if (LogsEnabled())
    BGLog("%s: Hand of God: what=%d should_yellow=%d should_dnf=%d", m_name, what, yellow ? 1 : 0,
          dnf ? 1 : 0);
  if (yellow) m_proxy->NotifyMayhemDelayed(PhysicsGetTick(), MAYHEM_DELAY_TICKS);
  if (dnf) NotifyDNF();
}

void AIDriver::PeriodicChecks() {
  if (m_speed < OFFROAD_SPEED && Abs(m_lat) > m_half_width + OFFROAD_MARGIN)
    MarkIncident("offroad");
  if (m_carinfo->lap != m_last_lap) {
    NewLapTyres();
    NewLapStops();
    m_last_lap = m_carinfo->lap;
  }
  if ((m_frame & SLOW_CHECK_MASK) == 0) {
    ProgressCheck();
    DisabledCheck();
    if (m_car->GetVelocity().y < FALLING_SPEED) TryReset();
    if (m_last_lap != 0 && ShouldStop()) GotoPit("should", AI_PIT_OWN);
    RandomIncident();
    if (m_speed > SPUN_SPEED && GetForwardSpeed() < 0.0f) {
      m_spun = 1.0f;
      AngryCheck(m_last_contact_car);
    }
  }
  if (m_speed < PUSHED_MAX_SPEED && m_push_count > PUSHED_RECOVERY) {
    m_push_count = PUSHED_AFTER_RECOVERY;
    EnterRecovery();
  } else {
    m_push_count *=
        Sqr(Remap(PUSHED_MAX_SPEED, PUSH_FADE_FAST_SPEED, PUSH_FADE_SLOW, 0.0f, m_speed));
  }
  ++m_frame;
}

void AIDriver::PathCheck() {
  if (m_now - m_path_time < PATH_CHECK_INTERVAL) return;
  m_path_time = m_now;
  int path = -1;
  if (!m_center->FindPathOnSide(m_push_dir, &path)) return;
  if (path == 0) {
    SetPitState(PS_GETTING_OUT);
    if (m_mode == M_PLAYER_PIT) SendPlayerPitOut();
  } else {
    if (m_dest_pit == 0) return;
    SetPitState(PS_PROBABLY_IN);
    m_in_pit_area = true;
    m_in_stall = false;
    m_want_pit = path;
    m_proxy->NotifyPitStatus(PhysicsGetTick(), 0.0f, true);
  }
  m_center->SetPitMode(path);
  m_center->Resync();
}
