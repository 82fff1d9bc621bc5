// A driver for tests: it holds the controls a test sets and puts them on its car once per
// tick, as a driver's tick does before the cars' step. The car does not own it: a race run in
// one process (in_process_race.h) binds it to a car after the start and applies it from the
// loop's hook between the begin-tick and section B. Binding disconnects the car's own driver,
// so that the computer drivers' scheduler leaves the car to the test (until the car is reset),
// and takes off the driving aids that driver had set.
//
//   TestDriver driver;
//   driver.Bind(FindCar(0));
//   driver.controls.throttle = 1.0f;
//   race.before_cars = [&] { driver.Apply(); };
#pragma once

#include "drivers/driver.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace test_support {

class TestDriver : public NullDriver {
 public:
  struct Controls {
    bool heavy = true;         // the heavy model; false: the lite model
    bool hardcore = true;      // no helps at all
    bool auto_clutch = true;
    bool auto_shift = true;    // the car chooses the gear; otherwise `gear` is engaged
    int gear = 0;              // -1 reverse, 0 neutral, 1..
    float steer = 0.0f;        // -1..1 of the lock, positive toward +X
    float throttle = 0.0f;     // 0..1
    float brake = 0.0f;        // 0..1
    float handbrake = 0.0f;    // 0..1
    float clutch = 1.0f;       // 1 released
  };

  void Bind(Car* car) {
    m_car = car;
    if (LocalCar* local = AsLocalCar(car)) local->GetDriver()->Deactivate();
    // The aids as a car has them before any driver sets them.
    car->SetStabilityHelp(0);
    car->SetWheelAntiLock(0);
    car->SetWheelTractionControl(0);
  }
  Car* GetCar() const { return m_car; }
  void Update() override { Apply(); }

  void Apply() {
    if (m_car == nullptr) return;
    Car& car = *m_car;
    car.SetHeavyPhysics(controls.heavy);
    if (car.IsHardcore() != controls.hardcore) car.SetHardcoreMode(controls.hardcore);
    car.SetAutoClutch(controls.auto_clutch);
    car.SetAutoShift(controls.auto_shift);
    car.SetSteer(controls.steer);
    car.SetThrottle(controls.throttle);
    car.SetBrake(controls.brake);
    car.SetHandbrake(controls.handbrake);
    car.SetClutch(controls.clutch);
    if (controls.auto_shift && controls.auto_clutch) {
      car.AutoShift();
    } else if (car.GetCurrentGear() != controls.gear) {
      car.SetGear(controls.gear);
    }
  }

  Controls controls;
};

}  // namespace test_support
