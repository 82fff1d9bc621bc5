#include "vehicle/tire.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/math.h"
#include "core/util.h"

namespace {

// The pool, MAX_TIRES records, between TireModuleBegin and TireModuleEnd.
Tire* g_tire_list = nullptr;

// Sizes that differ by no more than this share a record.
constexpr float KEY_TOLERANCE = 1.1920929e-7f;

// The value files' stiffnesses are lb per deg, converted with this degree.
constexpr float NEWTONS_PER_RAD_PER_POUND_PER_DEG = NEWTONS_PER_POUND_FORCE / RADIANS_PER_DEGREE_SETUP;

// The aligning curve is the same for every tyre.
constexpr MagicFormulaCoeffs ALIGNING_SHAPE = {0.852f, 2.3f, 0.51f, -2.75f};

// The pneumatic trail grows with the load as the contact patch lengthens: 0.081 ft at 800 lb
// and 0.15 ft at 2000 lb, unscaled by the tyre's width. The line is kept, like the cornering
// stiffness, as trail per newton of load.
constexpr float TRAIL_LOAD1 = 3559.9998f;          // N, 800 lb
constexpr float TRAIL1 = 0.081f * METRES_PER_FOOT;   // ft -> m
constexpr float TRAIL_LOAD2 = 8900.0f;             // N, 2000 lb
constexpr float TRAIL2 = 0.15f * METRES_PER_FOOT;    // ft -> m

// Limits of the normalised slips.
constexpr float CAMBER_SLIP_LIMIT = 0.9f;
constexpr float SLIP_RATIO_LIMIT = 20.0f;
constexpr float HALF_TURN = 3.1415927f;    // rad

bool SameKey(float a, float b) { return Abs(a - b) <= KEY_TOLERANCE; }

// Friction times load as a divisor: never zero or negative.
float FrictionLoad(float friction, float load) {
  return Max(friction, TIRE_MIN_FRICTION) * Max(load, TIRE_MIN_LOAD);
}

}  // namespace

// ---- The pool -----------------------------------------------------------------------------

void TireModuleBegin() {
  BG_ASSERT_TEXT(g_tire_list == nullptr, "!g_tire_list");
  g_tire_list = static_cast<Tire*>(must_alloc(sizeof(Tire) * MAX_TIRES, "tire_list"));
  MemSet(g_tire_list, 0, sizeof(Tire) * MAX_TIRES);   // every record free, no key
}

void TireModuleEnd() {
  BG_ASSERT_TEXT(g_tire_list != nullptr, "g_tire_list");
  for (int i = 0; i < MAX_TIRES; ++i) {
    BG_ASSERT_TEXT(g_tire_list[i].ref_count == 0, "g_tire_list[i].ref_count == 0");
  }
  BGMemFree(g_tire_list);
  g_tire_list = nullptr;
}

Tire* TireAcquire(float width, float aspect, float diameter, BGValueTable table) {
  BG_ASSERT_TEXT(g_tire_list != nullptr, "g_tire_list");
  Tire* free_record = nullptr;
  for (int i = 0; i < MAX_TIRES; ++i) {
    Tire* t = &g_tire_list[i];
    if (t->ref_count < 1) {
      if (free_record == nullptr) free_record = t;
      continue;
    }
    if (t->m_table == table && SameKey(t->m_width, width) && SameKey(t->m_aspect, aspect) &&
        SameKey(t->m_diameter, diameter)) {
      t->ref_count += 1;
      return t;
    }
  }
  if (free_record == nullptr) BGPanic("tire: out of tires! increase MAX_TIRES (%d)", MAX_TIRES);

  Tire* tire = free_record;
  BG_ASSERT(tire->ref_count == 0);
  tire->ref_count = 1;
  tire->m_width = width;
  tire->m_aspect = aspect;
  tire->m_diameter = diameter;
  tire->m_table = table;
  // A zero scale would put both reference loads of every curve at zero.
  BG_ASSERT(width > 0.0f);
  const float ref_width = BGValueTableMustGetReal(table, "ref_width");   // mm
  BG_ASSERT(ref_width > 0.0f);
  tire->Load(table, width / ref_width);
  return tire;
}

void Tire::Release() {
  BG_ASSERT_TEXT(ref_count > 0, "tw->ref_count > 0");
  ref_count -= 1;   // the record keeps its values until another key overwrites it
}

// ---- Loading ------------------------------------------------------------------------------

void Tire::Load(BGValueTable table, float s) {
  m_lateral.B = BGValueTableMustGetReal(table, "magic_b");
  m_lateral.C = BGValueTableMustGetReal(table, "magic_c");
  m_lateral.D = BGValueTableMustGetReal(table, "magic_d");
  m_lateral.E = BGValueTableMustGetReal(table, "magic_e");
  m_camber_peak = 0.0f;
  m_camber_grip = 0.0f;
  m_scale = s;

  // Friction: the line through the two file points.
  const float frict_load1 = BGValueTableMustGetReal(table, "frict_load1");   // lb
  const float frict_k1 = BGValueTableMustGetReal(table, "frict_k1");
  const float frict_load2 = BGValueTableMustGetReal(table, "frict_load2");   // lb
  const float frict_k2 = BGValueTableMustGetReal(table, "frict_k2");
  BG_ASSERT(frict_load2 > frict_load1);
  BG_ASSERT(frict_k1 > 0.0f);
  BG_ASSERT(frict_k2 > 0.0f);
  const float fl1 = frict_load1 * NEWTONS_PER_POUND_FORCE * s;   // lb -> N, scaled
  const float fl2 = frict_load2 * NEWTONS_PER_POUND_FORCE * s;   // lb -> N, scaled
  m_frict_slope = (frict_k2 - frict_k1) / (fl2 - fl1);
  m_frict_offset = frict_k1 - m_frict_slope * fl1;

  // Cornering stiffness: the parabola through zero and the two file points.
  const float stiff_load1 = BGValueTableMustGetReal(table, "stiff_load1");   // lb
  const float stiff_c1 = BGValueTableMustGetReal(table, "stiff_c1");         // lb/deg
  const float stiff_load2 = BGValueTableMustGetReal(table, "stiff_load2");   // lb
  const float stiff_c2 = BGValueTableMustGetReal(table, "stiff_c2");         // lb/deg
  BG_ASSERT(stiff_load1 > 0.0f);
  BG_ASSERT(stiff_load2 > stiff_load1);
  BG_ASSERT(stiff_c1 > 0.0f);
  BG_ASSERT(stiff_c2 > 0.0f);
  const float sl1 = stiff_load1 * NEWTONS_PER_POUND_FORCE * s;               // lb -> N
  const float c1 = stiff_c1 * NEWTONS_PER_RAD_PER_POUND_PER_DEG * s;         // lb/deg -> N/rad
  const float sl2 = stiff_load2 * NEWTONS_PER_POUND_FORCE * s;               // lb -> N
  const float c2 = stiff_c2 * NEWTONS_PER_RAD_PER_POUND_PER_DEG * s;         // lb/deg -> N/rad
  m_stiff_a = (c2 / sl2 - c1 / sl1) / (sl2 - sl1);
  m_stiff_b = c1 / sl1 - m_stiff_a * sl1;

  m_camber_stiff = BGValueTableMustGetReal(table, "camber_stiff");
  m_camber_peak = Sin(DegToRad(BGValueTableMustGetReal(table, "camber_peak")));   // deg -> rad
  BG_ASSERT_TEXT(m_camber_peak > 0.0f, "sin(camber_peak) > 0");
  m_camber_grip = BGValueTableMustGetReal(table, "camber_grip");
  m_long_stiff = BGValueTableMustGetReal(table, "long_stiff");
  BG_ASSERT_TEXT(m_long_stiff > 0.0f, "long_stiff > 0.0f");
  m_long_frict = BGValueTableMustGetReal(table, "long_frict");
  BG_ASSERT_TEXT(m_long_frict > 0.0f, "long_frict > 0.0f");

  m_aligning = ALIGNING_SHAPE;

  m_trail_a = (TRAIL2 / TRAIL_LOAD2 - TRAIL1 / TRAIL_LOAD1) / (TRAIL_LOAD2 - TRAIL_LOAD1);
  m_trail_b = TRAIL1 / TRAIL_LOAD1 - m_trail_a * TRAIL_LOAD1;
}

// ---- Curves -------------------------------------------------------------------------------

float Tire::MagicFormula(const MagicFormulaCoeffs& k, float x) {
  return k.D * Sin(k.C * Atan(k.B * (1.0f - k.E) * x + k.E * Atan(k.B * x)));
}

float Tire::GetCorneringStiffness(float load) const {
  return m_stiff_a * load * load + m_stiff_b * load;
}

float Tire::GetLongStiffness(float load) const { return GetCorneringStiffness(load) * m_long_stiff; }

float Tire::GetCamberStiffness(float load) const {
  return GetCorneringStiffness(load) * m_camber_stiff;
}

float Tire::GetFriction(float load) const { return Max(m_frict_slope * load + m_frict_offset, 0.0f); }

float Tire::GetLongFriction(float load) const { return GetFriction(load) * m_long_frict; }

float Tire::GetCamberFactor(float load, float tan_alpha, float camber) const {
  (void)load;
  float g = tan_alpha < 0.0f ? -camber : camber;
  g = Clamp(g, -m_camber_peak, m_camber_peak);
  return 1.0f + m_camber_grip * g / m_camber_peak;
}

float Tire::GetTrail(float load) const { return Max(m_trail_a * load + m_trail_b, 0.0f) * load; }

float Tire::GetLateralForce(float combined_slip) const { return MagicFormula(m_lateral, combined_slip); }

float Tire::GetAligningShape(float lateral_slip) const { return MagicFormula(m_aligning, lateral_slip); }

// ---- Forces -------------------------------------------------------------------------------

TireGrip Tire::GetGrip(float load, float stiffness_factor, float grip_factor, float tan_alpha,
                       float camber) const {
  TireGrip grip;
  grip.load = load;
  grip.lat_stiffness = GetCorneringStiffness(load) * stiffness_factor;
  grip.long_stiffness = GetLongStiffness(load) * stiffness_factor;
  grip.camber_stiffness = GetCamberStiffness(load);
  // A grip factor below zero (a tread worn past its end) grips with nothing, not backwards.
  grip.lat_friction = Max(GetFriction(load) * grip_factor, 0.0f);
  grip.long_friction = Max(GetLongFriction(load) * grip_factor, 0.0f);
  grip.lat_friction *= GetCamberFactor(load, tan_alpha, camber);
  return grip;
}

TireSlip TireNormaliseSlip(const TireGrip& grip, float tan_alpha, float slip_ratio, float camber) {
  TireSlip slip;
  slip.tan_alpha = tan_alpha;
  const float lat_divisor = FrictionLoad(grip.lat_friction, grip.load);
  slip.lateral_raw = grip.lat_stiffness * tan_alpha / lat_divisor;
  slip.camber = Clamp(grip.camber_stiffness * camber / lat_divisor, -CAMBER_SLIP_LIMIT, CAMBER_SLIP_LIMIT);
  slip.direction = tan_alpha > 0.0f ? 1.0f : -1.0f;
  slip.lateral = slip.lateral_raw / (1.0f - slip.camber * slip.direction);   // 0.1..1.9
  slip.slip_ratio = Clamp(slip_ratio, -SLIP_RATIO_LIMIT, SLIP_RATIO_LIMIT);
  slip.longitudinal = grip.long_stiffness * slip.slip_ratio / FrictionLoad(grip.long_friction, grip.load);
  return slip;
}

float CombinedSlipWeight(float s, float r) {
  if (Abs(s) >= HALF_TURN || Abs(r - 1.0f) <= ZERO_TOLERANCE) return 1.0f;
  const float c = Cos(s * 0.5f);
  return (r - 1.0f) * c + 1.0f;
}

TireForce Tire::GetCombinedForce(const TireGrip& grip, const TireSlip& slip,
                                 float combined_slip) const {
  const float f = GetLateralForce(combined_slip);
  // The ratio of the two directions' stiffness-to-friction; its divisor is floored like the
  // slips' divisors.
  const float ratio = grip.lat_stiffness * grip.long_friction /
                      (Max(grip.long_stiffness, TIRE_MIN_STIFFNESS) *
                       Max(grip.lat_friction, TIRE_MIN_FRICTION));
  const float q = CombinedSlipWeight(combined_slip, ratio);
  const float m = Sqrt(Sqr(slip.slip_ratio) + Sqr(q) * Sqr(slip.tan_alpha));
  const float inv = IS_ZERO(m) ? 1.0f : 1.0f / m;
  const float f_y = q * f * slip.tan_alpha * inv * (1.0f - slip.camber * slip.direction) + slip.camber;
  const float f_x = f * slip.slip_ratio * inv;
  return TireForce{f_y * grip.load * grip.lat_friction, f_x * grip.load * grip.long_friction};
}

float Tire::GetAligningMoment(const TireGrip& grip, float lateral_slip) const {
  return GetAligningShape(lateral_slip) * GetTrail(grip.load) * grip.lat_friction * grip.load;
}
