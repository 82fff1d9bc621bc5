// The tyre model: the pool of tyre records that the wheels share (one per axle table and tyre
// size, counted by the wheels holding it), each record's load curves and force shapes, and the
// guarded combination of them into normalised slips and forces that the wheel step uses. The
// physics task begins the module before any car exists and ends it after every car is gone.
//
// Loads are N, angles rad, stiffnesses N per rad of slip angle (or per unit slip ratio), slips
// dimensionless. The value files give loads in lb and stiffnesses in lb per deg.
#pragma once

#include <cstdint>

#include "core/bgvaluefile.h"

constexpr int MAX_TIRES = 16;

// The heaviest normal load the wheel step hands the tyre, and the lightest (N).
constexpr float TIRE_MAX_LOAD = 22250.0f;
constexpr float TIRE_MIN_LOAD = 0.5f;
// Divisors of the slip normalisation never fall below these, whatever the wheel's grip
// factors do during a race (worn, blown, on grass): a grip of zero gives zero force, not NaN.
constexpr float TIRE_MIN_FRICTION = 0.01f;
constexpr float TIRE_MIN_STIFFNESS = 1.0f;   // N per unit slip

// Shape of a force curve, D sin(C atan(B x - E (B x - atan B x))).
struct MagicFormulaCoeffs {
  float B, C, D, E;
};

// The tyre's coefficients at one normal load, with the wheel's factors applied.
struct TireGrip {
  float load;               // N, Fz
  float lat_stiffness;      // N/rad, C_y
  float lat_friction;       // mu_y, the camber factor included
  float long_stiffness;     // N per unit slip ratio, C_x
  float long_friction;      // mu_x
  float camber_stiffness;   // N/rad, C_c
};

// Slips normalised by the grip, before the wheel smooths them.
struct TireSlip {
  float tan_alpha;      // tan(alpha), the slip angle's tangent as given
  float lateral_raw;    // s_y0 = C_y tan(alpha) / (mu_y Fz)
  float camber;         // sc = C_c gamma / (mu_y Fz), within +-0.9
  float direction;      // sigma: +1 when tan(alpha) > 0, else -1
  float lateral;        // s_y = s_y0 / (1 - sc sigma)
  float slip_ratio;     // kappa, limited to +-20
  float longitudinal;   // s_x = C_x kappa / (mu_x Fz)
};

struct TireForce {
  float lateral;        // N, Fy, along the contact's lateral axis
  float longitudinal;   // N, Fx, along the contact's forward axis
};

// One record of the pool. Shared and read-only while wheels hold it.
struct Tire {
  float m_stiff_a, m_stiff_b;         // C(L) = a L^2 + b L, N/rad at L in N
  float m_frict_slope, m_frict_offset;   // mu(L) = max(slope L + offset, 0)
  float m_camber_stiff;               // camber stiffness as a fraction of C(L)
  float m_long_stiff;                 // longitudinal stiffness as a fraction of C(L)
  float m_long_frict;                 // longitudinal friction as a fraction of mu(L)
  float m_trail_a, m_trail_b;         // trail (m) = max(a L + b, 0) L
  MagicFormulaCoeffs m_lateral;       // normalised force against combined slip
  MagicFormulaCoeffs m_aligning;      // normalised aligning moment against lateral slip
  float m_scale;                      // load scale: width / "ref_width"
  float m_camber_peak;                // sine of the camber of peak grip, > 0
  float m_camber_grip;                // grip gained at the camber peak
  int32_t ref_count;                  // wheels holding the record; 0 free
  float m_width, m_aspect, m_diameter;   // sharing key: mm, per cent, in
  BGValueTable m_table;               // sharing key: the axle table (not owned)

  void Release();
  // Reads every curve from the axle table, loads scaled by s. Data that would make a curve
  // divide by zero, or a divisor of the wheel step zero or negative, is a failed assertion
  // naming the key.
  void Load(BGValueTable table, float s);

  static float MagicFormula(const MagicFormulaCoeffs& k, float x);
  float GetCorneringStiffness(float load) const;
  float GetLongStiffness(float load) const;
  float GetCamberStiffness(float load) const;
  float GetFriction(float load) const;
  float GetLongFriction(float load) const;
  // 1 + grip x gamma / peak, gamma taken with the sign of tan(alpha) and held within the peak.
  float GetCamberFactor(float load, float tan_alpha, float camber) const;
  float GetTrail(float load) const;   // m of pneumatic trail at the load (N)
  float GetLateralForce(float combined_slip) const;
  float GetAligningShape(float lateral_slip) const;

  // The coefficients at load (N) for a wheel whose stiffness factors multiply the stiffnesses
  // and whose grip factors multiply both frictions; camber is against the ground (rad).
  TireGrip GetGrip(float load, float stiffness_factor, float grip_factor, float tan_alpha,
                   float camber) const;
  // Combined force at the combined slip s = |(s_x, s_y)| the wheel formed from slip.
  TireForce GetCombinedForce(const TireGrip& grip, const TireSlip& slip, float combined_slip) const;
  // Aligning moment (N*m) at the lateral slip s_y.
  float GetAligningMoment(const TireGrip& grip, float lateral_slip) const;
};

// Normalises the slip angle's tangent, the slip ratio and the ground camber (rad) by the
// grip. The friction and the stiffness are floored where they divide.
TireSlip TireNormaliseSlip(const TireGrip& grip, float tan_alpha, float slip_ratio, float camber);
// Weight of the lateral part of a combined slip s with stiffness ratio r: r while the slips
// are small and the force points along them as the stiffnesses weigh them, easing to 1 at a
// combined slip of pi and beyond, where the sliding tread pulls along the slip itself.
float CombinedSlipWeight(float s, float r);

void TireModuleBegin();
void TireModuleEnd();
// The record loaded from the axle table for a tyre of this size, shared with every wheel that
// asked with the same table and size; one more reference either way.
Tire* TireAcquire(float width, float aspect, float diameter, BGValueTable table);
