// The driver interfaces: IDriver is what drives a LocalCar (computer, player, hybrid, pace-car,
// auxiliary and network drivers implement it); the car owns its driver and calls it at fixed
// points of its life. IRaceDriver adds what race control asks of a car that may be sent to the
// pit road; IPaceCar takes the pace car's commands; Updatable_IDriver is stepped once per tick
// by the computer drivers' scheduler.
//
// Also the controller input of the local players: one IDriverInterface per controller (0..3),
// owned by this module from its first request to the end of the race, read once per tick from
// the host's CONTROL module and tuned by the host's controller options. The player's drivers
// read its clean inputs and hand it the force-feedback and rumble values it sends back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "host/abi/phys_abi.h"

class Car;
class PhobRoot;
struct CarData;

// The driver flag word (IDriver::GetFlags); it also reaches the host unchanged as the driver
// value of the car-statistics query.
enum : uint32_t {
  DRIVER_FLAG_PIT_APPROACH_A = 0x01,   // computer driver on its way to the stall (host only)
  DRIVER_FLAG_PIT_APPROACH_B = 0x02,
  DRIVER_FLAG_PIT_PHASE_A = 0x04,      // in the stall phases; with PHASE_B: on pit road
  DRIVER_FLAG_PIT_PHASE_B = 0x08,      // getting out or in the lane
  DRIVER_FLAG_RACE_RULES = 0x20,       // the race's damage and wrong-way rules apply
  DRIVER_FLAG_NETWORK = 0x40,          // a remote player's car (host only)
  DRIVER_FLAG_PIT_LANE = 0x80,         // computer driver in the pit lane (host only)
  DRIVER_FLAG_PLAYER = 0x100,          // driven from a controller (host only)
};

// The host's trigger codes, as drivers hear them through IDriver::Notify.
enum : int {
  TRIGGER_PIT_ROAD_1_ENTRY = 1000,
  TRIGGER_COURSE_PENALTY = 1001,
  TRIGGER_UNUSED_1002 = 1002,
  TRIGGER_PIT_ROAD_2_ENTRY = 1003,
  TRIGGER_ON_PIT_ROAD_1 = 1004,
  TRIGGER_ON_PIT_ROAD_2 = 1005,
};
// Car events sent to drivers through IDriver::Notify (the host's trigger ids pass the same way).
constexpr int CAR_EVENT_LEFT_PIT_ROAD = 1006;

// Operations are declared in the order of the interface's slots.
class IDriver {
 public:
  virtual ~IDriver() = default;
  // Once, from the car's initialisation, before the first Activate.
  virtual void Init(Car* car, const CarData* data) = 0;
  virtual bool QueryFalse() const { return false; }
  // Every car, at the end of a skipped caution, after the cars have been repositioned.
  virtual void ResyncAfterSkip() = 0;
  virtual uint32_t GetFlags() const = 0;
  // The driver's bytes follow the car's own in the car's replay packet; `record` points where
  // they would begin. A driver with nothing to record adds no bytes.
  virtual size_t GetReplaySize(const void* record) const {
    (void)record;
    return 0;
  }
  virtual void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
    (void)a;
    (void)b;
    (void)t;
    *size_a = 0;
    *size_b = 0;
  }
  virtual size_t WriteReplay(void* out) const {
    (void)out;
    return 0;
  }
  // After Init and after every car reset; Deactivate before every reset and before deletion.
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // The car's per-tick driver step, after the host's rigid-body step.
  virtual void Update() {}
  // Back to a known state; the drivers' own Activate and ResyncAfterSkip call it.
  virtual void ResetState() {}
  virtual void PostRace() {}
  // After the car's own handling; `other` is the object hit, null for the world.
  virtual void OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                         PhobRoot* other) = 0;
  virtual void Notify(int code) = 0;
  // Race control recorded a completed lap of the car; lap_seconds: s.
  virtual void OnNewLap(int lap, float lap_seconds) {
    (void)lap;
    (void)lap_seconds;
  }
  // After the car has applied a finished pit service.
  virtual void OnPitTasksFinished() {}
  // The pit service the driver wants; fills and returns `out`.
  virtual PitTasks* GetPitTasks(PitTasks* out) = 0;
};

// A driver that races and may be sent to the pit road.
class IRaceDriver : public IDriver {
 public:
  // The computer takes the car over for a stop on pit road 1 or 2, already on that pit road.
  virtual void TakeOverForPit(int pit_road) = 0;
  virtual void RequestPit() = 0;
  // Withdraws a request that has not yet reached the pit road.
  virtual void CancelPit() = 0;
  // A pit road is the driver's chosen destination.
  virtual bool WillPit() const = 0;
};

// A driver the computer drivers' scheduler steps once per tick, after the computer drivers of
// the tick. Its step is its own operation beside the car's IDriver::Update.
class Updatable_IDriver : public IDriver {
 public:
  virtual void UpdateAux() = 0;
};

// The pace car's commands; a later command replaces one still pending.
class IPaceCar {
 public:
  virtual ~IPaceCar() = default;
  virtual void PitIn() = 0;
  virtual void PitOut() = 0;
};

// The car's present pit-task values (all zero without a car).
PitTasks* NullDriverPitTasks(const Car* car, PitTasks* out);

// A driver that does nothing, on any driver interface: the base of the least drivers and of
// test drivers. It keeps its car and answers the car's own pit-task values.
template <class Interface>
class NullDriverOf : public Interface {
 public:
  void Init(Car* car, const CarData*) override { m_car = car; }
  void ResyncAfterSkip() override {}
  uint32_t GetFlags() const override { return 0; }
  void Activate() override {}
  void Deactivate() override {}
  void OnContact(const Vector3D&, const Vector3D&, int, PhobRoot*) override {}
  void Notify(int) override {}
  PitTasks* GetPitTasks(PitTasks* out) override { return NullDriverPitTasks(m_car, out); }

 protected:
  Car* m_car = nullptr;
};

using NullDriver = NullDriverOf<IDriver>;

// ---- Controller input ----------------------------------------------------------------------

constexpr int MAX_DRIVER_INTERFACES = 4;   // one per local player

// The host's control types the controller input reads (a control is a type and a controller).
enum ControlType : int {
  CT_STEER_LEFT = 4,         // analog (read negated) or digital
  CT_STEER_RIGHT = 5,
  CT_KEY_STEER_LEFT = 6,     // digital: the second steering value
  CT_KEY_STEER_RIGHT = 7,
  CT_THROTTLE = 8,           // analog or digital
  CT_BRAKE = 9,
  CT_DIGITAL_THROTTLE = 10,  // digital
  CT_DIGITAL_BRAKE = 11,
  CT_UNUSED_12 = 12,         // fetched, never read
  CT_UNUSED_13 = 13,
  CT_LOOK_BACK_SHARED = 17,  // look back, only while more than one local player has a car
  CT_HANDBRAKE = 18,         // analog
  CT_REVERSE = 19,           // digital: reverse held
  CT_CLUTCH = 20,            // analog or digital, 1 fully pressed
  CT_SHIFT_UP = 21,          // digital; analog as the shift axis
  CT_SHIFT_DOWN = 22,
  CT_RIGHT_CAR = 23,         // digital
  CT_AUX_BUTTON = 24,
  CT_DRIVER_SIGNAL = 25,
  CT_LOOK_LEFT = 26,         // analog
  CT_LOOK_RIGHT = 27,
  CT_LOOK_BACK = 28,         // digital
  CT_FREE_GEAR_1 = 29,       // digital, gears 1..6 chosen directly in free-shift mode
  CT_FREE_GEAR_REVERSE = 35,
};
constexpr int CT_FREE_GEAR_COUNT = 6;
// The control type of free gear idx + 1 (idx 0..CT_FREE_GEAR_COUNT-1).
int FreeGearControl(int idx);

// One local player's controller. Steering is -1..1 (positive right), pedals 0..1; the values
// change only at the module's per-tick update and through SetGear and SetThrottle.
// Operations are declared in the order of the interface's slots.
class IDriverInterface {
 public:
  virtual void SetNumGears(int gears) = 0;   // forward gears of the car, > 0
  // The steering at the car's speed (m/s): less lock above 56 km/h as the options say.
  virtual float GetSteer(float speed) = 0;
  virtual float GetThrottle() = 0;
  virtual float GetBrake() = 0;
  virtual float GetClutch() = 0;   // 1 engaged (control up), 0 disengaged (pressed)
  virtual float GetHandbrake() = 0;
  virtual int GetGear() = 0;       // -1 reverse, 0 neutral, 1 and up forward
  virtual void SetGear(int gear) = 0;
  // The throttle until the next update (a hand-over continues from the car's throttle).
  virtual void SetThrottle(float throttle) = 0;
  virtual bool GetDriverSignal() = 0;
  virtual bool IsReverseHeld() = 0;
  virtual bool IsRightCarPressed() = 0;
  virtual bool IsAuxPressed() = 0;
  virtual float GetLookAxis() = 0;   // negative left
  virtual float GetShiftAxis() = 0;
  virtual bool IsLookingBack() = 0;
  // The values the next update sends to the host.
  virtual void SetForceFeedback(float steering_force, float jolt) = 0;
  virtual void SetRumble(float kerb, float jolt, float rear_skid, float off_road) = 0;
  virtual bool IsSteeringDigital() = 0;
  virtual bool IsBrakeDigital() = 0;
  virtual bool IsThrottleDigital() = 0;
  virtual int GetControllerId() = 0;
  // The start of the player's driver tick.
  virtual void PreTick() {}
  // Force output allowed; off clears the controller's forces at once.
  virtual void EnableForceFeedback(bool on) { (void)on; }
  virtual ~IDriverInterface() = default;
};

// Begun by PhysicsBegin (reads the controller options), ended by PhysicsEnd (deletes every
// interface).
void DriverInterfacesBegin();
void DriverInterfacesEnd();
// Every interface reads the host's controller options again.
void DriverInterfacesReloadOptions();
// The interface of controller id (0..MAX_DRIVER_INTERFACES-1), created for the car at the first
// request; a later request returns it unchanged, whatever the car.
IDriverInterface* DriverInterfaceGet(int id, Car* car);
// Once per tick (dt: s): every interface reads its controller and sends the forces the player's
// driver set at the previous tick. Refused during replay playback and while paused.
void DriverInterfacesUpdate(float dt);
// No forces while a replay plays.
void DriverInterfacesClearForces();
