// The computer driver's life: creation, the race-wide tunables, initialisation, connection and
// restart, the pit request, and the IDriver and IRaceDriver operations.
#include "drivers/aicar.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgrandom.h"
#include "core/strfunc.h"
#include "drivers/ai.h"
#include "drivers/aiskill.h"
#include "drivers/strat.h"
#include "presentation/physrepl.h"
#include "race/ndeity.h"
#include "race/qm.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/pit.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

AITunables g_ai_tunables = {};

namespace {

AIDriver* g_drivers[MAX_CARS] = {};
int g_live_drivers = 0;   // the tunables are read when the first driver of a race initialises

constexpr float DEFAULT_TIREWEAR_25_LAP = 20.0f;     // laps to a quarter of the tread
constexpr float DEFAULT_BUMP_AFTERSHOCK = 2.0f;      // s
constexpr float BUMP_AFTERSHOCK_SCALE = 2.5f;
constexpr float MIN_BUMP_AFTERSHOCK = 3.0f;          // s
constexpr float MAYHEM_IMPULSE = 8000.0f;            // N*s
constexpr float DEFAULT_MERGE_T = 5.0f;              // s
constexpr float DEFAULT_MERGE_DT = 2.0f;             // s
constexpr float PIT_TASK_TYRE_VALUE = 30.0f;         // the four tyre words of a fresh record
constexpr float MAX_SPEED_OVER_PIT_SEGMENT = 4.44f;  // m/s over the pit road's recorded speed
constexpr float PRACTICE_WAKE_SPREAD = 60.0f;        // s
constexpr float QUALIFY_WAKE_SHARE = 0.3f;          // of the stage's time limit
constexpr int PRACTICE_MIN_STOP_LAPS = 3;
constexpr int PRACTICE_MAX_STOP_LAPS = 6;
constexpr float STOPPED_FUEL = 0.01f;
constexpr float NEVER = -1000.0f;                    // s: a timer that has not run
constexpr float RESET_NEVER = -100.0f;               // s

// Driver flags by pit state.
constexpr uint32_t PIT_STATE_FLAGS[PS_MAX] = {0, 0x02, 0x08, 0, 0x08, 0x03, 0x8A, 0x06, 0x06, 0x04};
constexpr uint32_t PACE_CAR_REPLAY_FLAGS = 15;
constexpr uint32_t PIT_FLAG_BITS = 0x0F;

}  // namespace

// ---- Factories and the driver table ----

AIDriver::AIDriver() { StratRandomDelay(&m_strat_delay); }

AIDriver::~AIDriver() {
  if (m_car_num >= 0 && m_car_num < MAX_CARS) {
    BG_ASSERT_TEXT(g_drivers[m_car_num] == this, "g_drivers[m_car_num] == this");
    g_drivers[m_car_num] = nullptr;
    --g_live_drivers;
  }
}

AIDriver* AIDriverCreate() { return new ("AIDriver", NewTag{}) AIDriver(); }

LocalCar* AICarCreate() { return new ("LocalCar (ai)", NewTag{}) LocalCar(AIDriverCreate()); }

AIDriver* AIDriverGetByCar(int car) {
  if (car < 0 || car >= MAX_CARS) return nullptr;
  return g_drivers[car];
}

void AIDriverResetStatics() {
  AIDriver::ResetTrafficTables();
  AIPracticePitCounter() = 0;
}

int& AIPracticePitCounter() {
  static int counter = 0;
  return counter;
}

// ---- The race-wide tunables ----

void AIDriver::ReadTunables() {
  AITunables& t = g_ai_tunables;
  t.tread_per_lap = 3.0f / (4.0f * AIGetReal("tirewear_25_lap", DEFAULT_TIREWEAR_25_LAP)) *
                    PhysicsGetWearFactor();
  t.tyre_factor_no_grip = 1.0f - 4.0f * (1.0f - AIGetReal("tirewear_25_speed", 1.0f)) / 3.0f;
  t.pit_min_lookahead = AIGetReal("pit_min_lookahead", 2.0f) * AI_CAR_LENGTH;
  t.min_lookahead_m = AIGetReal("min_lookahead_m", 2.5f) * AI_CAR_LENGTH;
  t.bump_aftershock =
      Max(AIGetReal("bump_aftershock", DEFAULT_BUMP_AFTERSHOCK) * BUMP_AFTERSHOCK_SCALE,
          MIN_BUMP_AFTERSHOCK);
  t.leftman_never_forces = AIGetReal("leftman_never_forces", 0.0f) != 0.0f;
  t.moveout_timer_f = AIGetReal("moveout_timer_f", 1.0f);
  t.crash_aftershock = AIGetReal("crash_aftershock", 3.0f);
  t.bump_force = AIGetReal("bump_force", 750.0f);
  t.crash_force = AIGetReal("crash_force", 7000.0f);
  t.yellow_moveout_f = AIGetReal("yellow_moveout_f", 1.0f);
  t.pushout_factor = AIGetReal("pushout_factor", 1.0f);
  t.min_temperance = AIGetReal("min_temperance", 0.5f);
  t.min_lookahead = AIGetReal("min_lookahead", 0.3f);
  t.max_lookahead = AIGetReal("max_lookahead", 0.7f);
  t.fastlane_caution = AIGetReal("fastlane_caution", 0.4f);
  t.fastlane_factor = AIGetReal("fastlane_factor", 1.0f);
  t.pass_hys_min = AIGetReal("pass_hys_min", 5.0f);
  t.pass_hys_max = AIGetReal("pass_hys_max", 13.0f);
  t.min_hangout = AIGetReal("min_hangout", 0.993f);
  t.max_hangout = AIGetReal("max_hangout", 0.999f);
  t.ontrack_pitting_lat_offset = AIGetReal("ontrack_pitting_lat_offset", 0.0f);
  t.postpits_dontmind_t = AIGetReal("postpits_dontmind_t", 8.0f);
  t.push_lat_sens = AIGetReal("push_lat_sens", 1.1f);
  t.curvature_skill_f = AIGetReal("curvature_skill_f", 1.0f);
  t.curvature_min_skill_f = AIGetReal("curvature_min_skill_f", 1.0f);
  t.tessel_bump_skill_f = AIGetReal("tessel_bump_skill_f", 1.05f);
  t.dont_blend_pits_early = AIGetBool("dont_blend_pits_early", false);
  t.session_kind = PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND];
  t.track_length = m_center->GetLoopLength(0);
  t.pit_side[0] = 1.0f;
  for (int pit = 1; pit <= MAX_PITS; ++pit) t.pit_side[pit] = BGPitInfoGetPitSide(pit);
  t.can_pit = AICanPit();
  t.road_course = PhysTaskIsRoadCourse();
  t.mayhem_impulse = MAYHEM_IMPULSE;
  t.max_adjusted_skill = AIGetSkillVars().max_adjusted_skill;
  t.draft_skill_f = AIGetSkillVars().draft_skill_f;
  t.skill_adjustments =
      t.curvature_skill_f > 1.0f || t.draft_skill_f > 1.0f || t.tessel_bump_skill_f > 1.0f;
}

bool AIDriver::LogsEnabled() const {
  return (PhysicsGetGameOpts()->words[GAMEOPTS_WORD_FLAGS] & GAMEOPTS_FLAG_AI_LOG) != 0;
}

bool AIDriver::IsPlayerCar() const { return m_car->GetEntry().kind == PLAYER_CAR; }

bool AIDriver::IsRaceCar() const { return IsRaceCarKind(m_car->GetEntry().kind); }

// ---- Init, connection and restart ----

void AIDriver::Init(Car* car, const CarData* data) {
  (void)data;
  m_pushed_mode = M_INVALID;
  m_connected = false;
  m_is_pace_car = car->GetEntry().kind == PACE_CAR;
  m_car = AsLocalCar(car);
  BG_ASSERT(m_car);
  m_car_num = car->GetNumber();
  BG_ASSERT(m_car_num >= 0 && m_car_num < MAX_CARS);
  m_wheels = car->GetWheels();
  CarTag(m_car_num, m_name, sizeof m_name);
  g_drivers[m_car_num] = this;
  m_proxy = car->GetProxy();
  BG_ASSERT(m_proxy);
  m_center = m_proxy->GetCenterLine();
  m_hated_car = -1;
  if (g_live_drivers++ == 0) {
    AIDriverResetStatics();
    ReadTunables();
  }
  m_line = AIGetCarLine(m_car_num);
  // A line whose resource has no segments cannot be followed.
  if (m_line->GetHeadSegment() == nullptr) {
    m_line = nullptr;
  } else {
    m_line_max_curv = m_line->GetMaxCurvature();
  }
  Restart(AI_RESTART_PLAIN);
}

void AIDriver::Activate() {
  const RaceMode mode = PhysicsGetRaceMode();
  const bool finished = m_carinfo != nullptr && m_carinfo->finished;
  const bool on_track = ((mode == RM_RACE || mode == RM_QUALIFY) && finished) ||
                        (mode == RM_PRACTICE && DeityIsTimeExpired());
  Connect(on_track ? AI_RESTART_ON_TRACK : AI_RESTART_PLAIN);
}

void AIDriver::Connect(int kind) {
  if (m_connected) {
    BGLog("AIDriver::Connect(): Car %d: already connected!", m_car_num);
    return;
  }
  m_connected = true;
  m_car->SetHeavyPhysics(false);
  m_steer_lock = m_car->GetSteerLock();
  SetAids(true);
  m_car->SetAutoClutch(true);
  m_car->SetAutoShift(true);
  Restart(kind);
}

void AIDriver::Restart(int kind) {
  BG_ASSERT(m_line);
  m_now = PhysicsGetElapsedSeconds();
  m_speed = m_car->GetSpeed();
  const RaceMode mode = PhysicsGetRaceMode();
  m_single_player = g_ai_tunables.session_kind != SESSION_KIND_SCENARIO && mode == RM_RACE &&
                    PhysTaskCountPlayerCars() == 1;

  ClearDrivingState();
  if (kind == AI_RESTART_PLAIN) {
    m_angry.count = 0;
    m_angry.last_tick = -m_angry.window;
    m_angry.target = PhysTaskGetPlayerCar(0);
    MemZero(&m_pit_tasks, sizeof m_pit_tasks);
    m_pit_tasks.cross_weight = UnsetFloat();
    for (float& pressure : m_pit_tasks.tyre_pressure) pressure = PIT_TASK_TYRE_VALUE;
  }
  if (kind != AI_RESTART_TAKE_OVER) m_restart_pit = -1;
  m_mode = kind == AI_RESTART_TAKE_OVER ? M_PLAYER_PIT : M_RACE;
  m_stall = m_proxy->GetPitStall();
  m_dest_pit = m_stall.pit;
  m_pit_master = nullptr;

  const int tick = PhysicsGetTick();
  const bool placed_in_stall = m_car->GetPlacement().kind == PLACE_STALL;
  if (kind == AI_RESTART_ON_TRACK || (kind == AI_RESTART_PLAIN && !placed_in_stall)) {
    m_want_pit = 0;
    m_sleep = false;
    m_in_pit_area = false;
    m_in_stall = false;
    m_pit_state = PS_NORMAL;
    m_laps_to_stop = -1;
  } else if (kind == AI_RESTART_TAKE_OVER) {
    m_want_pit = m_restart_pit;
    m_proxy->NotifyPitStatus(tick, m_speed, true);
    m_pit_state = PS_SLEEP;
    SetPitState(m_want_pit == m_dest_pit ? PS_LANE : PS_GETTING_OUT);
    m_sleep = false;
    m_in_pit_area = true;
    m_in_stall = false;
    m_pit_entry_time = m_now;
  } else {
    m_want_pit = m_dest_pit;
    m_proxy->NotifyPitStatus(tick, m_speed, true);
    m_pit_state = PS_PROBABLY_IN;
    m_sleep = true;
    m_in_pit_area = true;
    m_in_stall = m_dest_pit != 0;
    m_wake_time = -1.0f;
    m_laps_to_stop = -1;
    if (IsRaceCar() && mode == RM_PRACTICE) {
      if (!PhysicsIsSleepyPractice())
        m_wake_time = m_now + BGRandomFloat(RANDOM_STREAM_RACE, 0.0f, PRACTICE_WAKE_SPREAD);
      m_laps_to_stop =
          2 * BGRandomRange(RANDOM_STREAM_RACE, PRACTICE_MIN_STOP_LAPS, PRACTICE_MAX_STOP_LAPS + 1);
    }
    // Qualifying wakes the cars of its current stage: at once out of any place but the stall,
    // else at a random moment of the first part of the stage.
    if (IsRaceCar() && mode == RM_QUALIFY && QMIsCarInCurrentStage(m_car_num)) {
      m_wake_time = m_now;
      if (placed_in_stall) {
        const float spread = QUALIFY_WAKE_SHARE * QMGetCurrentRoundTime().GetSeconds();
        m_wake_time += BGRandomFloat(RANDOM_STREAM_RACE, 0.0f, spread);
      }
    }
    if (m_dest_pit != 0) PitGetMaster(m_dest_pit)->Occupy(m_car_num, m_stall.lon);
  }

  m_carinfo = m_proxy->GetCarInfo();
  m_fork_blend = 1.0f;
  m_draft = 0.0f;
  m_speed_factor = 1.0f;
  ResetTyres();
  m_merge_time = AIGetReal("merge_t", DEFAULT_MERGE_T) +
                 AIGetReal("merge_dt", DEFAULT_MERGE_DT) * Sqrt(static_cast<float>(m_car_num));
  m_skill = AIGetCarSkill(m_car_num);

  m_center->SetPitMode(m_want_pit);
  m_line->SetPitMode(m_want_pit);
  m_center->Resync();

  if (kind == AI_RESTART_TAKE_OVER) {
    const float limit = m_center->GetBead().s->speed + MAX_SPEED_OVER_PIT_SEGMENT;
    if (m_car->GetSpeed() > limit) {
      Vector3D velocity = m_car->GetVelocity();
      Vector3D::SetLength(velocity, m_center->GetBead().s->speed);
      m_car->SetVelocity(velocity);
    }
  }
  m_frame = 4 * m_car_num;
}

void AIDriver::ClearDrivingState() {
  // Line, look-ahead and speed.
  m_rabbit = AIRabbit{{0.0f, 0.0f}, 0.0f, 1.0f};
  m_steer_dir.Set(0.0f, 1.0f);
  m_targ = AICenterTarget{};
  m_targ_pos = ILPos{};
  m_cur_pos = ILPos{};
  m_lookahead_pos = ILPos{};
  m_curv_here = 0.0f;
  m_on_track = true;
  m_exc.src = nullptr;
  m_exc.blending = false;
  m_moveout.f = m_moveout.f_new = m_moveout.f_old = 0.0f;
  m_moveout.start = m_moveout.next = NEVER;
  m_moveout.duration = 1.0f;
  m_skill_used = 1.0f;
  m_start_factor = 1.0f;
  m_hold_lat = 0.0f;
  m_turned_time = NEVER;
  m_fight = 0.0f;
  m_spun = 0.0f;
  m_drive_limit = 1.0f;
  m_steer = m_throttle = m_brake = 0.0f;
  m_yellow_lat = UnsetFloat();
  m_follow_flag = false;
  // Traffic.
  m_limits = {};
  m_follow = {};
  m_contact = {};
  m_contact.carnum = -1;
  m_contact.lockin_rel_lat_car = -1;
  m_push = m_push_prev = 0.0f;
  m_push_decay = g_ai_tunables.max_hangout;
  m_push_cooldown = 0;
  m_push_change_time = UnsetFloat();
  m_side_blend = m_side_target = m_pushout = 0.0f;
  m_lock_blend = m_lock_target = 0.0f;
  m_lock_refreshed = false;
  m_follow_accel = {};
  m_road_follow = false;
  m_lift = false;
  m_lift_gap = 0.0f;
  m_dontmove_window = NEVER;
  m_debug_prox.Clear();
  m_diag = {};
  // Pit-stop sequence.
  m_pit_out_sent = false;
  m_pitside_blend = 0.0f;
  m_entry_lat = 0.0f;
  m_lane_start = m_lane_entry = 0.0f;
  m_pit_entry_time = m_pit_exit_time = m_almost_out_time = NEVER;
  m_exit_lat = 0.0f;
  m_turnin_start = NEVER;
  m_turnin_time = 0.0f;
  for (StallTether& t : m_tethers) t.done = false;
  m_forced_pit = false;
  // Incidents and flags.
  m_last_crash = m_last_bump = m_incident_time = NEVER;
  m_incident_side = m_incident_extra = 0.0f;
  m_bumped = 0.0f;
  m_push_count = 0.0f;
  m_push_dir.Set(0.0f, 0.0f);
  m_last_contact_car = -1;
  m_aids_off = true;
  m_flag_state = -1;
  m_green_time = m_caution_time = m_finish_time = m_finish_pit_time = NEVER;
  m_finish_side = 0.0f;
  m_pull_off = 0;
  m_retired = false;
  m_disabled = false;
  m_disabled_since = UnsetFloat();
  m_mayhem_sent = false;
  m_upright_time = m_progress_time = m_path_time = NEVER;
  m_progress_seg = nullptr;
  m_reset_time = RESET_NEVER;
  m_last_lap = m_proxy->GetCarInfo()->lap;
  m_first_frame = true;
}

void AIDriver::ResyncAfterSkip() {
  if (m_is_pace_car) {
    m_sleep = true;
    m_pit_state = PS_SLEEP;
    return;
  }
  if (m_retired) {
    Restart(AI_RESTART_WAKE);
    m_retired = true;
    return;
  }
  if (m_car->IsPerformingPitTasks()) {
    Restart(AI_RESTART_WAKE);
    m_wake_time = m_car->GetPitStopTimeLeft();
    m_mode = IsPlayerCar() ? M_PLAYER_PIT : M_PIT_SERVICE;
    return;
  }
  Restart(AI_RESTART_ON_TRACK);
  m_yellow_lat = UnsetFloat();
}

void AIDriver::Sleep() {
  m_sleep = true;
  m_wake_time = -1.0f;
}

void AIDriver::Wake(int kind) {
  Restart(kind);
  m_sleep = false;
}

// ---- IDriver and IRaceDriver ----

uint32_t AIDriver::GetFlags() const {
  if (PhysReplayPlayMode()) return m_is_pace_car ? PACE_CAR_REPLAY_FLAGS : 0;
  BG_ASSERT(m_pit_state >= 0 && m_pit_state < PS_MAX);
  uint32_t flags = PIT_STATE_FLAGS[m_pit_state];
  if (m_is_pace_car && !m_sleep && m_pit_state < PS_FAST_LANE && DeityGetLeaderLap() <= 0)
    flags &= ~PIT_FLAG_BITS;
  return flags;
}

void AIDriver::Notify(int code) {
  const int tick = PhysicsGetTick();
  if (code == TRIGGER_PIT_ROAD_1_ENTRY || code == TRIGGER_PIT_ROAD_2_ENTRY) {
    if (m_pit_state > PS_DESIRE) m_proxy->NotifyPitStatus(tick, m_car->GetSpeed(), true);
  } else if (code == CAR_EVENT_LEFT_PIT_ROAD) {
    if (!m_is_pace_car) m_proxy->NotifyPitStatus(tick, m_car->GetSpeed(), false);
    if (m_pit_state == PS_GETTING_OUT) SetPitState(PS_ALMOST_OUT);
  }
}

PitTasks* AIDriver::GetPitTasks(PitTasks* out) {
  DisabledCheck();
  if (m_disabled) m_pit_tasks.no_repair = 0;
  if (m_debug_pit_value > 1.0f) m_pit_tasks.stop_time = m_debug_pit_value;
  *out = m_pit_tasks;
  return out;
}

void AIDriver::TakeOverForPit(int pit_road) {
  m_restart_pit = pit_road;
  Connect(AI_RESTART_TAKE_OVER);
}

void AIDriver::RequestPit() { GotoPit("IRaceDriver req", AI_PIT_RACE); }

void AIDriver::CancelPit() {
  if (m_pit_state != PS_DESIRE) return;
  m_pit_state = PS_NORMAL;
  m_want_pit = 0;
}

void AIDriver::GotoPit(const char* reason, int kind) {
  if (m_dest_pit != m_want_pit && LogsEnabled()) BGLog("%s: GotoPit(%s)", m_name, reason);
  if (IsPlayerCar()) {
    if (kind != AI_PIT_RACE && !(m_carinfo != nullptr && m_carinfo->finished)) return;
  } else if (m_is_pace_car && kind != AI_PIT_PACE_CAR) {
    return;
  }
  PitRequest();
}

void AIDriver::PitRequest() {
  if (m_pit_forbidden && m_car->GetFuel() > STOPPED_FUEL) return;
  if (AICanPit() || (m_disabled && m_dest_pit != 0)) {
    m_want_pit = m_dest_pit;
  } else if (m_dest_pit == 0) {
    m_want_pit = 0;
    if (m_pull_off == 0) m_pull_off = 1;
  }
}

float AIDriver::GetForwardSpeed() const {
  return Vector3D::Dot(m_car->GetFrame().rotation.row[2], m_car->GetVelocity());
}
