// The player's drivers: PlayerDriver turns a local player's controller (drivers/driver.h) into
// the controls of the player's car with the driving aids of the player options, and computes
// the controller's force feedback and rumble; HybridDriver owns a PlayerDriver and a computer
// driver and chooses on every tick which of them drives, keeps the car to the pit-road rules and
// runs the spotter. Also the factory of the player's car and the player-car exports.
//
// playcar.cpp holds the hybrid driver, the factory and the exports; playcar_player.cpp the
// player driver and its aids.
#pragma once

#include <cstdint>

#include "drivers/aicar.h"
#include "drivers/driver.h"
#include "vehicle/localcar.h"

class CenterLine;
class HybridDriver;
class IDeityProxy;

// Drives the car from the player's controller, with the aids the player chose.
class PlayerDriver : public IDriver {
 public:
  ~PlayerDriver() override;
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override {}
  uint32_t GetFlags() const override;
  void Activate() override;
  void Deactivate() override;
  void ResetState() override;
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                 PhobRoot* other) override;
  void Notify(int code) override { (void)code; }
  // The hybrid driver answers for the car: asking here is fatal.
  PitTasks* GetPitTasks(PitTasks* out) override;

  void SetOwner(HybridDriver* owner) { m_owner = owner; }
  void SetInterface(IDriverInterface* di) { m_di = di; }
  // The input step, on every tick on which the player drives, before the car's dynamics.
  void Tick();

 private:
  void UpdateAutoReverse();
  void UpdateStuckTimer();
  bool IsStuck() const;
  void ApplyGear();
  void ApplyForces(bool raceday);
  void CheckWrongWay();
  void CheckUpsideDown();
  bool IsReversing() const { return m_auto_reverse == AUTO_REVERSE_REVERSING; }

  // m_auto_reverse: off with a manual gearbox; armed after activation and reset until the
  // next step chooses forward or reverse.
  enum : int {
    AUTO_REVERSE_OFF = 0,
    AUTO_REVERSE_FORWARD = 1,
    AUTO_REVERSE_REVERSING = 3,
    AUTO_REVERSE_ARMED = 4,
  };
  static constexpr int JOLT_SAMPLES = 4;

  HybridDriver* m_owner = nullptr;
  bool m_auto_shift = false;       // player option "auto_shifting"
  bool m_auto_clutch = false;      // player option "auto_clutch"
  int m_player_idx = -1;           // the interface's controller while active
  Vector3D m_contact = ZERO_VECTOR;   // N*s, the impulses since the last step
  float m_ff_jolt_gain = 1.0f;     // controller option "ff_jolt"
  float m_jolt_ring[JOLT_SAMPLES] = {};   // the last contact samples, by tick mod 4
  int m_auto_reverse = AUTO_REVERSE_OFF;
  Car* m_car = nullptr;
  IDriverInterface* m_di = nullptr;
  int m_car_num = -1;
  float m_wrong_way_since = 0.0f;  // s on the physics clock
  float m_stuck_time = 0.0f;       // s
};

// The player's car's driver: owns a computer driver and a PlayerDriver and lets one of them
// drive. At most MAX_DRIVER_INTERFACES exist, addressed by their creation order.
class HybridDriver : public IDriver {
 public:
  // Takes ownership of both drivers.
  HybridDriver(AIDriver* ai, PlayerDriver* player);
  ~HybridDriver() override;
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override;
  uint32_t GetFlags() const override;
  size_t GetReplaySize(const void* record) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  void Activate() override;
  void Deactivate() override;
  void Update() override;
  void ResetState() override;
  void PostRace() override;
  void OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                 PhobRoot* other) override;
  void Notify(int code) override;
  void OnNewLap(int lap, float lap_seconds) override;
  void OnPitTasksFinished() override;
  // The pit service the player chose in the host.
  PitTasks* GetPitTasks(PitTasks* out) override;

  // The per-tick choice of who drives and the player's step (HybridDriversUpdate).
  void Tick();
  // The car starts in its pit stall and has not yet driven out of it.
  bool IsLeavingStartStall() const { return m_in_pit && !m_left_stall; }
  bool WillPit() const;
  void RequestPit(int request);
  Car* GetCar() const { return m_car; }
  IDriver* GetActive() const { return m_active; }

 private:
  void SetActive(IDriver* driver);
  IDriver* ChooseDriver(float seconds) const;
  void ComputeStartStall();
  void PostTick();
  void StallExitStep();
  void EnforcePitSpeed(float pit_speed);
  bool IsOverPitSpeed(float pit_speed) const;
  bool IsHeadingForward() const;
  bool IsFinished() const;
  void OnPitRoadEntry(int pit_road);
  void OnCoursePenalty(float now);
  void OnPitRoadStatus(int pit_road, float now);
  void OnPitOut();

  float m_pit_msg_time = -1000.0f;   // s on the physics clock, the last pit-road message
  IDriverInterface* m_di = nullptr;
  AIDriver* m_ai;
  PlayerDriver* m_player;
  IDriver* m_active = nullptr;
  IDeityProxy* m_proxy = nullptr;
  CenterLine* m_centerline = nullptr;   // the proxy's follower of the track line
  int m_car_num = -1;
  Car* m_car = nullptr;
  bool m_enforce_pitspeed = true;    // game option "enforce_pitspeed"; always in multiplayer
  int m_pit_road = -1;               // the pit road that handed the car to the computer
  bool m_in_pit = false;             // a pit visit (or the start in the stall) is under way
  bool m_left_stall = true;          // the car has left its starting stall, or never was in it
  float m_penalty_time = -1000.0f;   // s on the physics clock, the last course penalty
  int m_player_idx = -1;             // the local player: viewport and controller
  uint16_t m_black_flags = 0;        // the car's black-flag mask as last seen
};

// Creator of the phob type PHOB_TYPE_PLAYER_CAR.
LocalCar* PlayerCarCreate();
// Every hybrid driver's per-tick choice, in creation order.
void HybridDriversUpdate();
// Every player car runs the lite model when asked to, the heavy model otherwise.
void PlayerCarsApplyLitePhysics();
bool PlayerCarsUseLitePhysics();
// The pit exports by player index (creation order); an index without a hybrid driver is fatal.
bool HybridDriverWillPit(int player);
// request: 1 pit, 3 and 4 ready and not ready to skip the caution, anything else no pit.
void HybridDriverRequestPit(int player, int request);

static_assert(CAR_EVENT_LEFT_PIT_ROAD == 1006);
