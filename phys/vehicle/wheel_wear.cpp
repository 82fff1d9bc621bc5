// The wheel's tyre over a race: wear and heat of the three tread zones, the brake's heat, the
// gas temperature and hot pressure, the grip that follows from wear and temperature, the
// blow-out of a worn-through tyre and the one-time damage report, and new tyres. Also the
// wheel module's start and end, which own the table of grip against wear, and the computer
// drivers' own curve of grip against tread.
#include "core/bgmem.h"
#include "core/math.h"
#include "core/tabfunc.h"
#include "core/util.h"
#include "presentation/physrepl.h"
#include "presentation/spotter.h"
#include "sim/physics.h"
#include "vehicle/wheel.h"

namespace {

// Grip left against the worn fraction 0, 0.2 ... 1 of the weighted tread.
constexpr float WEAR_GRIP[] = {1.0f, 0.98f, 0.93f, 0.89f, 0.8f, 0.6f};
TabFunc* g_wear_table = nullptr;   // between WheelModuleBegin and WheelModuleEnd

// Replay event of the wheel: nothing records it; its 8 bytes are passed over.
constexpr int REV_WHEEL = 8;
constexpr int WHEEL_EVENT_SIZE = 8;
int WheelEventHook(const void*, int) { return WHEEL_EVENT_SIZE; }

constexpr float TREAD_MEAN_WEIGHT = 0.33333f;   // of the three zones' tread

// Heat put into the tread: a share of the sliding and rolling power.
constexpr float TREAD_HEAT_SHARE = 0.8f;
// Above this mean tread temperature the tread takes less heat, 1/60 less per kelvin, and no
// less than a tenth.
const float HEAT_INTAKE_FADE_ABOVE = FahrenheitToKelvin(240.0f);   // 240 degF -> K
constexpr float HEAT_INTAKE_FADE_PER_KELVIN = 0.016666668f;
constexpr float MIN_HEAT_INTAKE = 0.1f;

// The zones' shares of the heat: a third each (all but a hundredth), camber against the ground
// moving heat from one edge to the other, over-pressure moving it from the edges to the middle.
constexpr float ZONE_SHARE = 0.33f;
constexpr float CAMBER_HEAT_SHIFT = 0.85f;   // per rad
constexpr float MAX_CAMBER_HEAT_SHIFT = 0.3f;
constexpr float EDGE_PRESSURE_SHARE = 0.5f;

constexpr float WEAR_PER_JOULE = 2.8000002e-08f;   // tread fraction lost per J into a zone
constexpr float WEAR_GRIP_LOSS_SCALE = 1.65f;      // the wear table's loss, made steeper
constexpr float BLOWN_GRIP = 0.2f;
constexpr float BLOW_OUT_TREAD = 0.06f;            // weighted tread below which the tyre blows

// The tyre grips fully between these mean tread temperatures; outside it loses 1/400 per
// kelvin.
const float GRIP_WINDOW_LOW = FahrenheitToKelvin(130.0f);    // 130 degF -> K
const float GRIP_WINDOW_HIGH = FahrenheitToKelvin(290.0f);   // 290 degF -> K
constexpr float GRIP_LOSS_PER_KELVIN = 0.0025f;

// Per second, the gas temperature moves this share of the way toward the tread's and toward
// the track's.
constexpr float GAS_TREAD_RATE = 0.05f;
constexpr float GAS_TRACK_RATE = 0.05f;

// The computer drivers' grip against the worn fraction, in 27 equal steps.
constexpr float DRIVER_WEAR_GRIP[] = {
    1.0f,         1.0f,         1.0f,         1.0f,         1.0f,         1.0f,
    1.0f,         1.0f,         1.0f,         1.0f,         1.0f,         1.0f,
    0.904091239f, 0.981599152f, 0.939633131f, 0.876137018f, 0.838003457f, 0.814729869f,
    0.810127199f, 0.792375267f, 0.519324481f, 0.652735174f, 0.544135392f, 0.544135392f,
    0.490039319f, 0.381291002f, 0.125253782f, 0.0f,         0.0f};
constexpr int DRIVER_WEAR_STEPS = 27;
static_assert(ARRAY_N(DRIVER_WEAR_GRIP) == DRIVER_WEAR_STEPS + 2);

// What is left of 1 when a loss of 1 - a grows k times.
float ScaleLoss(float a, float k) { return 1.0f - (1.0f - a) * k; }

}  // namespace

// ---- Wear and temperature -----------------------------------------------------------------

void Wheel::UpdateWear(float dt) {
  BG_ASSERT_TEXT(g_wear_table != nullptr, "g_wear_table");
  const WheelSetup& s = m_setup;
  float tread_temperature = 0.0f;
  for (const HeatMass& zone : m_tread) tread_temperature += zone.GetTemperature();
  tread_temperature /= TREAD_ZONES;   // K, before this update
  const float track_temperature = PhysicsGetTrackTemperature();

  const float power = (Sqrt(Sqr(m_fy_smooth * m_v_lat) + Sqr(m_fx_smooth * m_v_slip)) + m_friction_power) *
                      TREAD_HEAT_SHARE * s.m_compound_heat;   // W
  float intake = 1.0f;
  if (tread_temperature > HEAT_INTAKE_FADE_ABOVE) {
    intake = Max(MIN_HEAT_INTAKE,
                 1.0f - (tread_temperature - HEAT_INTAKE_FADE_ABOVE) * HEAT_INTAKE_FADE_PER_KELVIN);
  }

  const float camber_shift = Clamp(m_camber_ground * m_side * CAMBER_HEAT_SHIFT, -MAX_CAMBER_HEAT_SHIFT,
                                   MAX_CAMBER_HEAT_SHIFT);
  const float edge_shift = EDGE_PRESSURE_SHARE * m_pressure_offset;
  const float share[TREAD_ZONES] = {ZONE_SHARE + camber_shift - edge_shift, ZONE_SHARE + m_pressure_offset,
                                    ZONE_SHARE - camber_shift - edge_shift};
  const float wear = s.m_compound_wear * WEAR_PER_JOULE * m_wear_rate;
  float weighted_tread = 0.0f;
  for (int i = 0; i < TREAD_ZONES; ++i) {
    m_zone_heat[i] = share[i] * power;
    m_tread_left[i] -= dt * m_zone_heat[i] * wear;   // may run below 0
    weighted_tread += share[i] * m_tread_left[i];
  }

  float grip = ScaleLoss(g_wear_table->Eval(1.0f - weighted_tread), WEAR_GRIP_LOSS_SCALE);
  if (m_blown) {
    grip = BLOWN_GRIP;
  } else if (weighted_tread < BLOW_OUT_TREAD) {
    BlowTire();
    SpotterReportCarProblem(SPOTTER_TIRE_BLOWN, m_index, m_car_number);
  }
  m_wear_grip = grip;
  if (tread_temperature < GRIP_WINDOW_LOW) {
    m_wear_grip *= 1.0f - (GRIP_WINDOW_LOW - tread_temperature) * GRIP_LOSS_PER_KELVIN;
  }
  if (tread_temperature > GRIP_WINDOW_HIGH) {
    m_wear_grip *= 1.0f - (tread_temperature - GRIP_WINDOW_HIGH) * GRIP_LOSS_PER_KELVIN;
  }

  m_gas_temp += (tread_temperature - m_gas_temp) * dt * GAS_TREAD_RATE +
                (track_temperature - m_gas_temp) * dt * GAS_TRACK_RATE;
  m_pressure = s.m_cold_pressure * m_gas_temp / PhysicsGetAirTemperature();   // psi, ideal gas
  m_pressure_spring = s.m_pressure_rate * m_pressure + s.m_pressure_rate_offset;

  for (int i = 0; i < TREAD_ZONES; ++i) m_tread[i].Integrate(dt, track_temperature, m_zone_heat[i] * intake);
  m_brake_heat.Integrate(dt, track_temperature, m_brake_power);
  m_wear_grip *= s.m_compound_grip;
}

// ---- New tyres ----------------------------------------------------------------------------

void Wheel::NewTires() { ResetTires(); }

void Wheel::ResetTires() {
  m_pressure_spring = 0.0f;
  m_align = 0.0f;
  m_roll_factor = 1.0f;
  m_stiff_factor = 1.0f;
  m_wear_grip = 1.0f;
  m_pressure_offset = 0.0f;
  for (int i = 0; i < TREAD_ZONES; ++i) {
    m_tread_left[i] = 1.0f;
    m_zone_heat[i] = 0.0f;
  }
  m_gas_temp = PhysicsGetAirTemperature();
  m_pressure = m_setup.m_cold_pressure;
  for (HeatMass& zone : m_tread) {
    zone.Reset();
    zone.SetTemperature(m_gas_temp);
  }
  m_blown = false;
}

void Wheel::ChangeTire() {
  m_detached = false;
  m_blown = false;
  ResetTires();
}

void Wheel::SetTread(float zone0, float zone1, float zone2) {
  m_tread_left[0] = zone0;
  m_tread_left[1] = zone1;
  m_tread_left[2] = zone2;
}

float Wheel::GetTread(int zone) const {
  BG_ASSERT(zone >= 0 && zone < TREAD_ZONES);
  return m_tread_left[zone];
}

void Wheel::GetTreads(float out[TREAD_ZONES]) const {
  for (int zone = 0; zone < TREAD_ZONES; ++zone) out[zone] = m_tread_left[zone];
}

float Wheel::GetAverageTread() const {
  return (m_tread_left[0] + m_tread_left[1] + m_tread_left[2]) * TREAD_MEAN_WEIGHT;
}

void Wheel::GetTreadTemperatures(float* zone0, float* zone1, float* zone2) const {
  BG_ASSERT_TEXT(zone0 != nullptr && zone1 != nullptr && zone2 != nullptr, "zone0 != NULL && zone1 != NULL && zone2 != NULL");
  *zone0 = m_tread[0].GetTemperature();
  *zone1 = m_tread[1].GetTemperature();
  *zone2 = m_tread[2].GetTemperature();
}

// ---- Reports ------------------------------------------------------------------------------

void Wheel::ReportDamage() {
  if (m_damaged) return;
  SpotterReportCarProblem(SPOTTER_WHEEL_DAMAGED, m_index, m_car_number);
  m_damaged = true;
}

// ---- The module ---------------------------------------------------------------------------

void WheelModuleBegin() {
  PhysReplayInstallEventHook(REV_WHEEL, &WheelEventHook);
  g_wear_table = new ("wear_table", NewTag{}) TabFunc(WEAR_GRIP, ARRAY_N(WEAR_GRIP));
}

// Also after a car module begun without a race, which allocated nothing.
void WheelModuleEnd() {
  PhysReplayRemoveEventHook(&WheelEventHook);
  if (g_wear_table != nullptr) BGDelete(g_wear_table);
  g_wear_table = nullptr;
}

float TireWearToGrip(float w) {
  // The worn fraction is bounded in floats, so that a NaN reads as a new tyre and no value
  // reaches the integer conversion out of range.
  float worn = 1.0f - w;
  if (!(worn > 0.0f)) worn = 0.0f;
  if (worn > 1.0f) worn = 1.0f;
  const float x = worn * DRIVER_WEAR_STEPS;
  const int j = static_cast<int>(x);   // 0..27
  return Lerp(DRIVER_WEAR_GRIP[j], DRIVER_WEAR_GRIP[j + 1], x - static_cast<float>(j));
}
