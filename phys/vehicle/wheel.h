// The wheel: one corner of a car and a node of its drivetrain. It owns its identity and shared
// tyre record (SetupTire, once when the car is built), its set-up record (LoadSetup, every time
// the car is set up: tuning kept apart from what changes each tick), the suspension, contact,
// spin and tyre-force state that the heavy car step advances once per tick (Step), its tyre's
// life over a race (UpdateWear: tread, temperatures, pressure, grip, blow-out; new tyres) and
// its 6 bytes of the car's replay record. The car calls the set-up, the step, the wear update,
// the resets and the replay; the lite model, the scenario, the pit stop, the drivers and the
// query records read and set the rest.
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
constexpr float WHEEL_FULL_TURN = 6.2831855f;        // rad
constexpr float WHEEL_COMPLIANCE_FORCE = 4450.0f;    // N: compliances are given per 1000 lb

// Bits of Wheel::GetFlags from the surface under the tyre (the replay adds its own above).
enum : uint8_t {
  WHEEL_EFFECT_SKID = 0x1,          // sliding
  WHEEL_EFFECT_HARD_SKID = 0x2,     // with 0x1: a hard slide on pavement
  WHEEL_EFFECT_OFF_SURFACE = 0x4,   // off the paved surfaces
  WHEEL_REPLAY_ON_GROUND = 0x08,    // the replay's own bits
  WHEEL_REPLAY_DAMAGED = 0x10,
  WHEEL_REPLAY_DETACHED = 0x20,
};

// One wheel's part of the car's replay record (four of them, LF, RF, LR, RR); each float is
// packed with QuantizeU8 over the range named.
struct WheelReplayState {
  uint8_t compression;   // 0..2 m
  uint8_t flags;         // the effect bits with the WHEEL_REPLAY_ bits
  uint8_t spin_angle;    // +-2 pi rad
  uint8_t skid;          // 0..10
  uint8_t omega;         // +-100 rad/s
  uint8_t surface;       // the host's surface code; 0 for a code that does not fit a byte
};
static_assert(sizeof(WheelReplayState) == 6, "WheelReplayState is 6 bytes of the replay record");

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
  float m_inertia = 10.0f;               // kg*m^2 about the axle, drivetrain included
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

class Wheel : public TorqueInput {
 public:
  Wheel();
  virtual ~Wheel();

  // The drivetrain's view: spin in rpm, the inertia it drives, and the drive torque (N*m)
  // that the next Step turns into tread force.
  float GetRPM() const override { return m_rpm; }
  float GetTotalInertia() const override;
  void SetRPM(float rpm) override;
  void ApplyTorque(float torque) override { m_drive_torque = torque; }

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

  // One tick of the heavy model, after the drivetrain's torque and the controls' demands:
  // probes the ground, loads the suspension, forms the tyre's forces and puts them on the car.
  void Step();
  // Steer, camber and the links' world axis from the compression and the smoothed forces.
  void UpdateGeometry();
  // Everything that changes per tick back to a wheel at rest, undamaged; the set-up and the
  // tyre's tread, pressures and compound stay.
  void Reset();
  void Repair();
  // After a teleport: no skid, no spin, off the ground.
  void ClearContact();
  // The effect bits and sound of the surface code; grip and drag get its factors.
  void SetSurface(int surface, float* grip, float* drag);
  // Ground under (x, z) through the car's terrain cookie: point gets x, z and the height.
  bool ProbeGround(float x, float z, Vector3D* point, Vector3D* normal, int* surface);
  // The first bottoming hard enough marks the wheel damaged and tells the spotter, once.
  void ReportDamage();

  // Demands and tuning from the car.
  void SetSteer(float radians) { m_steer_input = radians; }
  // 0..1; negative: the handbrake holds the wheel.
  void SetBrake(float demand) { m_brake_input = demand; }
  void SetSwayForce(float newtons) { m_sway_force = newtons; }
  void SetAntiLock(int level) { m_anti_lock = level; }
  void SetTractionControl(int level) { m_traction_control = level; }   // kept, not read
  // Cross-weight preload (N) as extra compression; needs the spring of a set-up.
  void SetPreload(float force);
  // On: the game's wear factor; off: the tread never wears.
  void SetWearEnabled(bool on);
  void SetSpinAngle(float radians) { m_spin_angle = radians; }
  // The working camber back at the set-up's, for a change to the lite model.
  void ResetCamber() { m_camber = m_setup.m_static_camber; }
  // The surface-noise phase, which the car copies across an axle.
  uint32_t GetBumpPhase() const { return m_bump_phase; }
  void SetBumpPhase(uint32_t phase) { m_bump_phase = phase; }

  // The tyre's life over dt seconds, each tick of the heavy model: heat from the last step's
  // slip and drag wears the three tread zones and warms them, the gas follows the tread and
  // the track, the pressure the gas; grip follows the weighted tread and the temperature. A
  // tyre worn through blows, and the spotter hears of it once.
  void UpdateWear(float dt);
  // Fresh tyres: full tread, cold pressure, tread zones at the air temperature, not blown.
  // The brake's heat and the compound stay.
  void NewTires();
  void ResetTires();
  void BlowTire() { m_blown = true; }
  // The pit stop's tyre work: the cold pressure (psi) a new tyre gets, and a new tyre fitted
  // (the wheel back on, not blown, the tyre state renewed).
  void SetColdPressure(float psi) { m_setup.m_cold_pressure = psi; }
  void ChangeTire();
  // Tread left per zone, 1 new; taken as given.
  void SetTread(float zone0, float zone1, float zone2);
  float GetTread(int zone) const;
  // The three zones' tread left, 1 new.
  void GetTreads(float out[TREAD_ZONES]) const;
  // The mean of the three zones; below 0 once worn through.
  float GetAverageTread() const;

  // This wheel's part of the car's replay record, and back: a is the earlier frame, b the
  // later, t 0..1 between them; flags and surface come from a alone.
  void PackReplay(WheelReplayState* out) const;
  void UnpackReplay(const WheelReplayState* a, const WheelReplayState* b, float t);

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
  // K, zones 0, 1, 2 across the tread.
  void GetTreadTemperatures(float* zone0, float* zone1, float* zone2) const;
  float GetBrakeTemperature() const { return m_brake_heat.GetTemperature(); }   // K

  float GetSpinAngle() const { return m_spin_angle; }
  float GetSpin() const { return m_omega; }              // rad/s
  float GetSurfaceSpeed() const { return m_surface_speed; }
  float GetSteerAngle() const { return m_steer; }
  float GetSteerInput() const { return m_steer_input; }
  float GetCamberAngle() const { return m_camber; }
  float GetCompression() const { return m_compression; }
  float GetLoad() const { return m_load; }              // N, suspension load of the last step
  int GetSurface() const { return m_surface; }
  // 0 on pavement (surface types 0, 5 and 7), 8 on type 16, 5 on every other type.
  uint8_t GetSurfaceClass() const;
  float GetSkid() const { return m_skid; }
  uint8_t GetFlags() const { return m_effects; }
  uint8_t GetEffectSound() const { return m_effect_sound; }
  float GetSteerFeedback() const { return m_steer_feedback; }
  float GetBend() const { return m_bend; }
  float GetGripScale() const { return m_grip_scale; }
  const Vector3D& GetContact() const { return m_contact; }
  const Vector3D& GetTireForce() const { return m_tire_force; }
  bool IsDamaged() const { return m_damaged; }
  bool IsDetached() const { return m_detached; }
  bool IsTireBlown() const { return m_blown; }
  bool IsOnGround() const { return m_on_ground; }
  // Off the ground, or compressed less than a fifth of the travel.
  bool IsUnloaded() const;
  // N of rolling drag at a tread speed (m/s); pressure and load do not enter.
  float GetRollingResistance(float pressure, float speed, float load) const;
  float GetTireFriction(float load) const;
  // The wheel's centre in the car model's frame, raised by the compression; returns out.
  Vector3D* GetModelPosition(Vector3D* out) const;

 private:
  struct Tick;   // the working values of one Step
  void StepSpin(Tick& t);
  void StepSuspension(Tick& t);
  void StepTire(Tick& t);
  void ApplyArcadeSideHelp(const Tick& t);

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

  // Damage.
  bool m_damaged = false;          // reported by a hard bottoming
  bool m_detached = false;         // the wheel is off (only a replay record says so)
  bool m_blown = false;
  float m_bend = 0.0f;             // rad; nothing here bends it
  float m_grip_scale = 1.0f;       // surface grip of a damaged wheel

  // Per-tick state, rebuilt by Reset.
  float m_steer_feedback = 0.0f;
  float m_pressure_spring = 0.0f;        // N/m from the tyre pressure
  float m_surface_speed = 0.0f;          // m/s, radius x spin
  float m_spin_angle = 0.0f;             // rad, within +-2 pi, for display
  Vector3D m_heading;                    // rolling direction, car frame
  Vector3D m_replay_velocity;            // m/s, the car's at the last replay unpack
  Vector3D m_attach_world;               // m, world
  float m_steer = 0.0f;                  // rad about the car's Y axis
  float m_camber = 0.0f;                 // rad, working
  float m_steer_input = 0.0f;            // rad
  float m_brake_input = 0.0f;            // 0..1, negative for the handbrake
  float m_drive_torque = 0.0f;           // N*m of this tick
  float m_compression = 0.0f;            // m, 0 at full extension
  Vec2 m_force_usage;                    // used share of the lateral and longitudinal grip
  Vector3D m_tire_force;                 // N, world, of the last step
  Vector3D m_link_force;                 // N, world, of the last step
  float m_fy_smooth = 0.0f;              // N, lateral tyre force, smoothed
  float m_fx_smooth = 0.0f;              // N, longitudinal
  float m_v_lat = 0.0f;                  // m/s, sideways speed of the contact
  float m_v_slip = 0.0f;                 // m/s, tread speed minus forward speed
  float m_v_long = 0.0f;                 // m/s, forward speed, at least 20 x grip in size
  float m_camber_ground = 0.0f;          // rad, against the ground
  Vector3D m_force_axis_world;           // unit, world
  float m_skid = 0.0f;                   // smoothed skid amount
  uint8_t m_effects = 0;                 // WHEEL_EFFECT_ bits
  uint8_t m_effect_sound = 0;            // surface sound code
  float m_omega = 0.0f;                  // rad/s
  float m_rpm = 0.0f;
  float m_brake_power = 0.0f;            // W into the brake
  float m_friction_power = 0.0f;         // W of rolling and bearing drag
  Vec2 m_slip_lag;                       // m, relaxation of the lateral and longitudinal slip
  Vector3D m_contact;                    // m, world, of the last step
  Vector3D m_ground_normal;              // of the last accepted probe
  float m_sway_force = 0.0f;             // N from the anti-roll bar
  int32_t m_traction_control = 0;
  int32_t m_anti_lock = 0;               // 0 off; 1 the looser slip target; others the tighter
  bool m_on_ground = false;
  float m_resist_smooth = 0.0f;          // N at the tread, smoothed
  float m_long_slip = 0.0f;              // normalised, smoothed
  float m_lat_slip = 0.0f;               // normalised, smoothed
  float m_load = 0.0f;                   // N, suspension load of this tick
  uint32_t m_bump_phase = 0;             // surface-noise phase
  HeatMass m_brake_heat;

  // The tyre's state, renewed by ResetTires.
  HeatMass m_tread[TREAD_ZONES];         // zone nodes across the tread
  float m_zone_heat[TREAD_ZONES] = {};   // W into each zone at the last wear update
  float m_tread_left[TREAD_ZONES] = {1.0f, 1.0f, 1.0f};   // fraction of a new tread
  float m_wear_grip = 1.0f;              // grip factor from wear and temperature
  float m_stiff_factor = 1.0f;           // from pressure and compound
  float m_roll_factor = 1.0f;            // from pressure and compound
  float m_pressure_offset = 0.0f;        // heat moved from the edges to the middle
  float m_pressure = 25.0f;              // psi, hot
  float m_gas_temp = 0.0f;               // K
  float m_align = 0.0f;                  // aligning moment term behind the steering feedback
  int32_t m_surface = 0;                 // the host's surface code under the tyre
  float m_wear_rate = 1.0f;              // the game's wear factor, 0 with wear off
};

// The wheel module, begun and ended with the car module: the wheel's replay hook and the
// table of grip against wear.
void WheelModuleBegin();
void WheelModuleEnd();

// The computer drivers' judgement of a tyre: grip 1 down to 0 against the tread left w
// (1 new, 0 worn through); not monotonic.
float TireWearToGrip(float w);

// The wheels' arcade grip factor, stored by every wheel's set-up (1 until one runs).
float WheelGetArcadeGrip();

// Wheel idx 0..3 of the car (0 and 1 front, 2 and 3 rear): the car's own.
Wheel* CarGetWheel(Car* car, int idx);
