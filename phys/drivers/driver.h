// The driver interfaces: IDriver is what drives a LocalCar (computer, player, hybrid, pace-car,
// auxiliary and network drivers implement it); the car owns its driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"

class Car;
class PhobRoot;
struct PhobData;

// Bits of IDriver::GetFlags.
enum : uint32_t {
  DRIVER_FLAG_PIT_PHASE_A = 0x04,
  DRIVER_FLAG_PIT_PHASE_B = 0x08,
  DRIVER_FLAG_RACE_RULES = 0x20,   // the race's damage and wrong-way rules apply
};

// Car events sent to drivers through IDriver::Notify (the host's trigger ids pass the same way).
constexpr int CAR_EVENT_LEFT_PIT_ROAD = 1006;

class IDriver {
 public:
  virtual ~IDriver() = default;
  virtual void Init(Car* car, const PhobData* data) = 0;
  virtual uint32_t GetFlags() const = 0;
  virtual size_t GetReplaySize(const void* record) const = 0;
  virtual void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) = 0;
  virtual size_t WriteReplay(void* out) const = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void Update() = 0;
  virtual void PostRace() = 0;
  virtual void OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other) = 0;
  virtual void Notify(int code) = 0;
  virtual void OnFinish(int place, float value) = 0;
  virtual void OnPitTasksFinished() = 0;
};

// A driver that does nothing: the base of the least drivers and of test drivers.
class NullDriver : public IDriver {
 public:
  void Init(Car* car, const PhobData*) override { m_car = car; }
  uint32_t GetFlags() const override { return 0; }
  size_t GetReplaySize(const void*) const override { return 0; }
  void ReadReplay(const void*, const void*, size_t* size_a, size_t* size_b, float) override {
    *size_a = 0;
    *size_b = 0;
  }
  size_t WriteReplay(void*) const override { return 0; }
  void Activate() override {}
  void Deactivate() override {}
  void Update() override {}
  void PostRace() override {}
  void OnContact(const Vector3D&, const Vector3D&, int, Car*) override {}
  void Notify(int) override {}
  void OnFinish(int, float) override {}
  void OnPitTasksFinished() override {}

 protected:
  Car* m_car = nullptr;
};
