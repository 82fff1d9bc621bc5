// The car's replay record (Car::ReplayPacket): written every replay frame, read back in pairs
// to pose the car during playback; and the car's replay events with the hooks that replay them.
#include "vehicle/carreplay.h"

#include "core/bgmem.h"
#include "core/bgterrain.h"
#include "core/util.h"
#include "presentation/physrepl.h"
#include "race/ndeity.h"
#include "sim/phystask.h"
#include "vehicle/car.h"

namespace {

// Ranges of the record's quantised values.
constexpr float REPLAY_RPM_MIN = -2000.0f;    // rpm
constexpr float REPLAY_RPM_MAX = 12000.0f;    // rpm
constexpr float REPLAY_STEER_LIMIT = 1.2f;    // steering input, either way
constexpr float REPLAY_IMPACT_POINT_LIMIT = 5.0f;        // m, either way
constexpr float REPLAY_IMPACT_IMPULSE_LIMIT = 15000.0f;  // N*s, either way

// Wheels LF, RF, then the rear ones LR, RR.
constexpr int FIRST_REAR_WHEEL = 2;

// Status bit 0x08 stands for this engine damage state.
constexpr int ENGINE_DAMAGE_REPLAYED = 3;

// The body's own record (PhobDyno): origin, the three quantised rotation components, two
// unwritten bytes, velocity. The car's record carries the same values in its own order.
constexpr size_t BODY_RECORD_ANGLES = 12;
constexpr size_t BODY_RECORD_VELOCITY = PHOB_ROOT_REPLAY_SIZE;

static_assert(sizeof(WheelReplayState) == sizeof(CarReplayPacket::wheel[0]));

void ToPhysVec3(PhysVec3& out, const Vector3D& v) { out = {v.x, v.y, v.z}; }

void ToBodyRecord(unsigned char (&out)[PHOB_DYNO_REPLAY_SIZE], const CarReplayPacket& p) {
  MemZero(out, sizeof out);
  MemCopy(out, &p.position, sizeof p.position);
  MemCopy(out + BODY_RECORD_ANGLES, p.rotation, sizeof p.rotation);
  MemCopy(out + BODY_RECORD_VELOCITY, &p.velocity, sizeof p.velocity);
}

}  // namespace

// ---- The record ---------------------------------------------------------------------------

size_t Car::GetReplaySize(const void*) const { return sizeof(ReplayPacket); }

size_t Car::WriteReplay(void* out) const {
  ReplayPacket p = {};
  ToPhysVec3(p.position, m_frame.origin);
  ToPhysVec3(p.velocity, m_velocity);
  Vector3D rotation;
  RotationVectorFromMatrix(rotation, m_frame.rotation);
  for (int i = 0; i < 3; ++i)
    p.rotation[i] = QuantizeU16(rotation[i], -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT);
  p.engine_rpm = QuantizeU16(GetEngineRPM(), REPLAY_RPM_MIN, REPLAY_RPM_MAX);
  p.steer = QuantizeU8(m_steer, -REPLAY_STEER_LIMIT, REPLAY_STEER_LIMIT);
  p.throttle = QuantizeU8(GetEngineThrottle(), 0.0f, 1.0f);
  p.brake = QuantizeU8(m_brake_pedal, 0.0f, 1.0f);
  p.solidity = QuantizeU8(m_solidity, 0.0f, 1.0f);
  // The flags were composed after the last step; a jump since then still marks this frame.
  p.status = m_status_flags;
  if (m_teleported) p.status |= CAR_STATUS_TELEPORTED;
  if (m_proxy != nullptr) {
    const DeityCarInfo* info = m_proxy->GetCarInfo();
    p.place = static_cast<uint8_t>(info->place & 0xFF);
    p.lap = static_cast<uint16_t>(info->lap & 0xFFFF);
  }
  m_teleported = false;
  p.gear = static_cast<int8_t>(m_shown_gear);
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    WheelReplayState wheel;
    m_wheels[i].PackReplay(&wheel);
    MemCopy(p.wheel[i], &wheel, sizeof wheel);
  }
  MemCopy(out, &p, sizeof p);
  return sizeof p;
}

// a is the earlier frame, b the later one; the car is posed t (0..1) of the way from a to b.
void Car::ReadReplay(const void* a_record, const void* b_record, size_t* size_a, size_t* size_b,
                     float t) {
  ReplayPacket b;
  MemCopy(&b, b_record, sizeof b);
  // A car that jumped at b shows b alone: no blend across the jump.
  ReplayPacket a;
  MemCopy(&a, (b.status & CAR_STATUS_TELEPORTED) != 0 ? b_record : a_record, sizeof a);
  const bool teleported = (b.status & CAR_STATUS_TELEPORTED) != 0;

  m_front_steer_feedback = 0.0f;

  // Pose, velocity and acceleration estimate blend as every dynamic body's record does.
  unsigned char body_a[PHOB_DYNO_REPLAY_SIZE];
  unsigned char body_b[PHOB_DYNO_REPLAY_SIZE];
  ToBodyRecord(body_a, a);
  ToBodyRecord(body_b, b);
  size_t body_size_a = 0;
  size_t body_size_b = 0;
  PhobDyno::ReadReplay(body_a, body_b, &body_size_a, &body_size_b, t);
  m_air_velocity = m_velocity;

  m_engine_stopped = (b.status & CAR_STATUS_ENGINE_STOPPED) != 0;
  const bool body_part_changed = (b.status & CAR_STATUS_BODY_PART_CHANGED) != 0;
  if (body_part_changed != m_body_part_changed) {
    m_body_part_changed = body_part_changed;
    m_damage_dirty = true;
  }
  m_speed = Vector3D::Length(m_velocity);
  m_forward_speed = m_speed;

  m_rpm = Lerp(DequantizeU16(a.engine_rpm, REPLAY_RPM_MIN, REPLAY_RPM_MAX),
               DequantizeU16(b.engine_rpm, REPLAY_RPM_MIN, REPLAY_RPM_MAX), t);
  m_steer = Lerp(DequantizeU8(a.steer, -REPLAY_STEER_LIMIT, REPLAY_STEER_LIMIT),
                 DequantizeU8(b.steer, -REPLAY_STEER_LIMIT, REPLAY_STEER_LIMIT), t);

  const float solidity_a = DequantizeU8(a.solidity, 0.0f, 1.0f);
  const float solidity = teleported ? solidity_a : Lerp(solidity_a, DequantizeU8(b.solidity, 0.0f, 1.0f), t);
  // The blend of two values in range can round a hair outside it.
  SetSolidity(Clamp(solidity, 0.0f, 1.0f));

  SteerFrontWheels(m_steer * m_steer_lock);
  for (int i = FIRST_REAR_WHEEL; i < WHEELS_PER_CAR; ++i) m_wheels[i].SetSteer(0.0f);
  m_clutch_part.Set(1.0f);
  SetThrottle(Lerp(DequantizeU8(a.throttle, 0.0f, 1.0f), DequantizeU8(b.throttle, 0.0f, 1.0f), t));
  SetBrake(Lerp(DequantizeU8(a.brake, 0.0f, 1.0f), DequantizeU8(b.brake, 0.0f, 1.0f), t));

  m_status_flags = static_cast<uint16_t>(a.status | b.status);
  m_driver_signal = (a.status & CAR_STATUS_DRIVER_SIGNAL) != 0;
  // The recording shows the car repaired.
  if ((m_status_flags & CAR_STATUS_REPAIR_PENDING) == 0 && m_repair_pending) RepairDamage();

  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    WheelReplayState wheel_a;
    WheelReplayState wheel_b;
    MemCopy(&wheel_a, a.wheel[i], sizeof wheel_a);
    MemCopy(&wheel_b, b.wheel[i], sizeof wheel_b);
    m_wheels[i].UnpackReplay(&wheel_a, &wheel_b, t);
  }

  m_cur_gear = a.gear;
  m_shown_gear = a.gear;
  m_engine.SetMode((m_status_flags & CAR_STATUS_ENGINE_HOT) != 0 ? ENGINE_DAMAGE_REPLAYED
                                                                  : ENGINE_HEALTHY);
  *size_a = sizeof(ReplayPacket);
  *size_b = sizeof(ReplayPacket);
  BGTerrainUpdateCookie(&m_tc, b.position.x, b.position.z);
  // The shown lap and place follow the recording.
  if (m_proxy != nullptr) m_proxy->SetLapAndPlace(a.lap, a.place);
}

// ---- Events -------------------------------------------------------------------------------

void CarImpactEventEncode(CarImpactEvent& out, int car_number, const Vector3D& local_impulse,
                          const Vector3D& local_point) {
  out = {};
  for (int i = 0; i < 3; ++i) {
    out.point[i] = QuantizeU8(local_point[i], -REPLAY_IMPACT_POINT_LIMIT, REPLAY_IMPACT_POINT_LIMIT);
    out.impulse[i] =
        QuantizeU16(local_impulse[i], -REPLAY_IMPACT_IMPULSE_LIMIT, REPLAY_IMPACT_IMPULSE_LIMIT);
  }
  out.car_number = static_cast<int8_t>(car_number);
}

void CarImpactEventDecode(const CarImpactEvent& event, Vector3D& local_impulse, Vector3D& local_point) {
  for (int i = 0; i < 3; ++i) {
    local_point[i] =
        DequantizeU8(event.point[i], -REPLAY_IMPACT_POINT_LIMIT, REPLAY_IMPACT_POINT_LIMIT);
    local_impulse[i] =
        DequantizeU16(event.impulse[i], -REPLAY_IMPACT_IMPULSE_LIMIT, REPLAY_IMPACT_IMPULSE_LIMIT);
  }
}

void CarImpactEventReplay(Car* car, const CarImpactEvent& event, int direction) {
  if (car == nullptr) return;
  if (direction == REPLAY_REWIND) {
    car->RepairDamage();
    return;
  }
  Vector3D impulse;
  Vector3D point;
  CarImpactEventDecode(event, impulse, point);
  car->ApplyImpactDamage(impulse, point, false);
}

void CarStateEventEncode(CarStateEvent& out, const Car& car, float backfire_strength) {
  out = {};
  out.car_number = static_cast<uint8_t>(car.GetNumber());
  const Vector3D& velocity = car.GetVelocity();
  for (int i = 0; i < 3; ++i) out.velocity[i] = velocity[i];
  out.backfire_strength = backfire_strength;
}

void Car::QueueImpactEvent(const Vector3D& local_impulse, const Vector3D& local_point) const {
  CarImpactEvent event;
  CarImpactEventEncode(event, m_number, local_impulse, local_point);
  PhysReplayQueueEvent(REV_CAR_IMPACT, &event, sizeof event);
}

void Car::RecordBackfire() {
  CarStateEvent event;
  CarStateEventEncode(event, *this, m_backfire.strength);
  PhysReplayQueueEvent(REV_CAR_STATE, &event, sizeof event);
  CarBackfireEventHook(&event, REPLAY_PLAY);
}

// Payloads sit unaligned in the replay's event bytes: each hook copies its record out first.
int CarImpactEventHook(const void* payload, int direction) {
  CarImpactEvent event;
  MemCopy(&event, payload, sizeof event);
  CarImpactEventReplay(FindCar(event.car_number), event, direction);
  return sizeof event;
}

int CarRepairEventHook(const void* payload, int) {
  CarRepairEvent event;
  MemCopy(&event, payload, sizeof event);
  Car* car = FindCar(event.car_number);
  if (car != nullptr) car->RepairDamage();
  return sizeof event;
}

// A backfire changes nothing on the car; the record is only read.
int CarBackfireEventHook(const void* payload, int) {
  CarStateEvent event;
  MemCopy(&event, payload, sizeof event);
  return sizeof event;
}
