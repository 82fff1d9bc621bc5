// The follow control of the network car: each tick the car is driven on the lite model toward
// where its owner's machine says it is, extrapolated past the packets' age, with a velocity
// correction at every measurement, a yaw torque toward the received heading and a roll torque
// for a car on its roof. During a rolling start it follows race control's slot instead.
#include <cmath>

#include "core/bgterrain.h"
#include "core/fptime.h"
#include "core/util.h"
#include "multi/ndriver.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "vehicle/car.h"

namespace {

constexpr float MPH = METRES_PER_SEC_PER_MPH;
constexpr float PI_F = 3.14159265f;

// Target speed: the along-track window and the speed range it maps onto.
constexpr float WINDOW_SHARE = 0.05f;
constexpr float WINDOW_MIN = 4.0f, WINDOW_MAX = 15.0f;  // m
constexpr float WINDOW_MIN_WIDTH = 0.1f;                // m
constexpr float SPEED_RANGE_SHARE = 0.3f;
constexpr float SPEED_RANGE_MIN = 20.0f * MPH;  // m/s
constexpr float GREEN_FLAG_KICK_SECONDS = 0.05f;
constexpr float GREEN_FLAG_KICK = 100.0f * MPH;  // m/s
constexpr float SOFT_SPEED_HIGH = 1.0f * MPH, SOFT_SPEED_LOW = 0.5f * MPH;

constexpr float EXTRAPOLATE_SECONDS = 0.3f;
constexpr float LATE_AGE_START = 0.15f, LATE_AGE_FULL = 0.3f;  // s
constexpr float LATE_MIN_SPEED = 20.0f * MPH;
constexpr float LOOK_AHEAD_SECONDS = 0.3f;
constexpr float MIN_TARGET_AHEAD = 8.0f;  // m
constexpr float LAT_SPEED_START = 40.0f * MPH, LAT_SPEED_FULL = 80.0f * MPH;
constexpr float LAT_CORRECTION_MAX = 4.575f;  // m
constexpr float ATTITUDE_MAX_AGE = 0.2f;      // s
constexpr float YAW_ERR_FULL = PI_F / 16.0f, YAW_ERR_NONE = PI_F / 32.0f;
constexpr float SPIN_SQR_START = PI_F * PI_F, SPIN_SQR_NONE = 4.0f * PI_F * PI_F;
constexpr float UPRIGHT_NONE = 0.7f, UPRIGHT_FULL = 0.8f;
constexpr float ROLL_MAX_SPIN = 1.2566371f;  // rad/s
constexpr float ROLL_RATE = 0.4f;            // rad/s added per tick
constexpr int WHEELS_FOR_YAW = 3;
constexpr int WHEELS_FOR_CORRECTION = 4;

constexpr float ROLLING_LOOK_AHEAD = 4.4444447f;  // m
constexpr float ROLLING_GREEN_SPEED = 200.0f * MPH;
constexpr float FULL_THROTTLE_ACCEL = 2.4525f;  // m/s^2
constexpr float FULL_BRAKE_DECEL = 9.81f;       // m/s^2

constexpr float CORRECTION_SHARE = 1.0f / 3.0f;
constexpr float CORRECTION_MIN = 5.0f * MPH, CORRECTION_SPEED_SHARE = 0.12f;
constexpr float HISTORY_SHIFT_SECONDS = 2.0f * SECONDS_PER_TICK;

float SignedClamp(float a, float min, float max) {
  BG_ASSERT(min > 0);
  BG_ASSERT(max > 0);
  return SignOf(a) * Clamp(Abs(a), min, max);
}

float SignedAtLeast(float a, float m) {
  BG_ASSERT_TEXT(m > 0, "max > 0");
  return SignOf(a) * Max(m, Abs(a));
}

float ForwardSpeed(const Car& car) {
  return Vector3D::Dot(car.GetVelocity(), car.GetFrame().rotation.row[2]);
}

}  // namespace

void NetDriver::Step() {
  if (ParkStep()) return;
  ConsumePending();
  if (PhysicsGetRaceMode() == RM_PRACTICE) {
    HoldStill();
  } else if (DeityIsRollingStart()) {
    FollowRollingStart();
  } else {
    Follow();
  }
}

void NetDriver::HoldStill() {
  m_car->SetBrake(1.0f);
  m_car->SetGear(0);
  m_car->SetThrottle(0.0f);
  m_car->SteerToward(0.0f);
  m_car->AutoShift();
}

void NetDriver::Follow() {
  if (m_last.tick < 0) return;
  const float age = static_cast<float>(PhysicsGetTick() - m_last.tick) * SECONDS_PER_TICK;
  if (IsDiverged()) {
    Log("teleporting for divergence tick=%5.5d dist=%.2f", PhysicsGetTick(),
        std::sqrt(m_err.x * m_err.x + m_err.z * m_err.z));
    TeleportToState(m_last, age);
    return;
  }
  const Matrix3& axes = m_car->GetFrame().rotation;
  const Vector3D& origin = m_car->GetFrame().origin;

  // Target speed: the remote car's, more while it is ahead, less while it is behind.
  const float vf = Vector3D::Dot(m_last.fwd, m_last.vel);
  const float lo = SignedClamp(-WINDOW_SHARE * vf, WINDOW_MIN, WINDOW_MAX);
  const float hi =
      Max(lo + WINDOW_MIN_WIDTH, SignedClamp(WINDOW_SHARE * vf, WINDOW_MIN, WINDOW_MAX));
  const float slo = SignedAtLeast(-SPEED_RANGE_SHARE * vf, SPEED_RANGE_MIN);
  const float shi = SignedAtLeast(SPEED_RANGE_SHARE * vf, SPEED_RANGE_MIN);
  const float along = Vector3D::Dot(axes.row[2], m_err);
  float speed = vf + Remap(lo, hi, slo, shi, along) + (vf - ForwardSpeed(*m_car));
  if (PhysicsGetElapsedSeconds() - DeityGetGreenFlagSeconds() < GREEN_FLAG_KICK_SECONDS)
    speed += GREEN_FLAG_KICK;
  if (Abs(speed) < SOFT_SPEED_HIGH)
    speed =
        SignOf(speed) * Remap(SOFT_SPEED_HIGH, SOFT_SPEED_LOW, SOFT_SPEED_HIGH, 0.0f, Abs(speed));

  // Target point: the remote position a little beyond now.
  Vector3D tp;
  Vector3D::AddScaled(tp, m_last.pos, m_last.vel, age + EXTRAPOLATE_SECONDS);

  // Late packets: the track line, at the remembered offset from it, takes over.
  float blend = 0.0f;
  IDeityProxy* proxy = m_car->GetProxy();
  IdealLine* line = proxy != nullptr ? proxy->GetCenterLine() : nullptr;
  if (line != nullptr) {
    if (age > LATE_AGE_START && speed > LATE_MIN_SPEED) {
      const float w = Remap(LATE_AGE_START, LATE_AGE_FULL, 0.0f, 1.0f, age);
      Vec2 p;
      Vec2 t;
      line->LookAhead(&p, &t, nullptr, speed * LOOK_AHEAD_SECONDS, nullptr);
      p.Set(p.x + t.y * m_lat_offset, p.y - t.x * m_lat_offset);
      tp.x += (p.x - tp.x) * w;
      tp.z += (p.y - tp.z) * w;
      blend = w;
    } else {
      m_lat_offset = line->GetLat();
    }
  }

  // At least some metres ahead along the way the car is to go.
  Vector3D d = axes.row[2];
  if (speed < 0.0f) Vector3D::Scale(d, d, -1.0f);
  Vector3D least;
  Vector3D::AddScaled(least, origin, d, MIN_TARGET_AHEAD);
  Vector3D gap;
  Vector3D::Sub(gap, least, tp);
  Vector3D::AddScaled(tp, tp, d, Max(0.0f, Vector3D::Dot(gap, d)));

  if (speed > 0.0f) {
    const float e = Vector3D::Dot(axes.row[0], m_err) * Remap(0.0f, 0.5f, 1.0f, 0.0f, blend) *
                    Remap(LAT_SPEED_START, LAT_SPEED_FULL, 0.0f, 1.0f, speed);
    m_lat_pid.AddSample(e);
    const float u = Clamp(m_lat_pid.Output(), -LAT_CORRECTION_MAX, LAT_CORRECTION_MAX);
    Vector3D::AddScaled(tp, tp, axes.row[0], u);
  }

  if (age < ATTITUDE_MAX_AGE) {
    const float inertia_y = m_car->GetInertia()[1];
    const Vector3D& w = m_car->GetAngularVelocity();
    const float up_y = axes.row[1].y;
    if (m_car->CountWheelsOnGround() >= WHEELS_FOR_YAW) {
      const float k = Remap(YAW_ERR_FULL, YAW_ERR_NONE, 1.0f, 0.0f, Abs(m_angle_err)) *
                      Remap(SPIN_SQR_START, SPIN_SQR_NONE, 1.0f, 0.0f, VectorLengthSqr(w)) *
                      Remap(UPRIGHT_NONE, UPRIGHT_FULL, 0.0f, 1.0f, up_y);
      m_yaw_pid.AddSample(k * m_angle_err);
      const float y = m_yaw_pid.Output();
      Vector3D torque;
      Vector3D::Scale(torque, axes.row[1], y * inertia_y / SECONDS_PER_TICK);
      m_car->ApplyTorque(torque);
    }
    if (up_y < 0.0f && Vector3D::Length(w) < ROLL_MAX_SPIN) {
      Vector3D torque;
      Vector3D::Scale(torque, axes.row[2], ROLL_RATE * inertia_y / SECONDS_PER_TICK);
      m_car->ApplyTorque(torque);
    }
  }

  m_ctl.Drive(Vec2{tp.x, tp.z}, speed);
}

void NetDriver::FollowRollingStart() {
  IDeityProxy* proxy = m_car->GetProxy();
  IdealLine* line = proxy != nullptr ? proxy->GetCenterLine() : nullptr;
  if (line == nullptr) return;
  if (proxy->GetCarInfo()->in_pit) {
    HoldStill();
    return;
  }
  Vec2 p;
  Vec2 t;
  line->LookAhead(&p, &t, nullptr, ROLLING_LOOK_AHEAD, nullptr);
  const Vec2 n{t.y, -t.x};
  if (DeityIsGreenFlag()) {
    m_ctl.Drive(Vec2{p.x + n.x * m_rs_lat, p.y + n.y * m_rs_lat}, ROLLING_GREEN_SPEED);
    return;
  }
  const float speed = ForwardSpeed(*m_car);
  float lat = 0.0f;
  float accel = 0.0f;
  DeityGetRollingStartTarget(m_car->GetNumber(), speed, lat, accel);
  m_rs_lat = lat;
  m_ctl.Drive(Vec2{p.x + n.x * lat, p.y + n.y * lat}, speed);
  if (accel > 0.0f) {
    m_car->SetThrottle(Clamp(accel / FULL_THROTTLE_ACCEL, 0.0f, 1.0f));
    m_car->SetBrake(0.0f);
  } else {
    m_car->SetThrottle(0.0f);
    m_car->SetBrake(Clamp(accel / -FULL_BRAKE_DECEL, 0.0f, 1.0f));
  }
  m_car->AutoShift();
}

void NetDriver::ApplyCorrection() {
  if (PhysicsGetRaceMode() == RM_PRACTICE || DeityIsRollingStart()) return;
  if (m_car->CountWheelsOnGround() < WHEELS_FOR_CORRECTION) return;
  Vector3D c;
  Vector3D::Add(c, m_err, m_err_rate);
  c.y = 0.0f;
  const float len = Vector3D::Length(c);
  Vector3D n{0.0f, 1.0f, 0.0f};
  int cookie = 0;
  TERRAINTerrainInvalidateCookie(&cookie);
  const Vector3D& at = m_car->GetFrame().origin;
  if (!BGTerrainProbe(&cookie, at.x, at.z, nullptr, &n, nullptr)) n.Set(0.0f, 1.0f, 0.0f);
  // Onto the ground: (n x c) x n, of the horizontal error's length.
  Vector3D side;
  Vector3D::Cross(side, n, c);
  Vector3D::Cross(c, side, n);
  Vector3D::Scale(c, c, 1.0f / Max(0.01f, Vector3D::Length(c)));
  Vector3D::SetLength(c, len);
  Vector3D v;
  Vector3D::Scale(v, c, CORRECTION_SHARE);
  const float limit =
      Max(CORRECTION_MIN, CORRECTION_SPEED_SHARE * Vector3D::Length(m_car->GetVelocity()));
  if (Vector3D::Length(v) > limit) Vector3D::SetLength(v, limit);
  ApplyVelocityChange(v);
  // Later measurements see the correction.
  for (int i = 0; i < m_history.Count(); ++i) {
    NetCarState* own = m_history.PeekHead(i);
    if (own->tick > m_err_tick) Vector3D::AddScaled(own->pos, own->pos, v, HISTORY_SHIFT_SECONDS);
  }
}

void NetDriver::ApplyVelocityChange(const Vector3D& dv) {
  Vector3D force;
  Vector3D::Scale(force, dv, m_car->GetMass() / SECONDS_PER_TICK);
  m_car->ApplyForce(force, m_car->GetFrame().origin);
}
