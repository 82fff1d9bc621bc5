// The network car's driver: the local copy of a car that another player's machine drives.
// Owns the car's own recent states, the received states that wait for them, the error between
// the two and the follow control that acts on it; a registry by car number finds the driver
// of each network car for the packet reader. Also the car state every machine writes for its
// own cars into its packets. Created by the physics task's creator of network cars; stepped
// once per tick by the computer drivers' scheduler.
#pragma once

#include <cstdint>

#include "core/bstream.h"
#include "core/math.h"
#include "core/queue.h"
#include "drivers/driver.h"
#include "multi/netcontrol.h"

class LocalCar;

// Bits of one car's state in a full packet: the human bit and three vectors.
constexpr int NET_STATE_BITS = 1 + 3 * 96;
constexpr int NET_HISTORY_SLOTS = 60;   // the last 59 of the car's own states
constexpr int NET_PENDING_SLOTS = 5;    // at most 4 received states waiting

struct NetCarState {
  int32_t tick;
  Vector3D pos;     // m, world: the frame's origin
  Vector3D fwd;     // frame row Z
  Vector3D right;   // frame row X; only in the car's own recorded states
  Vector3D vel;     // m/s, world
  bool human;
};

// Operations of IDriver in its slot order, then the follow control's.
class NetDriver : public IDriver {
 public:
  NetDriver();
  ~NetDriver() override;
  void Init(Car* car, const CarData* data) override;
  void ResyncAfterSkip() override;
  uint32_t GetFlags() const override;
  void Activate() override;
  void Deactivate() override;
  void Update() override;
  void ResetState() override;
  void OnContact(const Vector3D&, const Vector3D&, int, PhobRoot*) override {}
  void Notify(int) override {}
  PitTasks* GetPitTasks(PitTasks* out) override;

  int GetMPIdx() const { return m_mp_idx; }
  // A state received for this car, its tick already limited to at most 10 ticks of age.
  void TakeState(const NetCarState& s);
  // The owner has left: the car is parked at the first step that allows it.
  void MarkOwnerGone();
  // Once per tick, before the cars' dynamics.
  void Step();

 private:
  enum : int { OWNER_CONNECTED = 0, OWNER_GONE = 1, OWNER_PARKED = 2 };

  const NetCarState* FindOwnState(int tick) const;
  void ConsumePending();
  bool ParkStep();
  void ParkInStall();
  bool IsDiverged() const;
  void TeleportToState(const NetCarState& s, float seconds);
  void HoldStill();
  void Follow();
  void FollowRollingStart();
  void ApplyCorrection();
  void ApplyVelocityChange(const Vector3D& dv);
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  NetCarController m_ctl;
  Car* m_car = nullptr;
  Queue<NetCarState, NET_HISTORY_SLOTS> m_history;   // oldest first
  Queue<NetCarState, NET_PENDING_SLOTS> m_pending;   // oldest first
  Vector3D m_err = ZERO_VECTOR;        // m: remote minus own position at m_err_tick
  float m_angle_err = 0.0f;            // rad, signed heading difference
  int32_t m_err_tick = -1;
  Vector3D m_err_rate = ZERO_VECTOR;   // m/s: change of m_err between the last measurements
  NetCarState m_last{};                // the last state taken; tick -1 when none
  int32_t m_mp_idx = -1;               // endpoint of the owning machine
  float m_rs_lat = 0.0f;               // m, last rolling-start lateral offset
  int m_state = OWNER_CONNECTED;
  NetPid m_lat_pid;
  NetPid m_yaw_pid;
  bool m_human = false;
  float m_lat_offset = 0.0f;           // m, from the track line while packets are fresh
};

// The creator of network cars: a car around a new driver.
LocalCar* NetDriverCreateCar();
// The state of one of this machine's cars into a full packet.
void NetDriverWriteState(Car* car, WriteStream& ws);
// A state of a remote car from a packet of tick `tick`. False, nothing read, when fewer bits
// remain than a state holds; a state that cannot be a car's (not finite, outside the world, a
// forward axis that is not one) is read and dropped.
bool NetDriverReadState(Car* car, int tick, ReadStream& rs);
// The owner of the car has left.
void NetDriverDisconnect(Car* car);
void NetDriverUpdateAll();
// The owner's endpoint index, -1 without a registered network driver.
int NetDriverGetMPIdx(int car_number);
NetDriver* NetDriverFind(int car_number);
