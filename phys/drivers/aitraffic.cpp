// The computer driver among other cars: each frame its traffic phase sorts the nearby cars of
// the proximity table into the cars side by side (which bound its lateral room), the car it
// follows (which caps its speed and builds a push to pass) and the car it is about to touch
// (whose lateral position at the contact it must clear). The steering phase applies them in
// a fixed order: follow speed, lateral avoidance with yield requests, contact lock-in. Drivers
// coordinate through the per-car tables below.
#include "core/bgrandom.h"
#include "core/util.h"
#include "drivers/aicar.h"
#include "drivers/closing.h"
#include "race/ndeity.h"
#include "track/ideal.h"
#include "track/prox.h"
#include "vehicle/car.h"

namespace {

constexpr uint8_t NO_YIELD_MASTER = 255;
constexpr int PAIRING_FRAMES = 20;
constexpr int PAIRING_BACK_OFF_FRAMES = 10;

// Side cars.
constexpr float SIDE_MIN_SPEED = 2.2222223f;                       // m/s (5 mph)
constexpr float SIDE_MIN_OFFSET = 0.5f * AI_CAR_WIDTH;             // m
constexpr float SIDE_MAX_OFFSET = AI_CAR_WIDTH + 1.4f * AI_CAR_WIDTH;   // m
constexpr float SIDE_EMPTY = 1000.0f;                              // m

// Followed cars and contacts.
constexpr int MAX_FOLLOW_OFFERS = 8;
constexpr int MAX_CONTACT_OFFERS = 3;
constexpr float FOLLOW_PROJECTION_GREEN = 0.5f;    // s
constexpr float FOLLOW_PROJECTION = 1.0f;          // s
constexpr float FOLLOW_MAX_GAP = 6.0f * AI_CAR_LENGTH;     // m
constexpr float FOLLOW_MAX_LAT = 1.2f * AI_CAR_WIDTH;      // m
constexpr float FOLLOW_SPEED_MARGIN = 0.8888889f;          // m/s (2 mph)
constexpr float CONTACT_CLOSING = 4.4444447f;              // m/s (10 mph)
constexpr float CONTACT_MIN_GAP = 10.668f;                 // m
constexpr float CONTACT_LAT_MARGIN = 5.0f;                 // m beyond the usable half-width
constexpr float CONTACT_ANGLE_GAIN = 1.1f;
constexpr float HALF_CAR_LENGTH = 2.6f;                    // m

// Push.
constexpr float PUSH_DECAY_PITS = 0.95f * 0.95f;
constexpr float PUSH_DECAY_BESIDE = 0.9f * 0.9f;
constexpr float PUSH_REPORTED = 0.1f;
constexpr float PUSH_NEAR_GAIN = 0.8f;          // car lengths per unit of push sensitivity
constexpr int PUSH_COOLDOWN_FRAMES = 30;
constexpr float PUSH_URGENCY_SPEED = 13.333333f;           // m/s (30 mph)
constexpr float PUSH_URGENCY_RANGE = 26.666666f;           // m/s (60 mph)
constexpr float PUSH_URGENCY_MAX = 9.0f;
constexpr float PUSH_STEP = 0.08f;              // m per unit of urgency
constexpr float PUSH_LIMIT = AI_CAR_WIDTH * 4.0f;          // m, times "pushout_factor"
constexpr float PUSH_INSIDE_BIAS = 0.61f;       // m toward the inside of the turn
constexpr float ROAD_FOLLOW_MIN_SPEED = 5.3333335f;        // m/s (12 mph)
constexpr float ROAD_FOLLOW_LOOKAHEAD = 0.3f;   // s
constexpr float FOLLOW_GAP_CAR = 5.334f;        // m
constexpr float FOLLOW_GAP_SENSITIVITY = 0.2f * 0.61f;     // m per unit of push sensitivity
constexpr float FOLLOW_BEHIND_CLOSING = 0.44444445f;       // m/s (1 mph)
constexpr float FOLLOW_BEHIND_HARD = -19.62f;   // m/s^2
constexpr float FOLLOW_BEHIND_SOFT = -4.905f;   // m/s^2
constexpr float FOLLOW_BRAKE_FLOOR = -1.9620001f;          // m/s^2

// Lateral avoidance.
constexpr float SIDE_PROJECTION = 0.5f;         // s
constexpr float SIDE_MARGIN = AI_CAR_WIDTH + 1.22f;        // m
constexpr float HATED_MARGIN_SHARE = 0.1f;
constexpr float NO_ASKING_WIDTH = 1.014159f;    // an exception width that asks nobody to yield
constexpr float LIFT_MIN_GAP = 0.61f;           // m
constexpr float NEED_IGNORED = 0.01f;           // m
constexpr float PUSHOUT_LIMIT = 0.1524f;        // m
constexpr float SIDE_BLEND_SPAN = 0.61f;        // m of need for the full blend
constexpr float SIDE_BLEND_KEEP = 0.997f * 0.997f;
constexpr float SIDE_BLEND_RATE = 0.01f;        // per unit of yield rate
constexpr float SIDE_BLEND_REPORTED = 0.05f;
constexpr float SIDE_LOOKAHEAD_TIME = 0.3f;     // s
constexpr float SIDE_BLEND_FADE = 0.99f * 0.99f;

// Contact lock-in.
constexpr float LOCKIN_TIME = 4.0f;             // s
constexpr float LOCKIN_EDGE_SHARE = 0.6f;
constexpr float LOCKIN_CLEARANCE = 0.915f;      // m
constexpr float LOCKIN_YIELD_SLOWDOWN = 0.44444445f;       // m/s (1 mph)
constexpr float LOCKIN_FULL = 0.7f;
constexpr float LOCKIN_BLEND_KEEP = 0.5f;
constexpr float LOCKIN_SPEED_SHARE = 0.9f;
constexpr float LOCKIN_REPORTED = 0.05f;
constexpr float LOCKIN_FADE = 0.986f * 0.986f;

// Control-step effects.
constexpr float PAIRING_GAP_FEW = 13.333333f;   // m/s (30 mph)
constexpr float PAIRING_GAP = 4.4444447f;       // m/s (10 mph)
constexpr float PAIRING_BRAKE = 0.5f;
constexpr float DONT_MOVE_SPEED = 4.4444447f;   // m/s (10 mph)
constexpr float DONT_MOVE_TURNED = 10.0f;       // s
constexpr float DONT_MOVE_WINDOW = 45.0f;       // s
constexpr float DONT_MOVE_STOP = 15.0f;         // s

uint8_t g_yield_master[MAX_CARS];
int g_yield_kind[MAX_CARS];
bool g_dont_mind[MAX_CARS];
int g_pair_countdown[MAX_CARS];
int g_pair_partner[MAX_CARS];
int g_contact_counter[MAX_CARS];

void CheckServant(int car) {
  BG_ASSERT_TEXT(car >= 0 && car < MAX_CARS, "servant >= 0 && servant < MAX_CARS");
}

bool SameSign(float a, float b) { return a * b >= 0.0f; }

}  // namespace

// ---- The per-car tables ----

void AIDriver::ResetTrafficTables() {
  for (int i = 0; i < MAX_CARS; ++i) {
    g_yield_master[i] = NO_YIELD_MASTER;
    g_yield_kind[i] = 0;
    g_dont_mind[i] = false;
    g_pair_countdown[i] = 0;
    g_pair_partner[i] = -1;
    g_contact_counter[i] = 0;
  }
}

void AIYieldSet(int servant, int master, int kind) {
  CheckServant(servant);
  CheckServant(master);
  g_yield_master[servant] = static_cast<uint8_t>(master);
  g_yield_kind[master] = kind;
}

bool AIYieldTake(int me, int other) {
  BG_ASSERT_TEXT(me >= 0 && me < MAX_CARS, "me >= 0 && me < MAX_CARS");
  if (g_yield_master[me] != other) return false;
  g_yield_master[me] = NO_YIELD_MASTER;
  return true;
}

void AIPairRequest(int car, int me) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  BG_ASSERT(me >= 0 && me < MAX_CARS);
  if (g_pair_countdown[me] > 0 && g_pair_partner[me] == car) {
    g_pair_countdown[me] = PAIRING_FRAMES;
    return;
  }
  g_pair_countdown[car] = PAIRING_FRAMES;
  g_pair_partner[car] = me;
}

bool& AIDontMind(int car) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  return g_dont_mind[car];
}

int& AIContactCounter(int car) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  return g_contact_counter[car];
}

// ---- The traffic phase ----

void AIDriver::UpdatePush() {
  if (m_push > PUSH_REPORTED) m_reasons |= 1ull << AIR_PUSH_RIGHT;
  if (m_push < -PUSH_REPORTED) m_reasons |= 1ull << AIR_PUSH_LEFT;
  m_push *= m_push_decay;
  if (m_in_pit_area) m_push *= PUSH_DECAY_PITS;
  if ((m_limits.left.valid || m_limits.right.valid) && SameSign(m_limits.last_dlat, m_push))
    m_push *= PUSH_DECAY_BESIDE;
  if (Abs(m_push) < Abs(m_push_prev) && IsUnsetFloat(m_push_change_time)) {
    const AITunables& t = g_ai_tunables;
    m_push_change_time = m_now + BGRandomFloat(RANDOM_STREAM_RACE, t.pass_hys_min, t.pass_hys_max);
  }
  m_push_prev = m_push;
}

void AIDriver::ScanOpponents() {
  UpdatePush();
  m_contact.valid = false;
  m_contact.n = 0;
  const float left_wall = m_exc.cur.values[AIExceptionValues::LEFTWALL];
  const float right_wall = m_exc.cur.values[AIExceptionValues::RIGHTWALL];
  m_limits.lo = m_limits.lo_wall = left_wall - m_usable_half;
  m_limits.hi = m_limits.hi_wall = m_usable_half - right_wall;
  m_limits.left = AISideCar{false, -1, -SIDE_EMPTY, 0.0f, 0.0f, 0.0f};
  m_limits.right = AISideCar{false, -1, SIDE_EMPTY, 0.0f, 0.0f, 0.0f};
  m_limits.last_car = -1;
  m_follow.valid = false;
  m_follow.follow_speed = 0.0f;
  m_follow.proj_time =
      !m_in_pit_area && DeityIsGreenFlag() ? FOLLOW_PROJECTION_GREEN : FOLLOW_PROJECTION;
  m_lift = false;
  Proxer* proxer = Proxer::GetGlobal();
  proxer->SortFor(m_car_num);
  m_debug_prox.Clear();
  if (m_pit_state >= PS_TURNIN) return;
  int follow_offers = 0;
  int contact_offers = 0;
  for (int i = 0; i < proxer->GetObjectCount() - 1; ++i) {
    ProxerDelta* pair = proxer->GetInterestingPair(m_car_num, i);
    if (pair == nullptr || !pair->IsInteresting(m_car_num)) break;
    const ProxerView view(pair, m_car_num);
    BG_ASSERT_TEXT(view.other >= 0 && view.other < MAX_CARS,
                   "p.GetOther() >= 0 && p.GetOther() < MAX_CARS");
    if (m_debug_prox.CanAdd(1))
      m_debug_prox.Add(DebugProx{view.other, view.dl.x, view.dl.y, view.dv.x, view.dv.y});
    if (view.IsCheck()) {
      ClassifySide(view.other, view.dl, view.dv);
      continue;
    }
    if (follow_offers < MAX_FOLLOW_OFFERS) {
      OfferFollow(view.other, view.dl, view.dv);
      ++follow_offers;
    }
    if (contact_offers < MAX_CONTACT_OFFERS && !m_in_pit_area && DeityIsGreenFlag()) {
      OfferContact(view.other, view.dl, view.dv, view.GetContactTime(), view.OtherLatAtContact());
      ++contact_offers;
    }
  }
}

void AIDriver::ClassifySide(int other, const Vec2& dl, const Vec2& dv) {
  const float dlat = dl.x;
  if (!(m_speed > SIDE_MIN_SPEED) || Abs(dlat) <= SIDE_MIN_OFFSET || Abs(dlat) >= SIDE_MAX_OFFSET)
    return;
  const float lat = m_lat + dlat;
  const bool left = dlat <= 0.0f;
  AISideCar& slot = left ? m_limits.left : m_limits.right;
  if (left ? lat > slot.lat : lat < slot.lat) {
    slot = AISideCar{true, other, lat, dlat, dv.x, dl.y};
    m_limits.last_car = other;
    m_limits.last_dlat = dlat;
  }
}

void AIDriver::OfferFollow(int other, const Vec2& dl, const Vec2& dv) {
  if ((m_in_stall && m_want_pit != 0) || m_follow_flag || m_in_pit_area) return;
  const AIDriver* them = AIDriverGetByCar(other);
  if (them != nullptr && them->m_in_stall) return;
  const float p = m_follow.proj_time;
  const float proj_lat = dl.x + dv.x * p;
  const float proj_gap = dl.y + dv.y * p;
  if (!(proj_gap < FOLLOW_MAX_GAP) || !(Abs(proj_lat) <= FOLLOW_MAX_LAT)) return;
  if (m_follow.valid && dl.y > m_follow.gap) return;
  const Car* car = FindCar(other);
  m_follow.valid = true;
  m_follow.gap = dl.y;
  m_follow.proj_gap = proj_gap;
  m_follow.lat = dl.x;
  m_follow.speed = (car != nullptr ? car->GetSpeed() : m_speed + dv.y) - FOLLOW_SPEED_MARGIN;
  m_follow.car = other;
}

void AIDriver::OfferContact(int other, const Vec2& dl, const Vec2& dv, float contact_time,
                            float other_lat_at_contact) {
  const float threshold =
      m_contact.valid && m_contact.carnum == other ? CONTACT_CLOSING * 0.5f : CONTACT_CLOSING;
  if (!(dv.y < -threshold) || dl.y < CONTACT_MIN_GAP) return;
  const float lat_now = m_lat + dl.x;
  if (Min(Abs(other_lat_at_contact), Abs(lat_now)) > m_usable_half + CONTACT_LAT_MARGIN) return;
  ++m_contact.n;
  if (m_contact.valid && contact_time >= m_contact.time) return;
  m_contact.valid = true;
  m_contact.carnum = other;
  m_contact.time = contact_time;
  float rel_angle = 0.0f;
  if (const Car* car = FindCar(other)) {
    const IdealLine* center = car->GetProxy()->GetCenterLine();
    const Vector3D& forward = car->GetFrame().rotation.row[2];
    rel_angle = CONTACT_ANGLE_GAIN * Vec2Dot(center->GetRight(), Vec2(forward.x, forward.z));
  }
  m_contact.rel_angle = rel_angle;
  m_contact.other_lat = other_lat_at_contact - rel_angle * HALF_CAR_LENGTH;
  m_contact.my_lat = m_lat + m_lat_speed * contact_time;
  m_contact.dlon = dv.y;
}

bool AIDriver::CarBesideOnSide(float side) const {
  return side < 0.0f ? m_limits.left.valid : m_limits.right.valid;
}

// ---- The steering phase ----

float AIDriver::FollowAccel(int other) const {
  Proxer* proxer = Proxer::GetGlobal();
  const float track = proxer->GetTrackLength();
  ClosingSolver solver;
  solver.obj[ClosingSolver::FOLLOWER] = {proxer->GetObjPos(m_car_num).y,
                                         proxer->GetObjVel(m_car_num).y,
                                         proxer->GetObjLonAccel(m_car_num)};
  float lon = proxer->GetObjPos(other).y -
              (FOLLOW_GAP_CAR +
               m_exc.cur.values[AIExceptionValues::PUSH_SENSITIVITY] * FOLLOW_GAP_SENSITIVITY);
  if (lon - solver.obj[ClosingSolver::FOLLOWER].l < -track * 0.5f) lon += track;
  solver.obj[ClosingSolver::LEADER] = {lon, proxer->GetObjVel(other).y,
                                       proxer->GetObjLonAccel(other)};
  if (solver.RelDist() < 0.0f)
    return -solver.RelSpeed() < FOLLOW_BEHIND_CLOSING ? FOLLOW_BEHIND_HARD : FOLLOW_BEHIND_SOFT;
  return Min(ClosingShapeAccel(solver.RequiredAccel(), FOLLOW_BRAKE_FLOOR), 0.0f);
}

void AIDriver::FollowSpeed(AIRabbit& rabbit) {
  const AITunables& t = g_ai_tunables;
  if (m_push_cooldown > 0) --m_push_cooldown;
  m_road_follow = false;
  const bool contact_car = m_contact.valid && m_follow.car == m_contact.carnum;
  if (m_follow.valid && m_follow.car != m_hated_car && (t.road_course || !contact_car) &&
      Abs(m_follow.lat) <= t.push_lat_sens * AI_CAR_WIDTH) {
    const float near = AI_CAR_LENGTH + m_exc.cur.values[AIExceptionValues::PUSH_SENSITIVITY] *
                                           PUSH_NEAR_GAIN * AI_CAR_LENGTH;
    const float before = rabbit.speed;
    const float v = m_follow.speed;
    if (!t.road_course) {
      // A followed car slows the rabbit to a little below its speed; it never speeds it up.
      rabbit.speed = Min(rabbit.speed, LerpRemap(v - FOLLOW_SPEED_MARGIN, rabbit.speed,
                                                 AI_CAR_LENGTH, near, m_follow.proj_gap));
      m_follow.follow_speed = rabbit.speed;
      rabbit.lookahead =
          LerpRemap(m_follow.proj_time, rabbit.lookahead, AI_CAR_LENGTH, near, m_follow.proj_gap);
    } else {
      const float a = FollowAccel(m_follow.car);
      m_follow_accel.a[2] = m_follow_accel.a[1];
      m_follow_accel.a[1] = m_follow_accel.a[0];
      m_follow_accel.a[0] = a;
      if (m_follow_accel.count == 0) m_follow_accel.a[1] = m_follow_accel.a[2] = a;
      m_follow_accel.count = 3;
      const float mean = (m_follow_accel.a[0] + m_follow_accel.a[1] + m_follow_accel.a[2]) / 3.0f;
      m_road_follow = true;
      if (mean < 0.0f && m_speed > ROAD_FOLLOW_MIN_SPEED) {
        rabbit.speed = m_speed + rabbit.lookahead * mean - FOLLOW_SPEED_MARGIN;
        m_follow.follow_speed = rabbit.speed;
        rabbit.lookahead = ROAD_FOLLOW_LOOKAHEAD;
      }
    }
    m_reasons |= 1ull << AIR_FOLLOW;
    if (m_limits.right.valid) m_push_cooldown = PUSH_COOLDOWN_FRAMES;
    if (m_push_cooldown == 0 && !m_in_pit_area && !m_carinfo->finished) {
      const float u =
          Clamp((before - v - PUSH_URGENCY_SPEED) * PUSH_URGENCY_MAX / PUSH_URGENCY_RANGE, 0.0f,
                PUSH_URGENCY_MAX) +
          1.0f;
      const AIDriver* them = AIDriverGetByCar(m_follow.car);
      const bool approaching_pit =
          them != nullptr && (them->m_pit_state == PS_FAST_LANE || them->m_pit_state == PS_LANE);
      const bool pending = !IsUnsetFloat(m_push_change_time) && m_now < m_push_change_time;
      if (!pending || approaching_pit) {
        m_push_change_time = UnsetFloat();
        const float limit = PUSH_LIMIT * t.pushout_factor;
        float side;
        if (approaching_pit) {
          side = t.pit_side[them->m_dest_pit];
        } else {
          const ILSeg* seg = m_center->GetBead().s;
          const float inside =
              seg != nullptr && seg->TurnSide() != 0 ? -PUSH_INSIDE_BIAS : PUSH_INSIDE_BIAS;
          side = -SignOf(m_follow.lat - inside);
        }
        m_push = ClampEitherWay(m_push + u * PUSH_STEP * side, -limit, limit);
      } else {
        m_reasons |= 1ull << AIR_PUSH_PENDING;
      }
    }
  }
  if (!m_road_follow) m_follow_accel.count = 0;
}

void AIDriver::AvoidTraffic(AIRabbit& rabbit) {
  const AITunables& t = g_ai_tunables;
  const bool racing = m_pit_state == PS_NORMAL || m_pit_state == PS_DESIRE ||
                      m_pit_state == PS_ALMOST_OUT || m_pit_state == PS_FAST_LANE;
  const bool beside = m_limits.left.valid || m_limits.right.valid;
  bool need_found = false;
  if (beside && racing) {
    const ILSeg* seg = m_center->GetBead().s;
    const bool turns_negative = seg != nullptr && seg->TurnSide() != 0;
    const int valid = (m_limits.left.valid ? 1 : 0) + (m_limits.right.valid ? 1 : 0);
    if (m_exc.cur.values[AIExceptionValues::CHECKS] < static_cast<float>(valid + 1)) {
      const AISideCar& outside = turns_negative ? m_limits.right : m_limits.left;
      if (outside.valid) AIPairRequest(outside.car, m_car_num);
    }
    float& lo = m_limits.lo;
    float& hi = m_limits.hi;
    const auto margin = [&](int car) {
      return SIDE_MARGIN * (car == m_hated_car ? HATED_MARGIN_SHARE : 1.0f);
    };
    if (m_limits.left.valid) {
      const AISideCar& c = m_limits.left;
      lo = Max(lo, m_lat + c.dlat + c.dlat_speed * SIDE_PROJECTION + margin(c.car));
    }
    if (m_limits.right.valid) {
      const AISideCar& c = m_limits.right;
      hi = Min(hi, m_lat + c.dlat + c.dlat_speed * SIDE_PROJECTION - margin(c.car));
    }
    if (m_pushout > 0.0f) {
      lo = Max(lo, m_lat + m_pushout);
      m_reasons |= 1ull << AIR_PUSHOUT_LO;
    } else if (m_pushout < 0.0f) {
      hi = Min(hi, m_lat + m_pushout);
      m_reasons |= 1ull << AIR_PUSHOUT_HI;
    }
    float rate = 2.0f;
    const auto ask = [&](const AISideCar& c, int kind) {
      AIYieldSet(c.car, m_car_num, kind);
      const Car* car = FindCar(c.car);
      if (!m_lift && car != nullptr && car->GetEntry().HasFlagBit2()) {
        m_lift = true;
        m_lift_gap = c.dlon;
      }
    };
    if (lo <= hi) {
      if (m_limits.left.valid && AIYieldTake(m_car_num, m_limits.left.car)) rate *= 2.0f;
      if (m_limits.right.valid && AIYieldTake(m_car_num, m_limits.right.car)) rate *= 2.0f;
    } else if (m_limits.left.valid != m_limits.right.valid) {
      const AISideCar& c = m_limits.left.valid ? m_limits.left : m_limits.right;
      if (m_exc.cur.values[AIExceptionValues::WIDTH] != NO_ASKING_WIDTH) {
        const bool on_right = m_limits.right.valid;
        if (on_right) hi = lo; else lo = hi;
        if (!(on_right && t.leftman_never_forces)) ask(c, 1);
      } else {
        lo = hi;
      }
    } else {
      const int y = 2 * (AIYieldTake(m_car_num, m_limits.left.car) ? 1 : 0) +
                    (AIYieldTake(m_car_num, m_limits.right.car) ? 1 : 0);
      BG_ASSERT_TEXT(y != 3, "yield != BOTH");
      if (y == 0) {
        hi = lo;
        ask(m_limits.right, 0);
      } else if (y == 2) {
        hi = lo;
        ask(m_limits.right, g_yield_kind[m_limits.left.car]);
      } else {
        lo = hi;
        ask(m_limits.left, g_yield_kind[m_limits.right.car]);
      }
    }
    if (g_yield_kind[m_car_num] != 0 || m_lift_gap < LIFT_MIN_GAP) m_lift = false;

    const float q = m_lat + m_lat_speed * SIDE_PROJECTION;
    float need = 0.0f;
    bool forced = false;
    if (q < lo) {
      need = lo - q;
      forced = m_limits.left.valid;
    } else if (q > hi) {
      need = hi - q;
      forced = m_limits.right.valid;
    }
    if (Abs(need) <= NEED_IGNORED) {
      m_pushout = 0.0f;
    } else {
      need_found = true;
      if (m_lookahead_pos.ok() && m_cur_pos.ok()) {
        const Vector3D& origin = m_car->GetModelFrame().origin;
        Vec2 from_line;
        Vec2Sub(from_line, Vec2(origin.x, origin.z), m_cur_pos.GetPoint());
        const Vec2 tangent = m_cur_pos.GetTangent();
        const float line_lat = Vec2Dot(from_line, Vec2(tangent.y, -tangent.x));
        m_side_target = line_lat + need;
        const bool flip_side =
            t.road_course ? turns_negative != m_limits.right.valid : m_limits.right.valid;
        if (forced && need * line_lat < 0.0f && flip_side && m_moveout.f_new * need < 0.0f &&
            SameSign(m_moveout.f_new, line_lat)) {
          UpdateMoveout(-m_moveout.f_new);
        }
        const float target = m_lookahead_pos.LerpSegmentValue(&ILSeg::lat) + m_side_target;
        float pushout = 0.0f;
        if (target > m_limits.hi_wall) pushout = m_limits.hi_wall - target;
        else if (target < m_limits.lo_wall) pushout = m_limits.lo_wall - target;
        m_pushout = Clamp(pushout, -PUSHOUT_LIMIT, PUSHOUT_LIMIT);
      } else {
        m_side_target = m_lat + need;
        m_pushout = 0.0f;
      }
      const float goal = Clamp(Abs(need) / SIDE_BLEND_SPAN, 0.0f, 1.0f);
      const float keep =
          goal <= m_side_blend ? SIDE_BLEND_KEEP : Sqr(1.0f - SIDE_BLEND_RATE * rate);
      m_side_blend = Lerp(goal, m_side_blend, keep);
      m_reasons |= 1ull << (need > 0.0f ? AIR_NEED_RIGHT : AIR_NEED_LEFT);
    }
  } else {
    m_pushout = 0.0f;
  }
  if (m_side_blend > SIDE_BLEND_REPORTED) {
    m_reasons |= 1ull << AIR_SIDE_BLEND;
    Vec2 side_point;
    if (m_lookahead_pos.ok()) {
      Vec2 tangent(0.0f, 1.0f);
      ILPos pos;
      m_line->LookAhead(
          &side_point, &tangent, nullptr,
          m_exc.cur.values[AIExceptionValues::LOOKAHEAD_F] * SIDE_LOOKAHEAD_TIME * m_speed, &pos);
      const float l = pos.ok() ? pos.LerpSegmentValue(&ILSeg::lat) : 0.0f;
      side_point = Vec2Offset(side_point, Vec2(tangent.y, -tangent.x),
                          ClampEitherWay(m_side_target, -m_usable_half - l, m_usable_half - l));
    } else {
      side_point = CenterPointAt(m_side_target);
    }
    Vec2Lerp(rabbit.point, rabbit.point, side_point, m_side_blend);
  }
  if (!need_found) m_side_blend *= SIDE_BLEND_FADE;
}

void AIDriver::ContactLockIn(AIRabbit& rabbit) {
  const AITunables& t = g_ai_tunables;
  const float original = rabbit.speed;
  if (!m_contact.valid) {
    m_contact.lockin_rel_lat_car = -1;
    m_contact.carnum = -1;
  } else if (m_contact.time < LOCKIN_TIME || m_contact.n > 1) {
    m_reasons |= 1ull << AIR_LOCKIN;
    ++AIContactCounter(m_contact.carnum);
    const float span =
        Lerp(AI_CAR_WIDTH, CONTACT_ANGLE_GAIN * AI_CAR_LENGTH, Abs(m_contact.rel_angle));
    float d = m_contact.other_lat - m_contact.my_lat;
    if (Abs(m_contact.other_lat) > m_usable_half - (AI_CAR_WIDTH + span) * LOCKIN_EDGE_SHARE &&
        d * m_contact.other_lat < 0.0f) {
      d = SignOf(m_contact.other_lat);
      m_reasons |= 1ull << AIR_LOCKIN_EDGE;
    }
    const float clearance = LOCKIN_CLEARANCE + (span + AI_CAR_WIDTH) * 0.5f;
    if (Abs(d) >= clearance) {
      m_reasons |= 1ull << AIR_LOCKIN_CLEAR;
      m_contact.lockin_rel_lat_car = -1;
    } else if ((m_limits.left.valid || m_limits.right.valid) && d * m_limits.last_dlat < 0.0f) {
      AIYieldSet(m_limits.last_car, m_car_num, 0);
      m_reasons |= 1ull << AIR_YIELD;
      m_contact.lockin_rel_lat_car = -1;
      rabbit.speed = Min(rabbit.speed, m_speed - LOCKIN_YIELD_SLOWDOWN);
    } else {
      m_lock_target = Remap(0.0f, m_contact.time, m_lat,
                            m_contact.other_lat - SignOf(d) * clearance, m_targ.factor);
      m_lock_blend =
          Lerp(m_lock_blend, LerpRemap(0.0f, 1.0f, LOCKIN_TIME, LOCKIN_FULL, m_contact.time),
               LOCKIN_BLEND_KEEP);
      m_lock_refreshed = true;
      const float n = static_cast<float>(IntMax(m_contact.n, 1));
      const float v = m_speed + m_contact.dlon;
      if (!AIDontMind(m_contact.carnum)) {
        BG_ASSERT_TEXT(m_contact.dlon < 0.0f, "m_contact.dlon < 0");
        const float matched = Lerp(v, rabbit.speed, LOCKIN_SPEED_SHARE / n);
        rabbit.speed = Min(rabbit.speed, Lerp(rabbit.speed, matched, m_lock_blend));
      }
      m_reasons |= 1ull << (d < 0.0f ? AIR_LOCKIN_LEFT : AIR_LOCKIN_RIGHT);
      if (t.road_course && m_contact.n > 1) {
        m_reasons |= 1ull << AIR_LOCKIN_ROAD;
        rabbit.speed =
            Min(rabbit.speed,
                Lerp(rabbit.speed, Lerp(v, m_speed, LOCKIN_SPEED_SHARE / n), m_lock_blend));
      }
      m_contact.lockin_rel_lat_car = m_contact.carnum;
      m_contact.lockin_rel_lat = d;
    }
  } else {
    m_reasons |= 1ull << AIR_LOCKIN_LATER;
    m_contact.lockin_rel_lat_car = -1;
  }
  const float a = m_lock_blend * m_exc.cur.values[AIExceptionValues::PASSOUT];
  if (a > LOCKIN_REPORTED) {
    m_reasons |= 1ull << AIR_LOCKIN_BLEND;
    Vec2Lerp(rabbit.point, rabbit.point, CenterPointAt(m_lock_target), a);
  }
  if (!m_lock_refreshed) m_lock_blend *= LOCKIN_FADE;
  m_lock_refreshed = false;
  BG_ASSERT_TEXT(rabbit.speed <= original, "rabbit.speed <= orig_rabbit_speed");
}

// ---- Control-step effects ----

void AIDriver::TrafficControl() {
  int& countdown = g_pair_countdown[m_car_num];
  if (countdown > 0) {
    --countdown;
    if (countdown > PAIRING_BACK_OFF_FRAMES) {
      m_reasons |= 1ull << AIR_PAIRING;
      const float gap =
          m_exc.cur.values[AIExceptionValues::CHECKS] < 2.0f ? PAIRING_GAP_FEW : PAIRING_GAP;
      if (m_rabbit.speed - m_speed < gap) {
        m_brake += Max(0.0f, PAIRING_BRAKE - m_throttle);
        m_throttle = 0.0f;
      }
    }
    if (countdown == 0) g_pair_partner[m_car_num] = -1;
  }
  if (m_lift) m_throttle = 0.0f;
  if (AIContactCounter(m_car_num) > 1 &&
      (m_speed < DONT_MOVE_SPEED || m_now - m_turned_time < DONT_MOVE_TURNED)) {
    if (m_now - m_dontmove_window > DONT_MOVE_WINDOW) m_dontmove_window = m_now;
    if (m_now - m_dontmove_window < DONT_MOVE_STOP) {
      m_brake = 1.0f;
      m_throttle = 0.0f;
      m_reasons |= 1ull << AIR_DONT_MOVE;
      AIDontMind(m_car_num) = true;
      MarkIncident("dontmove");
    }
  }
}
