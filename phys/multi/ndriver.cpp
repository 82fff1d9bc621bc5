#include "multi/ndriver.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgterrain.h"
#include "core/fptime.h"
#include "core/util.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/placer.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

NetDriver* g_drivers[MAX_CARS] = {};

// A received state older than this is dropped; one older than the late limit counts as that old.
constexpr float MAX_STATE_AGE_TICKS = 29.97f;
constexpr int LATE_STATE_TICKS = 10;
// A received state further ahead of this machine than a state may be old cannot be waited for.
constexpr int MAX_STATE_LEAD_TICKS = 30;
constexpr float MIN_MEASURE_SECONDS = 2.0f * SECONDS_PER_TICK;
constexpr float DIVERGED_METRES = 80.0f;
constexpr float TELEPORT_MAX_SECONDS = 0.1f;
constexpr float TELEPORT_MIN_CLEARANCE = 0.254f;  // m above the ground (10 in)
constexpr float STALL_LIFT = 0.127f;              // m (5 in)
// A forward axis from a packet is a unit vector within this much.
constexpr float UNIT_TOLERANCE = 0.01f;
constexpr int LOG_LINE_BYTES = 256;

// What no car can be: a NaN or infinity, a place outside the world, a speed beyond any car's,
// a forward axis that is not of unit length.
constexpr float MAX_STATE_SPEED = 200.0f;  // m/s
bool IsPlausible(const NetCarState& s) {
  if (!IsReal(s.pos) || !IsReal(s.fwd) || !IsReal(s.vel)) return false;
  if (IsOutsideWorld(s.pos)) return false;
  if (VectorLengthSqr(s.vel) > MAX_STATE_SPEED * MAX_STATE_SPEED) return false;
  return Abs(VectorLengthSqr(s.fwd) - 1.0f) <= UNIT_TOLERANCE;
}

NetDriver* CheckedEntry(int num) {
  BG_ASSERT_TEXT(num >= 0 && num < MAX_CARS, "num >= 0 && num < ARRAY_N(g_drivers)");
  return g_drivers[num];
}

}  // namespace

constexpr float LAT_P = 10.0f, LAT_I = 10.0f, LAT_D = 3.0f, LAT_SMOOTH = 0.01f;
constexpr float YAW_P = 0.11f, YAW_I = 0.0f, YAW_D = 0.05f, YAW_SMOOTH = 0.1f;

NetDriver::NetDriver()
    : m_lat_pid(LAT_P, LAT_I, LAT_D, LAT_SMOOTH), m_yaw_pid(YAW_P, YAW_I, YAW_D, YAW_SMOOTH) {
  m_last.tick = -1;
}

NetDriver::~NetDriver() {
  for (NetDriver*& entry : g_drivers)
    if (entry == this) entry = nullptr;
}

void NetDriver::Init(Car* car, const CarData* data) {
  m_car = car;
  m_ctl.Bind(car);
  // The owner field follows the car record; a shorter message has none to read.
  BG_ASSERT_TEXT(data->size >= sizeof(NetCarData), "data->size >= sizeof(NetCarData)");
  m_mp_idx = static_cast<const NetCarData*>(data)->owner;
}

void NetDriver::ResyncAfterSkip() {
  const int state = m_state;
  ResetState();
  m_state = state;
}

uint32_t NetDriver::GetFlags() const {
  if (m_state == OWNER_PARKED) return DRIVER_FLAG_NETWORK;
  return m_human ? static_cast<uint32_t>(DRIVER_FLAG_RACE_RULES) : 0u;
}

void NetDriver::Activate() {
  BG_ASSERT(m_car);
  ResetState();
  BG_ASSERT_TEXT(CheckedEntry(m_car->GetNumber()) == nullptr,
                 "g_drivers[m_car->GetNumber()] == NULL");
  g_drivers[m_car->GetNumber()] = this;
}

void NetDriver::Deactivate() {
  if (m_car == nullptr) return;  // never initialised: the car is deleted unbuilt
  BG_ASSERT_TEXT(CheckedEntry(m_car->GetNumber()) == this, "g_drivers[m_car->GetNumber()] == this");
  g_drivers[m_car->GetNumber()] = nullptr;
}

void NetDriver::Update() {
  if (m_car == nullptr) return;
  const Frame& frame = m_car->GetFrame();
  NetCarState own;
  own.tick = PhysicsGetTick() + 1;  // the tick the step just computed
  own.pos = frame.origin;
  own.fwd = frame.rotation.row[2];
  own.right = frame.rotation.row[0];
  own.vel = m_car->GetVelocity();
  own.human = false;
  m_history.Push(own);
}

void NetDriver::ResetState() {
  m_history.Clear();
  m_pending.Clear();
  m_last = NetCarState{};
  m_last.tick = -1;
  m_err = ZERO_VECTOR;
  m_angle_err = 0.0f;
  m_err_rate = ZERO_VECTOR;
  m_err_tick = -1;
  m_state = OWNER_CONNECTED;
  m_lat_pid.Reset();
  m_yaw_pid.Reset();
  m_human = false;
  m_lat_offset = 0.0f;
}

PitTasks* NetDriver::GetPitTasks(PitTasks* out) {
  (void)out;
  BG_ASSERT(0);
  return out;
}

const NetCarState* NetDriver::FindOwnState(int tick) const {
  for (int i = 0; i < m_history.Count(); ++i) {
    const NetCarState* own = m_history.PeekHead(i);
    if (own->tick == tick) return own;
  }
  return nullptr;
}

void NetDriver::TakeState(const NetCarState& s) {
  m_human = s.human;
  const NetCarState* own = FindOwnState(s.tick);
  if (own == nullptr) {
    const NetCarState* newest = m_pending.PeekTail(0);
    if (newest == nullptr || newest->tick != s.tick) m_pending.Push(s);
    return;
  }
  if (s.tick <= m_last.tick) return;  // stale
  m_last = s;
  float angle = std::acos(Clamp(Vector3D::Dot(s.fwd, own->fwd), -1.0f, 1.0f));
  BG_ASSERT_TEXT(VectorLengthSqr(own->right) > 0, "VectorLengthSqr(h->bx) > 0");
  if (Vector3D::Dot(own->right, s.fwd) < 0.0f) angle = -angle;
  const float dt =
      Max(MIN_MEASURE_SECONDS, static_cast<float>(s.tick - m_err_tick) * SECONDS_PER_TICK);
  Vector3D e;
  Vector3D::Sub(e, s.pos, own->pos);
  Vector3D change;
  Vector3D::Sub(change, e, m_err);
  Vector3D::Scale(m_err_rate, change, 1.0f / dt);
  m_err = e;
  m_angle_err = angle;
  m_err_tick = s.tick;
  ApplyCorrection();
}

// A waiting state that the history has passed, or that lies beyond what it will reach soon,
// would hold the queue for good: it is dropped.
void NetDriver::ConsumePending() {
  const NetCarState* oldest = m_pending.PeekHead(0);
  if (oldest == nullptr) return;
  const int now = PhysicsGetTick();
  NetCarState s = *oldest;
  const bool passed = s.tick <= m_last.tick || now - s.tick > MAX_STATE_AGE_TICKS;
  if (!passed && FindOwnState(s.tick) == nullptr) return;
  m_pending.Pop(&s);
  if (!passed) TakeState(s);
}

void NetDriver::MarkOwnerGone() {
  if (m_state == OWNER_CONNECTED) m_state = OWNER_GONE;
}

bool NetDriver::IsDiverged() const {
  return m_err.x * m_err.x + m_err.z * m_err.z > DIVERGED_METRES * DIVERGED_METRES;
}

void NetDriver::TeleportToState(const NetCarState& s, float seconds) {
  const float t = Clamp(seconds, -TELEPORT_MAX_SECONDS, TELEPORT_MAX_SECONDS);
  Vector3D p;
  Vector3D::AddScaled(p, s.pos, s.vel, t);
  int cookie = 0;
  TERRAINTerrainInvalidateCookie(&cookie);
  Vector3D ground;
  Vector3D normal;
  float height = 0.0f;
  if (BGTerrainProbe(&cookie, p.x, p.z, &ground, &normal, nullptr)) {
    height = ground.y;
  } else {
    normal.Set(0.0f, 1.0f, 0.0f);
  }
  CarState placed;
  Matrix3& rot = placed.frame.rotation;
  rot.row[1] = normal;
  rot.row[2] = s.fwd;
  Vector3D::Cross(rot.row[0], rot.row[1], rot.row[2]);
  Vector3D::Cross(rot.row[1], rot.row[2], rot.row[0]);
  for (Vector3D& row : rot.row) row.Normalize();
  p.y = Max(p.y, height + TELEPORT_MIN_CLEARANCE);
  placed.frame.origin = p;
  placed.velocity = s.vel;
  m_car->TeleportTo(placed);
  m_history.Clear();
  m_err = ZERO_VECTOR;
  m_angle_err = 0.0f;
  m_err_rate = ZERO_VECTOR;
}

bool NetDriver::ParkStep() {
  if (m_state == OWNER_GONE && !DeityIsRollingStart() && PhysicsGetRaceMode() != RM_PRACTICE) {
    ParkInStall();
    m_state = OWNER_PARKED;
  }
  if (m_state != OWNER_PARKED) return false;
  m_car->SetConditionBit(CAR_CONDITION_PARKED_NETWORK_CAR, true);
  HoldStill();
  return true;
}

void NetDriver::ParkInStall() {
  PlaceInfo info;
  info.Clear();
  PlacerPlaceInStall(info, m_car->GetNumber(), NETWORK_CAR);
  Frame::TranslateLocal(info.frame, Vector3D{0.0f, STALL_LIFT, 0.0f});
  CarState placed;
  placed.frame = info.frame;
  placed.velocity = ZERO_VECTOR;
  m_car->TeleportTo(placed);
}

void NetDriver::Log(const char* format, ...) const {
  char text[LOG_LINE_BYTES];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  BGLog("ndriver(%s): %s", m_car != nullptr ? m_car->GetTag() : "XXXX", text);
}

// ---- Module operations ----

LocalCar* NetDriverCreateCar() {
  NetDriver* driver = new ("NetDriver", NewTag{}) NetDriver();
  return new ("LocalCar(net)", NewTag{}) LocalCar(driver);
}

void NetDriverWriteState(Car* car, WriteStream& ws) {
  BG_ASSERT(car);
  const LocalCar* local = AsLocalCar(car);
  const IDriver* driver = local != nullptr ? local->GetDriver() : nullptr;
  const bool human = driver != nullptr && (driver->GetFlags() & DRIVER_FLAG_RACE_RULES) != 0;
  ws.WriteBool(human);
  const Frame& frame = car->GetFrame();
  ws.Write(frame.origin);
  ws.Write(frame.rotation.row[2]);
  ws.Write(car->GetVelocity());
}

bool NetDriverReadState(Car* car, int tick, ReadStream& rs) {
  if (rs.BitsLeft() < static_cast<uint64_t>(NET_STATE_BITS)) return false;
  NetCarState s{};
  s.tick = tick;
  s.human = rs.ReadBool();
  s.pos = rs.Read<Vector3D>();
  s.fwd = rs.Read<Vector3D>();
  s.vel = rs.Read<Vector3D>();
  const int now = PhysicsGetTick();
  if (static_cast<float>(now - tick) > MAX_STATE_AGE_TICKS) return true;
  if (tick - now > MAX_STATE_LEAD_TICKS || !IsPlausible(s)) return true;
  s.tick = IntMax(tick, now - LATE_STATE_TICKS);
  if (NetDriver* driver = NetDriverFind(car->GetNumber())) driver->TakeState(s);
  return true;
}

void NetDriverDisconnect(Car* car) {
  if (NetDriver* driver = NetDriverFind(car->GetNumber())) driver->MarkOwnerGone();
}

void NetDriverUpdateAll() {
  for (NetDriver* driver : g_drivers)
    if (driver != nullptr) driver->Step();
}

int NetDriverGetMPIdx(int car_number) {
  const NetDriver* driver = NetDriverFind(car_number);
  return driver != nullptr ? driver->GetMPIdx() : -1;
}

NetDriver* NetDriverFind(int car_number) { return CheckedEntry(car_number); }
