// The computer driver's pit-stop sequence: deciding to stop, moving to the pit side before the
// fork, taking it, braking to pit speed in the fast lane, following the lane under the pit
// master, turning into the stall on four tethers, sleeping through the service and leaving
// again. The same sequence drives the player's car for its stop and parks the pace car.
#include "core/bglog.h"
#include "core/bgpitinfo.h"
#include "core/bgrandom.h"
#include "core/bgterrain.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "drivers/aiskill.h"
#include "drivers/strat.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "race/qm.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/pit.h"
#include "track/placer.h"
#include "vehicle/car.h"

namespace {

// Fork blend.
// Laps a qualifying car on its pace runs on before its next stop.
constexpr int QUALIFY_MIN_MORE_LAPS = 5;
constexpr int QUALIFY_MAX_MORE_LAPS = 14;
constexpr float FORK_NEAR = 15.25f;              // m before the fork where the blend is 0
constexpr float FORK_SPAN_TIME = 10.0f;          // s of travel over which it falls
// A full rise takes 18 s of race time (9 s of ticks, one frame every second tick).
constexpr float FORK_RISE_PER_FRAME = SECONDS_PER_TICK / 9.0f;
constexpr float FORK_BLEND_NEAR = 0.1f;

// Pit-side blend: 10 s of race time to the full blend.
constexpr float PIT_SIDE_RISE = 0.0033366703f;
constexpr float PIT_SIDE_KEEP = 0.995f * 0.995f;
constexpr float PIT_SIDE_REPORTED = 0.1f;

// Braking to pit speed.
constexpr float PIT_BRAKING = 9.81f;             // m/s^2

// The stall.
constexpr float STALL_APPROACH_BACK = 6.4008f;   // m back along the stall direction
constexpr float STALL_HALF_WIDTH = 0.9525f;      // m
constexpr float STALL_HALF_LENGTH = 2.667f;      // m
constexpr float STALL_APPROACH_RANGE = 26.67f;   // m from the nose
constexpr float STALL_TURNIN_SPEED = 13.333333f; // m/s (30 mph)
constexpr float STALL_REACHED = 1.0f;            // m from the nose
constexpr float TETHER_STIFFNESS = 8900.0f;      // N/m
constexpr float TETHER_RANGE = 36.6f;            // m
constexpr float TETHER_DONE = 0.4064f;           // m, horizontally from the anchor
constexpr float TETHER_REEL = 13.333333f * SECONDS_PER_TICK;   // m of rest length per frame
constexpr float TETHER_SLACK = 1.0f;             // N/m once done
constexpr float STALL_DAMP_Z_FULL = 1.5250001f;  // m short of the stall origin
constexpr float STALL_DAMP_X_FULL = 0.61f;       // m to the side
constexpr float STALL_DAMP_X_NONE = 0.2f;
constexpr float STALL_DAMP_KEEP = 0.7f;
constexpr float MIN_TURNIN_SPEED = 0.1f;         // m/s: the turn-in time of a car standing still
constexpr float STALL_STOP_DECEL = 4.905f;       // m/s^2 (0.5 g) a car brakes at into its stall

// Waking in practice.
constexpr float PRACTICE_STOP_MIN = 30.0f;       // s
constexpr float PRACTICE_STOP_MAX = 480.0f;      // s
constexpr float PRACTICE_RETRY_MIN = 30.0f;      // s
constexpr float PRACTICE_RETRY_MAX = 60.0f;      // s

// Pit target.
constexpr float FAST_LANE_SHARE = 0.995f;
constexpr float PACE_CAR_PIT_EXTRA = 2.2222223f; // m/s (5 mph)
constexpr float OFF_SURFACE_LAT_MIN = 0.5f;      // m
constexpr float OFF_SURFACE_SPEED_FLOOR = 13.333333f;   // m/s (30 mph)
constexpr float OFF_SURFACE_MARGIN = 0.44444445f;
constexpr float OFF_SURFACE_LOOKAHEAD = 0.4f;    // s
constexpr float LANE_CREEP = 1.7777778f;         // m/s (4 mph)
constexpr float LANE_STOP = 8.888889f;           // m/s (20 mph)
constexpr float ALMOST_OUT_FLOOR = 13.333333f;   // m/s (30 mph)
constexpr float LANE_SPEED_LOOKAHEAD = 1.0f;     // s
constexpr float GRAVITY = 9.81f;                 // m/s^2

// Strategy.
constexpr int LAPS_WHEN_NO_PITS = 10;
Vec2 Ground(const Vector3D& v) { return Vec2(v.x, v.z); }

float GroundDistance(const Vec2& a, const Vec2& b) {
  Vec2 d;
  Vec2Sub(d, a, b);
  return Vec2Length(d);
}

}  // namespace

float AIForkBlendGoal(float distance, float speed) {
  // The blend falls over the last 10 s of travel to the fork; a car too slow for that span
  // (1.525 m/s or less) is either still short of the fork's last metres or within them.
  const float span = speed * FORK_SPAN_TIME - FORK_NEAR;
  if (!(span > 0.0f)) return distance > FORK_NEAR ? 1.0f : 0.0f;
  return Clamp((distance - FORK_NEAR) / span, 0.0f, 1.0f);
}

float AITurnInTime(float distance, float speed) {
  // A car standing still would take forever; the time is only a measure of the approach.
  return distance / Max(speed, MIN_TURNIN_SPEED);
}

float AIDriver::PitSide() const { return g_ai_tunables.pit_side[m_dest_pit]; }

IPitMaster* AIDriver::MasterForPit() const {
  return PitGetMaster(m_want_pit != 0 ? m_want_pit : m_dest_pit);
}

// ---- Deciding to stop ----

bool AIDriver::ShouldStop() {
  if (m_want_pit != 0 || IsPlayerCar()) return false;
  if (m_carinfo->finished) return m_dest_pit != 0 && m_now > m_finish_pit_time;
  if (m_laps_to_stop != 0) {
    const int r = AskStrategy("should?");
    if (r == STRAT_MUST) m_forced_pit = true;
    if (DeityIsYellowFlag() && !DeityIsRollingStart()) {
      const int tick = PhysicsGetTick();
      m_proxy->NotifyPitIntention(tick, r != STRAT_NO_STOP ? 1 : 2, &m_pit_tasks);
      m_proxy->NotifyReadyToSYF(tick, true);
    }
    return r != STRAT_NO_STOP;
  }
  if (!AICanPit()) {
    m_laps_to_stop = LAPS_WHEN_NO_PITS;
    return false;
  }
  return true;
}

int AIDriver::AskStrategy(const char* reason) {
  const AITunables& t = g_ai_tunables;
  StratStats stats;
  stats.under_yellow = DeityIsYellowFlag() && !DeityIsRollingStart();
  stats.race_laps = static_cast<float>(DeityGetRaceLaps() - m_carinfo->lap) +
                    (t.track_length - m_dist) / t.track_length;
  stats.fuel_per_lap = m_car->GetFuelUsePerLap();
  // Without fuel use the tank never runs dry.
  constexpr float NEVER_EMPTY_LAPS = 1.0e6f;
  stats.fuel_laps =
      stats.fuel_per_lap > 0.0f ? m_car->GetFuel() / stats.fuel_per_lap : NEVER_EMPTY_LAPS;
  stats.tire_laps = t.tread_per_lap > 0.0f ? m_tread / t.tread_per_lap : NEVER_EMPTY_LAPS;
  stats.tire_factor = m_tyre_factor;
  stats.fuel_capacity = m_car->GetFuelCapacity();
  stats.laptime = m_skill->lap_time;
  stats.car = m_car_num;
  if (!(stats.fuel_per_lap > 0.0f)) stats.fuel_per_lap = stats.fuel_capacity / NEVER_EMPTY_LAPS;
  return StratDecide(m_strat_delay, &m_pit_tasks, stats, reason, !LogsEnabled());
}

void AIDriver::NewLapStops() {
  if (m_laps_to_stop >= 0) --m_laps_to_stop;
  // In qualifying a car on its pace runs a few laps more.
  if (m_laps_to_stop < 0 && PhysicsGetRaceMode() == RM_QUALIFY &&
      QMIsCarWithinTargetTime(m_car_num))
    m_laps_to_stop =
        BGRandomRange(RANDOM_STREAM_RACE, QUALIFY_MIN_MORE_LAPS, QUALIFY_MAX_MORE_LAPS + 1);
}

// ---- The approach ----

bool AIDriver::CanEnterPitRoad() const {
  const bool finished = m_carinfo->finished != 0;
  if (!m_forced_pit && (!m_carinfo->pit_open || !MasterForPit()->IsEntryClear())) return false;
  if (!finished && DeityGetLeaderLap() == DeityGetRaceLaps()) return false;
  if (!m_is_pace_car && m_fork_blend < FORK_BLEND_NEAR && CarBesideOnSide(-PitSide())) return false;
  if (!finished && DeityIsYellowFlag()) return false;
  return true;
}

void AIDriver::PitEntryRamp() {
  if (m_want_pit != 0) {
    if (m_is_pace_car && m_forced_pit) {
      m_car->RepairAndRefuel();
      m_forced_pit = false;
    }
    if (m_carinfo->finished && CarBesideOnSide(-PitSide())) m_want_pit = 0;
  }
  int lines_pit = 0;
  float goal = m_pull_off != 0 ? 0.0f : 1.0f;
  if (m_want_pit != 0) {
    if (m_in_pit_area || CanEnterPitRoad()) lines_pit = m_want_pit;
    else m_reasons |= 1ull << AIR_NO_PIT_ENTRY;
    const ILSeg* seg = m_center->GetBead().s;
    goal = AIForkBlendGoal(seg != nullptr ? seg->fork_dist[m_want_pit - 1] : FORK_NEAR, m_speed);
  }
  m_fork_blend = goal < m_fork_blend ? goal : Min(goal, m_fork_blend + FORK_RISE_PER_FRAME);
  m_center->SetPitMode(lines_pit);
  m_line->SetPitMode(lines_pit);
}

void AIDriver::PitSideBlend(AIRabbit& rabbit) {
  const AITunables& t = g_ai_tunables;
  if (!(m_want_pit != 0 || m_pull_off != 0) || !DeityIsGreenFlag() || m_in_pit_area ||
      m_is_pace_car)
    return;
  const float side = m_dest_pit != 0 ? PitSide() : 1.0f;
  if (CarBesideOnSide(-side)) {
    m_pitside_blend *= PIT_SIDE_KEEP;
  } else {
    m_pitside_blend += PIT_SIDE_RISE;
  }
  m_pitside_blend = Clamp(m_pitside_blend, 0.0f, 1.0f);
  if (t.dont_blend_pits_early)
    m_pitside_blend = Min(m_pitside_blend, Clamp(1.0f - m_fork_blend, 0.0f, 1.0f));
  const float lat = m_pull_off != 0 ? -side * (m_half_width + AI_RETIRE_WIDTH)
                                    : -side * (m_usable_half - t.ontrack_pitting_lat_offset);
  Vec2Lerp(rabbit.point, rabbit.point, CenterPointAt(lat), m_pitside_blend);
  if (m_pitside_blend > PIT_SIDE_REPORTED) m_reasons |= 1ull << AIR_PIT_SIDE;
}

// ---- States ----

void AIDriver::SetPitState(int state) {
  if (state == m_pit_state) return;
  const int old = m_pit_state;
  if ((old == PS_GETTING_OUT && state == PS_NORMAL) || old == PS_ALMOST_OUT) {
    if (m_pit_master != nullptr) m_pit_master->DMM(m_car_num);
    m_car->PitPhobLeavePitLane();
    m_pit_master = nullptr;
  }
  if (old == PS_LANE) {
    if (m_pit_master != nullptr) m_pit_master->DMM(m_car_num);
    if (state != PS_GETTING_OUT) {
      m_car->PitPhobNearStall();
      PitGetMaster(m_dest_pit)->Occupy(m_car_num, m_stall.lon);
    }
    m_pit_master = nullptr;
  }
  if ((state == PS_GETTING_OUT || state == PS_FAST_LANE || state == PS_LANE) &&
      m_pit_master == nullptr) {
    m_pit_master = MasterForPit();
    m_pit_master->MM(m_car_num, state == PS_GETTING_OUT ? UnsetFloat() : m_stall.lon, false);
    if (state != PS_GETTING_OUT) m_car->PitPhobEnterPitLane();
  }
  if (state == PS_ALMOST_OUT) m_almost_out_time = m_now;
  m_pit_state = state;
}

Vec2 AIDriver::StallApproachPoint() const {
  const Vec2& dir = m_stall.dir;
  Vec2 a = Vec2Offset(m_stall.loc, dir, -STALL_APPROACH_BACK);
  return Vec2Offset(a, Vec2(dir.y, -dir.x), (AIGetPitOver() + STALL_HALF_WIDTH) * PitSide());
}

void AIDriver::StartTurnIn(const Vec2& approach) {
  (void)approach;
  const Vector3D tangent(m_targ.tangent.x, 0.0f, m_targ.tangent.y);
  Vector3D velocity;
  m_car->SetVelocity(Vector3D::Scale(velocity, tangent, STALL_TURNIN_SPEED));
  m_car->SetAngularVelocity(ZERO_VECTOR);
  const Vector3D& origin = m_car->GetFrame().origin;
  const float lift = origin.y - BGTerrainHeightHint(*m_car->GetTerrainCookie(), origin.x, origin.z);
  PlaceInfo info;
  info.Clear();
  PlacerPlaceAtStall(info, m_stall, PitSide(), lift);
  m_stall_frame = info.frame;
  m_turnin_start = m_now;
  m_turnin_time = AITurnInTime(DistanceBetween(m_stall_frame.origin, origin), m_speed);
  m_turnin_car_frame = m_car->GetModelFrame();
  static const float CORNERS[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const float x = CORNERS[i][0] * STALL_HALF_WIDTH;
    const float z = CORNERS[i][1] * STALL_HALF_LENGTH;
    StallTether& t = m_tethers[i];
    Vector3D anchor = m_stall_frame.origin;
    Vector3D::AddScaled(anchor, anchor, m_stall_frame.rotation.row[2], z);
    Vector3D::AddScaled(anchor, anchor, m_stall_frame.rotation.row[0], x);
    t.anchor = anchor;
    t.speed = STALL_TURNIN_SPEED;
    t.stiffness = TETHER_STIFFNESS;
    t.done = false;
    t.tether = Tether{};
    t.tether.SetPhob(m_car);
    t.tether.Attach(Vector3D(x, 0.0f, z), nullptr, anchor, TETHER_STIFFNESS, TETHER_RANGE);
  }
  SetPitState(PS_TURNIN);
}

void AIDriver::StallStep() {
  m_in_stall = true;
  bool all_done = true;
  for (StallTether& t : m_tethers) {
    t.tether.Update();
    // Reeled in until the car's corner stands over the stall's corner.
    if (t.tether.GetHorizontalDistance() > TETHER_DONE) {
      t.tether.AdjustRestLength(-TETHER_REEL);
      t.done = false;
    } else {
      t.tether.SetStiffness(TETHER_SLACK);
      t.done = true;
    }
    all_done = all_done && t.done;
  }
  Vector3D local;
  Frame::PointToLocal(local, m_car->GetFrame().origin, m_stall_frame);
  const float a = -local.z;
  const float b = local.x * PitSide();
  const float fz = LerpRemap(1.0f, STALL_DAMP_KEEP, STALL_DAMP_Z_FULL, 0.0f, a);
  const float fx = LerpRemap(1.0f, STALL_DAMP_KEEP, STALL_DAMP_X_FULL, STALL_DAMP_X_NONE, b);
  Vector3D velocity = m_car->GetVelocity();
  const Vector3D& z_axis = m_stall_frame.rotation.row[2];
  const Vector3D& x_axis = m_stall_frame.rotation.row[0];
  Vector3D::AddScaled(velocity, velocity, z_axis, -(1.0f - fz) * Vector3D::Dot(velocity, z_axis));
  Vector3D::AddScaled(velocity, velocity, x_axis, -(1.0f - fx) * Vector3D::Dot(velocity, x_axis));
  // The last metre and a half alone cannot stop a car turning in at 13 m/s, and the tethers'
  // test, sampled every frame, would miss it passing: the car comes no faster than it can stop
  // at the stall's origin, and not beyond it.
  const float can_stop = Sqrt(2.0f * STALL_STOP_DECEL * Max(a, 0.0f));
  const float toward = Vector3D::Dot(velocity, z_axis);
  if (toward > can_stop) Vector3D::AddScaled(velocity, velocity, z_axis, can_stop - toward);
  m_car->SetVelocity(velocity);
  if (!all_done) return;
  m_car->SetVelocity(ZERO_VECTOR);
  m_car->SetAngularVelocity(ZERO_VECTOR);
  SetPitState(PS_SLEEP);
}

void AIDriver::StartPitService() {
  PitTasks tasks;
  m_car->GetDriver()->GetPitTasks(&tasks);
  m_car->StartPitTasks(&tasks);
  m_wake_time = m_now + m_car->GetPitStopTimeLeft();
}

void AIDriver::PitStep() {
  const int tick = PhysicsGetTick();
  switch (m_pit_state) {
    case PS_NORMAL:
      if (m_want_pit != 0) SetPitState(PS_DESIRE);
      m_in_pit_area = false;
      break;
    case PS_DESIRE:
      m_reasons |= 1ull << AIR_PIT_DESIRE;
      if (m_want_pit == 0) {
        SetPitState(PS_NORMAL);
      } else if (m_targ.pit != 0) {
        BG_ASSERT_TEXT(m_targ.pit == m_dest_pit, "m_targ.center.pit == m_dest_pit");
        m_in_pit_area = true;
        m_pit_entry_time = m_now;
        m_entry_lat = ClampEitherWay(m_lat, -m_usable_half, m_usable_half);
        m_proxy->NotifyPitStatus(tick, 0.0f, true);
        SetPitState(PS_FAST_LANE);
        if (!m_proxy->GetCarInfo()->finished) SpotterNotifyCarPitting(m_car_num);
      }
      break;
    case PS_PROBABLY_IN:
      m_want_pit = 0;
      if (m_targ.pit != 0) {
        SetPitState(PS_GETTING_OUT);
      } else {
        m_proxy->NotifyPitStatus(tick, m_speed, false);
        SetPitState(PS_NORMAL);
      }
      break;
    case PS_FAST_LANE: {
      const float z = m_center->GetPitRoadEnds(m_dest_pit).entry.dist;
      const float v = BGPitInfoGetPitSpeed();
      const float t = (m_speed - v) / PIT_BRAKING;
      const float ahead = z - m_dist;
      if (ahead < m_speed * t - PIT_BRAKING * t * t / 2.0f || ahead < 0.0f) {
        m_lane_start = m_dist;
        m_lane_entry = z;
        SetPitState(PS_LANE);
      }
      break;
    }
    case PS_LANE: {
      const Vec2 approach = StallApproachPoint();
      Vector3D nose;
      m_car->GetNosePosition(nose);
      if (GroundDistance(approach, Ground(nose)) < STALL_APPROACH_RANGE &&
          m_pit_master != nullptr && m_pit_master->IsNearStopTarget(m_car_num)) {
        if (m_pit_master->IsAtLane1(m_car_num)) {
          StartTurnIn(approach);
        } else {
          SetPitState(PS_GETTING_OUT);
        }
      }
      break;
    }
    case PS_TURNIN: {
      const Vec2 approach = StallApproachPoint();
      Vector3D nose;
      m_car->GetNosePosition(nose);
      Vec2 ahead;
      Vec2Sub(ahead, approach, Ground(nose));
      if (Vec2Length(ahead) < STALL_REACHED || Vec2Dot(ahead, m_targ.tangent) < 0.0f)
        SetPitState(PS_STRAIGHTEN);
      break;
    }
    case PS_STRAIGHTEN:
      break;
    case PS_SLEEP:
      m_car->SetVelocity(ZERO_VECTOR);
      m_car->SetAngularVelocity(ZERO_VECTOR);
      if (m_sleep) break;
      Sleep();
      if (m_mode == M_PLAYER_PIT) {
        StartPitService();
      } else if (!IsRaceCar()) {
        // The pace car parks until it is told to leave.
      } else if (!AICanPit()) {
        BG_ASSERT_TEXT(m_dest_pit != 0, "track_has_pit()");
        m_wake_time = -1.0f;
      } else if (m_carinfo->finished) {
        // Its race is over.
      } else if (PhysicsGetRaceMode() == RM_PRACTICE) {
        --AIPracticePitCounter();
        StartPitService();
        m_wake_time =
            m_now + BGRandomFloat(RANDOM_STREAM_RACE, PRACTICE_STOP_MIN, PRACTICE_STOP_MAX);
      } else {
        m_mode = M_PIT_SERVICE;
        if (m_retired) {
          m_wake_time = -1.0f;
          break;
        }
        // A player's car its computer driver brought in (under a caution, or handed over by
        // the host) takes the service the player chose, which its own driver asks the host for.
        if (!DeityIsYellowFlag() && !IsPlayerCar()) AskStrategy("executing");
        StartPitService();
      }
      break;
    case PS_GETTING_OUT:
    case PS_ALMOST_OUT: {
      m_reasons |= 1ull << AIR_PIT_LEAVING;
      const int pit = m_dest_pit != 0 ? m_dest_pit : 1;
      if (m_is_pace_car && m_pit_state == PS_GETTING_OUT && m_center->GetPitCount() >= pit &&
          m_dist > m_center->GetPitRoadEnds(pit).exit.dist) {
        m_proxy->NotifyPitStatus(tick, m_speed, false);
        SetPitState(PS_ALMOST_OUT);
      }
      if (m_targ_pos.ok() && (m_targ_pos.s->flags & ILSEG_ON_TRACK) != 0 &&
          m_targ_pos.s->pit == 0) {
        m_proxy->NotifyPitStatus(tick, m_speed, false);
        m_center->SetPitMode(0);
        m_line->SetPitMode(0);
        m_center->Resync();
        m_line->Resync();
        // The car's place across the road is now measured from the track's centre line, not
        // the pit road's: the incident takes the side the car joins the track on.
        m_lat = m_center->GetLat();
        m_lat_speed = m_center->GetLatSpeed();
        m_dist = m_center->GetDistance();
        MarkIncident("pit egress");
        float lat = 0.0f;
        float speed = m_speed;
        float dt = 1.0f;
        if (m_pit_master != nullptr) m_pit_master->GetLaneControl(m_car_num, &lat, &speed, &dt);
        m_exit_lat = Abs(m_targ_pos.LerpSegmentValue(&ILSeg::lat) + lat) - (m_half_width - 1.0f);
        m_incident_extra = Max(m_exit_lat, 0.0f);
        m_pit_exit_time = m_now;
        SetPitState(PS_NORMAL);
        m_want_pit = 0;
      }
      break;
    }
    default:
      BGLog("unknown state!");
      break;
  }
  if (m_pit_state == PS_TURNIN || m_pit_state == PS_STRAIGHTEN) StallStep();
}

void AIDriver::PitTarget(AIRabbit& rabbit, float curvature) {
  const AITunables& t = g_ai_tunables;
  const bool green = DeityIsGreenFlag();
  rabbit.point = m_targ.point;
  rabbit.speed = m_targ.speed;
  rabbit.lookahead = m_targ.factor;
  const float line_speed =
      m_cur_pos.ok() ? m_cur_pos.LerpSegmentValue(&ILSeg::speed) : rabbit.speed;
  float lat = 0.0f;
  float dt = rabbit.lookahead;
  switch (m_pit_state) {
    case PS_LANE:
    case PS_GETTING_OUT:
      BG_ASSERT_TEXT(m_pit_master != nullptr, "m_pit_master != NULL");
      if (m_pit_state == PS_LANE && m_lane_start != 0.0f) {
        rabbit.speed = Remap(m_lane_start, m_lane_entry, line_speed * t.fastlane_factor,
                             rabbit.speed, m_dist + m_speed * LANE_SPEED_LOOKAHEAD);
        if (m_dist > m_lane_entry) m_lane_start = 0.0f;
      }
      m_pit_master->GetLaneControl(m_car_num, &lat, &rabbit.speed, &dt);
      rabbit.lookahead = dt;
      rabbit.point = Vec2Offset(rabbit.point, m_targ.axis, lat + LateralOffset(curvature, false));
      if (rabbit.speed < LANE_CREEP) {
        rabbit.speed -= LANE_STOP;
        m_progress_time = m_now;
        m_reasons |= 1ull << AIR_PIT_LANE_STOP;
      }
      break;
    case PS_FAST_LANE: {
      float speed = green ? line_speed * SkillSpeedFactor() * m_tyre_factor * FAST_LANE_SHARE
                          : BGPitInfoGetPitSpeed();
      if (!green && m_is_pace_car && m_on_track) speed += PACE_CAR_PIT_EXTRA;
      if (m_pit_master != nullptr) m_pit_master->GetLaneControl(m_car_num, &lat, &speed, &dt);
      rabbit.lookahead = dt;
      rabbit.point = Vec2Offset(rabbit.point, m_targ.axis, lat);
      if (!m_on_track) {
        const float wide = 2.0f * t.fastlane_caution;
        speed = Remap(OFF_SURFACE_LAT_MIN, wide, speed,
                      Min(speed, Max(OFF_SURFACE_SPEED_FLOOR, m_speed - OFF_SURFACE_MARGIN)),
                      Abs(m_lat));
        rabbit.lookahead += Remap(0.0f, wide, 0.0f, OFF_SURFACE_LOOKAHEAD, Abs(m_lat));
      }
      rabbit.speed = speed;
      break;
    }
    case PS_ALMOST_OUT:
      if (!m_on_track) {
        float speed = !green && !m_is_pace_car ? BGPitInfoGetPitSpeed() : line_speed;
        if (m_pit_master != nullptr) m_pit_master->GetLaneControl(m_car_num, &lat, &speed, &dt);
        rabbit.point = Vec2Offset(rabbit.point, m_targ.axis, lat);
        const float g = Remap(0.5f, 1.0f, 1.0f, 0.0f, Abs(m_car->GetLocalAccelX()));
        // Below 30 mph of allowed speed the allowed speed holds: the floor never lifts a car
        // above the speed it may drive.
        rabbit.speed = Min(Max(m_speed + g * GRAVITY * m_targ.factor, ALMOST_OUT_FLOOR), speed);
      }
      break;
    case PS_TURNIN:
      rabbit.point = StallApproachPoint();
      break;
    case PS_STRAIGHTEN:
      rabbit.point =
          Vec2Offset(m_stall.loc, m_targ.axis, PitSide() * (STALL_HALF_WIDTH + AIGetPitOver()));
      break;
    case PS_SLEEP:
      rabbit.speed = 0.0f;
      break;
    default:
      break;
  }
  if ((m_pit_state == PS_FAST_LANE || m_pit_state == PS_LANE) && m_on_track) {
    const float l = m_targ_pos.ok() ? m_targ_pos.LerpSegmentValue(&ILSeg::lat) : 0.0f;
    if (Abs(m_entry_lat) > Abs(l)) {
      rabbit.point = CenterPointAt(-PitSide() * (Abs(m_entry_lat) - Abs(l)));
    } else {
      m_entry_lat = 0.0f;
    }
  }
}

// ---- Waking ----

void AIDriver::WakeUpCheck() {
  if (m_mode == M_PLAYER_PIT || m_mode == M_PIT_SERVICE) {
    if (m_car->IsPerformingPitTasks()) {
      m_wake_time = m_now + m_car->GetPitStopTimeLeft();
      return;
    }
    ResetTyres();
    DisabledCheck();
    m_forced_pit = false;
    Wake(m_mode == M_PLAYER_PIT ? AI_RESTART_WAKE_PLAYER : AI_RESTART_WAKE);
    return;
  }
  if (PhysicsGetRaceMode() != RM_PRACTICE) {
    Wake(AI_RESTART_PLAIN);
    return;
  }
  if (IsPlayerCar()) return;
  // At most half the field is out at once, and at least one car even in a field of one.
  if (AIPracticePitCounter() < IntMax(1, DeityGetCarCount() / 2)) {
    ++AIPracticePitCounter();
    Wake(AI_RESTART_PLAIN);
  } else {
    m_wake_time = m_now + BGRandomFloat(RANDOM_STREAM_RACE, PRACTICE_RETRY_MIN, PRACTICE_RETRY_MAX);
  }
}
