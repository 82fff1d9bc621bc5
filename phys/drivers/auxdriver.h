// Auxiliary drivers: drivers that wrap a computer driver and that the computer drivers'
// scheduler steps once per tick after the computer drivers of the tick, in the order they were
// initialised. The pace car's driver is the one that exists; it also takes the commands pit in
// and pit out, which whoever holds the pace car's driver may give.
#pragma once

#include "drivers/aicar.h"
#include "drivers/driver.h"

// A driver that lets its computer driver drive and takes its own step from the scheduler.
class AuxDriver : public Updatable_IDriver {
 public:
  ~AuxDriver() override;
  // The computer driver's Init, then the driver joins the auxiliary drivers.
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override { m_ai.ResyncAfterSkip(); }
  uint32_t GetFlags() const override { return m_ai.GetFlags(); }
  size_t GetReplaySize(const void* record) const override { return m_ai.GetReplaySize(record); }
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override {
    m_ai.ReadReplay(a, b, size_a, size_b, t);
  }
  size_t WriteReplay(void* out) const override { return m_ai.WriteReplay(out); }
  void Activate() override { m_ai.Activate(); }
  void Deactivate() override { m_ai.Deactivate(); }
  void Update() override { m_ai.Update(); }
  void ResetState() override { m_ai.ResetState(); }
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                 PhobRoot* other) override {
    m_ai.OnContact(impulse, point, code, other);
  }
  void Notify(int code) override { m_ai.Notify(code); }
  void UpdateAux() override {}

  // The pace car's commands, when this driver takes them.
  virtual IPaceCar* AsPaceCar() { return nullptr; }

 protected:
  AIDriver m_ai;
};

// The pace car's driver: parks, and leaves or returns to its place when told.
class PaceCarDriver : public IPaceCar, public AuxDriver {
 public:
  enum : int { PACE_COMMAND_NONE = 0, PACE_COMMAND_PIT_IN = 1, PACE_COMMAND_PIT_OUT = 2 };

  ~PaceCarDriver() override;
  void Init(Car* car, const CarData* data) override;
  // The computer driver's flags, with the pit phase 0x04 while it is parked.
  uint32_t GetFlags() const override;
  void Activate() override;
  void ResetState() override;
  // A pace car has no pit service; race control asks only race cars.
  PitTasks* GetPitTasks(PitTasks* out) override;
  void PitIn() override;
  void PitOut() override;
  // A pit-in command unless already in its pit area; a pit-out once it is parked (it waits).
  void UpdateAux() override;
  IPaceCar* AsPaceCar() override { return this; }

  int GetCommand() const { return m_command; }

 private:
  Car* m_car = nullptr;
  int m_command = PACE_COMMAND_NONE;
  int m_car_num = -1;
  bool m_ok = true;
};

// Every auxiliary driver's step, in table order.
void AuxDriversUpdate();
// The pace car's commands; null without a pace car.
IPaceCar* AIGetPaceCar();
// Creator of the phob type PHOB_TYPE_PACE_CAR.
LocalCar* PaceCarCreate();
