// The car's replay record and its replay events. Until the car's own record arrives it keeps
// the record of its body; the hooks consume their events' payloads.
#include "vehicle/car.h"

namespace {

// Payload bytes of the car's replay events.
constexpr int CAR_IMPACT_EVENT_BYTES = 20;
constexpr int CAR_REPAIR_EVENT_BYTES = 2;
constexpr int CAR_STATE_EVENT_BYTES = 32;

}  // namespace

size_t Car::GetReplaySize(const void* record) const { return PhobDyno::GetReplaySize(record); }

void Car::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  PhobDyno::ReadReplay(a, b, size_a, size_b, t);
}

size_t Car::WriteReplay(void* out) const { return PhobDyno::WriteReplay(out); }

int CarImpactEventHook(const void*, int) { return CAR_IMPACT_EVENT_BYTES; }
int CarRepairEventHook(const void*, int) { return CAR_REPAIR_EVENT_BYTES; }
int CarBackfireEventHook(const void*, int) { return CAR_STATE_EVENT_BYTES; }
