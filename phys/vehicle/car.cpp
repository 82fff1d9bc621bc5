// The car: creation from its message, registration, host body, reset and placement, and the
// car module's list and per-tick loops.
#include "vehicle/car.h"

#include "core/bgcardata.h"
#include "core/bgmem.h"
#include "core/bgpx.h"
#include "core/bgterrain.h"
#include "core/physics.h"
#include "core/sarray.h"
#include "drivers/aicar.h"
#include "drivers/playcar.h"
#include "race/ndeity.h"
#include "vehicle/localcar.h"
#include "vehicle/volume.h"

namespace {

Car* g_car_list[MAX_CARS];
int g_car_count = 0;

// 1 / g: accelerations in m/s^2 to g.
constexpr float G_PER_METRE_PER_SECOND2 = 0.101936795f;
// Weight of the newest sample in the smoothed accelerations.
constexpr float G_SMOOTHING_NEW = 0.1f;
constexpr float G_SMOOTHING_KEEP = 0.9f;

// The world box (m); a car outside it is put back onto the track.
constexpr float WORLD_HALF_WIDTH = 5000.0f;   // x and z
constexpr float WORLD_FLOOR = -1000.0f;       // y
constexpr float WORLD_CEILING = 8000.0f;      // y

void SmoothAccel(float& g, const Vector3D& accel, const Vector3D& axis) {
  g = G_SMOOTHING_KEEP * g + G_SMOOTHING_NEW * Vector3D::Dot(accel, axis) * G_PER_METRE_PER_SECOND2;
}

}  // namespace

bool IsOutsideWorld(const Vector3D& p) {
  return p.x <= -WORLD_HALF_WIDTH || p.x >= WORLD_HALF_WIDTH || p.y <= WORLD_FLOOR ||
         p.y >= WORLD_CEILING || p.z <= -WORLD_HALF_WIDTH || p.z >= WORLD_HALF_WIDTH;
}

// ---- The car ------------------------------------------------------------------------------

Car::Car() {
  BG_ASSERT(g_car_count >= 0);
  BG_ASSERT(g_car_count < MAX_CARS);
  g_car_list[g_car_count++] = this;
}

Car::~Car() {
  m_number = -1;
  m_proxy = nullptr;
  --g_car_count;
  BG_ASSERT(g_car_count >= 0);
  BG_ASSERT(g_car_count < MAX_CARS);
  // Cars are destroyed only all together, so the last entry is always one of them.
  g_car_list[g_car_count] = nullptr;
}

void Car::Init(const PhobData* data) {
  const CarData* car_data = static_cast<const CarData*>(data);
  CarTag(car_data->number, m_tag, CAR_TAG_SIZE);
  m_entry = car_data->entry;

  float upgrades[CAR_UPGRADE_FLOATS];
  CARDATAWorldGetUpgradesByCarNumber(upgrades, car_data->number);
  MemCopy(&m_upgrades, upgrades, sizeof(m_upgrades));
  BG_ASSERT(m_upgrades.pitcrew_speed > .1f);
  CARDATAWorldGetSetupByCarNumber(m_setup.value, car_data->number);

  m_number = car_data->number;
  // Mass and inertia come from the message until the layout's chassis table overrides them.
  PhobDyno::Init(data);

  m_volume = new ("2015-cv", NewTag{}) Volume(this);
  AddVolume(m_volume);

  BG_ASSERT(data->size >= sizeof(CarData));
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

void Car::Reset() {
  if (m_entry.kind == PLAYER_CAR) CARDATAWorldGetSetupByCarNumber(m_setup.value, m_number);
  TERRAINTerrainInvalidateCookie(&m_tc);
  ResetState();
  PhobDyno::Reset();
  // The base reset cleared the dirty bits of the placement: place again.
  ResetState();
}

// The state every (re)start begins from. Runs before and after the base reset.
void Car::ResetState() {
  m_teleported = true;
  m_draft_factor = 0.0f;
  SetSolidity(1.0f);
  MarkCollisionDirty();
  Place();
  m_g_lat = 0.0f;
  m_g_long = 0.0f;
  m_g_vert = 0.0f;
  m_throttle = 0.0f;
  m_brake = 0.0f;
  m_brake_pedal = 0.0f;
  m_handbrake = 0.0f;
  m_clutch_pedal = 1.0f;
  m_steer = 0.0f;
  m_rpm = 0.0f;
  m_cur_gear = 0;
  m_shown_gear = 0;
  m_forward_speed = 0.0f;
  m_draft_wind = ZERO_VECTOR;
  if (m_placement.kind == PLACE_GRID) {   // rolling start
    SetVelocity(m_placement.velocity);
    SetAngularVelocity(ZERO_VECTOR);
    m_forward_speed = Vector3D::Dot(m_velocity, m_frame.rotation.row[2]);
  }
  m_speed = m_forward_speed;
}

void Car::Place() {
  PlacerPlaceCar(m_placement, m_number, m_entry.kind);
  SetFrame(m_placement.frame);
  BGTerrainUpdateCookie(&m_tc, m_placement.frame.origin.x, m_placement.frame.origin.z);
}

void Car::PostTick() {
  SmoothAccel(m_g_lat, m_accel, m_frame.rotation.row[0]);
  SmoothAccel(m_g_long, m_accel, m_frame.rotation.row[2]);
  SmoothAccel(m_g_vert, m_accel, m_frame.rotation.row[1]);
  PhobDyno::PostTick();
}

void Car::ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                            PhobRoot* other) {
  Vector3D impulse;
  Vector3D::Scale(impulse, force, SECONDS_PER_TICK);
  OnContact(impulse, point, code, AsCar(other));
  PhobDyno::ApplyContactForce(force, point, code, other);
}

void Car::OnContact(const Vector3D&, const Vector3D&, int, Car*) {}

void Car::PlaceAt(const Frame& frame, float speed) {
  TERRAINTerrainInvalidateCookie(&m_tc);
  SetFrame(frame);
  Vector3D velocity;
  Vector3D::Scale(velocity, frame.rotation.row[2], speed);
  SetVelocity(velocity);
  SetAngularVelocity(ZERO_VECTOR);
  m_teleported = true;
}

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

void Car::SetFuelFraction(float f) { m_fuel = Clamp(f * m_fuel_capacity, 0.0f, m_fuel_capacity); }

void Car::ReloadSetup() {
  const Frame frame = m_frame;
  const Vector3D velocity = m_velocity;
  Reset();
  PXSetModelOffset(m_px_id, GetModelOffset());
  SetFrame(frame);
  SetVelocity(velocity);
}

void Car::RenormalizeIfNoPX() {
  if (!HasPXObject()) Matrix3::Orthonormalize(m_frame.rotation);
}

bool Car::IsInBounds() const { return !IsOutsideWorld(GetPosition()); }

// The lite and heavy models and the post-step arrive with the drivetrain and the wheels.
void Car::StepLite() {}
void Car::StepHeavy() {}
void Car::PostStep() {}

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
}

void CarModuleEnd() {}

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

// The drafting pass: each tick starts every car with still air; the wind of the cars ahead
// and the drafting factor come with the drafting model.
void CarDraftBegin(Car* car) { car->m_draft_wind = ZERO_VECTOR; }
void CarDraftPair(Car*, Car*) {}
void CarDraftEnd(Car*) {}

int CarCount() { return g_car_count; }

Car* CarGetListed(int index) {
  BG_ASSERT(index >= 0 && index < g_car_count);
  return g_car_list[index];
}
