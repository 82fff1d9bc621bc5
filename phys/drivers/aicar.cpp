#include "drivers/aicar.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "sim/phystask.h"
#include "vehicle/car.h"

namespace {

// The computer driver of each car number. File-local: the player's hybrid drivers keep a
// table of the same name in their own module.
AIDriver* g_drivers[MAX_CARS] = {};

}  // namespace

AIDriver::~AIDriver() {
  for (AIDriver*& slot : g_drivers)
    if (slot == this) slot = nullptr;
}

void AIDriver::Init(Car* car, const CarData* data) {
  NullDriverOf::Init(car, data);
  const int number = car->GetNumber();
  BG_ASSERT(number >= 0 && number < MAX_CARS);
  g_drivers[number] = this;
}

bool AIDriver::GotoPit(const char* reason, int kind) {
  (void)kind;
  BGLog("%s: GotoPit(%s)", m_car != nullptr ? m_car->GetTag() : "!BAD", reason);
  // Without a pit strategy there is no state in which a stop is taken.
  return false;
}

// The kind of stop race control asks for.
void AIDriver::RequestPit() { GotoPit("IRaceDriver req", 2); }

float AIDriver::GetForwardSpeed() const {
  return Vector3D::Dot(m_car->GetFrame().rotation.row[2], m_car->GetVelocity());
}

AIDriver* AIDriverCreate() { return new ("AIDriver", NewTag{}) AIDriver(); }

LocalCar* AICarCreate() { return new ("LocalCar (ai)", NewTag{}) LocalCar(AIDriverCreate()); }

void AIDriverTick() {}

AIDriver* AIDriverGetByCar(int car) {
  if (car < 0 || car >= MAX_CARS) return nullptr;
  return g_drivers[car];
}
