#include "multi/netcontrol.h"

#include "core/fptime.h"
#include "core/util.h"
#include "sim/physics.h"
#include "vehicle/car.h"

namespace {

constexpr float SMALL_ERROR = 0.0762f;  // m (3 in)
constexpr float SMALL_ERROR_SAMPLE = 0.1f * METRES_PER_INCH;
constexpr int OUTPUT_MIN_SAMPLES = 5;
constexpr int DERIVATIVE_SPAN = 4;  // samples

constexpr float MPH = METRES_PER_SEC_PER_MPH;
constexpr float DRIVING_SIDE = 1.0f;  // m ahead (or behind in reverse)
constexpr float MIN_DIR_SQR = 0.001f;
constexpr float MIN_AXIS_LENGTH = 0.01f;
constexpr float HANDBRAKE_SPEED = 30.0f * MPH;
constexpr float HANDBRAKE_TURN = 0.7f;
constexpr float REVERSE_YAW_SHARE = 0.9f;
constexpr float STEER_SHARE = 0.5f;  // of the way to the request per tick
constexpr float BRAKE_FROM = 5.0f * MPH, BRAKE_FULL = 15.0f * MPH;  // m/s too fast
constexpr float THROTTLE_FULL = 5.0f * MPH;                         // m/s too slow
constexpr float NO_THROTTLE_BRAKE = 0.01f;

}  // namespace

void NetPid::Reset() {
  m_head = 0;
  m_count = 0;
  m_out = 0.0f;
}

void NetPid::AddSample(float error) {
  if (Abs(error) < SMALL_ERROR) error = SignOf(error) * SMALL_ERROR_SAMPLE;
  m_head = (m_head + 1) % (NET_PID_SAMPLES + 1);
  m_ring[m_head] = error;
  if (m_count < NET_PID_SAMPLES) ++m_count;
}

float NetPid::Sample(int age) const {
  return m_ring[(m_head - age + NET_PID_SAMPLES + 1) % (NET_PID_SAMPLES + 1)];
}

float NetPid::Output() {
  float c = 0.0f;
  if (m_count >= OUTPUT_MIN_SAMPLES) {
    float sum = 0.0f;
    for (int age = 0; age < m_count; ++age) sum += Sample(age);
    const float newest = Sample(0);
    c = m_p * newest + m_i * (sum / static_cast<float>(m_count)) +
        m_d * (newest - Sample(DERIVATIVE_SPAN)) / (DERIVATIVE_SPAN * SECONDS_PER_TICK);
  }
  m_out += (c - m_out) * m_smooth;
  return m_out;
}

void NetCarController::Bind(Car* car) {
  m_car = car;
  car->SetHeavyPhysics(false);
  car->SetStabilityHelp(1);
  car->SetAutoClutch(true);
  car->SetAutoShift(true);
  car->SetWearEnabled(false);
}

void NetCarController::Drive(const Vec2& target, float speed) {
  Car& car = *m_car;
  if (PhysicsIsRaceday()) {
    car.SetThrottle(0.0f);
    car.SetBrake(1.0f);
    car.SteerToward(0.0f);
    return;
  }
  const Matrix3& axes = car.GetFrame().rotation;
  Vec2 f{axes.row[2].x, axes.row[2].z};
  Vec2Scale(f, f, 1.0f / Max(MIN_AXIS_LENGTH, Vec2Length(f)));
  const Vec2 r{f.y, -f.x};
  const Vec2 o{car.GetFrame().origin.x, car.GetFrame().origin.z};
  Vec2 to;
  Vec2Sub(to, target, o);
  const float x = Vec2Dot(to, r);
  const float z = Vec2Dot(to, f);
  Vec2 dir{x, z};
  if (Vec2LengthSqr(dir) > MIN_DIR_SQR) Vec2Scale(dir, dir, 1.0f / Vec2Length(dir));

  const bool reverse = speed < 0.0f;
  const float s = Abs(speed);
  float steer = 0.0f;
  float throttle = 0.0f;
  float brake = 0.0f;
  float handbrake = 0.0f;
  const float car_speed = Vector3D::Length(car.GetVelocity());
  if ((!reverse && z > DRIVING_SIDE) || (reverse && z < -DRIVING_SIDE)) {
    const float lock = car.GetSteerLock();
    steer = reverse ? Clamp((dir.x + REVERSE_YAW_SHARE * car.GetAngularVelocity().y) / lock, -1.0f,
                            1.0f)
                    : dir.x / lock;
  } else {
    steer = Clamp(x, -1.0f, 1.0f);
    if (car_speed >= HANDBRAKE_SPEED) handbrake = HANDBRAKE_TURN;
  }
  steer = car.GetSteer() + (Clamp(steer, -1.0f, 1.0f) - car.GetSteer()) * STEER_SHARE;

  if (s == 0.0f) {
    brake = 1.0f;
  } else if (car_speed > s) {
    brake = Remap(BRAKE_FROM, BRAKE_FULL, 0.0f, 1.0f, car_speed - s);
  } else {
    throttle = Remap(0.0f, THROTTLE_FULL, 0.0f, 1.0f, s - car_speed);
  }
  if (brake > NO_THROTTLE_BRAKE) throttle = 0.0f;

  if (reverse) {
    car.SetGear(-1);
    car.SetThrottle(throttle);
    car.SetBrake(brake);
    car.SetSteer(steer);
    car.SetClutch(1.0f);
    return;
  }
  car.SetSteer(steer);
  car.SetThrottle(Clamp(throttle, 0.0f, 1.0f));
  car.SetBrake(Clamp(brake, 0.0f, 1.0f));
  car.SetHandbrake(handbrake);
  car.AutoShift();
}
