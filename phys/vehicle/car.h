// The car: the physics object of one car of the race. Owns its four wheels, its drivetrain
// parts, the set-up built from its layout's tables and the host's garage set-up and upgrades
// (kept apart from the per-tick state that every reset rebuilds), its controls, damage, fuel,
// pit tasks and replay state. The car module keeps the list of cars and runs the per-tick loops;
// every other subsystem reads cars through FindCar and the accessors below.
//
// Car frame: X lateral, Y up, Z forward. SI units inside; the value tables' inches, pounds,
// gallons, degrees and miles are converted where they are read.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "host/abi/phys_abi.h"
#include "sim/phystask.h"
#include "track/placer.h"
#include "vehicle/carpart.h"
#include "vehicle/phobdyno.h"
#include "vehicle/wheel.h"

class IDeityProxy;
class IDrivingBackwardsDetector;
class LocalCar;
struct CarLayout;
struct Volume;

// Engine heat above which the engine is overheating; a repair sets the engine heat from it.
inline const float ENGINE_OVERHEAT_LIMIT = FahrenheitToKelvin(240.0f);  // 240 degF -> 387.55554 K

constexpr int CAR_TAG_SIZE = 16;
constexpr int GARAGE_SETUP_FLOATS = 49;
constexpr int CAR_UPGRADE_FLOATS = 18;
constexpr int CAR_DAMAGE_SLOTS = 7;
constexpr int CMDA_MAX = 10;             // values of the component status
constexpr int CAR_GEAR_INFOS = 7;        // shift-point records, one per forward gear
constexpr int CAR_DAMAGE_DRAGS = 4;

// The host's garage set-up of a car (CARDATA), read by index by the set-up.
struct GarageSetup {
  float value[GARAGE_SETUP_FLOATS];
};

// The host's upgrades of a car (CARDATA). Index 16 is the pit crew's work speed.
struct CarUpgrades {
  float factor[16];      // indexes 0..15, read by the set-up and the damage model
  float pitcrew_speed;   // index 16; the car requires more than 0.1
  float spare;           // index 17
};
static_assert(sizeof(GarageSetup) == GARAGE_SETUP_FLOATS * sizeof(float));
static_assert(sizeof(CarUpgrades) == CAR_UPGRADE_FLOATS * sizeof(float) &&
              offsetof(CarUpgrades, pitcrew_speed) == 16 * sizeof(float));

// Shift points of one forward gear, in rpm of the transmission output.
struct GearInfo {
  float upshift;
  float downshift_low;
  float downshift_high;
  float inertia;   // kg: wheel and engine inertia seen at the road in this gear
};

// Bits of the car's status flags (m_status_flags), composed after every step.
enum : uint16_t {
  CAR_STATUS_SHIFT_LIGHT_NEAR = 0x0001,
  CAR_STATUS_SHIFT_LIGHT = 0x0002,
  CAR_STATUS_ENGINE_HOT = 0x0008,
  CAR_STATUS_REPAIR_PENDING = 0x0020,
  CAR_STATUS_WHEEL_DAMAGED = 0x0040,
  CAR_STATUS_DRIVER_SIGNAL = 0x0100,
  CAR_STATUS_TELEPORTED = 0x0200,
  CAR_STATUS_ENGINE_STOPPED = 0x0400,
  CAR_STATUS_BODY_PART_CHANGED = 0x0800,
  CAR_STATUS_PIT_ROAD_1 = 0x1000,
  CAR_STATUS_PIT_ROAD_2 = 0x2000,
};

// Bits of the condition word; while any is set the solidity fade-in restarts.
enum : uint32_t {
  CAR_CONDITION_WRONG_WAY = 0x1,
  CAR_CONDITION_PARKED_NETWORK_CAR = 0x2,
  CAR_CONDITION_PLAYER = 0x4,
};

// Random breakdowns that the periodic roll chooses; kind 2 is drawn but breaks nothing.
enum CarBreakdown : int {
  BREAKDOWN_CANDYWRAPPER = 0,   // debris on the grille
  BREAKDOWN_CLUTCH = 1,
  BREAKDOWN_NONE = 2,
  BREAKDOWN_BRAKES = 3,
  BREAKDOWN_ROUGH_ENGINE = 4,
  BREAKDOWN_STEERING = 5,       // power steering
};

// Pit fuel codes (PitTasks::pf) 0..PIT_FUEL_MAX-1 and the fuel table's amount of a code, in
// litres (code 1 adds its own amounts at the stop's end); a code outside the table is fatal.
constexpr int PIT_FUEL_MAX = 7;
float GetPitFuel(int pf);

// Replay event types of the car.
constexpr int REV_CAR_IMPACT = 5;
constexpr int REV_CAR_REPAIR = 7;
constexpr int REV_CAR_STATE = 12;

// The tunables of the track's "Physics" table read at the car module's begin.
struct CarTunables {
  float arcade_total_yaw_force;
  float arcade_off_throttle;
  float arcade_on_throttle;
  float arcade_brake_oversteer;
  float arcade_oversteer_bias;
  float arcade_sludge;
  float arcade_off_sludge;
  float arcade_drag;
  float arcade_power;
  float arcade_super_brake;
  float sim_lite_lateral_grip;
  float sim_lite_grip;
  float st_hlp_fuel_factor;
  float sim_lite_fuel_factor;
  float sim_lite_power_factor;
};

// A car's pose and velocity handed over whole (the network driver's teleport).
struct CarState {
  Frame frame;
  Vector3D velocity;   // m/s, world
};

class Car : public PhobDyno, public IEngineDamageSink {
 public:
  Car();
  // The virtual operations, in the order of the table that continues PhobDyno's.
  void Init(const PhobData* data) override;
  ~Car() override;
  void Reset() override;
  void UpdateFrame() override { PhobDyno::UpdateFrame(); }
  void PostTick() override;
  size_t GetReplaySize(const void* record) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  bool IsCollidable() const override { return m_solidity >= 0.99f; }
  void ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                         PhobRoot* other) override;
  virtual void UpdateDriver(Car** all_cars) { (void)all_cars; }
  virtual void OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other);
  virtual void OnTrigger(int trigger_id) { (void)trigger_id; }
  virtual void ApplyImpactDamage(const Vector3D& local_impulse, const Vector3D& local_point,
                                 bool negate);
  virtual void PlaceAt(const Frame& frame, float speed);
  virtual void PlaceOnTerrain(const Vector3D& point, const Vec2& heading);
  virtual float GetThrottle() const;
  virtual float GetEngineRPM() const { return m_rpm; }
  // Race control recorded the completed lap; lap_seconds: s.
  virtual void NotifyLap(int lap, float lap_seconds) { (void)lap; (void)lap_seconds; }
  virtual bool IsDamageEnabled() const;
  virtual uint16_t GetPitRoadFlags() const;
  virtual void OnPitTasksFinished();

  static bool IsCarType(uint32_t type);

  // ---- Creation, reset and placement ----
  void ApplySetup(const CarData* data);
  void ResetState();
  void ReloadSetup();
  void TeleportTo(const CarState& state);
  void ForceSolid();
  void SetHeavyPhysics(bool on);
  void SetWearEnabled(bool on);
  void SetLiteScale(float scale) { m_lite_scale = scale; }
  bool IsInBounds() const;
  void RenormalizeIfNoPX();

  // ---- Set-up ----
  void SetupChassis();
  void SetupSuspension();
  void SetupDrivetrain();
  void SetupAero();
  void SetupLiteGrip();
  void SetSpoiler(float s);
  void SetCrossWeight(float x);
  void ComputeShiftPoints(GearInfo* out, int num_gears);
  void SetGearInfo(const GearInfo* info, int num_gears);
  const GearInfo* GetGearInfo() const { return m_gear_info; }

  // ---- Controls and driving aids ----
  void SteerToward(float target);
  void SetSteer(float x);
  float GetSteerLock() const;
  void SetThrottle(float throttle);
  void SetBrake(float pedal);
  void SetHandbrake(float handbrake);
  void SetClutch(float pedal);
  void SetGear(int gear);
  void AutoShift();
  void PlayerAutoShift();
  void SetAutoClutch(bool on);
  void SetAutoShift(bool on);
  void SetArcadeStabilityHelp(bool on);
  void SetArcadeBrakingHelp(bool on);
  void SetHardcoreMode(bool on);
  void ApplyStabilityBraking(float brake[WHEELS_PER_CAR]) const;
  void SetLowSpeedMode();
  void SetDriverSignal(bool on);
  void SetLookBack(bool on);
  // The player's look-sideways axis (negative left), for the in-car cameras.
  void SetLookAxis(float axis);
  void StartRighting();
  void UpdateAssists();
  float GetThrottlePedal() const { return m_throttle; }
  float GetBrake() const { return m_brake; }
  float GetBrakePedal() const { return m_brake_pedal; }
  float GetHandbrake() const { return m_handbrake; }
  float GetClutchPedal() const { return m_clutch_pedal; }
  bool GetLookBack() const { return m_look_back; }
  float GetLookAxis() const { return m_look_angle; }
  bool IsRighting() const { return m_righting_time > 0.0f; }
  void SetStabilityHelp(int level) { m_stability_help = level; }
  void SetWheelAntiLock(int level);
  void SetWheelTractionControl(int level);
  void SetPowerFactor(float factor) { m_power_factor = factor; }
  void SetConditionBit(uint32_t bit, bool on);

  // ---- Per-tick dynamics ----
  void StepLite();
  void StepHeavy();
  void PostStep();
  // The heavy model's stages, the periodic step of both models and the post-step's parts.
  void StepDrivetrain();
  void StepWheels();
  void StepPeriodic();
  void ApplyArcadeHelps();
  void ApplySimHelp();
  void StepAero();
  void ApplyRightingLift();
  void UpdateWrongWay();
  void UpdateSolidity();
  // Composes m_status_flags from the car's state; the end of a pit stop calls it again so
  // that the flags show the service in the same tick.
  void UpdateStatusFlags();
  int GetPeriodicCount() const { return m_periodic_count; }
  float GetBreakdownDistance() const { return m_breakdown_dist; }   // units of 100 m
  float GetStuckTime() const { return m_stuck_time; }               // s
  // The two front wheels' steering feedback of the last heavy step (0 after a reset).
  float GetSteeringFeedback() const { return m_front_steer_feedback; }
  void ApplyForce(const Vector3D& force, const Vector3D& point) { PhobDyno::ApplyForce(force, point); }

  // ---- Damage, repair and pit tasks ----
  void RaiseEngineDamage(int state) override;
  // True exactly when this call took the slot from below threshold to at or above it.
  bool AddDamage(int slot, float amount, float threshold);
  void ApplyRandomBreakdown(int kind);   // a CarBreakdown
  void RepairDamage();
  void RepairAndRefuel();
  void UpdateDamageEffects();
  bool IsEngineOverheating() const;
  int GetComponentStatus(float* out, int n) const;
  float GetDamage(int slot) const;
  float GetDamageAccum(int slot) const;
  bool IsRepairPending() const { return m_repair_pending; }
  float GetBrakeFailure() const { return m_brake_failure; }
  bool IsPowerSteeringFailed() const { return m_power_steering_failed; }
  // The accumulated damage to the host's records, for the player (after the race).
  void SendDamageReport(int player) const;
  // The pit stop: the record of the car as it stands, the stop's start (with the crew's
  // variation unless no_variation), its timers run down by dt seconds, and its end at once.
  PitTasks* FillPitTasksRecord(PitTasks* out) const;
  void StartPitTasks(const PitTasks* tasks);
  void BeginPitStop(const PitTasks* tasks, bool no_variation);
  float ComputePitStopTime(const PitTasks* tasks, float* pdamage_time, bool no_variation);
  float ComputeRepairTime() const;
  void AdvancePitTasks(float dt);
  void CompletePitTasks();
  void PitPhobStart(int tyre_work, float stop_time) const;
  int GetPitStopPhase() const;

  // ---- Replay record and events ----
  using ReplayPacket = CarReplayPacket;
  // Queues REV_CAR_IMPACT for a damaging contact; impulse (N*s) and point (m) in car axes.
  void QueueImpactEvent(const Vector3D& local_impulse, const Vector3D& local_point) const;
  // Queues the pending backfire as REV_CAR_STATE and replays it at once.
  void RecordBackfire();

  // ---- Drafting ----
  // This car is the one behind: the wake and side draft of the pair with the car ahead.
  void DraftWith(Car* ahead);
  void AddDraftWind(const Vector3D& velocity, float weight) {
    Vector3D::AddScaled(m_draft_wind, m_draft_wind, velocity, weight);
  }

  // ---- Reads ----
  int GetNumber() const { return m_number; }
  const CarEntry& GetEntry() const { return m_entry; }
  const char* GetTag() const { return m_tag; }
  IDeityProxy* GetProxy() const { return m_proxy; }
  const CarLayout* GetLayout() const { return m_layout; }
  Wheel* GetWheels() { return m_wheels; }
  const Wheel* GetWheels() const { return m_wheels; }
  // 0 and 1 front, 2 and 3 rear.
  Wheel& GetWheel(int idx) {
    BG_ASSERT_TEXT(idx >= 0 && idx < WHEELS_PER_CAR, "idx >= 0 && idx < ARRAY_N(m_wheel)");
    return m_wheels[idx];
  }
  Engine& GetEngine() { return m_engine; }
  const Engine& GetEngine() const { return m_engine; }
  const Transmission& GetTransmission() const { return m_transmission; }
  const Clutch& GetClutch() const { return m_clutch_part; }
  const Differential& GetFrontDiff() const { return m_front_diff; }
  const Differential& GetRearDiff() const { return m_rear_diff; }
  const Differential& GetCenterDiff() const { return m_center_diff; }
  const TorqueInput* GetDriveOutput() const { return m_drive_output; }
  int GetNumGears() const { return m_transmission.GetNumGears(); }
  bool IsLocal() const { return m_is_local; }
  const GarageSetup& GetSetup() const { return m_setup; }
  const CarUpgrades& GetUpgrades() const { return m_upgrades; }
  float GetSpeed() const { return m_speed; }
  float GetForwardSpeed() const { return m_forward_speed; }
  float GetSteer() const { return m_steer; }
  float GetEngineThrottle() const { return m_engine.GetSmoothThrottle(); }
  bool IsEngineStalled() const { return m_engine.IsStarterOn(); }
  bool IsEngineDead() const { return m_engine_stopped; }
  int GetEngineDamageState() const { return m_engine.GetDamageState(); }
  float GetMaxPower() const { return m_engine.GetMaxPower(); }
  float GetOilTemperature() const { return m_engine.GetOil().GetTemperature(); }       // K
  float GetWaterTemperature() const { return m_engine.GetCoolant().GetTemperature(); }  // K
  bool IsHeavyPhysics() const { return m_heavy_physics; }
  bool IsHardcore() const { return m_hardcore; }
  bool HasArcadeStabilityHelp() const { return m_arcade_stability_help; }
  bool HasArcadeBrakingHelp() const { return m_arcade_braking_help; }
  float GetSludge() const { return m_sludge; }
  int CountWheelsOnGround() const;
  float GetSolidity() const { return m_solidity; }
  void SetSolidity(float a);
  int GetGear() const { return m_shown_gear; }
  int GetCurrentGear() const { return m_cur_gear; }
  float GetDraftFactor() const { return m_draft_factor; }
  const Vector3D& GetDraftWind() const { return m_draft_wind; }
  float GetFuel() const { return m_fuel; }
  float GetFuelCapacity() const { return m_fuel_capacity; }
  float GetFuelUsePerLap() const;
  // Laps the tank lasts; a car that uses no fuel (wear off) never runs dry, read as the largest
  // float rather than a division by zero.
  float GetFuelLaps() const;
  void SetFuelFraction(float f);
  float GetBaseMass() const { return m_base_mass; }
  float GetWearFactor() const { return m_wear_factor; }
  float GetLocalAccelX() const { return m_g_lat; }
  float GetLocalAccelZ() const { return m_g_long; }
  float GetLocalAccelY() const { return m_g_vert; }
  void GetNosePosition(Vector3D& out) const;
  float GetFrontExtent() const { return m_front_extent; }
  const Vector3D& GetFrontAxle() const { return m_front_axle; }
  const Vector3D& GetRearAxle() const { return m_rear_axle; }
  const Vector3D& GetCenterOfPressure() const { return m_center_of_pressure; }
  const Vector3D& GetEyePoint() const { return m_head_pos; }   // m, car coordinates
  float GetEyePitch() const { return m_head_pitch; }           // rad
  float GetSteerLockSetting() const { return m_layout_steer_lock; }
  float GetSteerOffset() const { return m_steer_offset; }
  float GetSpeedPerRPM() const { return m_speed_per_rpm; }
  float GetFrontSway() const { return m_front_sway; }
  float GetRearSway() const { return m_rear_sway; }
  float GetFrontSwayOffset() const { return m_front_sway_offset; }
  float GetRearSwayOffset() const { return m_rear_sway_offset; }
  float GetSpoiler() const { return m_spoiler; }
  float GetDrag() const { return m_drag; }
  float GetTotalDrag() const { return m_total_drag; }
  float GetLatDrag() const { return m_lat_drag; }
  float GetVertDrag() const { return m_vert_drag; }
  float GetFrontLift() const { return m_front_lift; }
  float GetRearLift() const { return m_rear_lift; }
  float GetRollingResistance() const { return m_rolling_resistance; }
  float GetFuelConsumption() const { return m_fuel_consumption; }
  float GetBreakdownChance() const { return m_breakdown_chance; }
  float GetPowerFactor() const { return m_power_factor; }
  float GetLiteGrip(int axle, int term) const { return m_lite_grip[axle][term]; }
  bool CanBackfire() const { return m_backfire.can_backfire; }
  bool IsTeleported() const { return m_teleported; }
  uint32_t GetCondition() const { return m_condition; }
  const PlaceInfo& GetPlacement() const { return m_placement; }
  IDrivingBackwardsDetector* GetDrivingBackwardsDetector() const { return m_wrong_way; }
  float GetPitStopTimeLeft() const { return m_pit_stop_time + m_pit_damage_time + m_pit_penalty_time; }
  bool IsPerformingPitTasks() const { return GetPitStopTimeLeft() > 0.0f; }
  float GetPitStopTotalTime() const { return m_pit_total_time; }
  void PitPhobEnterPitLane() const;
  void PitPhobLeavePitLane() const;
  void PitPhobNearStall() const;

 protected:
  void Place();
  void SetupExtents();
  void ResetParts();
  void ResetTires();
  void StartFromPlacement();
  void RestartSolidity();
  void QueueRepairEvent() const;
  void RollForBreakdown();
  void ApplyStuckPush();
  // Controls: velocity along the car's Z axis (m/s), and both front wheels' steer angle.
  float ForwardVelocity() const;
  void SteerFrontWheels(float angle);

  IDeityProxy* m_proxy = nullptr;        // from race control at Init
  CarEntry m_entry = {};                 // the creation message's entry
  CarLayout* m_layout = nullptr;         // acquired at Init, released by the destructor
  GarageSetup m_setup = {};
  CarUpgrades m_upgrades = {};
  Volume* m_volume = nullptr;            // owned through the volume list
  Vector3D m_head_pos = ZERO_VECTOR;     // m, car frame
  float m_head_pitch = 0.0f;             // rad
  bool m_repair_pending = false;
  float m_damage_amount[CAR_DAMAGE_SLOTS] = {};         // 0..1 per slot
  float m_damage_amount_accum[CAR_DAMAGE_SLOTS] = {};   // totals for the host's damage report
  float m_brake_failure = 0.0f;          // 0..1
  bool m_power_steering_failed = false;
  bool m_accumulate_damage = false;      // race mode was RM_RACE at the last reset
  Vector3D m_wheel_vectors[WHEELS_PER_CAR] = {};   // m, added to each wheel's attach point
  bool m_body_part_changed = false;
  bool m_damage_dirty = false;
  bool m_look_back = false;
  float m_look_angle = 0.0f;             // look-sideways axis, negative left
  int32_t m_stability_help = 0;          // 0, 1 or 2
  bool m_arcade_stability_help = false;
  bool m_arcade_braking_help = false;
  bool m_hardcore = false;
  float m_steer = 0.0f;                  // -1..1
  float m_solidity = 1.0f;               // 0..1; collides with other cars at >= 0.99
  int32_t m_number = -1;                 // 0..47; -1 once destroyed
  bool m_clutch_help = false;
  bool m_auto_shift = false;
  float m_front_extent = 0.0f;           // m, origin to the front of the body
  // Backfire: whether the car backfires at all (drawn at Init), the throttle-opening ticks,
  // the window's time stamp (s), and the backfire waiting to be recorded with its strength.
  BackfireState m_backfire;
  bool m_is_local = false;               // set by the LocalCar constructor
  float m_drag = 0.0f;                   // N per (m/s)^2
  float m_lat_drag = 0.0f;               // N per (m/s)^2
  float m_vert_drag = 0.0f;              // N per (m/s)^2
  float m_front_lift = 0.0f;             // N per (m/s)^2, blended by the spoiler setting
  float m_rear_lift = 0.0f;              // N per (m/s)^2
  float m_front_spoiler_drag = 0.0f;     // N per (m/s)^2
  float m_rear_spoiler_drag = 0.0f;      // N per (m/s)^2
  float m_front_spoiler_drag_range[2] = {};   // at spoiler setting 0 and 1
  float m_front_lift_range[2] = {};           // at spoiler setting 0 and 1
  Wheel m_wheels[WHEELS_PER_CAR];        // LF, RF, LR, RR
  float m_lite_steer = 0.0f;             // lite steer angle / 35 deg
  Vector3D m_lite_ground_normal = ZERO_VECTOR;
  Engine m_engine;
  Clutch m_clutch_part;
  Transmission m_transmission;
  Differential m_center_diff;            // joins the front and rear differentials
  Differential m_front_diff;             // joins LF and RF
  Differential m_rear_diff;              // joins LR and RR
  TorqueInput* m_drive_output = nullptr; // the differential the transmission drives
  int32_t m_cur_gear = 0;                // -1 reverse, 0 neutral, 1..
  int32_t m_shown_gear = 0;
  float m_rpm = 0.0f;                    // rpm, shown and recorded
  int32_t m_periodic_count = 0;
  float m_breakdown_dist = 0.0f;         // units of 100 m
  Vector3D m_front_axle = ZERO_VECTOR;   // m, car frame
  Vector3D m_rear_axle = ZERO_VECTOR;    // m, car frame
  Vector3D m_center_of_pressure = ZERO_VECTOR;   // m, car frame
  float m_steer_lock = 0.0f;             // rad, in use
  float m_layout_steer_lock = 0.0f;      // rad, of the set-up
  float m_steer_offset = 0.0f;           // rad
  float m_speed_per_rpm = 0.0f;          // m/s per rpm of the transmission output
  float m_front_sway = 0.0f;             // N/m
  float m_rear_sway = 0.0f;              // N/m
  float m_front_sway_offset = 0.0f;      // m, left attach-point height minus right
  float m_rear_sway_offset = 0.0f;       // m
  float m_fuel_capacity = 0.0f;          // l
  float m_spoiler = 0.0f;                // front spoiler setting 0..1
  float m_forward_speed = 0.0f;          // m/s, forward positive
  float m_speed = 0.0f;                  // m/s
  float m_throttle = 0.0f;               // 0..1
  float m_brake = 0.0f;                  // 0..1, after the aids
  float m_brake_pedal = 0.0f;            // 0..1
  float m_handbrake = 0.0f;              // 0..1
  float m_clutch_pedal = 1.0f;           // 0..1, 1 released
  Vector3D m_air_velocity = ZERO_VECTOR; // m/s, car axes
  Vector3D m_draft_wind = ZERO_VECTOR;   // m/s, world, from the drafting pass
  float m_draft_factor = 0.0f;
  float m_fuel = 10.0f;                  // l
  float m_fuel_consumption = 0.0f;       // l per J of engine work
  float m_base_mass = 0.0f;              // kg, without fuel
  bool m_driver_signal = false;
  bool m_low_speed_mode = false;
  mutable bool m_teleported = false;     // the next replay frame is not interpolated;
                                         // cleared by the replay writer
  bool m_engine_stopped = false;
  float m_ghost_time = -100.0f;          // s, start of the solidity fade-in
  float m_righting_time = 0.0f;          // s
  float m_righting_height = 0.0f;        // m
  PitTasks m_pit_tasks = {};
  PlaceInfo m_placement;                 // where the placer put the car at the last reset
  float m_g_lat = 0.0f;                  // g, smoothed, along X
  float m_g_long = 0.0f;                 // g, smoothed, along Z
  float m_g_vert = 0.0f;                 // g, smoothed, along Y
  float m_front_steer_feedback = 0.0f;
  float m_sludge = 1.0f;
  float m_help_yaw = 0.0f;
  float m_help_oversteer = 0.0f;
  int32_t m_help_ground_ticks = 0;
  float m_lite_steer_blend = 1.0f;
  float m_lite_prev_steer = 0.0f;
  float m_lite_grip_blend = 1.0f;
  bool m_heavy_physics = false;          // heavy model; false: lite model
  float m_rolling_resistance = 0.0f;     // N per m/s
  float m_lite_scale = 1.0f;
  float m_total_drag = 0.0f;             // N per (m/s)^2, body and spoilers
  float m_power_factor = 1.0f;
  float m_lite_steer_help = 1.0f;
  float m_damage_drag[CAR_DAMAGE_DRAGS] = {};
  float m_breakdown_chance = 0.0f;       // per 100 m
  float m_lite_grip[2][2] = {};          // per axle (front, rear): slope per N, base grip
  char m_tag[CAR_TAG_SIZE] = {};
  float m_pit_stop_time = 0.0f;          // s, service
  float m_pit_damage_time = 0.0f;        // s, repair
  float m_pit_penalty_time = 0.0f;       // s, penalty
  float m_pit_total_time = 0.0f;         // s, length of the current stop
  float m_stuck_time = 0.0f;             // s
  float m_wear_factor = 1.0f;            // tyre and fuel wear; 0 when wear is off
  IDrivingBackwardsDetector* m_wrong_way = nullptr;   // owned
  uint32_t m_condition = 0;              // CAR_CONDITION_ bits
  GearInfo m_gear_info[CAR_GEAR_INFOS] = {};

  friend void CarDraftBegin(Car* car);
  friend void CarDraftPair(Car* behind, Car* ahead);
  friend void CarDraftEnd(Car* car);
};

// The world box: x or z at or beyond +-5000 m, y at or below -1000 m or at or above 8000 m.
bool IsOutsideWorld(const Vector3D& p);
// The four clamps of the garage set-up applied when a car is built.
void ClampGarageSetup(GarageSetup& setup);

Car* AsCar(PhobRoot* p);
LocalCar* AsLocalCar(Car* c);

void CarModuleBegin();
void CarModuleEnd();
void CarStepAll();
void CarPostStepAll();
// The drafting pass: still air for every car, the pairs, then each car's draft factor.
void CarDraftBegin(Car* car);
void CarDraftPair(Car* behind, Car* ahead);
void CarDraftEnd(Car* car);
int CarCount();
Car* CarGetListed(int index);
const CarTunables& CarGetTunables();
int CarGetDamageMode();
// 0..1, the controller option of the widened low-speed steering lock.
float CarGetLowSpeedSteering();

// The car's replay event hooks.
int CarImpactEventHook(const void* payload, int direction);
int CarRepairEventHook(const void* payload, int direction);
int CarBackfireEventHook(const void* payload, int direction);

// Contacts between cars take back part of their spin; CarDisableAntiTorque clears it for good.
extern bool g_anti_torque;
