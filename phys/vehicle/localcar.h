// LocalCar: a car driven by a driver object (computer, player, hybrid, pace-car or network
// driver). The car owns its driver and hands it its contacts, triggers and per-tick step.
#pragma once

#include "vehicle/car.h"

class IDriver;

class LocalCar : public Car {
 public:
  // Takes ownership of the driver (a named allocation; freed with the car).
  explicit LocalCar(IDriver* driver);
  void Init(const PhobData* data) override;
  ~LocalCar() override;
  void Reset() override;
  void PostRace() override;
  void UpdateDriver(Car** all_cars) override;
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other) override;
  void OnTrigger(int trigger_id) override;
  void NotifyFinish(int place, float value) override;
  void OnPitTasksFinished() override;

  IDriver* GetDriver() const { return m_driver; }

 private:
  IDriver* m_driver;
};
