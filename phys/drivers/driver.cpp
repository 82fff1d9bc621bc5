#include "drivers/driver.h"

#include "core/bgcontrol.h"
#include "core/bgmem.h"
#include "core/bgopt.h"
#include "core/util.h"
#include "presentation/physrepl.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "vehicle/car.h"

PitTasks* NullDriverPitTasks(const Car* car, PitTasks* out) {
  if (car == nullptr) {
    MemZero(out, sizeof *out);
    return out;
  }
  return car->FillPitTasksRecord(out);
}

int FreeGearControl(int idx) {
  BG_ASSERT_TEXT(idx >= 0 && idx < CT_FREE_GEAR_COUNT, "idx >= 0 && idx < CT_FREE_GEAR_COUNT");
  return CT_FREE_GEAR_1 + idx;
}

namespace {

// Digital steering: the wheel centres at CENTRING x speed and a held button pushes at PUSH x
// speed on top of that, per second of full scale.
constexpr float DIGITAL_STEER_RATE = 2.5f;
constexpr float DIGITAL_STEER_CENTRING = DIGITAL_STEER_RATE * 1.9f;
constexpr float ANALOG_STEER_RATE = 4.0f;        // full-scale units per second, at most
constexpr float STEER_SMOOTHING = 0.4f;          // share of the last value kept when smoothing
constexpr float THROTTLE_RISE = 6.0f;            // digital throttle, x throttle speed per second
constexpr float THROTTLE_FALL = 9.0f;
constexpr float BRAKE_FALL = 6.0f;               // digital brake, x brake speed per second
constexpr float BRAKE_PUSH = 12.0f;              // on top of the fall while held
constexpr float CLUTCH_PRESS_RATE = 10.0f;       // digital clutch, per second
constexpr float CLUTCH_RELEASE_RATE = 5.0f;
constexpr float LOOK_DEAD_SPOT = 0.4f;
constexpr float LOOK_OVERSHOOT = 0.07f;
constexpr float LOOK_RATE = 4.0f;                // full-scale units per second
constexpr float MIN_CONTROL_SPEED = 0.02f;       // the least steer, throttle and brake speed
// Clean clutch = 1.1 - 1.2 x control: engaged until 8 % of the travel, free from 92 %.
constexpr float CLUTCH_ENGAGED_OFFSET = 1.1f;
constexpr float CLUTCH_TRAVEL_GAIN = 1.2f;
// Speed-sensitive steering: full lock up to the low speed, falling linearly to the share at
// the high speed and beyond.
constexpr float SPEED_SENS_LOW = 15.555555f;     // m/s, 56 km/h
constexpr float SPEED_SENS_HIGH = 44.444447f;    // m/s, 160 km/h
constexpr float SPEED_SENS_SHARE = 0.5f;

// Full output before the raw value reaches 1 by the overshoot, nothing inside the dead spot;
// the result keeps the sign of x (0 counts as positive).
float ApplyDeadSpot(float x, float dead, float over) {
  const float y = Clamp(Abs(x) * (1.0f + dead + over) - dead, 0.0f, 1.0f);
  return x < 0.0f ? -y : y;
}

// s x (n |s| + 1 - n): n 0 linear, 1 quadratic.
float NonLinear(float s, float n) { return s * (n * Abs(s) + 1.0f - n); }

class DriverInterface : public IDriverInterface {
 public:
  DriverInterface(int id, Car* car);

  void SetNumGears(int gears) override;
  float GetSteer(float speed) override;
  float GetThrottle() override { return Min(m_throttle, 1.0f); }
  float GetBrake() override { return Min(m_brake, 1.0f); }
  float GetClutch() override {
    return Clamp(CLUTCH_ENGAGED_OFFSET - CLUTCH_TRAVEL_GAIN * m_clutch, 0.0f, 1.0f);
  }
  float GetHandbrake() override { return m_handbrake; }
  int GetGear() override { return m_gear; }
  void SetGear(int gear) override { m_gear = gear; }
  void SetThrottle(float throttle) override { m_throttle = Clamp(throttle, 0.0f, 1.0f); }
  bool GetDriverSignal() override { return m_signal; }
  bool IsReverseHeld() override { return m_reverse_held; }
  bool IsRightCarPressed() override { return m_right_car; }
  bool IsAuxPressed() override { return m_aux_button; }
  float GetLookAxis() override { return m_look; }
  float GetShiftAxis() override { return m_shift_axis; }
  bool IsLookingBack() override { return m_look_back; }
  void SetForceFeedback(float steering_force, float jolt) override {
    m_ff_steer = steering_force;
    m_ff_jolt = jolt;
  }
  void SetRumble(float kerb, float jolt, float rear_skid, float off_road) override {
    m_rumble[0] = kerb;
    m_rumble[1] = jolt;
    m_rumble[2] = rear_skid;
    m_rumble[3] = off_road;
  }
  bool IsSteeringDigital() override {
    return m_game_pad || CONTROLControlIsDigital(m_steer_left) ||
           CONTROLControlIsDigital(m_steer_right);
  }
  bool IsBrakeDigital() override { return m_game_pad || CONTROLControlIsDigital(m_brake_control); }
  bool IsThrottleDigital() override {
    return m_game_pad || CONTROLControlIsDigital(m_throttle_control);
  }
  int GetControllerId() override { return m_controller; }
  void EnableForceFeedback(bool on) override;

  void ReadOptions();
  void Update(float dt);
  void ClearForces();

 private:
  float ReadOption(const char* key, float value) {
    OPTOptionsGetControllerReal(m_controller, key, &value);
    return value;
  }
  bool ReadOption(const char* key, bool value) {
    OPTOptionsGetControllerBool(m_controller, key, &value);
    return value;
  }
  ControlHandle Fetch(int control_type) { return CONTROLControlGet(control_type, m_controller); }
  // The digital steering's step toward the centre, then the held buttons' push.
  void StepDigitalSteer(float& steer, ControlHandle left, ControlHandle right, float dt) const;
  void UpdateSteering(float dt);
  void UpdatePedals(float dt);
  void UpdateButtons(float dt);
  void UpdateGear();
  void ApplyForces();

  Car* m_car;
  int m_id;
  int m_controller;
  float m_steer = 0.0f;       // -1..1, positive right
  float m_key_steer = 0.0f;   // -1..1, from the key-steering buttons
  float m_brake = 0.0f;
  float m_clutch = 0.0f;      // 1 fully pressed
  float m_throttle = 0.0f;
  float m_handbrake = 0.0f;   // the raw analog value
  float m_steer_dead_spot = 0.0f;
  float m_steer_overshoot = 0.0f;
  float m_steer_speed = 0.0f;
  float m_throttle_dead_spot = 0.0f;
  float m_throttle_overshoot = 0.0f;
  float m_throttle_speed = 0.0f;
  float m_brake_dead_spot = 0.0f;
  float m_brake_overshoot = 0.0f;
  float m_brake_speed = 0.0f;
  int m_gear = 0;
  int m_num_gears = 0;
  bool m_signal = false;
  bool m_shift_latch = false;
  bool m_reverse_held = false;
  bool m_right_car = false;
  bool m_force_feedback = false;
  float m_nonlinear = 1.0f;    // 0..1, the first stage of non-linear steering
  float m_nonlinear2 = 0.0f;   // 0..1, the second
  bool m_aux_button = false;
  ControlHandle m_steer_left = nullptr;
  ControlHandle m_steer_right = nullptr;
  ControlHandle m_key_steer_left = nullptr;
  ControlHandle m_key_steer_right = nullptr;
  ControlHandle m_throttle_control = nullptr;
  ControlHandle m_brake_control = nullptr;
  ControlHandle m_digital_throttle_control = nullptr;
  ControlHandle m_digital_brake_control = nullptr;
  ControlHandle m_unused_12 = nullptr;
  ControlHandle m_unused_13 = nullptr;
  ControlHandle m_handbrake_control = nullptr;
  ControlHandle m_reverse_control = nullptr;
  ControlHandle m_clutch_control = nullptr;
  ControlHandle m_shift_up = nullptr;
  ControlHandle m_shift_down = nullptr;
  ControlHandle m_right_car_control = nullptr;
  ControlHandle m_aux_control = nullptr;
  ControlHandle m_signal_control = nullptr;
  ControlHandle m_look_left = nullptr;
  ControlHandle m_look_right = nullptr;
  ControlHandle m_look_back_control = nullptr;
  ControlHandle m_free_gear[CT_FREE_GEAR_COUNT] = {};
  ControlHandle m_free_gear_reverse = nullptr;
  ControlHandle m_look_back_shared = nullptr;
  float m_rumble[4] = {};
  float m_ff_steer = 0.0f;
  float m_ff_jolt = 0.0f;
  float m_look = 0.0f;        // negative left
  float m_shift_axis = 0.0f;
  bool m_look_back = false;
  bool m_game_pad = false;
  bool m_free_shift = false;
  bool m_digital_throttle = false;
  bool m_digital_braking = false;
  bool m_ff_enabled = false;
};

bool g_is_module_begun = false;
DriverInterface* g_interfaces[MAX_DRIVER_INTERFACES] = {};
bool g_smoothing = false;              // controller 0's option, for every controller
float g_speed_sens_steering = 1.0f;    // 0..1, the last option read, for every controller

DriverInterface::DriverInterface(int id, Car* car) : m_car(car), m_id(id), m_controller(id) {
  ReadOptions();
}

void DriverInterface::ReadOptions() {
  m_controller = m_id;
  m_steer_dead_spot = 0.05f;
  m_throttle_dead_spot = 0.05f;
  m_brake_dead_spot = 0.15f;
  m_steer_speed = 1.0f;
  m_throttle_speed = 0.9f;
  m_brake_speed = 0.9f;
  m_steer_overshoot = 0.1f;
  m_throttle_overshoot = 0.5f;
  m_brake_overshoot = 0.1f;
  m_game_pad = false;
  m_free_shift = false;
  m_steer_dead_spot = ReadOption("steer_dead_spot", m_steer_dead_spot);
  m_throttle_dead_spot = ReadOption("throttle_dead_spot", m_throttle_dead_spot);
  m_brake_dead_spot = ReadOption("brake_dead_spot", m_brake_dead_spot);
  m_steer_overshoot = ReadOption("steer_overshoot", m_steer_overshoot);
  m_throttle_overshoot = ReadOption("throttle_overshoot", m_throttle_overshoot);
  m_brake_overshoot = ReadOption("brake_overshoot", m_brake_overshoot);
  m_steer_speed = ReadOption("steer_speed", m_steer_speed);
  m_throttle_speed = ReadOption("throttle_speed", m_throttle_speed);
  m_brake_speed = ReadOption("brake_speed", m_brake_speed);
  m_nonlinear = ReadOption("nonlinear_steering", m_nonlinear);
  m_force_feedback = ReadOption("force_feedback", m_force_feedback);
  m_game_pad = ReadOption("game_pad", m_game_pad);
  m_free_shift = ReadOption("free_shift", m_free_shift);
  g_speed_sens_steering = ReadOption("speed_sens_steering", g_speed_sens_steering);
  // "nonlinear_steering" runs 0 (linear) to 2: the second stage takes what is above 1.
  m_nonlinear2 = Clamp(m_nonlinear - 1.0f, 0.0f, 1.0f);
  m_nonlinear = Clamp(m_nonlinear, 0.0f, 1.0f);
  g_speed_sens_steering = Clamp(g_speed_sens_steering, 0.0f, 1.0f);
  m_steer_speed = Max(m_steer_speed, MIN_CONTROL_SPEED);
  m_throttle_speed = Max(m_throttle_speed, MIN_CONTROL_SPEED);
  m_brake_speed = Max(m_brake_speed, MIN_CONTROL_SPEED);

  m_steer_left = Fetch(CT_STEER_LEFT);
  m_steer_right = Fetch(CT_STEER_RIGHT);
  m_key_steer_left = Fetch(CT_KEY_STEER_LEFT);
  m_key_steer_right = Fetch(CT_KEY_STEER_RIGHT);
  m_throttle_control = Fetch(CT_THROTTLE);
  m_brake_control = Fetch(CT_BRAKE);
  m_digital_throttle_control = Fetch(CT_DIGITAL_THROTTLE);
  m_digital_brake_control = Fetch(CT_DIGITAL_BRAKE);
  m_unused_12 = Fetch(CT_UNUSED_12);
  m_unused_13 = Fetch(CT_UNUSED_13);
  m_look_back_shared = Fetch(CT_LOOK_BACK_SHARED);
  m_handbrake_control = Fetch(CT_HANDBRAKE);
  m_reverse_control = Fetch(CT_REVERSE);
  m_clutch_control = Fetch(CT_CLUTCH);
  m_shift_up = Fetch(CT_SHIFT_UP);
  m_shift_down = Fetch(CT_SHIFT_DOWN);
  m_right_car_control = Fetch(CT_RIGHT_CAR);
  m_aux_control = Fetch(CT_AUX_BUTTON);
  m_signal_control = Fetch(CT_DRIVER_SIGNAL);
  m_look_left = Fetch(CT_LOOK_LEFT);
  m_look_right = Fetch(CT_LOOK_RIGHT);
  m_look_back_control = Fetch(CT_LOOK_BACK);
  // Buttons steer linearly.
  if (IsSteeringDigital()) m_nonlinear = 0.0f;

  m_free_shift = ReadOption("free_shift", false);
  m_digital_braking = ReadOption("digital_braking", false);
  m_digital_throttle = ReadOption("digital_throttle", true);
  if (ReadOption("has_pedals", false)) {
    m_digital_braking = false;
    m_digital_throttle = false;
  }
  for (int i = 0; i < CT_FREE_GEAR_COUNT; ++i) m_free_gear[i] = Fetch(FreeGearControl(i));
  m_free_gear_reverse = Fetch(CT_FREE_GEAR_REVERSE);
}

void DriverInterface::SetNumGears(int gears) {
  BG_ASSERT(gears > 0);
  m_num_gears = gears;
  if (m_gear > gears) m_gear = gears;
}

float DriverInterface::GetSteer(float speed) {
  const float s = IsSteeringDigital() ? m_steer : Clamp(m_steer + m_key_steer, -1.0f, 1.0f);
  if (speed <= SPEED_SENS_LOW) return s;
  const float v = Min(speed, SPEED_SENS_HIGH);
  const float share =
      1.0f + (v - SPEED_SENS_LOW) * (SPEED_SENS_SHARE - 1.0f) / (SPEED_SENS_HIGH - SPEED_SENS_LOW);
  return s * (1.0f + (share - 1.0f) * g_speed_sens_steering);
}

void DriverInterface::EnableForceFeedback(bool on) {
  m_ff_enabled = on;
  if (!on) ClearForces();
}

void DriverInterface::ClearForces() {
  if (m_controller >= 0) CONTROLControlClearForces(m_controller);
}

void DriverInterface::StepDigitalSteer(float& steer, ControlHandle left, ControlHandle right,
                                       float dt) const {
  const float centring = DIGITAL_STEER_CENTRING * m_steer_speed;
  const float push = DIGITAL_STEER_RATE * m_steer_speed + centring;
  if (steer > 0.0f) steer = Max(steer - centring * dt, 0.0f);
  if (steer < 0.0f) steer = Min(steer + centring * dt, 0.0f);
  if (CONTROLControlReadDigital(left)) steer -= push * dt;
  if (CONTROLControlReadDigital(right)) steer += push * dt;
  steer = Clamp(steer, -1.0f, 1.0f);
}

void DriverInterface::UpdateSteering(float dt) {
  if (IsSteeringDigital()) {
    StepDigitalSteer(m_steer, m_steer_left, m_steer_right, dt);
  } else {
    const float previous = m_steer;
    const float raw =
        CONTROLControlReadAnalog(m_steer_right) - CONTROLControlReadAnalog(m_steer_left);
    float s = ApplyDeadSpot(raw, m_steer_dead_spot, m_steer_overshoot);
    s = NonLinear(s, m_nonlinear);
    s = NonLinear(s, m_nonlinear2);
    if (g_smoothing) s += (previous - s) * STEER_SMOOTHING;
    const float step = ANALOG_STEER_RATE * dt;
    m_steer = Clamp(s, Max(-1.0f, previous - step), Min(1.0f, previous + step));
  }
  StepDigitalSteer(m_key_steer, m_key_steer_left, m_key_steer_right, dt);
}

void DriverInterface::UpdatePedals(float dt) {
  const bool throttle_replaced =
      !CONTROLControlExists(m_throttle_control) ||
      (m_digital_throttle && CONTROLControlExists(m_digital_throttle_control));
  const ControlHandle throttle =
      throttle_replaced ? m_digital_throttle_control : m_throttle_control;
  if (m_game_pad || m_digital_throttle || CONTROLControlIsDigital(throttle)) {
    if (CONTROLControlReadDigital(throttle))
      m_throttle = Min(m_throttle + THROTTLE_RISE * m_throttle_speed * dt, 1.0f);
    else
      m_throttle = Max(m_throttle - THROTTLE_FALL * m_throttle_speed * dt, 0.0f);
  } else {
    m_throttle = ApplyDeadSpot(CONTROLControlReadAnalog(throttle), m_throttle_dead_spot,
                               m_throttle_overshoot);
  }

  const bool brake_replaced = !CONTROLControlExists(m_brake_control) ||
                              (m_digital_braking && CONTROLControlExists(m_digital_brake_control));
  const ControlHandle brake = brake_replaced ? m_digital_brake_control : m_brake_control;
  if (m_game_pad || m_digital_braking || CONTROLControlIsDigital(brake)) {
    if (m_brake > 0.0f) m_brake = Max(m_brake - BRAKE_FALL * m_brake_speed * dt, 0.0f);
    if (CONTROLControlReadDigital(brake)) m_brake += BRAKE_PUSH * m_brake_speed * dt;
    m_brake = Min(m_brake, 1.0f);
  } else {
    m_brake = ApplyDeadSpot(CONTROLControlReadAnalog(brake), m_brake_dead_spot, m_brake_overshoot);
  }

  m_handbrake = CONTROLControlReadAnalog(m_handbrake_control);
}

void DriverInterface::UpdateButtons(float dt) {
  if (!m_free_shift) m_reverse_held = CONTROLControlReadDigital(m_reverse_control);
  if (CONTROLControlIsDigital(m_clutch_control)) {
    if (CONTROLControlReadDigital(m_clutch_control))
      m_clutch += CLUTCH_PRESS_RATE * dt;
    else if (m_clutch > 0.0f)
      m_clutch = Max(m_clutch - CLUTCH_RELEASE_RATE * dt, 0.0f);
    m_clutch = Min(m_clutch, 1.0f);
  } else {
    m_clutch = CONTROLControlReadAnalog(m_clutch_control);
  }
  m_right_car = CONTROLControlReadDigital(m_right_car_control);
  m_signal = CONTROLControlReadDigital(m_signal_control);
  m_aux_button = CONTROLControlReadDigital(m_aux_control);

  const float look_raw =
      CONTROLControlReadAnalog(m_look_right) - CONTROLControlReadAnalog(m_look_left);
  const float look = ApplyDeadSpot(look_raw, LOOK_DEAD_SPOT, LOOK_OVERSHOOT);
  m_look += Clamp(look - m_look, -LOOK_RATE * dt, LOOK_RATE * dt);
  m_look_back = CONTROLControlReadDigital(m_look_back_control);
  // The shared look-back button counts only when the screen is split.
  if (PhysTaskCountPlayerCars() > 1 && CONTROLControlReadDigital(m_look_back_shared))
    m_look_back = true;
  m_shift_axis = CONTROLControlReadAnalog(m_shift_down) - CONTROLControlReadAnalog(m_shift_up);
}

void DriverInterface::UpdateGear() {
  if (m_free_shift) {
    m_shift_latch = false;
    m_gear = 0;
    // A car with more gears than the free-gear buttons reaches the higher ones sequentially only.
    const int buttons = IntMin(m_num_gears, CT_FREE_GEAR_COUNT);
    for (int i = 0; i < buttons; ++i)
      if (CONTROLControlReadDigital(m_free_gear[i])) m_gear = i + 1;
    if (CONTROLControlReadDigital(m_free_gear_reverse)) m_gear = -1;
    return;
  }
  // One press moves one gear; down from neutral is reverse.
  if (CONTROLControlReadDigital(m_shift_up)) {
    if (!m_shift_latch && m_gear < m_num_gears) ++m_gear;
    m_shift_latch = true;
  } else if (CONTROLControlReadDigital(m_shift_down)) {
    if (!m_shift_latch && m_gear > -1) --m_gear;
    m_shift_latch = true;
  } else {
    m_shift_latch = false;
  }
}

void DriverInterface::Update(float dt) {
  UpdateSteering(dt);
  UpdatePedals(dt);
  UpdateButtons(dt);
  UpdateGear();
  ApplyForces();
}

// The values the player's driver stored during the previous tick, with the car's speed and
// draft as they are now.
void DriverInterface::ApplyForces() {
  if (PhysicsIsPaused() || PhysReplayPlayMode() || !m_force_feedback || !m_ff_enabled) {
    ClearForces();
    return;
  }
  if (m_controller < 0) return;
  const float speed = m_car->GetSpeed();
  CONTROLControlSetForceFeedback(m_controller, m_ff_steer, m_ff_jolt, speed);
  CONTROLControlSetRumbleForce(m_controller, m_rumble[0], m_rumble[1], m_rumble[2], m_rumble[3],
                               m_car->GetDraftFactor(), speed);
}

}  // namespace

void DriverInterfacesBegin() {
  BG_ASSERT(!g_is_module_begun);
  g_is_module_begun = true;
  g_smoothing = false;
  for (DriverInterface*& entry : g_interfaces) entry = nullptr;
  DriverInterfacesReloadOptions();
}

void DriverInterfacesReloadOptions() {
  OPTOptionsGetControllerBool(0, "smoothing", &g_smoothing);
  for (DriverInterface* entry : g_interfaces)
    if (entry != nullptr) entry->ReadOptions();
}

IDriverInterface* DriverInterfaceGet(int id, Car* car) {
  BG_ASSERT(g_is_module_begun);
  BG_ASSERT(id >= 0);
  BG_ASSERT(id < MAX_DRIVER_INTERFACES);
  if (g_interfaces[id] == nullptr)
    g_interfaces[id] = new ("DriverInterface", NewTag{}) DriverInterface(id, car);
  return g_interfaces[id];
}

void DriverInterfacesUpdate(float dt) {
  BG_ASSERT(!PhysReplayPlayMode());
  BG_ASSERT(!PhysicsIsPaused());
  for (DriverInterface* entry : g_interfaces)
    if (entry != nullptr) entry->Update(dt);
}

void DriverInterfacesClearForces() {
  for (DriverInterface* entry : g_interfaces)
    if (entry != nullptr) entry->ClearForces();
}

void DriverInterfacesEnd() {
  BG_ASSERT(g_is_module_begun);
  for (DriverInterface*& entry : g_interfaces) SafeDelete(entry);
  g_is_module_begun = false;
}
