#include "sim/pxnotify.h"

#include "core/bgpx.h"
#include "core/exportutil.h"
#include "sim/phystask.h"
#include "vehicle/car.h"

// The host hands back whatever pointer it holds; one that is stale (a car of an earlier race)
// or foreign is found by its address among this race's cars before its type is read.
Car* PXCheckedCar(void* p) {
  const bool is_car =
      p == nullptr || (PhysTaskIsLiveCar(p) && Car::IsCarType(static_cast<Car*>(p)->GetType()));
  BG_ASSERT_TEXT(is_car, "c == NULL || Car::IsCarType(c->GetType())");
  return static_cast<Car*>(p);
}

PHYS_EXPORT void PhysPXNotifyContact(void* owner, const PhysVec3* impulse, const PhysVec3* point,
                                     int code, void* other) {
  GuardedExport([&] {
    Car* car = PXCheckedCar(owner);
    BG_ASSERT_TEXT(car != nullptr, "car != NULL");
    Car* other_car = PXCheckedCar(other);
    BG_ASSERT_TEXT(impulse != nullptr, "impulse != NULL");
    BG_ASSERT_TEXT(point != nullptr, "point != NULL");
    car->OnContact(*AsVector3D(impulse), *AsVector3D(point), code, other_car);
  });
}

PHYS_EXPORT void PhysPXNotifyTrigger(void* owner, int trigger_id) {
  GuardedExport([&] {
    Car* car = PXCheckedCar(owner);
    BG_ASSERT_TEXT(car != nullptr, "car != NULL");
    car->OnTrigger(trigger_id);
  });
}

PHYS_EXPORT void PhysPXUpdatePXObject(void* owner, const PXFrame* pose, const PhysVec3* velocity,
                                      const PhysVec3* angular_velocity) {
  GuardedExport([&] {
    Car* car = PXCheckedCar(owner);
    BG_ASSERT_TEXT(car != nullptr, "car != NULL");
    BG_ASSERT_TEXT(pose != nullptr, "pose != NULL");
    BG_ASSERT_TEXT(velocity != nullptr, "velocity != NULL");
    BG_ASSERT_TEXT(angular_velocity != nullptr, "angular_velocity != NULL");
    const Frame frame = FrameFromPXFrame(*pose);
    car->SetStateFromPX(frame, *AsVector3D(velocity), *AsVector3D(angular_velocity));
  });
}
