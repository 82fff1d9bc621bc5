// The car: the physics object of one car of the race, its registration with the physics task
// and race control, its host body, and the car module's lists and per-tick loops. Its set-up,
// drivetrain, wheels and dynamics are built on this class.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "core/phystask.h"
#include "track/placer.h"
#include "vehicle/phobdyno.h"

class IDeityProxy;
class LocalCar;
struct Volume;

// Engine heat above which the engine is overheating; a repair sets the engine heat from it.
inline const float ENGINE_OVERHEAT_LIMIT = FahrenheitToKelvin(240.0f);  // 240 degF -> 387.55554 K

constexpr int CAR_TAG_SIZE = 16;
constexpr int GARAGE_SETUP_FLOATS = 49;
constexpr int CAR_UPGRADE_FLOATS = 18;

// The host's garage set-up of a car (CARDATA), read by index by the set-up.
struct GarageSetup {
  float value[GARAGE_SETUP_FLOATS];
};

// The host's upgrades of a car (CARDATA). Index 16 is the pit crew's work speed.
struct CarUpgrades {
  float factor[16];      // indexes 0..15, read by the set-up and the damage model
  float pitcrew_speed;   // index 16; the car requires more than 0.1
  float spare;           // index 17
};
static_assert(sizeof(GarageSetup) == GARAGE_SETUP_FLOATS * sizeof(float));
static_assert(sizeof(CarUpgrades) == CAR_UPGRADE_FLOATS * sizeof(float) &&
              offsetof(CarUpgrades, pitcrew_speed) == 16 * sizeof(float));

class Car : public PhobDyno {
 public:
  Car();
  void Init(const PhobData* data) override;
  ~Car() override;
  void Reset() override;
  void PostTick() override;
  bool IsCollidable() const override { return m_solidity >= 0.99f; }
  void ApplyContactForce(const Vector3D& force, const Vector3D& point, int code,
                         PhobRoot* other) override;

  virtual void UpdateDriver(Car** all_cars) { (void)all_cars; }
  virtual void OnContact(const Vector3D& impulse, const Vector3D& point, int code, Car* other);
  virtual void OnTrigger(int trigger_id) { (void)trigger_id; }
  virtual void PlaceAt(const Frame& frame, float speed);
  virtual float GetThrottle() const { return m_throttle; }
  virtual float GetEngineRPM() const { return m_rpm; }
  virtual void NotifyFinish(int place, float value) { (void)place; (void)value; }
  virtual bool IsDamageEnabled() const { return false; }
  virtual uint16_t GetPitRoadFlags() const { return 0; }
  virtual void OnPitTasksFinished() {}

  static bool IsCarType(uint32_t type);

  int GetNumber() const { return m_number; }
  const CarEntry& GetEntry() const { return m_entry; }
  const char* GetTag() const { return m_tag; }
  IDeityProxy* GetProxy() const { return m_proxy; }
  bool IsLocal() const { return m_is_local; }
  float GetSolidity() const { return m_solidity; }
  void SetSolidity(float a);
  float GetSpeed() const { return m_speed; }
  float GetForwardSpeed() const { return m_forward_speed; }
  float GetSteer() const { return m_steer; }
  int GetGear() const { return m_shown_gear; }
  int GetCurrentGear() const { return m_cur_gear; }
  float GetDraftFactor() const { return m_draft_factor; }
  const Vector3D& GetDraftWind() const { return m_draft_wind; }
  float GetFuel() const { return m_fuel; }
  float GetFuelCapacity() const { return m_fuel_capacity; }
  void SetFuelFraction(float f);
  float GetLocalAccelX() const { return m_g_lat; }
  const PlaceInfo& GetPlacement() const { return m_placement; }
  const GarageSetup& GetSetup() const { return m_setup; }
  const CarUpgrades& GetUpgrades() const { return m_upgrades; }
  bool IsHeavyPhysics() const { return m_heavy_physics; }
  void SetHeavyPhysics(bool on) { m_heavy_physics = on; }
  void ReloadSetup();
  void RenormalizeIfNoPX();
  bool IsInBounds() const;

  // The per-tick dynamics: CarStepAll runs the lite cars, then the heavy ones; CarPostStepAll
  // runs every car's post-step after the host's step.
  void StepLite();
  void StepHeavy();
  void PostStep();

 protected:
  void ResetState();
  void Place();

  IDeityProxy* m_proxy = nullptr;
  CarEntry m_entry = {};
  GarageSetup m_setup = {};
  CarUpgrades m_upgrades = {};
  Volume* m_volume = nullptr;    // owned through the volume list
  int32_t m_number = -1;
  char m_tag[CAR_TAG_SIZE] = {};
  bool m_is_local = false;
  float m_solidity = 1.0f;       // 0..1; collides with other cars at >= 0.99
  float m_steer = 0.0f;          // -1..1
  float m_throttle = 0.0f;       // 0..1
  float m_brake = 0.0f;          // 0..1
  float m_brake_pedal = 0.0f;    // 0..1
  float m_handbrake = 0.0f;      // 0..1
  float m_clutch_pedal = 1.0f;   // 0..1, 1 engaged
  float m_rpm = 0.0f;            // rpm, shown and recorded
  int32_t m_cur_gear = 0;
  int32_t m_shown_gear = 0;
  float m_speed = 0.0f;          // m/s
  float m_forward_speed = 0.0f;  // m/s, forward positive
  Vector3D m_draft_wind = ZERO_VECTOR;   // m/s, world, from the drafting pass
  float m_draft_factor = 0.0f;
  float m_fuel = 10.0f;          // l
  float m_fuel_capacity = 0.0f;  // l
  bool m_teleported = false;     // the next replay frame is not interpolated
  PlaceInfo m_placement;         // where the placer put the car at the last reset
  float m_g_lat = 0.0f;          // g, smoothed, along X
  float m_g_long = 0.0f;         // g, smoothed, along Z
  float m_g_vert = 0.0f;         // g, smoothed, along Y
  bool m_heavy_physics = false;

  friend void CarDraftBegin(Car* car);
  friend void CarDraftPair(Car* a, Car* b);
  friend void CarDraftEnd(Car* car);
};

// The world box: x or z at or beyond +-5000 m, y at or below -1000 m or at or above 8000 m.
bool IsOutsideWorld(const Vector3D& p);

Car* AsCar(PhobRoot* p);
LocalCar* AsLocalCar(Car* c);

void CarModuleBegin();
void CarModuleEnd();
void CarStepAll();
void CarPostStepAll();
void CarDraftBegin(Car* car);
void CarDraftPair(Car* a, Car* b);
void CarDraftEnd(Car* car);
int CarCount();
Car* CarGetListed(int index);
