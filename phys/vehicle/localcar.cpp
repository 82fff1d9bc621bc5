// LocalCar: a car that hands its events and its per-tick step to the driver it owns.
#include "vehicle/localcar.h"

#include "core/bgmem.h"
#include "drivers/driver.h"

LocalCar::LocalCar(IDriver* driver) : m_driver(driver) { m_is_local = true; }

LocalCar::~LocalCar() {
  m_driver->Deactivate();
  BGDelete(m_driver);
  m_driver = nullptr;
}

void LocalCar::Init(const PhobData* data) {
  Car::Init(data);
  m_driver->Init(this, data);
  m_driver->Activate();
}

// The driver starts again from the car's new state.
void LocalCar::Reset() {
  Car::Reset();
  m_driver->Deactivate();
  m_driver->Activate();
}

void LocalCar::PostRace() {
  Car::PostRace();
  m_driver->PostRace();
}

void LocalCar::UpdateDriver(Car**) { m_driver->Update(); }

void LocalCar::OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other) {
  Car::OnContact(impulse, point, code, other);
  m_driver->OnContact(impulse, point, code, other);
}

void LocalCar::OnTrigger(int trigger_id) {
  Car::OnTrigger(trigger_id);
  m_driver->Notify(trigger_id);
}

void LocalCar::NotifyFinish(int place, float value) {
  Car::NotifyFinish(place, value);
  m_driver->OnFinish(place, value);
}

void LocalCar::OnPitTasksFinished() {
  Car::OnPitTasksFinished();
  m_driver->OnPitTasksFinished();
}
