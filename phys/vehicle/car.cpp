// The car: creation from its message, registration, host body, reset and placement, the
// model and wear switches, and the car module's list, tunables and per-tick loops.
#include "vehicle/car.h"

#include <cfloat>

#include "core/bgcardata.h"
#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgopt.h"
#include "core/bgpittasks.h"
#include "core/bgpx.h"
#include "core/bgrandom.h"
#include "core/bgterrain.h"
#include "core/bgvaluefile.h"
#include "core/sarray.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "drivers/driving-backwards.h"
#include "drivers/playcar.h"
#include "presentation/physrepl.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "vehicle/layout.h"
#include "vehicle/localcar.h"
#include "vehicle/volume.h"

namespace {

Car* g_car_list[MAX_CARS];
int g_car_count = 0;
int g_car_damage_mode = 0;
// Kept from race to race: a host without the option leaves the last value.
float g_low_speed_steering = 1.0f;
bool g_fuel_window_logged = false;

// Words of the game options record that the car reads.
constexpr int GAMEOPTS_WORD_DAMAGE_MODE = 1;       // byte 4: 0 none, 1 reduced, 2 full
constexpr int GAMEOPTS_WORD_LAP_COUNT = 5;         // byte 20
constexpr int GAMEOPTS_WORD_PIT_FUEL_WINDOW = 12;  // byte 48

// 1 / g: accelerations in m/s^2 to g.
constexpr float G_PER_METRE_PER_SECOND2 = 0.101936795f;
// Weight of the newest sample in the smoothed accelerations.
constexpr float G_SMOOTHING_NEW = 0.1f;
constexpr float G_SMOOTHING_KEEP = 0.9f;

// The world box (m); a car outside it is put back onto the track.
constexpr float WORLD_HALF_WIDTH = 5000.0f;   // x and z
constexpr float WORLD_FLOOR = -1000.0f;       // y
constexpr float WORLD_CEILING = 8000.0f;      // y

// One car in eight backfires at all: a draw of 0..79 below 10.
constexpr int BACKFIRE_DRAW_RANGE = 80;
constexpr int BACKFIRE_DRAW_BELOW = 10;

// The pit fuel window: a race starts with a little over half the race's fuel.
constexpr float PIT_FUEL_WINDOW_SHARE = 0.51f;

// Start of a rolling start and of a standing car off its stall (rpm).
constexpr float ROLLING_START_RPM = 5000.0f;
constexpr float STANDING_START_RPM = 1000.0f;

// Cars spread their periodic work and breakdown rolls over the field.
constexpr float BREAKDOWN_SPREAD_CARS = 48.0f;

constexpr float GHOST_TIME_SOLID = -100.0f;      // s: solid at once
constexpr float BACKFIRE_TIME_NONE = -1000.0f;   // s
constexpr float TERRAIN_PLACE_LIFT = 0.61f;      // m above the surface along its normal

void SmoothAccel(float& g, const Vector3D& accel, const Vector3D& axis) {
  g = G_SMOOTHING_KEEP * g + G_SMOOTHING_NEW * Vector3D::Dot(accel, axis) * G_PER_METRE_PER_SECOND2;
}

float GetPhysicsTunable(const char* key, float default_value) {
  return BGValueTableGetReal(PhysTaskGetTrackTable(), key, default_value);
}

// The tunables of a track whose table has none of the keys.
constexpr CarTunables DEFAULT_TUNABLES = {
    .arcade_total_yaw_force = 1.0f,
    .arcade_off_throttle = 0.85f,
    .arcade_on_throttle = 0.0f,
    .arcade_brake_oversteer = 1.0f,
    .arcade_oversteer_bias = 0.3f,
    .arcade_sludge = 1.0f,
    .arcade_off_sludge = 1.0f,   // the value read for "arcade_sludge"
    .arcade_drag = 10.0f,
    .arcade_power = 1.0f,
    .arcade_super_brake = 0.0f,
    .sim_lite_lateral_grip = 1.0f,
    .sim_lite_grip = 1.0f,
    .st_hlp_fuel_factor = 1.0f,
    .sim_lite_fuel_factor = 1.0f,
    .sim_lite_power_factor = 1.0f,
};

CarTunables g_tunables = DEFAULT_TUNABLES;

void ReadTunables(CarTunables& t) {
  const CarTunables& d = DEFAULT_TUNABLES;
  t.arcade_total_yaw_force = GetPhysicsTunable("arcade_total_yaw_force", d.arcade_total_yaw_force);
  t.arcade_off_throttle = GetPhysicsTunable("arcade_off_throttle", d.arcade_off_throttle);
  t.arcade_on_throttle = GetPhysicsTunable("arcade_on_throttle", d.arcade_on_throttle);
  t.arcade_brake_oversteer = GetPhysicsTunable("arcade_brake_oversteer", d.arcade_brake_oversteer);
  t.arcade_oversteer_bias = GetPhysicsTunable("arcade_oversteer_bias", d.arcade_oversteer_bias);
  t.arcade_sludge = GetPhysicsTunable("arcade_sludge", d.arcade_sludge);
  t.arcade_off_sludge = GetPhysicsTunable("arcade_off_sludge", t.arcade_sludge);
  t.arcade_drag = GetPhysicsTunable("arcade_drag", d.arcade_drag);
  t.arcade_power = GetPhysicsTunable("arcade_power", d.arcade_power);
  t.arcade_super_brake = GetPhysicsTunable("arcade_super_brake", d.arcade_super_brake);
  t.sim_lite_lateral_grip = GetPhysicsTunable("sim_lite_lateral_grip", d.sim_lite_lateral_grip);
  t.sim_lite_grip = GetPhysicsTunable("sim_lite_grip", d.sim_lite_grip);
  t.st_hlp_fuel_factor = GetPhysicsTunable("st_hlp_fuel_factor", d.st_hlp_fuel_factor);
  t.sim_lite_fuel_factor = GetPhysicsTunable("sim_lite_fuel_factor", d.sim_lite_fuel_factor);
  t.sim_lite_power_factor = GetPhysicsTunable("sim_lite_power_factor", d.sim_lite_power_factor);
}

const ReplayEventHook CAR_EVENT_HOOKS[] = {&CarImpactEventHook, &CarRepairEventHook,
                                           &CarBackfireEventHook};
const int CAR_EVENT_TYPES[] = {REV_CAR_IMPACT, REV_CAR_REPAIR, REV_CAR_STATE};

}  // namespace

bool IsOutsideWorld(const Vector3D& p) {
  return p.x <= -WORLD_HALF_WIDTH || p.x >= WORLD_HALF_WIDTH || p.y <= WORLD_FLOOR ||
         p.y >= WORLD_CEILING || p.z <= -WORLD_HALF_WIDTH || p.z >= WORLD_HALF_WIDTH;
}

// ---- Construction and creation ------------------------------------------------------------

Car::Car() {
  BG_ASSERT(g_car_count >= 0);
  BG_ASSERT(g_car_count < MAX_CARS);
  g_car_list[g_car_count++] = this;
}

// Cars are destroyed only all together, at the world's end, so the last list entry is always
// one of them. The wheels release their tyres and the base deletes the volume.
Car::~Car() {
  m_number = -1;
  if (m_wrong_way != nullptr) BGDelete(m_wrong_way);
  m_wrong_way = nullptr;
  // A car whose initialisation never reached its layout has none to give back.
  if (m_layout != nullptr) CarLayoutRelease(m_layout);
  m_layout = nullptr;
  m_proxy = nullptr;
  --g_car_count;
  BG_ASSERT(g_car_count >= 0);
  BG_ASSERT(g_car_count < MAX_CARS);
  g_car_list[g_car_count] = nullptr;
}

void Car::Init(const PhobData* data) {
  // The record lives in the creation stream; the chassis table's mass and inertia replace the
  // message's, and every reset's set-up reads them from there.
  CarData* car_data = static_cast<CarData*>(const_cast<PhobData*>(data));
  SetWearEnabled(true);
  CarTag(car_data->number, m_tag, CAR_TAG_SIZE);
  m_entry = car_data->entry;
  m_layout = CarLayoutAcquire(static_cast<uint32_t>(m_entry.layout_kind));

  CARDATAWorldGetUpgradesByCarNumber(reinterpret_cast<float*>(&m_upgrades), car_data->number);
  BG_ASSERT(m_upgrades.pitcrew_speed > .1f);
  CARDATAWorldGetSetupByCarNumber(m_setup.value, car_data->number);
  ClampGarageSetup(m_setup);

  m_pit_tasks = PitTasks{};
  for (float& total : m_damage_amount_accum) total = 0.0f;

  const BGValueTable chassis = m_layout->chassis;
  // The base mass, the axle loads and the host body all divide by the mass, and the body's
  // inverse inertia by each moment: none may be zero or negative.
  car_data->mass = BGValueTableMustGetReal(chassis, "mass");   // lb
  BG_ASSERT_TEXT(car_data->mass > 0.0f, "mass > 0");
  car_data->mx = BGValueTableMustGetReal(chassis, "mx");       // lb*ft^2
  BG_ASSERT_TEXT(car_data->mx > 0.0f, "mx > 0");
  car_data->my = BGValueTableMustGetReal(chassis, "my");
  BG_ASSERT_TEXT(car_data->my > 0.0f, "my > 0");
  car_data->mz = BGValueTableMustGetReal(chassis, "mz");
  BG_ASSERT_TEXT(car_data->mz > 0.0f, "mz > 0");

  m_number = car_data->number;
  m_wrong_way = CreateDrivingBackwardsDetector(PhysicsGetDrivingBackwardsScript());
  m_backfire.can_backfire =
      BGRandomRange(RANDOM_STREAM_PHYSICS, 0, BACKFIRE_DRAW_RANGE) < BACKFIRE_DRAW_BELOW;

  PhobDyno::Init(data);

  // Once per car: the tyres a wheel holds stay its own through every set-up change.
  for (int i = 0; i < WHEELS_PER_CAR; ++i) m_wheels[i].SetupTire(this, m_layout, i);

  SetupExtents();
  m_volume = new ("2015-cv", NewTag{}) Volume(this);
  AddVolume(m_volume);

  SetWheelAntiLock(0);
  SetWheelTractionControl(0);
  m_clutch_help = false;
  m_auto_shift = false;
  SetStabilityHelp(0);

  BG_ASSERT(data->size >= sizeof(CarData));
  ApplySetup(car_data);
  ResetState();

  PhysTaskRegisterCar(this, m_number);
  m_proxy = DeityAddCar(this);

  const Vector3D inertia(m_inertia[0], m_inertia[1], m_inertia[2]);
  if (GetType() == PHOB_TYPE_GHOST_CAR) {
    PXCreateGhostCar(m_frame, GetModelOffset());   // a ghost keeps no body id
  } else {
    m_px_id = PXCreateCar(m_frame, m_mass, inertia, GetModelOffset(), this);
  }
}

void Car::SetupExtents() {
  Vector3D min_extents;
  Vector3D max_extents;
  BGValueTableGetVector3D(&min_extents, m_layout->chassis, "min_extents", ZERO_VECTOR);   // in
  BGValueTableGetVector3D(&max_extents, m_layout->chassis, "max_extents", ZERO_VECTOR);   // in
  m_front_extent = max_extents.z * METRES_PER_INCH;   // in -> m
}

// ---- Reset --------------------------------------------------------------------------------

void Car::Place() {
  PlacerPlaceCar(m_placement, m_number, m_entry.kind);
  SetFrame(m_placement.frame);
  BGTerrainUpdateCookie(&m_tc, m_placement.frame.origin.x, m_placement.frame.origin.z);
}

// The state every (re)start begins from; the set-up stays as it is.
void Car::ResetState() {
  m_hardcore = false;
  m_arcade_braking_help = false;
  m_arcade_stability_help = false;
  UpdateAssists();

  m_heavy_physics = false;   // the drivers choose the model after each reset
  m_damage_dirty = true;
  m_body_part_changed = false;
  for (float& drag : m_damage_drag) drag = 0.0f;
  m_pit_tasks = PitTasks{};

  m_engine_stopped = false;
  m_teleported = true;
  m_air_velocity = ZERO_VECTOR;
  m_draft_factor = 0.0f;
  m_backfire.strength = 0.0f;
  m_backfire.pending = false;
  m_backfire.window_time = BACKFIRE_TIME_NONE;
  m_backfire.throttle_open_ticks = 0;
  m_condition = 0;
  m_front_steer_feedback = 0.0f;
  m_sludge = 1.0f;
  m_help_yaw = 0.0f;
  m_help_oversteer = 0.0f;
  m_help_ground_ticks = 0;
  m_lite_steer_blend = 1.0f;
  m_lite_prev_steer = 0.0f;
  m_lite_grip_blend = 1.0f;

  SetSolidity(1.0f);
  MarkCollisionDirty();
  m_ghost_time = GHOST_TIME_SOLID;
  m_righting_time = 0.0f;
  m_righting_height = 0.0f;
  m_low_speed_mode = false;

  m_repair_pending = false;
  for (float& amount : m_damage_amount) amount = 0.0f;
  m_engine.SetMode(ENGINE_HEALTHY);
  m_engine.Reset();

  m_pit_stop_time = 0.0f;
  m_pit_damage_time = 0.0f;
  m_pit_penalty_time = 0.0f;
  m_pit_total_time = 0.0f;
  m_stuck_time = 0.0f;

  Place();

  m_fuel = m_fuel_capacity;
  const GameOpts* opts = PhysicsGetGameOpts();
  if (opts->words[GAMEOPTS_WORD_PIT_FUEL_WINDOW] != 0 && AICanPit() &&
      PhysicsGetRaceMode() == RM_RACE) {
    if (!g_fuel_window_logged) BGLog("car: Using pit fuel window hack");
    g_fuel_window_logged = true;
    const float window = GetFuelUsePerLap() * PIT_FUEL_WINDOW_SHARE *
                         static_cast<float>(opts->words[GAMEOPTS_WORD_LAP_COUNT]);   // l
    // Without wear or without laps there is no fuel to plan: the tank stays full.
    if (window > 0.0f) m_fuel = Min(m_fuel, window);
  }
  SetMass(m_base_mass + m_fuel * FUEL_KG_PER_LITRE);   // l of fuel -> kg

  m_lite_scale = 1.0f;
  m_g_lat = 0.0f;
  m_g_long = 0.0f;
  m_g_vert = 0.0f;
  m_driver_signal = false;
  m_throttle = 0.0f;
  m_brake = 0.0f;
  m_brake_pedal = 0.0f;
  m_handbrake = 0.0f;
  m_clutch_pedal = 1.0f;
  m_steer = 0.0f;
  m_rpm = 0.0f;
  m_cur_gear = 0;
  m_shown_gear = 0;

  m_periodic_count = m_number;
  m_breakdown_dist = static_cast<float>(m_number) / BREAKDOWN_SPREAD_CARS;

  SetGear(1);
  m_forward_speed = 0.0f;
  m_look_angle = 0.0f;
  m_look_back = false;
  m_draft_wind = ZERO_VECTOR;

  ResetParts();
  ResetTires();
  StartFromPlacement();
  m_speed = m_forward_speed;
}

void Car::ResetParts() {
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    m_wheel_vectors[i] = ZERO_VECTOR;
    m_wheels[i].Reset();
  }
  RepairDamage();
  m_engine.Reset();
  if (m_wrong_way != nullptr) m_wrong_way->Reset();
  m_transmission.Reset();
  m_clutch_part.Reset();
  m_center_diff.Reset();
  m_front_diff.Reset();
  m_rear_diff.Reset();
}

void Car::ResetTires() {
  for (Wheel& wheel : m_wheels) wheel.NewTires();
}

// A rolling start runs in first gear at road speed; any other start stands in neutral, idling
// off the stall and still in it.
void Car::StartFromPlacement() {
  if (m_placement.kind == PLACE_GRID) {
    SetVelocity(m_placement.velocity);
    SetAngularVelocity(ZERO_VECTOR);
    m_forward_speed = Vector3D::Dot(m_velocity, m_frame.rotation.row[2]);
    for (Wheel& wheel : m_wheels) {
      const float spin = m_forward_speed / wheel.GetRadius();   // rad/s
      wheel.SetRPM(spin / RAD_PER_SEC_PER_RPM);                // rad/s -> rpm
    }
    SetGear(1);
    m_rpm = ROLLING_START_RPM;
    m_engine.SetRPM(m_rpm);
    m_transmission.SyncToCar(m_cur_gear, m_rpm);
    m_engine.SetWarm();
  } else {
    SetGear(0);
    m_rpm = m_placement.kind != PLACE_STALL ? STANDING_START_RPM : 0.0f;
    m_engine.SetRPM(m_rpm);
    m_transmission.SyncToCar(m_cur_gear, m_rpm);
  }
}

void Car::Reset() {
  if (m_entry.kind == PLAYER_CAR) CARDATAWorldGetSetupByCarNumber(m_setup.value, m_number);
  TERRAINTerrainInvalidateCookie(&m_tc);
  ResetState();
  ApplySetup(static_cast<const CarData*>(m_data));
  PhobDyno::Reset();
  // The base reset cleared what the first pass marked for the host: place again.
  ResetState();
  QueueRepairEvent();
  m_accumulate_damage = PhysicsGetRaceMode() == RM_RACE;
}

void Car::ReloadSetup() {
  const Frame frame = m_frame;
  const Vector3D velocity = m_velocity;
  Reset();
  PXSetModelOffset(m_px_id, GetModelOffset());
  SetFrame(frame);
  SetVelocity(velocity);
}

void Car::QueueRepairEvent() const {
  const int8_t payload[2] = {static_cast<int8_t>(m_number), 0};
  PhysReplayQueueEvent(REV_CAR_REPAIR, payload, sizeof payload);
}

// ---- Placement and teleporting ------------------------------------------------------------

void Car::PlaceAt(const Frame& frame, float speed) {
  TERRAINTerrainInvalidateCookie(&m_tc);
  if (m_wrong_way != nullptr) m_wrong_way->Reset();
  SetFrame(frame);
  Vector3D velocity;
  Vector3D::Scale(velocity, frame.rotation.row[2], speed);
  SetVelocity(velocity);
  SetAngularVelocity(ZERO_VECTOR);
  // The speeds of before the move would read as a sudden change of road speed at the next
  // step (the lite model's inertia term brakes a car placed at 40 m/s to about 27).
  m_forward_speed = Vector3D::Dot(m_velocity, m_frame.rotation.row[2]);
  m_speed = Vector3D::Length(m_velocity);
  SetGear(0);
  m_teleported = true;
  QueueRepairEvent();
}

void Car::PlaceOnTerrain(const Vector3D& point, const Vec2& heading) {
  TERRAINTerrainInvalidateCookie(&m_tc);
  if (m_wrong_way != nullptr) m_wrong_way->Reset();
  Vector3D surface = point;
  Vector3D normal(0.0f, 1.0f, 0.0f);
  int surface_code = 0;
  BGTerrainProbePoint(&m_tc, &surface, &normal, &surface_code);
  const Vector3D ahead(heading.x, 0.0f, heading.y);
  Frame frame;
  frame.rotation.row[1] = normal;
  Vector3D::Cross(frame.rotation.row[0], normal, ahead);
  frame.rotation.row[0].Normalize();
  Vector3D::Cross(frame.rotation.row[2], frame.rotation.row[0], normal);
  frame.rotation.row[2].Normalize();
  Vector3D::AddScaled(frame.origin, surface, normal, TERRAIN_PLACE_LIFT);
  SetFrame(frame);
  SetVelocity(ZERO_VECTOR);
  SetAngularVelocity(ZERO_VECTOR);
  RestartSolidity();
}

void Car::TeleportTo(const CarState& state) {
  SetFrame(state.frame);
  m_placement.velocity = state.velocity;
  SetVelocity(m_placement.velocity);
  SetAngularVelocity(ZERO_VECTOR);
  m_forward_speed = Vector3D::Dot(m_velocity, m_frame.rotation.row[2]);
  m_speed = Vector3D::Length(m_velocity);
  for (Wheel& wheel : m_wheels) wheel.ClearContact();
  RestartSolidity();
}

void Car::ForceSolid() {
  m_ghost_time = GHOST_TIME_SOLID;
  m_condition = 0;
  if (m_wrong_way != nullptr) m_wrong_way->Reset();
  m_solidity = 1.0f;
  MarkCollisionDirty();
}

// The car goes through other cars until its solidity has faded in again.
void Car::RestartSolidity() {
  m_rpm = 0.0f;
  m_solidity = 0.0f;
  MarkCollisionDirty();
  m_ghost_time = PhysicsGetElapsedSeconds();
  m_teleported = true;
  SetGear(0);
  QueueRepairEvent();
}

// ---- Model and wear switches --------------------------------------------------------------

void Car::SetHeavyPhysics(bool on) {
  if (on != m_heavy_physics) {
    if (on) {
      // The heavy model takes over with the wheels rolling at road speed.
      const float road_speed = Vector3D::Dot(m_velocity, m_frame.rotation.row[2]);   // m/s
      for (Wheel& wheel : m_wheels) {
        const float spin = road_speed / wheel.GetRadius();   // rad/s
        wheel.SetRPM(spin / RAD_PER_SEC_PER_RPM);           // rad/s -> rpm
      }
      m_transmission.SyncToCar(m_cur_gear, m_rpm);
    } else {
      for (Wheel& wheel : m_wheels) wheel.ResetCamber();
    }
  }
  m_heavy_physics = on;
}

void Car::SetWearEnabled(bool on) {
  m_wear_factor = on ? PhysicsGetWearFactor() : 0.0f;
  for (Wheel& wheel : m_wheels) wheel.SetWearEnabled(on);
}

// ---- Per tick -----------------------------------------------------------------------------

void Car::PostTick() {
  SmoothAccel(m_g_lat, m_accel, m_frame.rotation.row[0]);
  SmoothAccel(m_g_long, m_accel, m_frame.rotation.row[2]);
  SmoothAccel(m_g_vert, m_accel, m_frame.rotation.row[1]);
  UpdateDamageEffects();
  PhobDyno::PostTick();
}

bool Car::IsInBounds() const { return !IsOutsideWorld(GetPosition()); }

void Car::RenormalizeIfNoPX() {
  if (!HasPXObject()) Matrix3::Orthonormalize(m_frame.rotation);
}

// ---- Small operations ---------------------------------------------------------------------

bool Car::IsCarType(uint32_t type) {
  switch (type) {
    case PHOB_TYPE_GHOST_CAR:
    case PHOB_TYPE_AI_CAR:
    case PHOB_TYPE_NETWORK_CAR:
    case PHOB_TYPE_PLAYER_CAR:
    case PHOB_TYPE_PACE_CAR:
    case PHOB_TYPE_WRECK:
      return true;
    default:
      return false;
  }
}

void Car::SetSolidity(float a) {
  BG_ASSERT(a >= 0.0f && a <= 1.0f);
  m_solidity = a;
}

void Car::SetConditionBit(uint32_t bit, bool on) {
  if (on) {
    m_condition |= bit;
  } else {
    m_condition &= ~bit;
  }
}

void Car::SetFuelFraction(float f) { m_fuel = Clamp(f * m_fuel_capacity, 0.0f, m_fuel_capacity); }

float Car::GetFuelUsePerLap() const { return AIFuelPerLap(m_fuel_capacity) * m_wear_factor; }

float Car::GetFuelLaps() const {
  const float per_lap = GetFuelUsePerLap();
  return per_lap > 0.0f ? Min(m_fuel / per_lap, FLT_MAX) : FLT_MAX;
}

int Car::CountWheelsOnGround() const {
  int count = 0;
  for (const Wheel& wheel : m_wheels) count += wheel.IsOnGround() ? 1 : 0;
  return count;
}

void Car::GetNosePosition(Vector3D& out) const {
  Vector3D::AddScaled(out, m_model_frame.origin, m_model_frame.rotation.row[2], m_front_extent);
}

Car* AsCar(PhobRoot* p) {
  return p != nullptr && Car::IsCarType(p->GetType()) ? static_cast<Car*>(p) : nullptr;
}

LocalCar* AsLocalCar(Car* c) {
  return c != nullptr && c->IsLocal() ? static_cast<LocalCar*>(c) : nullptr;
}

// ---- The car module -----------------------------------------------------------------------

void CarModuleBegin() {
  g_car_count = 0;
  MemZero(g_car_list, sizeof(g_car_list));
  g_car_damage_mode = PhysicsGetGameOpts()->words[GAMEOPTS_WORD_DAMAGE_MODE];
  // A list begun with no race being set up (the track's table not read) has no replay, no
  // track tunables and no controller options to join: it only starts empty.
  if (PhysTaskGetTrackTable() == nullptr) return;
  WheelModuleBegin();
  for (int i = 0; i < ARRAY_N(CAR_EVENT_HOOKS); ++i)
    PhysReplayInstallEventHook(CAR_EVENT_TYPES[i], CAR_EVENT_HOOKS[i]);
  ReadTunables(g_tunables);
  OPTOptionsGetControllerReal(0, "low_speed_steering", &g_low_speed_steering);
  g_low_speed_steering = Clamp(g_low_speed_steering, 0.0f, 1.0f);
}

// Every hook the begin installed goes, so that the next race's begin finds its slots free.
void CarModuleEnd() {
  for (ReplayEventHook hook : CAR_EVENT_HOOKS) PhysReplayRemoveEventHook(hook);
  WheelModuleEnd();
}

void CarStepAll() {
  HybridDriversUpdate();
  AIDriverTick();
  SimpleArray<Car*, MAX_CARS> lite("CarStepAll/lite");
  SimpleArray<Car*, MAX_CARS> heavy("CarStepAll/heavy");
  const int count = g_car_count;
  for (int i = 0; i < count; ++i) {
    Car* car = g_car_list[i];
    (car->IsHeavyPhysics() ? heavy : lite).Add(car);
  }
  for (int i = 0; i < lite.Count(); ++i) lite[i]->StepLite();
  for (int i = 0; i < heavy.Count(); ++i) heavy[i]->StepHeavy();
}

void CarPostStepAll() {
  const int count = g_car_count;
  for (int i = 0; i < count; ++i) g_car_list[i]->PostStep();
  DeityUpdateCars(PhysicsGetTick());
  for (int i = 0; i < count; ++i) g_car_list[i]->UpdateDriver(g_car_list);
}

int CarCount() { return g_car_count; }

Car* CarGetListed(int index) {
  BG_ASSERT(index >= 0 && index < g_car_count);
  return g_car_list[index];
}

const CarTunables& CarGetTunables() { return g_tunables; }
int CarGetDamageMode() { return g_car_damage_mode; }
float CarGetLowSpeedSteering() { return g_low_speed_steering; }

// The host's pit crew hears where the car is on the pit lane.
void Car::PitPhobEnterPitLane() const { PITTASKSPitPhobEnterPitLane(GetNumber()); }

void Car::PitPhobLeavePitLane() const { PITTASKSPitPhobLeavePitLane(GetNumber()); }

void Car::PitPhobNearStall() const { PITTASKSPitPhobNearStall(GetNumber()); }
