// LocalCar: a car that hands its events and its per-tick step to the driver it owns.
#include "vehicle/localcar.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgterrain.h"
#include "drivers/ai.h"
#include "drivers/driver.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"

namespace {

// A car on the ground is probed on one tick in this many, spread over the cars by number.
constexpr int TERRAIN_CHECK_PERIOD_MASK = 31;
// Race control resets a car after more consecutive misses than this.
constexpr int TERRAIN_FAILS_BEFORE_RESET = 10;

}  // namespace

LocalCar::LocalCar(IDriver* driver) : m_driver(driver) { m_is_local = true; }

// The driver goes before the car it drives.
LocalCar::~LocalCar() {
  m_driver->Deactivate();
  BGDelete(m_driver);
  m_driver = nullptr;
}

void LocalCar::Init(const PhobData* data) {
  Car::Init(data);
  m_terrain_fail_count = 0;
  // Cars are built only from car creation records.
  m_driver->Init(this, static_cast<const CarData*>(data));
  m_driver->Activate();
  m_ideal_line = AIGetCarLine(m_number);
  ResyncIdealLine();
}

// The driver starts again from the car's new state.
void LocalCar::Reset() {
  Car::Reset();
  m_driver->Deactivate();
  m_driver->Activate();
  ResyncIdealLine();
  m_terrain_fail_count = 0;
}

void LocalCar::PostRace() {
  Car::PostRace();
  m_driver->PostRace();
}

size_t LocalCar::GetReplaySize(const void* p) const {
  BG_ASSERT_TEXT(p != nullptr, "p != NULL");
  const size_t n = Car::GetReplaySize(p);
  return n + m_driver->GetReplaySize(static_cast<const unsigned char*>(p) + n);
}

void LocalCar::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  size_t na = 0;
  size_t nb = 0;
  Car::ReadReplay(a, b, &na, &nb, t);
  size_t da = 0;
  size_t db = 0;
  m_driver->ReadReplay(static_cast<const unsigned char*>(a) + na,
                       static_cast<const unsigned char*>(b) + nb, &da, &db, t);
  *size_a = na + da;
  *size_b = nb + db;
}

size_t LocalCar::WriteReplay(void* out) const {
  const size_t n = Car::WriteReplay(out);
  return n + m_driver->WriteReplay(static_cast<unsigned char*>(out) + n);
}

void LocalCar::UpdateDriver(Car**) {
  CheckTerrain();
  m_driver->Update();
  UpdateIdealLine();
}

void LocalCar::CheckTerrain() {
  // A car without a number is not in a race (not initialised, or destroyed).
  if (m_number < 0) return;
  if (m_terrain_fail_count == 0 && ((PhysicsGetTick() + m_number) & TERRAIN_CHECK_PERIOD_MASK) != 0) {
    return;
  }
  const Vector3D& origin = GetFrame().origin;
  if (BGTerrainProbe(GetTerrainCookie(), origin.x, origin.z, nullptr, nullptr, nullptr)) {
    m_terrain_fail_count = 0;
    return;
  }
  ++m_terrain_fail_count;
  if (m_terrain_fail_count > TERRAIN_FAILS_BEFORE_RESET) {
    DeityResetCar(this);
    m_terrain_fail_count = 0;
  }
}

void LocalCar::UpdateIdealLine() {
  // Before Init the car has no tracker.
  if (m_ideal_line == nullptr) return;
  const Vector3D& origin = GetModelFrame().origin;
  m_ideal_line->SetTarget(Vec2(origin.x, origin.z));
}

void LocalCar::ResyncIdealLine() {
  UpdateIdealLine();
  // A tracker whose line is not loaded yet has nothing to search (as SetTarget does).
  if (m_ideal_line != nullptr && m_ideal_line->GetHeadSegment() != nullptr) m_ideal_line->FullSearch();
}

void LocalCar::OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other) {
  Car::OnContact(impulse, point, code, other);
  m_driver->OnContact(impulse, point, code, other);
}

void LocalCar::OnTrigger(int trigger_id) {
  Car::OnTrigger(trigger_id);
  m_driver->Notify(trigger_id);
}

void LocalCar::PlaceAt(const Frame& frame, float speed) {
  Car::PlaceAt(frame, speed);
  ResyncIdealLine();
}

void LocalCar::PlaceOnTerrain(const Vector3D& point, const Vec2& heading) {
  Car::PlaceOnTerrain(point, heading);
  ResyncIdealLine();
}

void LocalCar::NotifyLap(int lap, float lap_seconds) {
  Car::NotifyLap(lap, lap_seconds);
  m_driver->OnNewLap(lap, lap_seconds);
}

bool LocalCar::IsDamageEnabled() const {
  return (m_driver->GetFlags() & DRIVER_FLAG_RACE_RULES) != 0;
}

// Status bits of the pit road the car's race-control tracker is on, while the driver is in
// one of its pit phases.
uint16_t LocalCar::GetPitRoadFlags() const {
  if ((m_driver->GetFlags() & (DRIVER_FLAG_PIT_PHASE_A | DRIVER_FLAG_PIT_PHASE_B)) == 0) return 0;
  switch (m_proxy->GetCenterLine()->GetBead().GetPitRoad()) {
    case 1:
      return CAR_STATUS_PIT_ROAD_1;
    case 2:
      return CAR_STATUS_PIT_ROAD_2;
    default:
      return 0;
  }
}

void LocalCar::OnPitTasksFinished() {
  Car::OnPitTasksFinished();
  m_driver->OnPitTasksFinished();
}
