// The wheel: one corner of a car. So far its identity and shared tyre record (SetupTire, once
// when the car is built), its set-up record (LoadSetup, every time the car is set up: tuning
// kept apart from what changes each tick) and its tyre's state with the tyre reset. The car
// calls the set-up; the scenario, the query records and the wear model act on the tyre state.
// The wheels of each car number are kept here until the car holds its own.
//
// Car frame: X lateral, Y up, Z forward; left wheels (LF, LR) have side -1 and sit at
// negative x. SI units throughout; the value files' units are converted where they are read.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "vehicle/carpart.h"

class Car;
struct CarLayout;
struct GarageSetup;
struct Tire;

constexpr int WHEELS_PER_CAR = 4;   // in the order LF, RF, LR, RR
constexpr int TREAD_ZONES = 3;      // across the tread; 1 is the middle

// What LoadSetup turns the car's tables and records into; rebuilt whole at every set-up.
struct WheelSetup {
  const Vector3D* m_wheel_vector = nullptr;   // the car's entry for this wheel (not owned)
  float m_static_camber = 0.0f;          // rad
  float m_static_toe = 0.0f;             // rad
  float m_spring = 0.0f;                 // N/m
  DamperCurve m_damper;                  // damping rate against compression speed
  float m_rubber_rate = 0.0f;            // N/m, bump stop
  float m_rubber_height = 0.0f;          // m, the stop acts over the last of the travel
  float m_ride = 0.0f;                   // m
  float m_travel = 0.0f;                 // m
  float m_preload = 0.0f;                // m of extra compression (cross-weight preload)
  float m_static_compression = 0.0f;     // m, where the spring carries the static load
  float m_static_load = 0.0f;            // N
  float m_bump_toe = 0.0f;               // rad/m
  float m_bump_camber = 0.0f;            // rad/m
  float m_caster = 0.0f;                 // rad; 0 on rear wheels
  float m_trackbar_share = 0.0f;         // share of this wheel in the axle's track-bar term
  float m_trackbar_steer = 0.0f;         // rad/m
  float m_compliance_camber = 0.0f;      // rad/N of lateral force
  float m_compliance_steer = 0.0f;       // rad/N of lateral force
  float m_torque_steer = 0.0f;           // rad/N of longitudinal force
  float m_cold_pressure = 25.0f;         // psi
  float m_pressure_rate = 0.0f;          // N/m per psi of the pressure spring
  float m_pressure_rate_offset = 0.0f;   // N/m
  Vector3D m_attach = ZERO_VECTOR;       // m, object frame, contact point at full extension
  Vector3D m_force_axis = ZERO_VECTOR;   // unit, car frame: the suspension links' force axis
  float m_brake_force = 0.0f;            // N at full demand
  float m_grip = 1.0f;                   // the axle's grip upgrade
  float m_stiffness = 1.0f;              // tyre stiffness factor
  float m_roll_resistance = 0.0f;        // N per m/s of tread speed
  float m_bearing_friction = 0.0f;       // per N of load
  float m_inertia = 10.0f;               // kg*m^2, the drivetrain's share included
  float m_inv_inertia = 0.1f;            // 1 / m_inertia
  bool m_driven = false;                 // the drivetrain turns this wheel
  float m_rumble_a = 0.0f;               // rumble term a v^2 + b v
  float m_rumble_b = 0.0f;
  float m_damage_impulse = 0.0f;         // N*s, kept; nothing reads it
  float m_removal_impulse = 0.0f;        // N*s, kept; nothing reads it
  float m_compound_grip = 1.0f;          // compound factors
  float m_compound_heat = 1.0f;
  float m_compound_wear = 1.0f;
  float m_compound_stiff = 1.0f;
  float m_compound_roll = 1.0f;
};

class Wheel {
 public:
  Wheel();
  virtual ~Wheel();

  // Once, when the car is built: identity, side, radius and one reference to the shared
  // tyre record of its axle table. A second call without ReleaseTire is a failed assertion.
  void SetupTire(Car* car, const CarLayout* layout, int index);
  // Every set-up of the car, after SetupTire: rebuilds the set-up record from the layout's
  // tables, the host's set-up and the car's upgrades, then fits new tyres. partner is the
  // other wheel of a solid axle, else null.
  void LoadSetup(Car* car, const CarLayout* layout, const GarageSetup* setup, int index,
                 const Vector3D* wheel_vector, Wheel* partner);
  // Drops the tyre reference (the car's end); the wheel may be set up for a new car again.
  void ReleaseTire();

  // Fresh tyres: full tread, cold pressure, tread zones at the air temperature, not blown.
  void NewTires();
  void ResetTires();
  void BlowTire() { m_blown = true; }
  bool IsTireBlown() const { return m_blown; }
  // Tread left per zone, 1 new; taken as given.
  void SetTread(float zone0, float zone1, float zone2);
  float GetTread(int zone) const;

  int GetIndex() const { return m_index; }
  int GetCarNumber() const { return m_car_number; }
  float GetSide() const { return m_side; }
  float GetRadius() const { return m_radius; }
  const Tire* GetTire() const { return m_tire; }
  const Wheel* GetPartner() const { return m_partner; }
  const WheelSetup& GetSetup() const { return m_setup; }
  float GetSpring() const { return m_setup.m_spring; }
  float GetColdPressure() const { return m_setup.m_cold_pressure; }
  float GetPressure() const { return m_pressure; }
  float GetGasTemperature() const { return m_gas_temp; }
  float GetWearGrip() const { return m_wear_grip; }
  float GetTreadTemperature(int zone) const;

 protected:
  // Identity, set once by SetupTire.
  int32_t m_index = -1;            // 0 LF, 1 RF, 2 LR, 3 RR
  int32_t m_car_number = -1;
  Car* m_car = nullptr;            // not owned
  float m_side;                    // -1 left, +1 right; unset before SetupTire
  float m_radius = 1.0f;           // m
  Tire* m_tire = nullptr;          // one reference held
  Wheel* m_partner = nullptr;      // the other wheel of a solid axle (not owned)

  WheelSetup m_setup;

  // The tyre's state, renewed by ResetTires.
  bool m_blown = false;
  HeatMass m_tread[TREAD_ZONES];         // zone nodes across the tread
  float m_zone_heat[TREAD_ZONES] = {};   // W into each zone at the last wear update
  float m_tread_left[TREAD_ZONES] = {1.0f, 1.0f, 1.0f};   // fraction of a new tread
  float m_wear_grip = 1.0f;              // grip factor from wear and temperature
  float m_stiff_factor = 1.0f;           // from pressure and compound
  float m_roll_factor = 1.0f;            // from pressure and compound
  float m_pressure_offset = 0.0f;        // heat moved from the edges to the middle
  float m_pressure = 25.0f;              // psi, hot
  float m_gas_temp = 0.0f;               // K
  float m_pressure_spring = 0.0f;        // N/m from the tyre pressure
  float m_align = 0.0f;                  // aligning moment term behind the steering feedback
};

// The wheels' arcade grip factor, stored by every wheel's set-up (1 until one runs).
float WheelGetArcadeGrip();

// The four wheels of car number 0..47.
Wheel* WheelsOfCar(int number);
// Wheel idx 0..3 of the car (0 and 1 front, 2 and 3 rear).
Wheel* CarGetWheel(Car* car, int idx);
// Releases the tyres of the four wheels of car number 0..47 and makes them new wheels, for
// the car's end while the wheels are kept here.
void WheelsOfCarRelease(int number);
