// The computer driver (AIDriver) and the computer cars: the factory of the AI car, the driver's
// registration by car number, and the scheduler entry that steps the computer drivers, half of
// the field per tick, then the auxiliary and network drivers.
#pragma once

#include "drivers/driver.h"
#include "vehicle/localcar.h"

class AIDriver : public NullDriverOf<IRaceDriver> {
 public:
  ~AIDriver() override;
  // Registers the driver under its car's number.
  void Init(Car* car, const CarData* data) override;
  void TakeOverForPit(int pit_road) override { (void)pit_road; }
  void RequestPit() override;
  void CancelPit() override {}
  bool WillPit() const override { return false; }
  // Asks for a pit stop for the reason given; false when the driver declines in its present
  // state. kind: 0 scenario, 2 a race driver's request.
  bool GotoPit(const char* reason, int kind);
  // m/s: the car's velocity along its forward row.
  float GetForwardSpeed() const;
  Car* GetCar() const { return m_car; }
};

AIDriver* AIDriverCreate();
// Creator of the phob type PHOB_TYPE_AI_CAR: a new, not yet initialised computer car.
LocalCar* AICarCreate();
void AIDriverTick();
// The computer driver of the car, or null for a number outside 0..47 or a car without one.
AIDriver* AIDriverGetByCar(int car);
