// The player's side of the drivers: the controller interfaces (begun with the race, read each
// tick), the player's drivers (PlayerDriver on the controller, HybridDriver choosing between it
// and a computer driver), the factory of the player's car, and the player-car exports.
#pragma once

#include <cstdint>

#include "drivers/aicar.h"
#include "drivers/driver.h"
#include "vehicle/localcar.h"

constexpr int MAX_DRIVER_INTERFACES = 4;   // one per local player

// Controller interfaces: begun by PhysicsBegin, ended by PhysicsEnd.
void DriverInterfacesBegin();
void DriverInterfacesEnd();
// dt: s, one tick. Refused during replay playback and while paused.
void DriverInterfacesUpdate(float dt);
// No force feedback while a replay plays.
void DriverInterfacesClearForces();

// Drives the car from the player's controller.
class PlayerDriver : public NullDriver {
 public:
  uint32_t GetFlags() const override;
};

// The player's driver: owns a computer driver and a PlayerDriver and lets one of them drive.
class HybridDriver : public IDriver {
 public:
  // Takes ownership of both drivers; at most MAX_DRIVER_INTERFACES hybrid drivers exist.
  HybridDriver(AIDriver* ai, PlayerDriver* player);
  ~HybridDriver() override;
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override {}
  uint32_t GetFlags() const override;
  size_t GetReplaySize(const void* record) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  void Activate() override;
  void Deactivate() override;
  void Update() override;
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code, PhobRoot* other) override;
  void Notify(int code) override { (void)code; }
  PitTasks* GetPitTasks(PitTasks* out) override { return NullDriverPitTasks(m_car, out); }

  // The per-tick choice of who drives (HybridDriversUpdate).
  void Tick() {}
  Car* GetCar() const { return m_car; }
  IDriver* GetActive() const { return m_active; }

 private:
  void SetActive(IDriver* driver);

  AIDriver* m_ai;
  PlayerDriver* m_player;
  IDriver* m_active = nullptr;
  Car* m_car = nullptr;
  int m_player_idx = -1;   // the local player: viewport and controller
};

// Creator of the phob type PHOB_TYPE_PLAYER_CAR.
LocalCar* PlayerCarCreate();
// Every hybrid driver's per-tick choice, in creation order.
void HybridDriversUpdate();
// Every player car runs the lite model when asked to, the heavy model otherwise.
void PlayerCarsApplyLitePhysics();
