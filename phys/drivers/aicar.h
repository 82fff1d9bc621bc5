// The computer driver (AIDriver) and the computer cars. An AIDriver drives one LocalCar along
// its own driving line at the speed its skill allows: it reads the road from race control's
// centre line of the car and the racing line from the AI manager's line of the car, and sets
// steering, pedals and driving aids. One scheduler (AIDriverTick) steps the drivers from the
// car module's step, half of the field per tick, phase by phase, then the auxiliary drivers.
//
// The work is split by concern: aicar.cpp the driver's life (factories, restart, pit request,
// the interfaces), aischedule.cpp the scheduler and driving modes, ailine.cpp the line, look-
// ahead and speed, aitraffic.cpp the other cars, aipit.cpp the pit-stop sequence,
// aiincident.cpp contacts, incidents, flags and periodic checks.
//
// Lateral offsets are measured along the lateral axis (tz, -tx) of the line's tangent (tx, tz);
// its negative side is called left. AI distances count in a car width of 2.0 m and a car
// length of 5.2 m. A driver runs every second tick, so every per-frame decay is the per-tick
// factor squared.
#pragma once

#include <cstdint>

#include "core/sarray.h"
#include "drivers/aiexcept.h"
#include "drivers/driver.h"
#include "track/idealres.h"
#include "vehicle/localcar.h"
#include "vehicle/obstacle.h"

struct AIDiags;
class IDeityProxy;
class IPitMaster;
class Wheel;
struct AICarSkill;
struct DeityCarInfo;

constexpr float AI_CAR_WIDTH = 2.0f;    // m
constexpr float AI_CAR_LENGTH = 5.2f;   // m
// A car pulling off to retire goes this far beyond the road's half-width (m).
constexpr float AI_RETIRE_WIDTH = 0.9525f + 2.5f;

// The point `amount` along `axis` from `point`.
inline Vec2 Vec2Offset(const Vec2& point, const Vec2& axis, float amount) {
  Vec2 out;
  Vec2AddScaled(out, point, axis, amount);
  return out;
}

// Driving modes.
enum AIMode : int {
  M_RACE = 0,          // race driving
  M_PLAYER_PIT = 1,    // driving the player's car for its pit stop
  M_PIT_SERVICE = 2,   // a computer car standing in its pit service
  M_RECOVER = 3,       // a short reverse manoeuvre
  M_RESERVED = 4,      // never entered
  M_INVALID = 5,       // no mode saved
};

// Pit states, in order along a stop.
enum AIPitState : int {
  PS_NORMAL = 0,        // racing
  PS_DESIRE = 1,        // a pit road chosen; heading for the fork
  PS_GETTING_OUT = 2,   // on the pit road, leaving
  PS_ALMOST_OUT = 3,    // past the pit road's exit, merging
  PS_PROBABLY_IN = 4,   // restarted in or near the pit area; resolved at the next step
  PS_FAST_LANE = 5,     // on the pit road at speed
  PS_LANE = 6,          // in the pit lane at pit speed, driving to the stall
  PS_TURNIN = 7,        // turning into the stall on the tethers
  PS_STRAIGHTEN = 8,    // straightening in the stall
  PS_SLEEP = 9,         // stopped in the stall
  PS_MAX = 10,
};

// Restart kinds (AIDriver::Restart).
enum AIRestartKind : int {
  AI_RESTART_PLAIN = 0,
  AI_RESTART_TAKE_OVER = 1,      // the player's car entering the pit road
  AI_RESTART_WAKE_PLAYER = 2,    // after a stop
  AI_RESTART_WAKE = 3,           // after a stop or a skipped caution
  AI_RESTART_ON_TRACK = 4,       // on the track, whatever the placement
};

// GotoPit kinds.
enum AIPitRequest : int {
  AI_PIT_OWN = 0,        // the computer's own reason
  AI_PIT_PACE_CAR = 1,   // a pace-car command
  AI_PIT_RACE = 2,       // race control's request (IRaceDriver::RequestPit)
};

// The decisions of a frame, one bit each (m_reasons).
enum AIReason : int {
  AIR_UPSIDE_DOWN = 0,
  AIR_DISABLED = 1,
  AIR_PIT_LANE_STOP = 2,
  AIR_FINISHED = 3,
  AIR_PIT_TARGET = 4,
  AIR_YELLOW_TARGET = 5,
  AIR_INCIDENT = 6,
  AIR_AIDS_OFF = 7,
  AIR_NO_PIT_ENTRY = 8,
  AIR_PIT_DESIRE = 9,
  AIR_PIT_LEAVING = 10,
  AIR_CRASH = 11,
  AIR_SLEEP = 12,
  AIR_PUSH_RIGHT = 13,
  AIR_PUSH_LEFT = 14,
  AIR_PIT_SIDE = 15,
  AIR_PUSHOUT_LO = 16,
  AIR_PUSHOUT_HI = 17,
  AIR_NEED_RIGHT = 19,
  AIR_NEED_LEFT = 20,
  AIR_SIDE_BLEND = 21,
  AIR_LOCKIN = 22,
  AIR_LOCKIN_EDGE = 23,
  AIR_LOCKIN_LEFT = 25,
  AIR_LOCKIN_RIGHT = 26,
  AIR_LOCKIN_ROAD = 27,
  AIR_LOCKIN_CLEAR = 28,
  AIR_LOCKIN_LATER = 29,
  AIR_LOCKIN_BLEND = 30,
  AIR_FOLLOW = 31,
  AIR_PRE_GREEN_COAST = 32,
  AIR_PAIRING = 33,
  AIR_DONT_MOVE = 35,
  AIR_STEER_FIGHT = 36,
  AIR_PUSH_PENDING = 37,
  AIR_EXCEPTION = 38,
  AIR_YIELD = 40,
  AIR_OUTSIDE_USABLE = 41,
};

// The race-wide tunables of the track's "AI" table, read when the first driver of a race
// initialises.
struct AITunables {
  float tread_per_lap;            // tyre tread lost per lap
  float tyre_factor_no_grip;      // speed factor of worn-out tyres
  float pit_min_lookahead;        // m
  float min_lookahead_m;          // m
  float bump_aftershock;          // s
  bool leftman_never_forces;
  float moveout_timer_f;
  float crash_aftershock;         // s
  float bump_force;               // N*s
  float crash_force;              // N*s
  float yellow_moveout_f;
  float pushout_factor;
  float min_temperance;
  float min_lookahead;            // look-ahead time factor at the tightest curvature
  float max_lookahead;            // on a straight
  float fastlane_caution;
  float fastlane_factor;
  float pass_hys_min;             // s
  float pass_hys_max;             // s
  float min_hangout;
  float max_hangout;
  float ontrack_pitting_lat_offset;   // m
  float postpits_dontmind_t;      // s
  float push_lat_sens;
  float curvature_skill_f;
  float curvature_min_skill_f;
  float tessel_bump_skill_f;
  bool dont_blend_pits_early;
  int session_kind;               // GameOpts word 4
  float track_length;             // m
  float pit_side[MAX_PITS + 1];   // pit road 0 counts as 1
  bool can_pit;
  bool road_course;
  float mayhem_impulse;           // N*s
  float max_adjusted_skill;
  float draft_skill_f;
  bool skill_adjustments;         // one of the skill adjustment keys exceeds 1
  float merge_t;                  // s
  float merge_dt;                 // s
};
extern AITunables g_ai_tunables;

// The point a driver steers at and the speed it drives: its output of a frame.
struct AIRabbit {
  Vec2 point;        // m, world (the car's frame after the steering phase)
  float speed;       // m/s
  float lookahead;   // s
};

// The centre-line target of a frame.
struct AICenterTarget {
  Vec2 point;        // m, on the centre line at the look-ahead distance
  float speed;       // m/s recorded there
  float factor;      // look-ahead time factor
  Vec2 axis;         // lateral axis at the point
  Vec2 tangent;
  int pit;           // pit road of the segment under the car (0 track)
};

// A side-by-side car and where it is.
struct AISideCar {
  bool valid;
  int car;
  float lat;         // m, its lateral position (mine + its offset); -1000 / +1000 when empty
  float dlat;        // m, its lateral offset from me
  float dlat_speed;  // m/s
  float dlon;        // m, its longitudinal offset from me
};

class AIDriver : public IRaceDriver {
 public:
  AIDriver();
  ~AIDriver() override;

  // ---- IDriver ----
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override;
  uint32_t GetFlags() const override;
  void Activate() override;
  void Deactivate() override { m_connected = false; }
  void ResetState() override { Restart(AI_RESTART_PLAIN); }
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                 PhobRoot* other) override;
  void Notify(int code) override;
  PitTasks* GetPitTasks(PitTasks* out) override;

  // ---- IRaceDriver ----
  void TakeOverForPit(int pit_road) override;
  void RequestPit() override;
  void CancelPit() override;
  bool WillPit() const override { return m_want_pit != 0; }

  // ---- Life ----
  void Connect(int kind);
  void Restart(int kind);
  // Asks for a stop for the reason given (AIPitRequest kind); the driver may decline.
  void GotoPit(const char* reason, int kind);
  void Sleep();
  void Wake(int kind);
  void SetPitState(int state);
  void PushMode(int mode);
  void PopMode();
  void EnterRecovery();
  void MarkIncident(const char* name);
  void NotifyMayhem();
  void NotifyDNF();
  bool IsAngryIncidentTriggered() const { return m_angry.count >= m_angry.threshold; }

  // ---- Diagnostics and debug commands (aidebug.cpp) ----
  // The record of the last frame; zeros while the driver does not drive.
  void GetDiags(AIDiags* out) const;
  // A named command of the host's debugging, letter case ignored.
  void DebugCommand(const char* command, int argument);
  void SetHatingCar(int car) { m_hated_car = car; }

  // ---- Scheduler phases (aischedule.cpp) ----
  void BeginFrame();
  void SleepStep();
  void RaceControlPhase();
  void TrafficPhase() { ScanOpponents(); }
  void SteeringPhase();
  void PedalPhase();
  void AfterPhase();

  // ---- Reads ----
  // m/s: the car's velocity along its forward row.
  float GetForwardSpeed() const;
  Car* GetCar() const { return m_car; }
  int GetCarNumber() const { return m_car_num; }
  const char* GetName() const { return m_name; }
  bool IsConnected() const { return m_connected; }
  bool IsAsleep() const { return m_sleep; }
  bool IsPaceCar() const { return m_is_pace_car; }
  bool IsInPitArea() const { return m_in_pit_area; }
  int GetMode() const { return m_mode; }
  int GetPitState() const { return m_pit_state; }
  int GetWantPit() const { return m_want_pit; }
  uint64_t GetReasons() const { return m_reasons; }
  const AIRabbit& GetRabbit() const { return m_rabbit; }
  float GetSkillUsed() const { return m_skill_used; }
  float GetLat() const { return m_lat; }
  const IdealLine* GetLine() const { return m_line; }
  // The frame number; the slow checks run when its low 7 bits are 0.
  int GetFrame() const { return m_frame; }

  // ---- Per-car tables of the traffic logic (aitraffic.cpp) ----
  static void ResetTrafficTables();

 private:
  // ---- Line, look-ahead and speed (ailine.cpp) ----
  void BlendException();
  void UpdateTarget();
  void Drive(AIRabbit& rabbit);
  void LineTarget(AIRabbit& rabbit, float curvature);
  void YellowTarget(AIRabbit& rabbit, float curvature);
  float LateralOffset(float curvature, bool clamp);
  void UpdateMoveout(float polarity);
  void ControlStep();
  float LimitWheelSpin(float throttle);
  void SetAids(bool on);
  float LookaheadFactor(float curvature) const;
  float Temperance(float curvature) const;
  void ResetTyres();
  void NewLapTyres();
  void UpdateStartFactor();
  float SkillSpeedFactor() const;
  Vec2 CenterPointAt(float lat) const;

  // ---- Traffic (aitraffic.cpp) ----
  void ScanOpponents();
  void UpdatePush();
  void ClassifySide(int other, const Vec2& dl, const Vec2& dv);
  void OfferFollow(int other, const Vec2& dl, const Vec2& dv);
  void OfferContact(int other, const Vec2& dl, const Vec2& dv, float contact_time,
                    float other_lat_at_contact);
  void FollowSpeed(AIRabbit& rabbit);
  float FollowAccel(int other) const;
  void AvoidTraffic(AIRabbit& rabbit);
  void ContactLockIn(AIRabbit& rabbit);
  void TrafficControl();
  bool CarBesideOnSide(float side) const;

  // ---- Pit-stop sequence (aipit.cpp) ----
  void PitEntryRamp();
  bool CanEnterPitRoad() const;
  // Turning in, straightening or asleep in its stall: the car only creeps.
  bool InStall() const {
    return m_pit_state == PS_TURNIN || m_pit_state == PS_STRAIGHTEN || m_pit_state == PS_SLEEP;
  }
  void PitStep();
  void PitTarget(AIRabbit& rabbit, float curvature);
  void PitSideBlend(AIRabbit& rabbit);
  void StartTurnIn(const Vec2& approach);
  void StallStep();
  Vec2 StallApproachPoint() const;
  bool ShouldStop();
  int AskStrategy(const char* reason);
  void NewLapStops();
  float PitSide() const;
  IPitMaster* MasterForPit() const;
  void StartPitService();
  void WakeUpCheck();

  // ---- Incidents, flags and periodic checks (aiincident.cpp) ----
  void OnFlagState();
  void UpdateFlagsAndAids();
  void PeriodicChecks();
  void ProgressCheck();
  void DisabledCheck();
  bool TryReset();
  void RandomIncident();
  void CrashStep();
  void PathCheck();
  void AngryCheck(int car);
  void AngryCount(int car);
  void RecoveryStep();
  void SendPlayerPitOut();
  void Wreck();
  bool IsUpsideDown() const;
  bool IsPlayerCar() const;
  bool IsRaceCar() const;

  // Heads for the car's own stall, retires a car that has none where stops are not allowed;
  // nothing while the debug command forbids stops and the car has fuel.
  void PitRequest();
  void ReadTunables();
  // Timers, blends, offsets and the per-frame records back to their start values.
  void ClearDrivingState();
  bool LogsEnabled() const;

  // ---- Identity and links ----
  LocalCar* m_car = nullptr;
  int m_car_num = -1000;
  char m_name[16] = "#VUQ";
  Wheel* m_wheels = nullptr;
  IDeityProxy* m_proxy = nullptr;
  const DeityCarInfo* m_carinfo = nullptr;
  IdealLine* m_center = nullptr;   // race control's tracker of the car
  IdealLine* m_line = nullptr;     // the car's own driving line; null when it did not load
  float m_line_max_curv = 0.0f;    // 1/m
  AICarSkill* m_skill = nullptr;
  bool m_is_pace_car = false;
  bool m_connected = false;
  bool m_sleep = false;
  bool m_disabled = false;
  bool m_single_player = false;

  // ---- Per-frame inputs ----
  float m_now = 0.0f;          // s
  float m_speed = 0.0f;        // m/s
  float m_lat = 0.0f;          // m from the centre line
  float m_lat_speed = 0.0f;    // m/s
  float m_dist = 0.0f;         // m along the loop
  float m_half_width = 0.0f;   // m
  float m_usable_half = 0.0f;  // m the car's centre may use either side

  // ---- Driving state ----
  int m_mode = M_RACE;
  int m_pushed_mode = M_INVALID;
  float m_mode_start = 0.0f;   // s
  int m_pit_state = PS_MAX;
  int m_dest_pit = 0;          // pit road of the car's stall, 0 none
  int m_stall_idx = 0;
  int m_want_pit = 0;          // pit road the driver heads for now, 0 none
  int m_restart_pit = -1;
  float m_speed_factor = 1.0f;
  bool m_drive_backwards = false;
  bool m_pit_forbidden = false;
  float m_debug_pit_value = 0.0f;   // s; above 1 fixes the length of the stop
  int m_hated_car = -1;
  uint64_t m_reasons = 0;
  int m_frame = 0;
  float m_tread = 1.0f;
  float m_tyre_factor = 1.0f;
  int m_laps_to_stop = -1;
  float m_strat_delay = 0.0f;

  // ---- Line, look-ahead and speed ----
  AIRabbit m_rabbit = {};
  Vec2 m_steer_dir = {0.0f, 1.0f};   // the rabbit's direction in the car's frame
  AICenterTarget m_targ = {};
  ILPos m_targ_pos;            // the look-ahead position on the centre line
  ILPos m_cur_pos;             // the car on m_line
  ILPos m_lookahead_pos;       // the line target on m_line; cleared every frame
  float m_curv_here = 0.0f;    // 1/m
  bool m_on_track = true;
  struct {
    AIExceptionRecord cur;     // in force
    AIExceptionValues from;    // blended from
    const AIExceptionRecord* src;
    float start;               // s
    bool blending;
  } m_exc = {};
  struct {
    float f, f_new, f_old;
    float start;               // s
    float duration;            // s
    float next;                // s of the next change
  } m_moveout = {};
  float m_draft = 0.0f;        // draft follower
  float m_skill_used = 1.0f;
  float m_start_factor = 1.0f;
  float m_hold_lat = 0.0f;     // m
  float m_merge_time = 0.0f;   // s
  float m_turned_time = -1000.0f;
  float m_fight = 0.0f;
  float m_spun = 0.0f;
  float m_drive_limit = 1.0f;       // the throttle the driven wheels take without spinning up
  float m_steer = 0.0f;
  float m_throttle = 0.0f;
  float m_brake = 0.0f;
  float m_steer_lock = 0.0f;   // rad
  float m_yellow_lat = 0.0f;   // m; unset when none is held
  bool m_follow_flag = false;  // the caution target follows the field this frame

  // ---- Traffic ----
  struct {
    float lo, hi, lo_wall, hi_wall;
    AISideCar left, right;
    float last_dlat;
    int last_car;
  } m_limits = {};
  struct {
    bool valid;
    float gap, proj_gap;       // m
    float lat;                 // m, its lateral offset
    float speed;               // m/s, its speed less 0.8888889
    int car;
    float proj_time;           // s
    float follow_speed;        // m/s, 0 when none
  } m_follow = {};
  struct {
    bool valid;
    int carnum;
    float time;                // s to contact
    float other_lat;           // m, its lateral position at contact
    float my_lat;              // m, mine
    float rel_angle;
    float dlon;                // m/s, its longitudinal speed relative to mine
    int lockin_rel_lat_car;
    float lockin_rel_lat;
    int n;
  } m_contact = {};
  float m_push = 0.0f;
  float m_push_prev = 0.0f;
  float m_push_decay = 0.996f;
  int m_push_cooldown = 0;
  float m_push_change_time = 0.0f;   // s; unset when none
  float m_side_blend = 0.0f;
  float m_side_target = 0.0f;
  float m_pushout = 0.0f;
  float m_lock_blend = 0.0f;
  float m_lock_target = 0.0f;
  bool m_lock_refreshed = false;
  struct {
    float a[3];
    int count;
  } m_follow_accel = {};
  bool m_road_follow = false;
  bool m_lift = false;
  float m_lift_gap = 0.0f;
  float m_dontmove_window = -1000.0f;
  struct DebugProx {
    int car;
    float dlat, dlon, dlat_speed, dlon_speed;
  };
  SimpleArray<DebugProx, 8> m_debug_prox{"AIDriver/m_debug_prox"};
  // Copies of the frame's targets along the steering, for the diagnostics.
  struct {
    Vec2 axis;                 // lateral axis at the target
    float offset;              // m across the line target
    Vec2 line_point;           // the line target before that offset
    Vec2 avoid_point;          // the rabbit after the traffic avoidance
    Vec2 lockin_point;         // ... and after the contact lock-in
  } m_diag = {};

  // ---- Pit-stop sequence ----
  bool m_in_pit_area = false;
  bool m_in_stall = false;
  IPitMaster* m_pit_master = nullptr;
  PitStall m_stall = {};
  PitTasks m_pit_tasks = {};
  float m_wake_time = -1.0f;
  float m_fork_blend = 1.0f;
  float m_pitside_blend = 0.0f;
  float m_entry_lat = 0.0f;
  float m_lane_start = 0.0f;   // m; 0 when none
  float m_lane_entry = 0.0f;   // m
  float m_pit_entry_time = -1000.0f;
  float m_pit_exit_time = -1000.0f;
  float m_almost_out_time = -1000.0f;
  float m_exit_lat = 0.0f;
  Frame m_stall_frame = {};
  float m_turnin_start = 0.0f;
  float m_turnin_time = 0.0f;
  Frame m_turnin_car_frame = {};
  struct StallTether {
    float speed;
    float stiffness;
    Vector3D anchor;
    Tether tether;
    bool done;
  };
  StallTether m_tethers[4] = {};
  bool m_forced_pit = false;
  bool m_pit_out_sent = false;   // the pit-out of the player's car sent since the take-over

  // ---- Incidents and flags ----
  float m_last_crash = -1000.0f;
  float m_last_bump = -1000.0f;
  float m_incident_time = -1000.0f;
  float m_incident_side = 0.0f;
  float m_incident_extra = 0.0f;
  float m_bumped = 0.0f;
  float m_push_count = 0.0f;
  Vec2 m_push_dir = {0.0f, 0.0f};
  int m_last_contact_car = -1;
  struct {
    int window;      // ticks
    int threshold;
    int last_tick;
    int count;
    int target;      // car number, -1 none
  } m_angry = {300, 3, -300, 0, -1};
  bool m_aids_off = true;
  int m_flag_state = -1;
  float m_green_time = -1000.0f;
  float m_caution_time = -1000.0f;
  float m_finish_time = -1000.0f;
  float m_finish_pit_time = -1000.0f;
  float m_finish_side = 0.0f;
  int m_pull_off = 0;
  bool m_retired = false;
  float m_disabled_since = 0.0f;   // s; unset while not disabled
  bool m_mayhem_sent = false;
  float m_upright_time = -1000.0f;
  float m_progress_time = -1000.0f;
  ILSeg* m_progress_seg = nullptr;
  float m_reset_time = -100.0f;
  float m_path_time = -1000.0f;
  int m_last_lap = 0;
  bool m_first_frame = true;
};

// ---- Rules of the driving, free of any driver's state ----
// The look-ahead time factor at a curvature of the line: max_lookahead on a straight, down to
// min_lookahead in its tightest turn; a line without curvature is straight everywhere.
float AILookaheadFactor(float curvature, float max_curvature, float min_lookahead,
                        float max_lookahead);
// How much of the wander a driver keeps at a curvature: 1 on a straight, min_temperance in the
// tightest turn.
float AITemperance(float curvature, float max_curvature, float min_temperance);
// m/s^2 the pedals ask for to reach the rabbit's speed over its look-ahead time (s); a look-
// ahead time shorter than a frame counts as one frame.
float AIPedalAcceleration(float speed_gap, float lookahead);
// The fork blend's goal 0..1 at distance (m) short of the pit road's fork at speed (m/s): 1
// farther than 10 s of travel, falling to 0 at 15.25 m.
float AIForkBlendGoal(float distance, float speed);
// s from the turn-in to the stall origin, distance (m) at speed (m/s).
float AITurnInTime(float distance, float speed);

AIDriver* AIDriverCreate();
// Creator of the phob type PHOB_TYPE_AI_CAR: a new, not yet initialised computer car.
LocalCar* AICarCreate();
// The scheduler's per-tick entry.
void AIDriverTick();
void AIDriverScheduleFrame();
// Every restart: the traffic tables and the practice pit counter.
void AIDriverResetStatics();
// The computer driver of the car, or null for a number outside 0..47 or a car without one.
AIDriver* AIDriverGetByCar(int car);
// The traffic tables, one entry per car number: who must yield to whom (and the kind of the
// last request a car made), the don't-mind flags, pairing requests and contact counters.
void AIYieldSet(int servant, int master, int kind);
// True when other asked me to yield; the request is then taken.
bool AIYieldTake(int me, int other);
void AIPairRequest(int car, int me);
bool& AIDontMind(int car);
int& AIContactCounter(int car);
// The start ramp of the traffic push (0..1), set by the scheduler.
float AIGetStartRamp();
// Cars woken out of their stalls in practice.
int& AIPracticePitCounter();
