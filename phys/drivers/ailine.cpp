// The computer driver's line, look-ahead and speed: each frame the car's place on race
// control's centre line gives the road around it and a target ahead; the driver's own line
// gives the point to steer at and the speed to drive (the rabbit), scaled by skill, tyre wear
// and the situation, with a lateral wander; at the end of the frame the rabbit becomes
// steering, throttle and brake.
#include "core/bgrandom.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "drivers/aiskill.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "vehicle/car.h"
#include "vehicle/wheel.h"

namespace {

// Road width: a segment off the track surface counts as very wide.
constexpr float OFF_TRACK_WIDTH_SCALE = 100.0f;
constexpr float USABLE_EDGE = 0.305f;       // m kept off the edge
constexpr float USABLE_CAUTION = 0.61f;     // m more in the pit area or under caution

// Look-ahead on the centre line.
constexpr float CENTER_LOOKAHEAD_AFTER_PITS = 2.0f * AI_CAR_LENGTH;   // m
constexpr float CENTER_LOOKAHEAD_TIME = 0.3f;                         // s
constexpr float CENTER_LOOKAHEAD_BLEND = 5.0f;                        // s after leaving the pits
constexpr float PIT_LOOKAHEAD_BLEND = 3.0f;                           // s after entering
constexpr float GETTING_OUT_LOOKAHEAD = 0.2f * AI_CAR_LENGTH;         // m
constexpr float ALMOST_OUT_LOOKAHEAD = 2.0f * AI_CAR_LENGTH;          // m
constexpr float NO_LINE_FACTOR = 0.5f;
constexpr float PIT_LITE_SCALE = 2.0f;
constexpr float ALMOST_OUT_SPEED_GREEN = 0.8f;
constexpr float ALMOST_OUT_SPEED_CAUTION = 0.5f;
constexpr float NO_LINE_SPEED = 1000.0f;    // m/s

// Line target.
constexpr float WALL_LOOKAHEAD_GAIN = 1.5f;     // look-ahead time factor at full wall weight
constexpr int LATE_SKILL_LAP = 6;
constexpr int EARLY_SKILL_LAP = 3;
constexpr float MIN_SKILL_LAP_TIME = 5.0f;      // s
constexpr float DISABLED_SLOWDOWN = 0.8f;
constexpr float DISABLED_SLOWDOWN_TIME = 10.0f; // s
constexpr float FINISH_SLOWDOWN = 0.7f;
constexpr float FINISH_SLOWDOWN_TIME = 12.0f;   // s
constexpr float INCIDENT_TIME = 12.0f;          // s of incident reaction
constexpr float INCIDENT_SIDE_TIME = 0.5f;      // s
constexpr float INCIDENT_EXTRA_DECAY = 0.98f;
constexpr float INCIDENT_EDGE = 1.0f;           // m inside the road's edge
constexpr float HOLD_SHRINK = 0.9f;
constexpr float HOLD_MARGIN = 1.0f;             // m inside the usable half-width
constexpr float MIN_RABBIT_SPEED = 4.4444447f;  // m/s (10 mph)
constexpr float TURNED_SPEED_SHARE = 0.2f;
constexpr float TURNED_RECOVER_TIME = 5.0f;     // s

// Caution target.
constexpr float YELLOW_ACCEL_TIME = 0.3f;       // s over which the asked acceleration is applied
constexpr float YELLOW_LAT_KEEP = 0.96f * 0.96f;
constexpr float YELLOW_SPEED_LOOKAHEAD = 0.8f;  // s
constexpr float YELLOW_SPEED_SHARE = 0.7f;
constexpr float EXACT_LAT_FROM = 5.0f;          // s to green
constexpr float EXACT_LAT_TO = 2.0f;            // s to green

// Lateral offset and wander.
constexpr float MOVEOUT_SIZE = AI_CAR_WIDTH * 2.0f;            // m under green
constexpr float MOVEOUT_SIZE_CAUTION = AI_CAR_WIDTH * 1.5f;    // m under caution
constexpr float PIT_MOVEOUT = 0.61f;                           // m
constexpr float PIT_MOVEOUT_SPEED = 2.2222223f;                // m/s (5 mph)
constexpr float OFFSET_REACH = 2.0f;            // m beyond the half-width where offsets apply
constexpr float WANDER_FORCE_WAIT = 2.0f;       // s since the last draw
constexpr float BOUND_GAP = 0.01f;              // m
constexpr float CAUTION_PHASE_GREEN = 6.0f;     // s to green
constexpr float PRE_GREEN_WINDOW = 40.0f;       // s to green
constexpr float WEAVE_CYCLE = 8.0f;             // s
constexpr float WEAVE_ON = 3.0f;                // s of each cycle
constexpr float WEAVE_SHIFT = 2.6f;             // s per car number

// Tyres and the start slowdown.
constexpr float TREAD_VARIATION_LOW = 0.7f;
constexpr float TREAD_VARIATION_HIGH = 1.3f;
constexpr float START_FACTOR_BLEND = 0.005f;

// Control step.
constexpr float RABBIT_AHEAD = 1.0f;            // m
constexpr float LOW_SPEED_MODE = 8.888889f;     // m/s (20 mph)
constexpr float TURN_BACK_SPEED = 22.222223f;   // m/s (50 mph)
constexpr float TURN_BACK_STEER = -0.5f;
constexpr float PIT_SPEED_MARGIN = 0.44444445f; // m/s (1 mph)
constexpr float GREEN_THROTTLE_ACCEL = 0.981f;  // m/s^2 per unit of throttle
constexpr float GREEN_BRAKE_ACCEL = -11.772f;   // m/s^2 per unit of brake
constexpr float YELLOW_THROTTLE_ACCEL = 2.4525f;
constexpr float YELLOW_BRAKE_ACCEL = -9.81f;
constexpr float BRAKE_CUTS_THROTTLE = 0.01f;
constexpr float GREEN_COAST_TIME = 0.25f;       // s before the green flag
constexpr float STALL_CREEP_THROTTLE = 0.2f;
constexpr float MAX_STEER_STEP = 14.985f;
constexpr float MAX_FIGHT = 2.0f;
constexpr float FIGHT_STEP = 0.1f;
constexpr float FIGHT_REPORTED = 0.5f;
constexpr float PULL_OFF_BRAKE = 0.5f;
constexpr float PULL_OFF_THROTTLE = 0.2f;
constexpr float MIN_PEDAL_LOOKAHEAD = 2.0f * SECONDS_PER_TICK;   // s: one driver frame
constexpr float ANTI_LOCK_SPEED = 33.333332f;   // m/s (75 mph)
// The driven wheels' tread may run ahead of the car by this share of its speed (a tyre's
// working slip), and by at least this much near rest (m/s).
constexpr float WHEEL_SPIN_SLIP = 0.1f;
constexpr float WHEEL_SPIN_FLOOR = 1.0f;
// Per frame: the throttle limit falls fast while the wheels spin and comes back slowly.
constexpr float DRIVE_LIMIT_DROP = 0.2f;
constexpr float DRIVE_LIMIT_RISE = 0.05f;
constexpr float DRIVE_LIMIT_MIN = 0.1f;
constexpr float LAUNCH_THROTTLE = 0.4f;
constexpr int FIRST_DRIVEN_WHEEL = 2;   // the rear wheels follow the front ones

Vec2 LateralAxis(const Vec2& tangent) { return Vec2(tangent.y, -tangent.x); }

Vec2 Between(const Vec2& a, const Vec2& b, float t) {
  Vec2 out;
  Vec2Lerp(out, a, b, t);
  return out;
}

}  // namespace

// ---- The road and the target ----

namespace {

// The share of the line's tightest curvature; a line without curvature is straight everywhere.
float CurvatureShare(float curvature, float max_curvature) {
  return max_curvature > 0.0f ? curvature / max_curvature : 0.0f;
}

}  // namespace

float AILookaheadFactor(float curvature, float max_curvature, float min_lookahead,
                        float max_lookahead) {
  return LerpClamped(min_lookahead, max_lookahead, 1.0f - CurvatureShare(curvature, max_curvature));
}

float AITemperance(float curvature, float max_curvature, float min_temperance) {
  return ClampEitherWay(1.0f - CurvatureShare(curvature, max_curvature), min_temperance, 1.0f);
}

float AIPedalAcceleration(float speed_gap, float lookahead) {
  // A look-ahead time of zero would ask for an infinite acceleration.
  return speed_gap / Max(lookahead, MIN_PEDAL_LOOKAHEAD);
}

float AIDriver::LookaheadFactor(float curvature) const {
  return AILookaheadFactor(curvature, m_line_max_curv, g_ai_tunables.min_lookahead,
                           g_ai_tunables.max_lookahead);
}

float AIDriver::Temperance(float curvature) const {
  return AITemperance(curvature, m_line_max_curv, g_ai_tunables.min_temperance);
}

Vec2 AIDriver::CenterPointAt(float lat) const { return Vec2Offset(m_targ.point, m_targ.axis, lat); }

void AIDriver::BlendException() {
  const AIExceptionRecord* record = AIGetException(m_dist);
  if (record != m_exc.src) {
    if (m_exc.src != nullptr) {
      m_exc.from = m_exc.cur.values;
      m_exc.start = m_now;
      m_exc.blending = true;
    } else {
      m_exc.cur = *record;
      m_exc.blending = false;
    }
    m_exc.src = record;
  }
  if (m_exc.blending) {
    const float t = m_now - m_exc.start;
    // A record without a blend time is taken at once.
    if (t > record->on_t || record->on_t <= 0.0f) {
      m_exc.cur = *record;
      m_exc.blending = false;
    } else {
      m_exc.cur.on_t = record->on_t;
      m_exc.cur.values = AIExceptionValues::Blend(m_exc.from, record->values, t / record->on_t);
    }
  }
  if (record != AIGetDefaultException()) m_reasons |= 1ull << AIR_EXCEPTION;
}

void AIDriver::UpdateTarget() {
  const AITunables& tun = g_ai_tunables;
  PitEntryRamp();
  const ILSeg* seg = m_center->GetBead().s;
  if (seg == nullptr) return;
  const bool green = DeityIsGreenFlag();

  float width = seg->width * m_exc.cur.values[AIExceptionValues::WIDTH];
  if ((seg->flags & ILSEG_ON_TRACK) == 0) width *= OFF_TRACK_WIDTH_SCALE;
  m_half_width = width / 2.0f;
  m_usable_half = (width - AI_CAR_WIDTH) / 2.0f - USABLE_EDGE;
  if (m_in_pit_area || !green) m_usable_half -= USABLE_CAUTION;

  m_lat = m_center->GetLat();
  m_lat_speed = m_center->GetLatSpeed();
  m_dist = m_center->GetDistance();
  AIDontMind(m_car_num) = false;

  float factor = NO_LINE_FACTOR;
  float distance;
  if (!m_in_pit_area) {
    distance = LerpClamped(CENTER_LOOKAHEAD_AFTER_PITS,
                           Max(AI_CAR_LENGTH, CENTER_LOOKAHEAD_TIME * m_speed),
                           (m_now - m_pit_exit_time) / CENTER_LOOKAHEAD_BLEND);
    if (m_now - m_pit_exit_time < tun.postpits_dontmind_t) AIDontMind(m_car_num) = true;
    m_car->SetLiteScale(1.0f);
  } else {
    const ILPos& here = m_line->GetBead();
    if (here.ok()) factor = LookaheadFactor(here.LerpSegmentValue(&ILSeg::curvature));
    const float since_entry = (m_now - m_pit_entry_time) / PIT_LOOKAHEAD_BLEND;
    switch (m_pit_state) {
      case PS_GETTING_OUT: distance = GETTING_OUT_LOOKAHEAD; break;
      case PS_ALMOST_OUT: distance = ALMOST_OUT_LOOKAHEAD; break;
      case PS_FAST_LANE:
        distance = LerpClamped(factor * m_speed, ALMOST_OUT_LOOKAHEAD, since_entry);
        break;
      case PS_TURNIN:
      case PS_STRAIGHTEN:
        distance = tun.pit_min_lookahead;
        m_pit_entry_time = -1000.0f;
        break;
      default: distance = LerpClamped(factor * m_speed, tun.pit_min_lookahead, since_entry); break;
    }
    bool scaled = m_pit_state == PS_FAST_LANE;
    if (m_pit_state == PS_LANE && m_want_pit > 0 &&
        m_dist < m_center->GetPitRoadEnds(m_want_pit).entry.dist)
      scaled = true;
    m_car->SetLiteScale(scaled ? PIT_LITE_SCALE : 1.0f);
  }

  Vec2 tangent(0.0f, 1.0f);
  if (m_drive_backwards && green) {
    m_center->LookBehind(&m_targ.point, &tangent, &m_targ.speed, distance, &m_targ_pos);
  } else {
    m_center->LookAhead(&m_targ.point, &tangent, &m_targ.speed, distance, &m_targ_pos);
  }
  m_targ.factor = factor;
  if (m_pit_state == PS_ALMOST_OUT) {
    const ILPos& here = m_line->GetBead();
    m_targ.speed = here.ok() ? here.LerpSegmentValue(&ILSeg::speed) *
                                   (green ? ALMOST_OUT_SPEED_GREEN : ALMOST_OUT_SPEED_CAUTION)
                             : NO_LINE_SPEED;
  }
  m_cur_pos = m_line->GetBead();
  const ILSeg* surface = m_pit_state == PS_ALMOST_OUT && m_targ_pos.ok() ? m_targ_pos.s : seg;
  m_on_track = (surface->flags & ILSEG_ON_TRACK) != 0;

  if (!m_targ_pos.ok()) return;
  m_targ.tangent = tangent;
  m_targ.axis = LateralAxis(tangent);
  m_targ.pit = seg->pit;
  PitStep();
}

// ---- The rabbit ----

void AIDriver::Drive(AIRabbit& rabbit) {
  BG_ASSERT_TEXT(m_line && m_line->GetHeadSegment() != nullptr, "m_line && m_line->Ok()");
  m_curv_here = m_cur_pos.ok() ? m_cur_pos.LerpSegmentValue(&ILSeg::curvature) : 0.0f;
  m_follow_flag = false;
  if (m_in_pit_area) {
    PitTarget(rabbit, m_curv_here);
    m_reasons |= 1ull << AIR_PIT_TARGET;
  } else if (DeityIsYellowFlag() || m_carinfo->finished_stage) {
    YellowTarget(rabbit, m_curv_here);
    m_reasons |= 1ull << AIR_YELLOW_TARGET;
  } else {
    LineTarget(rabbit, m_curv_here);
    const float since_incident = m_now - m_incident_time;
    if (since_incident < INCIDENT_TIME) {
      float side = m_incident_side;
      if (SignOf(m_lat) != side && since_incident < INCIDENT_SIDE_TIME) side = SignOf(m_lat);
      m_incident_extra *= INCIDENT_EXTRA_DECAY;
      const Vec2 incident = CenterPointAt(side * (m_incident_extra + m_half_width - INCIDENT_EDGE));
      rabbit.point = Between(incident, rabbit.point, since_incident / INCIDENT_TIME);
    }
    const float since_green = m_now - m_green_time;
    if (since_green < m_merge_time) {
      if (Abs(m_hold_lat) > m_usable_half - HOLD_MARGIN) m_hold_lat *= HOLD_SHRINK;
      rabbit.point = Between(CenterPointAt(m_hold_lat), rabbit.point, since_green / m_merge_time);
    }
    rabbit.speed = Max(MIN_RABBIT_SPEED,
                       rabbit.speed * LerpClamped(TURNED_SPEED_SHARE, 1.0f,
                                                  (m_now - m_turned_time) / TURNED_RECOVER_TIME));
  }
  if (m_now - m_incident_time < INCIDENT_TIME) m_reasons |= 1ull << AIR_INCIDENT;
  PitSideBlend(rabbit);
  FollowSpeed(rabbit);
  AvoidTraffic(rabbit);
  m_diag.avoid_point = rabbit.point;
  ContactLockIn(rabbit);
  m_diag.lockin_point = rabbit.point;
}

float AIDriver::SkillSpeedFactor() const {
  const float early = m_skill->initial_factor;
  const float late = m_skill->factor;
  const int lap = m_carinfo->lap;
  if (lap < EARLY_SKILL_LAP) return early;
  if (lap >= LATE_SKILL_LAP) return late;
  const float lap_time = Max(m_carinfo->last_lap_time, MIN_SKILL_LAP_TIME);
  return Remap(
      0.0f, 3.0f * lap_time, early, late,
      static_cast<float>(lap - EARLY_SKILL_LAP) * lap_time + m_now - m_carinfo->cross_time);
}

void AIDriver::LineTarget(AIRabbit& rabbit, float curvature) {
  const AITunables& tun = g_ai_tunables;
  const float wall = m_cur_pos.ok() ? m_cur_pos.LerpSegmentValue(&ILSeg::wall_weight) : 0.0f;
  const float t = m_exc.cur.values[AIExceptionValues::LOOKAHEAD_F] * LookaheadFactor(curvature) *
                  Remap(0.0f, 1.0f, 1.0f, WALL_LOOKAHEAD_GAIN, wall);
  rabbit.lookahead = t;
  const float distance = Max(tun.min_lookahead_m, t * m_speed);
  Vec2 tangent(0.0f, 1.0f);
  if (m_drive_backwards && DeityIsGreenFlag()) {
    m_line->LookBehind(&rabbit.point, &tangent, &rabbit.speed, distance, &m_lookahead_pos);
  } else {
    m_line->LookAhead(&rabbit.point, &tangent, &rabbit.speed, distance, &m_lookahead_pos);
  }

  float g = SkillSpeedFactor();
  if (tun.skill_adjustments && g < tun.max_adjusted_skill) {
    const float d =
        tun.draft_skill_f > 1.0f ? Remap(1.0f, 0.0f, tun.draft_skill_f, 1.0f, m_draft) : 1.0f;
    const float b = tun.tessel_bump_skill_f > 1.0f
                        ? Remap(1.0f, 0.0f, tun.tessel_bump_skill_f, 1.0f, m_bumped)
                        : 1.0f;
    g = Min(tun.max_adjusted_skill, g * d * b);
    if (tun.curvature_skill_f > 1.0f && g < 1.0f && m_lookahead_pos.ok()) {
      const float ahead = m_lookahead_pos.LerpSegmentValue(&ILSeg::curvature);
      g = Min(
          g * Remap(0.0f, m_line_max_curv, tun.curvature_skill_f, tun.curvature_min_skill_f, ahead),
          1.0f);
    }
  }
  m_skill_used = g;
  rabbit.speed *= g * m_tyre_factor * m_speed_factor;
  if (m_disabled && !IsUnsetFloat(m_disabled_since)) {
    rabbit.speed *=
        Lerp(1.0f, DISABLED_SLOWDOWN,
             Remap(m_disabled_since, m_disabled_since + DISABLED_SLOWDOWN_TIME, 0.0f, 1.0f, m_now));
  }
  const float off = LateralOffset(curvature, true);
  m_diag.offset = off;
  m_diag.line_point = rabbit.point;
  rabbit.point = Vec2Offset(rabbit.point, LateralAxis(tangent), off);
  if (m_now - m_incident_time >= INCIDENT_TIME && Abs(m_lat) > m_usable_half) {
    rabbit.point = Vec2Offset(rabbit.point, m_targ.axis, m_usable_half * SignOf(m_lat) - m_lat);
    m_reasons |= 1ull << AIR_OUTSIDE_USABLE;
  }
  if (m_carinfo->finished && !m_in_pit_area) {
    m_reasons |= 1ull << AIR_FINISHED;
    rabbit.speed *= LerpRemap(1.0f, FINISH_SLOWDOWN, m_finish_time,
                              m_finish_time + FINISH_SLOWDOWN_TIME, m_now);
  }
}

void AIDriver::YellowTarget(AIRabbit& rabbit, float curvature) {
  if (IsUnsetFloat(m_yellow_lat)) m_yellow_lat = m_lat;
  rabbit.point = m_targ.point;
  rabbit.speed = m_targ.speed;
  rabbit.lookahead = m_targ.factor;
  float lateral = 0.0f;
  float accel = 0.0f;
  const int kind = DeityGetRollingStartTarget(m_car_num, m_center->GetLonSpeed(), lateral, accel);
  if (kind == YT_OBEY_ACC) {
    LineTarget(rabbit, curvature);
    if (accel < 0.0f) rabbit.speed = Min(rabbit.speed, m_speed + accel * YELLOW_ACCEL_TIME);
    return;
  }
  BG_ASSERT_TEXT(kind == YT_OBEY_LAT_AND_ACC, "yt == YT_OBEY_LAT_AND_ACC");
  rabbit.speed = m_speed + accel * YELLOW_ACCEL_TIME;
  m_yellow_lat = lateral + (m_yellow_lat - lateral) * YELLOW_LAT_KEEP;
  float off = m_yellow_lat;
  const bool heading_for_stall = m_want_pit != 0 && m_want_pit == m_dest_pit;
  if (!(m_disabled && heading_for_stall)) off += LateralOffset(curvature, true);
  if (g_ai_tunables.session_kind == SESSION_KIND_MULTIPLAYER)
    off = Remap(EXACT_LAT_FROM, EXACT_LAT_TO, off, lateral, DeityGetSecondsToGreenFlag());
  off = ClampEitherWay(off, -m_usable_half, m_usable_half);
  rabbit.point = CenterPointAt(off);
  m_follow_flag = true;
  if (m_is_pace_car || !m_cur_pos.ok()) return;
  float ahead_speed = 0.0f;
  m_line->LookAhead(nullptr, nullptr, &ahead_speed, YELLOW_SPEED_LOOKAHEAD * m_speed, nullptr);
  const float cap =
      Min(ahead_speed, m_cur_pos.LerpSegmentValue(&ILSeg::speed)) * YELLOW_SPEED_SHARE;
  rabbit.speed = Min(rabbit.speed, cap);
}

// ---- Lateral offset and wander ----

float AIDriver::LateralOffset(float curvature, bool clamp) {
  const AITunables& tun = g_ai_tunables;
  m_moveout.f =
      LerpClamped(m_moveout.f_old, m_moveout.f_new, (m_now - m_moveout.start) / m_moveout.duration);
  float size = 0.0f;
  if (m_mode == M_PLAYER_PIT) {
    size = 0.0f;
  } else if (m_in_pit_area) {
    size = Remap(0.0f, PIT_MOVEOUT_SPEED, 0.0f, Temperance(curvature) * PIT_MOVEOUT, m_speed);
  } else if (DeityIsGreenFlag()) {
    size = Temperance(curvature) * MOVEOUT_SIZE * m_exc.cur.values[AIExceptionValues::MOVEOUT];
  } else {
    size = Temperance(curvature) * MOVEOUT_SIZE_CAUTION * tun.yellow_moveout_f;
  }
  float off =
      m_moveout.f * size + m_push * m_exc.cur.values[AIExceptionValues::PASSOUT] * AIGetStartRamp();
  if (!clamp) return off;
  if (Abs(m_lat) >= m_half_width + OFFSET_REACH) return 0.0f;
  float lo;
  float hi;
  if (m_lookahead_pos.ok()) {
    const float l = m_lookahead_pos.LerpSegmentValue(&ILSeg::lat);
    lo = -m_usable_half - l + m_exc.cur.values[AIExceptionValues::LEFTWALL];
    hi = m_usable_half - l - m_exc.cur.values[AIExceptionValues::RIGHTWALL];
    if (m_now - m_moveout.start > WANDER_FORCE_WAIT && off >= lo && off > hi &&
        !m_limits.left.valid)
      UpdateMoveout(-1.0f);
  } else {
    const float l = m_cur_pos.ok() ? m_cur_pos.LerpSegmentValue(&ILSeg::lat) : 0.0f;
    if (l > m_lat) {
      hi = m_usable_half - l;
      lo = -m_usable_half - m_lat;
      if (!(hi > lo)) hi = lo + BOUND_GAP;
    } else {
      hi = m_usable_half - m_lat;
      lo = -m_usable_half - l;
      if (!(lo < hi)) lo = hi - BOUND_GAP;
    }
  }
  // Walls and narrow roads can leave no room: the offset then keeps between the two bounds
  // whichever way round they lie.
  return ClampEitherWay(off, lo, hi);
}

void AIDriver::UpdateMoveout(float polarity) {
  if (!(m_now > m_moveout.next || polarity != 0.0f)) return;
  if (m_is_pace_car) {
    m_moveout.f_old = m_moveout.f_new = 0.0f;
    m_moveout.start = m_moveout.next = m_now;
    m_moveout.duration = 1.0f;
    return;
  }
  const bool green = DeityIsGreenFlag();
  const float to_green = DeityGetSecondsToGreenFlag();
  const bool caution = m_in_pit_area || (!green && to_green > CAUTION_PHASE_GREEN);
  const bool pre_green =
      !green && to_green < PRE_GREEN_WINDOW &&
      Fmod(m_now + WEAVE_SHIFT * static_cast<float>(m_car_num), WEAVE_CYCLE) < WEAVE_ON;
  float lo = 10.0f;
  float hi = 30.0f;
  float duration = 4.0f;
  if (caution && pre_green) {
    lo = 0.3f;
    hi = 0.8f;
    duration = 0.4f;
  } else if (caution) {
    lo = 1.0f;
    hi = 1.5f;
    duration = 0.9f;
  }
  float interval = BGRandomFloat(RANDOM_STREAM_RACE, lo, hi);
  if (!caution) interval *= g_ai_tunables.moveout_timer_f;
  m_moveout.next = m_now + interval;
  m_moveout.start = m_now;
  m_moveout.f_old = m_moveout.f;
  m_moveout.duration = duration;
  if (caution && pre_green) {
    m_moveout.f_new = -SignOf(m_moveout.f_old) * BGRandomFloat(RANDOM_STREAM_RACE, 0.3f, 0.7f);
  } else if (caution) {
    m_moveout.f_new = BGRandomFloat(RANDOM_STREAM_RACE, -0.5f, 0.5f);
  } else {
    m_moveout.f_new = BGRandomFloat(RANDOM_STREAM_RACE, -1.0f, 1.0f);
  }
  if (polarity != 0.0f) {
    m_moveout.f_new = SignOf(polarity) * Abs(m_moveout.f_new);
    BG_ASSERT_TEXT(!(m_moveout.f_new * polarity < 0.0f), "!opp_sign(m_moveout.f_new,polarity)");
  }
}

// ---- Tyres and the start slowdown ----

void AIDriver::ResetTyres() {
  float tread = 0.0f;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) tread += m_wheels[i].GetAverageTread();
  m_tread = tread / WHEELS_PER_CAR;
  m_tyre_factor = Lerp(g_ai_tunables.tyre_factor_no_grip, 1.0f, TireWearToGrip(m_tread));
}

void AIDriver::NewLapTyres() {
  m_tread -= g_ai_tunables.tread_per_lap *
             BGRandomFloat(RANDOM_STREAM_RACE, TREAD_VARIATION_LOW, TREAD_VARIATION_HIGH);
  m_tyre_factor = Lerp(g_ai_tunables.tyre_factor_no_grip, 1.0f, TireWearToGrip(m_tread));
}

void AIDriver::UpdateStartFactor() {
  if (m_single_player && (!m_in_pit_area || m_on_track) && DeityIsGreenFlag()) {
    m_start_factor = Lerp(m_start_factor, AIGetCatchupFactor(), START_FACTOR_BLEND);
  } else {
    m_start_factor = 1.0f;
  }
}

// ---- Controls ----

void AIDriver::SetAids(bool on) {
  m_car->SetStabilityHelp(on || DeityIsYellowFlag() ? 1 : 0);
  m_car->SetWheelAntiLock(on && m_speed < ANTI_LOCK_SPEED ? 1 : 0);
  m_car->SetWheelTractionControl(on ? 2 : 0);
}

// The lite model's wheels turn with the car, but the heavy model's driven wheels spin up at
// full throttle from rest and the car barely moves. On the heavy model the driver takes the
// throttle back while the driven wheels' tread runs ahead of the car over the road by more
// than a tyre's working slip, and gives it back a little each frame they hold.
float AIDriver::LimitWheelSpin(float throttle) {
  // A stopped engine takes the throttle to turn its starter; it drives no wheel.
  if (!m_car->IsHeavyPhysics() || m_car->IsEngineDead()) {
    m_drive_limit = 1.0f;
    return throttle;
  }
  const float road = GetForwardSpeed();
  const Wheel* wheels = m_car->GetWheels();
  float tread = 0.0f;
  for (int i = FIRST_DRIVEN_WHEEL; i < WHEELS_PER_CAR; ++i)
    tread = Max(tread, wheels[i].GetSurfaceSpeed());
  const float allowed = Max(WHEEL_SPIN_FLOOR, WHEEL_SPIN_SLIP * Abs(road));
  // From rest the wheels spin up faster than a frame can answer: the launch starts eased.
  if (Abs(road) < WHEEL_SPIN_FLOOR) m_drive_limit = Min(m_drive_limit, LAUNCH_THROTTLE);
  if (tread - road > allowed) {
    m_drive_limit = Max(DRIVE_LIMIT_MIN, m_drive_limit - DRIVE_LIMIT_DROP);
  } else {
    m_drive_limit = Min(1.0f, m_drive_limit + DRIVE_LIMIT_RISE);
  }
  return Min(throttle, m_drive_limit);
}

void AIDriver::ControlStep() {
  const bool green = DeityIsGreenFlag();
  const Vec2& local = m_rabbit.point;
  float steer;
  if (local.y > RABBIT_AHEAD) {
    steer = m_steer_dir.x / m_steer_lock;
  } else {
    steer = m_in_pit_area ? SignOf(local.x) : Clamp(local.x, -1.0f, 1.0f);
    // The low-speed mode launches the car at full throttle; in its stall the car only creeps.
    if (m_speed < LOW_SPEED_MODE && !InStall()) m_car->SetLowSpeedMode();
    if (m_speed > TURN_BACK_SPEED && !m_center->IsGoingBackwards(m_car->GetVelocity()))
      steer *= TURN_BACK_STEER;
    m_turned_time = m_now;
    NotifyMayhem();
    if (!g_ai_tunables.road_course && m_lat > 0.0f) m_incident_time = -1000.0f;
  }

  UpdateStartFactor();
  m_rabbit.speed *= m_start_factor;
  if (m_follow.follow_speed > 0.0f) m_rabbit.speed = Min(m_rabbit.speed, m_follow.follow_speed);

  const float accel = AIPedalAcceleration(
      m_rabbit.speed - m_speed - (m_in_pit_area ? PIT_SPEED_MARGIN : 0.0f), m_rabbit.lookahead);
  float throttle = 0.0f;
  float brake = 0.0f;
  if (accel > 0.0f) {
    throttle = accel / (green ? GREEN_THROTTLE_ACCEL : YELLOW_THROTTLE_ACCEL);
  } else {
    brake = accel / (green ? GREEN_BRAKE_ACCEL : YELLOW_BRAKE_ACCEL);
  }
  if (brake > BRAKE_CUTS_THROTTLE) throttle = 0.0f;
  if (DeityIsRollingStart() && !m_is_pace_car && m_carinfo->lap < DeityGetRaceLaps() &&
      DeityGetSecondsToGreenFlag() < GREEN_COAST_TIME) {
    throttle = 0.0f;
    brake = 0.0f;
    m_reasons |= 1ull << AIR_PRE_GREEN_COAST;
  }
  if (InStall()) {
    throttle = STALL_CREEP_THROTTLE;
    brake = 0.0f;
  }
  m_throttle = throttle;
  m_brake = brake;
  TrafficControl();
  if (m_pull_off == 2) {
    m_brake = PULL_OFF_BRAKE;
    m_throttle = 0.0f;
  } else if (m_pull_off == 1 && m_speed > LOW_SPEED_MODE) {
    m_throttle = Min(m_throttle, PULL_OFF_THROTTLE);
  }

  float s = m_steer + Clamp(steer - m_steer, -MAX_STEER_STEP, MAX_STEER_STEP);
  if (m_fight < MAX_FIGHT && m_car->GetSteer() * s < 0.0f) m_fight += FIGHT_STEP;
  if (m_fight > FIGHT_REPORTED) m_reasons |= 1ull << AIR_STEER_FIGHT;
  s *= 1.0f - Clamp(m_fight, 0.0f, 1.0f);
  m_steer = Clamp(s, -1.0f, 1.0f);
  m_car->SetSteer(m_steer);
  m_car->SetThrottle(LimitWheelSpin(Clamp(m_throttle, 0.0f, 1.0f)));
  m_car->SetBrake(Max(Clamp(m_brake, 0.0f, 1.0f), m_spun));
  m_car->AutoShift();
  m_car->SetHandbrake(0.0f);
  m_car->SetClutch(1.0f);
}
