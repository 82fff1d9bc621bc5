// LocalCar: a car driven by a driver object (computer, player, hybrid, pace-car or network
// driver). The car owns its driver and hands it its contacts, triggers and per-tick step; it
// keeps the car's ideal-line tracker on the car and has race control put the car back on the
// track when it has left the host's terrain for good.
#pragma once

#include "vehicle/car.h"

class IDriver;
class IdealLine;

class LocalCar : public Car {
 public:
  // Takes ownership of the driver (a named allocation; freed with the car).
  explicit LocalCar(IDriver* driver);
  void Init(const PhobData* data) override;
  ~LocalCar() override;
  void Reset() override;
  void PostRace() override;
  // The record is the car's followed directly by the driver's bytes.
  size_t GetReplaySize(const void* p) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  void UpdateDriver(Car** all_cars) override;
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other) override;
  void OnTrigger(int trigger_id) override;
  void PlaceAt(const Frame& frame, float speed) override;
  void PlaceOnTerrain(const Vector3D& point, const Vec2& heading) override;
  void NotifyLap(int lap, float lap_seconds) override;
  bool IsDamageEnabled() const override;
  uint16_t GetPitRoadFlags() const override;
  void OnPitTasksFinished() override;

  IDriver* GetDriver() const { return m_driver; }
  int GetTerrainFailCount() const { return m_terrain_fail_count; }

  // Once per tick: probes the ground under the car (every 32 ticks while it stands on it, every
  // tick after a miss) and has race control reset the car at the eleventh miss in a row.
  void CheckTerrain();
  // The tracker follows the car; after a jump (init, reset, placement) it searches afresh.
  void UpdateIdealLine();
  void ResyncIdealLine();

 private:
  IdealLine* m_ideal_line = nullptr;   // the AI module's tracker of this car; not owned
  int32_t m_terrain_fail_count = 0;    // consecutive failed terrain checks
  IDriver* m_driver;                   // owned
};
