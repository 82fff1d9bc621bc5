// The car's mechanical parts between the engine and the wheels: torque nodes (shafts, the
// engine, the transmission, differentials), the clutch, the lumped heat model and the damper
// curve. Each part keeps its tuning (read once at set-up) apart from its per-tick state; the
// car owns the parts, wires them, and drives them once per tick.
//
// Speeds are rpm (RAD_PER_SEC_PER_RPM converts), torques N*m, inertias kg*m^2, temperatures K
// on the library's 272 scale, heat J. Every per-tick integration steps SECONDS_PER_TICK.
#pragma once

#include <cstdint>

#include "core/bgvaluefile.h"
#include "core/math.h"
#include "sim/phystask.h"

class PhobDyno;
class Engine;
class Transmission;
class Clutch;

constexpr int MAX_GEARS = 8;

// Indexes of the host's car records that the drivetrain reads (GarageSetup 49 floats,
// CarUpgrades 18 floats).
constexpr int GARAGE_SETUP_FIRST_GEAR_RATIO = 30;   // gear 1; the next gears follow
constexpr int GARAGE_SETUP_FINAL_DRIVE = 37;
constexpr int UPGRADE_POWER_FACTOR = 1;
constexpr int UPGRADE_REDLINE_FACTOR = 2;
constexpr int UPGRADE_TORQUE_RPM_FACTOR = 3;
constexpr int UPGRADE_POWER_RPM_FACTOR = 4;

// The final-drive ratio of a garage set-up; zero or negative is a failed assertion, so no
// differential and no speed-per-rpm ever divides by it.
float FinalDriveRatioFromSetup(const float* garage_setup);

// ---- Torque nodes -------------------------------------------------------------------------

// A node of the drivetrain. Wheels are nodes too.
class TorqueInput {
 public:
  virtual float GetRPM() const = 0;
  // Inertia seen here, with everything the node drives (kg*m^2).
  virtual float GetTotalInertia() const;
  virtual void SetRPM(float rpm) = 0;
  // Torque (N*m) acting for one tick.
  virtual void ApplyTorque(float torque) = 0;

 protected:
  ~TorqueInput() = default;
};

struct ShaftSetup {
  float inertia = 0.0f;       // kg*m^2, > 0
  float inv_inertia = 0.0f;   // 1 / inertia
  float drag = 0.0f;          // N*m per rpm (viscous loss)
};

// A spinning mass with viscous drag; its body (the car) takes the reaction of every change
// of speed. Without a body the reaction goes nowhere.
class Shaft : public TorqueInput {
 public:
  void Init(PhobDyno* body, float inertia, float drag);
  // Sets the speed and returns the drag torque at it (negative for forward spin).
  float ForceRPM(float rpm);
  float GetDragTorque(float rpm) const { return rpm * m_shaft.drag; }
  void ClearRPM() { m_rpm = 0.0f; }
  float GetRPM() const override { return m_rpm; }
  float GetTotalInertia() const override { return m_shaft.inertia; }
  void SetRPM(float rpm) override { m_rpm = rpm; }
  void ApplyTorque(float torque) override;
  const ShaftSetup& GetShaftSetup() const { return m_shaft; }
  // rpm gained in one tick per N*m, and the speed one tick of torque alone would leave.
  float RPMPerTorque() const { return m_shaft.inv_inertia / RAD_PER_SEC_PER_RPM * SECONDS_PER_TICK; }
  float FreeRPM(float torque) const { return m_rpm + (torque - m_rpm * m_shaft.drag) * RPMPerTorque(); }

 protected:
  PhobDyno* m_body = nullptr;
  ShaftSetup m_shaft;
  float m_rpm = 0.0f;
};

// Splits its input torque between two outputs; `lock` moves drive torque from the faster
// output to the slower one.
class Differential : public TorqueInput {
 public:
  void Setup(float ratio, float lock);
  void Connect(TorqueInput* out_a, TorqueInput* out_b);
  void Reset();
  float GetRPM() const override;
  float GetTotalInertia() const override;
  void SetRPM(float rpm) override;   // not supported: fatal
  void ApplyTorque(float torque) override;
  float GetRatio() const { return m_ratio; }
  float GetLock() const { return m_lock; }

 private:
  TorqueInput* m_out_a = nullptr;
  TorqueInput* m_out_b = nullptr;
  float m_ratio = 0.0f;      // input turns per output turn, > 0
  float m_lock = 0.0f;       // N*m per rpm of speed difference
  float m_rpm_a = 0.0f;      // rpm of the outputs at the last torque step
  float m_rpm_b = 0.0f;
};

// ---- Heat ---------------------------------------------------------------------------------

struct HeatMassSetup {
  float k_ambient = 0.0f;      // W/K to the surrounding air
  float capacity = 0.0f;       // J/K
  float inv_capacity = 0.0f;
};

// One lumped body of heat.
class HeatMass {
 public:
  void Init(float specific_heat, float mass, float thickness, float area, float conductivity);
  void Reset();   // 290 K, no heat pending, still air
  void SetTemperature(float kelvin) { m_temperature = kelvin; }
  float GetTemperature() const { return m_temperature; }
  void AddHeat(float joules) { m_heat += joules; }
  void SetAirflow(float airflow_factor) { m_airflow_factor = airflow_factor; }
  // Takes the heat gathered since the last call, plus the exchange with the air over dt.
  void Integrate(float dt, float ambient, float extra_heat);
  const HeatMassSetup& GetSetup() const { return m_setup; }

 private:
  HeatMassSetup m_setup;
  float m_temperature = 0.0f;      // K
  float m_heat = 0.0f;             // J since the last integration
  float m_airflow_factor = 1.0f;   // multiplies k_ambient
};

// A conductor between two heat masses.
class HeatTube {
 public:
  void Connect(HeatMass* a, HeatMass* b) {
    m_a = a;
    m_b = b;
  }
  void SetConductance(float k) { m_k = k; }
  float GetConductance() const { return m_k; }
  void Transfer(float dt);

 private:
  float m_k = 0.0f;   // W/K
  HeatMass* m_a = nullptr;
  HeatMass* m_b = nullptr;
};

// ---- Engine -------------------------------------------------------------------------------

// Torque against rpm: two parabolas with their vertex at the torque peak, the upper one
// through the power peak and losing overrev_slope per rpm beyond it, the lower one through
// 0.3 of the peak at idle. The drag is added back, so the net curve is the parabolas.
struct TorqueCurve {
  float a1 = 0.0f, b1 = 0.0f, c1 = 0.0f;   // upper branch, above torque_rpm
  float a2 = 0.0f, b2 = 0.0f, c2 = 0.0f;   // lower branch
  float drag = 0.0f;                       // N*m per rpm
  float m_power_rpm = 0.0f;                // rpm of peak power
  float overrev_slope = 0.0f;              // N*m lost per rpm beyond m_power_rpm
  float floor = 0.0f;                      // lowest torque of the upper branch
  float torque_rpm = 0.0f;                 // rpm of peak torque

  float GetTorque(float rpm) const;                                       // N*m
  float GetNetTorque(float rpm) const { return GetTorque(rpm) - drag * rpm; }
};

// The engine's one call into its car: over-revving breaks it. The car books the damage and
// raises the engine's damage state (never lowering it).
class IEngineDamageSink {
 public:
  virtual void RaiseEngineDamage(int state) = 0;

 protected:
  ~IEngineDamageSink() = default;
};

// The car's backfire bookkeeping, which the engine advances each tick.
struct BackfireState {
  bool can_backfire = false;        // drawn once per car
  int32_t throttle_open_ticks = 0;  // ticks during which the throttle has been opening
  float window_time = -1000.0f;     // s of race time, start of the last backfire window
  bool pending = false;             // a backfire waits to be recorded
  float strength = 0.0f;
};

// Engine damage states.
constexpr int ENGINE_HEALTHY = 0;
constexpr int ENGINE_ROUGH = 1;
constexpr int ENGINE_DAMAGE_MAX = 4;

struct EngineSetup {
  float idle_speed = 0.0f;           // rpm
  float cold_idle_speed = 0.0f;      // rpm
  float redline = 6000.0f;           // rpm
  float shift_light_rpm = 0.0f;      // rpm
  float thermostat_temp = 0.0f;      // K
  float cold_idle_throttle = 0.0f;   // 0..1
  float warm_idle_throttle = 0.0f;   // 0..1
  float oil_base = 0.0f;             // gauge units at idle
  float oil_per_1000 = 0.0f;         // gauge units per 1000 rpm above idle
  float oil_max = 0.0f;              // gauge units
  TorqueCurve curve;
};

class Engine : public Shaft {
 public:
  Engine();
  Engine(const Engine&) = delete;   // its heat tubes point into itself
  Engine& operator=(const Engine&) = delete;
  // Reads the engine table; upgrades is the host's 18-float record. damage_sink may be null:
  // the engine then raises its own damage state.
  void Load(PhobDyno* body, BGValueTable engine_table, IEngineDamageSink* damage_sink,
            float power_multiplier, const float* upgrades);
  void BuildTorqueCurve(BGValueTable engine_table, float power_factor, float torque_rpm_factor,
                        float power_rpm_factor);
  void Reset();     // a cold, stopped engine
  void SetWarm();   // running temperatures and pressures for a rolling start

  void SetThrottle(float throttle) { m_throttle = throttle; }
  // The per-tick engine step, driven by the clutch with the clutch's torque. The clutch runs
  // it in two halves: BeginStep gives the engine's own torque of this tick (N*m, drag not
  // included), so that the clutch can judge where the engine is heading; EndStep integrates.
  void ApplyTorque(float clutch_torque) override;
  float BeginStep();
  void EndStep(float clutch_torque);
  // Combustion torque at rpm and throttle (stores power); the net one less the drag.
  float GetTorque(float rpm, float throttle);
  float GetNetTorque(float rpm, float throttle);
  float GetMaxPower() const;   // W
  // Litres burnt over seconds at the stored power; a stopped, starved or coasting engine
  // (negative power) burns nothing and gives nothing back.
  float FuelUsed(float litres_per_joule, float seconds) const;
  float GetFuelBurnPower() const;   // W, never negative

  void CheckStarter();
  // Heavy model, every tick: fuel starvation when the tank runs dry, then the backfire.
  void UpdateFuelFeed(float fuel_litres, float car_speed, float clutch_engagement,
                      BackfireState& backfire);
  // Lite model, every tick.
  void UpdateLite(float clutch_engagement, BackfireState& backfire);
  void UpdateBackfire(float clutch_engagement, BackfireState& backfire);
  // Every dt seconds: heat flow, thermostat, warm-up, overheating, oil and fuel pressure.
  void UpdateThermal(float dt, float car_speed, float blockage, float fuel_litres);

  int GetDamageState() const { return m_damage_state; }
  void SetMode(int damage_state);
  void SetPowerMult(float power_mult) { m_power_mult = power_mult; }
  void SetRadiatorDamaged(bool damaged) { m_radiator_damaged = damaged; }
  void SetMisfireTimer(float seconds) { m_misfire_timer = seconds; }
  // The car's damage and repair: the radiator and misfire state, and the repaired block's heat.
  bool IsRadiatorDamaged() const { return m_radiator_damaged; }
  float GetMisfireTimer() const { return m_misfire_timer; }
  void SetBlockTemperature(float kelvin) { m_block.SetTemperature(kelvin); }

  const EngineSetup& GetSetup() const { return m_setup; }
  float GetRedline() const { return m_setup.redline; }
  float GetIdleSpeed() const { return m_setup.idle_speed; }
  float GetShiftLightRPM() const { return m_setup.shift_light_rpm; }
  float GetThrottle() const { return m_throttle; }
  float GetSmoothThrottle() const { return m_smooth_throttle; }
  float GetIdleThrottle() const { return m_idle_throttle; }
  float GetPower() const { return m_power; }
  float GetPowerFactor() const { return m_power_factor; }
  float GetOverrev() const { return m_overrev; }
  float GetOilPressure() const { return m_oil_pressure; }
  float GetFuelPressure() const { return m_fuel_pressure; }
  bool IsStarterOn() const { return m_starter; }
  bool IsNotRunning() const { return m_not_running; }
  bool IsFuelCut() const { return m_fuel_cut; }
  float GetBlockTemperature() const { return m_block.GetTemperature(); }
  const HeatMass& GetBlock() const { return m_block; }
  const HeatMass& GetCoolant() const { return m_coolant; }
  const HeatMass& GetRadiator() const { return m_radiator; }
  const HeatMass& GetOil() const { return m_oil; }

 private:
  void RaiseDamage(int state);

  float m_step_rpm = 0.0f;          // rpm at the start of the step
  float m_step_torque = 0.0f;       // N*m, the engine's own torque of the step

  EngineSetup m_setup;
  IEngineDamageSink* m_damage_sink = nullptr;
  HeatMass m_block;
  HeatMass m_radiator;
  HeatMass m_coolant;
  HeatMass m_oil;
  HeatTube m_tube_block_coolant;
  HeatTube m_tube_block_oil;
  HeatTube m_tube_coolant_radiator;

  float m_throttle = 0.0f;          // 0..1, reaching the engine this tick
  float m_idle_throttle = 0.0f;     // between the cold and the warm idle throttle
  float m_smooth_throttle = 0.0f;
  float m_overrev = 0.0f;           // over-rev accumulator; damage above 1
  bool m_starter = false;
  bool m_not_running = false;
  bool m_radiator_damaged = false;
  int32_t m_damage_state = ENGINE_HEALTHY;
  float m_misfire_timer = 0.0f;     // s of forced misfiring left
  float m_power_factor = 1.0f;      // 0.2..1 from block temperature, times m_power_mult
  float m_power = 0.0f;             // W of the last torque evaluation
  int32_t m_feed_counter = 0;       // ticks since the last fuel-feed decision
  bool m_fuel_cut = false;
  float m_oil_pressure = 0.0f;
  float m_fuel_pressure = 0.0f;
  float m_power_mult = 1.0f;
};

// ---- Clutch and transmission --------------------------------------------------------------

struct ClutchSetup {
  float max_capacity = 0.0f;   // N*m
  float stiffness = 0.0f;      // N*m per rpm of slip
};

// Friction between the engine and the gearbox: a spring on the slip speed, limited by the
// capacity, filtered, and scaled by the square of the engagement. It never drives the two
// sides past each other within a tick, which keeps a stiff clutch from chattering.
class Clutch {
 public:
  void Load(BGValueTable transmission_table);
  void Connect(Engine* engine_side, Transmission* transmission_side);
  void Update();
  void Set(float clutch);
  void Reset();
  void Damage(float damage_amount);   // capacity = max_capacity * amount, 0..1
  float GetEngagement() const { return m_clutch; }
  float GetCapacity() const { return m_capacity; }
  float GetTorque() const { return m_torque; }   // N*m given to the engine at the last update
  const ClutchSetup& GetSetup() const { return m_setup; }

 private:
  ClutchSetup m_setup;
  Engine* m_engine_side = nullptr;
  Transmission* m_transmission_side = nullptr;
  float m_clutch = 0.0f;            // engagement 0..1, 1 fully engaged
  float m_capacity = 0.0f;          // N*m after damage
  float m_filtered_torque = 0.0f;   // N*m
  float m_torque = 0.0f;            // N*m
};

struct TransmissionSetup {
  int32_t m_num_gears = 0;                 // forward gears, 1..MAX_GEARS
  float ratios[MAX_GEARS] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

// The gearbox with its shift logic (manual or automatic clutch) and its gear choice. In gear
// its input shaft is slaved to the output; in neutral it spins freely.
class Transmission : public Shaft {
 public:
  Transmission();
  void Load(PhobDyno* body, BGValueTable transmission_table, const float* garage_setup,
            Engine* engine, Clutch* clutch);
  void SetOutput(TorqueInput* output) { m_input = output; }
  void Reset();
  // After a reset or a change to the heavy model: the car's gear and its last engine rpm.
  void SyncToCar(int current_gear, float engine_rpm);

  void SetGear(int gearno);   // -1 reverse, 0 neutral, 1..m_num_gears
  void SetThrottle(float throttle) { m_throttle_in = throttle; }
  void SetClutchPedal(float pedal) { m_clutch_pedal = pedal; }
  // Once per heavy tick before the clutch: hands the engine its throttle and the clutch its
  // engagement. car_speed is |velocity| in m/s.
  void UpdateShift(bool auto_clutch, bool auto_shift, float car_speed);
  void AutoSelectGear();

  float GetRPM() const override;
  float GetTotalInertia() const override;
  void ApplyTorque(float clutch_torque) override;

  int GetSelectedGear() const { return m_selected_gear; }
  int GetEngagedGear() const { return m_engaged_gear; }
  int GetNumGears() const { return m_setup.m_num_gears; }
  float GetGearRatio(int index) const;   // index 0 is first gear
  float GetRatio() const { return m_ratio; }
  bool IsInGear() const { return m_in_gear; }
  int GetShiftState() const { return m_shift_state; }
  float GetClutchOut() const { return m_clutch_out; }
  float GetOutputRPM() const;
  const TransmissionSetup& GetSetup() const { return m_setup; }

 private:
  TransmissionSetup m_setup;
  TorqueInput* m_input = nullptr;   // the driven differential
  Engine* m_engine = nullptr;
  Clutch* m_clutch = nullptr;

  float m_ratio = 0.0f;             // engaged gear's ratio; negative in reverse, 0 in neutral
  int32_t m_engaged_gear = 0;
  int32_t m_selected_gear = 0;
  float m_output_rpm_in = 0.0f;     // output rpm x ratio at the last torque step
  bool m_in_gear = false;
  float m_clutch_pedal = 0.0f;
  float m_clutch_out = 0.0f;
  float m_throttle_in = 0.0f;
  int32_t m_shift_state = 0;
  float m_last_shift_time = 0.0f;   // s of race time
};

// ---- Suspension functions -----------------------------------------------------------------

// Damper force rate against compression speed: one line for bump, one for rebound, each
// through its low-speed (0.1016 m/s) and high-speed (0.762 m/s) rate.
struct DamperCurve {
  float bump_slope = 0.0f;
  float bump_offset = 0.0f;
  float rebound_slope = 0.0f;
  float rebound_offset = 0.0f;

  void Build(float bump_low, float bump_high, float rebound_low, float rebound_high);
  float GetRate(float compression_speed) const;   // never negative
};

// The wheel rate the suspension sees at a road speed (m/s); only the spring rate and the
// speed enter.
float WheelRateAtSpeed(float sprung_mass, float unsprung_mass, float tire_rate,
                       float spring_rate, float unused, float speed);
