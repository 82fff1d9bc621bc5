// The car's replay record and events: a record written and read back keeps the pose exact and
// the rest within its quantisation steps, a jump is recorded once and shown without a blend,
// playback blends between two frames and takes the flags, repair and engine state from them;
// a LocalCar's driver bytes follow the car's 68; the impact and backfire payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/bgrandom.h"
#include "drivers/driver.h"
#include "presentation/physrepl.h"
#include "race/ndeity.h"
#include "support/default_setup.h"
#include "support/null_proxy.h"
#include "support/toml_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/carreplay.h"
#include "vehicle/layout.h"
#include "vehicle/localcar.h"
#include "vehicle/tire.h"

namespace {

constexpr size_t PACKET_BYTES = 68;
constexpr float ROTATION_STEP = 2.0f * 6.2831855f / 65535.0f;   // rad per count
constexpr float RPM_STEP = 14000.0f / 65535.0f;
constexpr float STEER_STEP = 2.4f / 255.0f;
constexpr float PEDAL_STEP = 1.0f / 255.0f;

// Race control's view of the car: the lap and place it reports, and the last pair it was told.
class FakeProxy : public test_support::NullDeityProxy {
 public:
  const DeityCarInfo* GetCarInfo() const override { return &info; }
  void SetLapAndPlace(uint16_t lap, uint8_t place) override {
    shown_lap = lap;
    shown_place = place;
  }

  DeityCarInfo info = {};
  int shown_lap = -1;
  int shown_place = -1;
};

struct ImpactCall {
  Vector3D impulse;
  Vector3D point;
  bool negate;
};

// A car (or LocalCar) whose replayed state the test sets and reads.
template <class Base>
class ReplayCarOf : public Base {
 public:
  template <class... Args>
  explicit ReplayCarOf(Args... args) : Base(args...) {
    this->m_number = 7;
    this->m_tc_init = true;
    this->m_tc = -1;
    this->m_steer_lock = 0.3f;
    for (float& f : this->m_upgrades.factor) f = 1.0f;
  }
  void ApplyImpactDamage(const Vector3D& impulse, const Vector3D& point, bool negate) override {
    impacts.push_back({impulse, point, negate});
  }
  void Pose(const Frame& frame, const Vector3D& velocity) {
    this->SetFrame(frame);
    this->SetVelocity(velocity);
  }
  void SetDriven(float rpm, float steer, float brake_pedal, int gear) {
    this->m_rpm = rpm;
    this->m_steer = steer;
    this->m_brake_pedal = brake_pedal;
    this->m_shown_gear = gear;
  }
  void SetStatusFlags(uint16_t flags) { this->m_status_flags = flags; }
  void SetRepairPending(bool on) { this->m_repair_pending = on; }
  void SetProxy(IDeityProxy* proxy) { this->m_proxy = proxy; }
  void SetBackfireStrength(float s) { this->m_backfire.strength = s; }
  bool DriverSignal() const { return this->m_driver_signal; }
  bool DamageDirty() const { return this->m_damage_dirty; }
  void ClearDamageDirty() { this->m_damage_dirty = false; }
  const Vector3D& AirVelocity() const { return this->m_air_velocity; }
  Vector3D* WheelVector(int i) { return &this->m_wheel_vectors[i]; }

  std::vector<ImpactCall> impacts;
};
using ReplayCar = ReplayCarOf<Car>;

// A driver whose replay bytes are its own five letters.
class LetterDriver : public NullDriver {
 public:
  static constexpr size_t BYTES = 5;
  size_t GetReplaySize(const void*) const override { return BYTES; }
  size_t WriteReplay(void* out) const override {
    std::memcpy(out, "abcde", BYTES);
    return BYTES;
  }
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float) override {
    std::memcpy(read_a, a, BYTES);
    std::memcpy(read_b, b, BYTES);
    *size_a = BYTES;
    *size_b = BYTES;
  }
  char read_a[BYTES] = {};
  char read_b[BYTES] = {};
};
using ReplayLocalCar = ReplayCarOf<LocalCar>;

// A repair tells the host's pit crew; this crew hears nothing.
void InstallQuietPitCrew() {
  static const PITTASKSCallbacks pit_crew{
      sizeof(PITTASKSCallbacks), BG_CALLBACKS_VERSION,
      [](PitTasks*, int) {}, [](int) {}, [](const PitTasks*, int) {}, [](int) {}, [](int) {},
      [](int) {}, [](int, int, float) {}, [](int) {}};
  InstallCallbacks_PITTASKS(&pit_crew);
}

Frame MakeFrame(const Vector3D& rotation_vector, const Vector3D& origin) {
  Frame f;
  Matrix3::FromRotationVector(f.rotation, rotation_vector);
  f.origin = origin;
  return f;
}

CarReplayPacket Packet(const Vector3D& position, const Vector3D& velocity) {
  CarReplayPacket p = {};
  p.position = {position.x, position.y, position.z};
  p.velocity = {velocity.x, velocity.y, velocity.z};
  for (uint16_t& r : p.rotation) r = 32768;   // no rotation
  p.solidity = 255;
  return p;
}

// Cars with the stock car's wheels, set up on the oval's physics table, over a terrain that
// only keeps cookies.
class CarReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallTomlVF();
    InstallTerrain();
    InstallQuietPitCrew();
    BGRandomSeed(RANDOM_STREAM_PHYSICS, 1);
    TireModuleBegin();
    car_file_ = test_support::ParseDataFile("cars/stock/physics.toml");
    track_file_ = test_support::ParseDataFile("tracks/oval.toml");
    layout_.chassis = test_support::TomlTableHandle(car_file_, "Chassis");
    layout_.front = test_support::TomlTableHandle(car_file_, "Front");
    layout_.rear = test_support::TomlTableHandle(car_file_, "Rear");
    layout_.transmission = test_support::TomlTableHandle(car_file_, "Transmission");
    layout_.track = test_support::TomlTableHandle(track_file_, "Physics");
    setup_ = test_support::HostDefaultSetup();
    SetUpWheels(writer_);
    SetUpWheels(reader_);
  }
  void TearDown() override {
    for (Car* car : wheeled_)
      for (int i = 0; i < WHEELS_PER_CAR; ++i) car->GetWheels()[i].ReleaseTire();
    TireModuleEnd();
  }

  template <class C>
  void SetUpWheels(C& car) {
    car.SetMass(1600.0f);
    Wheel* wheels = car.GetWheels();
    GuardedExport([&] {
      for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels[i].SetupTire(&car, &layout_, i);
      for (int i = 0; i < WHEELS_PER_CAR; ++i) {
        Wheel* partner = i >= 2 ? &wheels[5 - i] : nullptr;   // the stock rear axle is solid
        wheels[i].LoadSetup(&car, &layout_, &setup_, i, car.WheelVector(i), partner);
      }
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    wheeled_.push_back(&car);
  }

  static void InstallTerrain() {
    static TERRAINCallbacks table{};
    table.size = sizeof(table);
    table.version = BG_CALLBACKS_VERSION;
    table.TerrainInvalidateCookie = [](int* cookie) { *cookie = -1; };
    table.TerrainQuery = [](TerrainResult* answer, const TerrainQuery*) {
      answer->cookie = 1;
      answer->normal[1] = 1.0f;
      return true;
    };
    InstallCallbacks_TERRAIN(&table);
  }

  CarReplayPacket Write(Car& car) {
    CarReplayPacket p;
    size_t size = 0;
    GuardedExport([&] { size = car.WriteReplay(&p); });
    EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    EXPECT_EQ(size, PACKET_BYTES);
    return p;
  }

  void Read(Car& car, const CarReplayPacket& a, const CarReplayPacket& b, float t) {
    size_t size_a = 0;
    size_t size_b = 0;
    GuardedExport([&] { car.ReadReplay(&a, &b, &size_a, &size_b, t); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    EXPECT_EQ(size_a, PACKET_BYTES);
    EXPECT_EQ(size_b, PACKET_BYTES);
  }

  test_support::UnitHeap heap_{8ull << 20};
  toml::table car_file_;
  toml::table track_file_;
  CarLayout layout_{};
  GarageSetup setup_{};
  std::vector<Car*> wheeled_;
  ReplayCar writer_;
  ReplayCar reader_;
};

TEST_F(CarReplay, ARecordReadBackKeepsThePoseExactAndTheRestWithinItsSteps) {
  FakeProxy proxy;
  proxy.info.lap = 12;
  proxy.info.place = 5;
  writer_.SetProxy(&proxy);
  const Frame frame = MakeFrame(Vector3D(0.3f, 1.2f, -0.4f), Vector3D(123.456f, 1.25f, -987.654f));
  const Vector3D velocity(40.1f, -0.2f, 55.3f);
  writer_.Pose(frame, velocity);
  writer_.SetDriven(6123.0f, 0.37f, 0.6f, 3);
  writer_.SetStatusFlags(CAR_STATUS_SHIFT_LIGHT_NEAR | CAR_STATUS_DRIVER_SIGNAL);
  const CarReplayPacket p = Write(writer_);

  FakeProxy shown;
  reader_.SetProxy(&shown);
  Read(reader_, p, p, 0.5f);
  const Frame& posed = reader_.GetFrame();
  EXPECT_EQ(std::memcmp(&posed.origin, &frame.origin, sizeof(Vector3D)), 0);
  EXPECT_EQ(std::memcmp(&reader_.GetVelocity(), &velocity, sizeof(Vector3D)), 0);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      EXPECT_NEAR(posed.rotation.row[row][col], frame.rotation.row[row][col], 2.0f * ROTATION_STEP)
          << row << "," << col;
  EXPECT_NEAR(reader_.GetEngineRPM(), 6123.0f, RPM_STEP);
  EXPECT_NEAR(reader_.GetSteer(), 0.37f, STEER_STEP);
  EXPECT_NEAR(reader_.GetBrakePedal(), 0.6f, PEDAL_STEP);
  EXPECT_EQ(reader_.GetGear(), 3);
  EXPECT_EQ(reader_.GetCurrentGear(), 3);
  EXPECT_EQ(reader_.GetSolidity(), 1.0f);
  EXPECT_EQ(reader_.GetStatusFlags(), CAR_STATUS_SHIFT_LIGHT_NEAR | CAR_STATUS_DRIVER_SIGNAL);
  EXPECT_TRUE(reader_.DriverSignal());
  EXPECT_EQ(shown.shown_lap, 12);
  EXPECT_EQ(shown.shown_place, 5);
  // The speeds, air velocity and wheel steering follow from the replayed values.
  EXPECT_FLOAT_EQ(reader_.GetSpeed(), Vector3D::Length(velocity));
  EXPECT_FLOAT_EQ(reader_.GetForwardSpeed(), Vector3D::Length(velocity));
  EXPECT_EQ(std::memcmp(&reader_.AirVelocity(), &velocity, sizeof(Vector3D)), 0);
  EXPECT_EQ(reader_.GetAccel().x, 0.0f);
  const Wheel* wheels = reader_.GetWheels();
  EXPECT_FLOAT_EQ(wheels[0].GetSteerInput(), reader_.GetSteer() * 0.3f);
  EXPECT_FLOAT_EQ(wheels[1].GetSteerInput(), reader_.GetSteer() * 0.3f);
  EXPECT_EQ(wheels[2].GetSteerInput(), 0.0f);
  EXPECT_EQ(wheels[3].GetSteerInput(), 0.0f);
  EXPECT_EQ(reader_.GetClutch().GetEngagement(), 1.0f);
}

// Each field at its offset, quantised with trunc(0.5 + the mapped value) and clamped.
TEST_F(CarReplay, TheRecordsFieldsSitAtTheirOffsetsAndClampToTheirRanges) {
  const struct {
    float rpm, steer, brake, solidity;
    int gear, lap, place;
    uint16_t expected_rpm;
    uint8_t expected_steer, expected_brake, expected_solidity;
    uint16_t expected_lap;
    uint8_t expected_place;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 1.0f, -1, 0, 1, 9362, 128, 255, 255, 0, 1},
      {12000.0f, 1.2f, 0.0f, 0.0f, 0, 65535, 43, 65535, 255, 0, 0, 65535, 43},
      {15000.0f, 2.0f, 0.5f, 0.5f, 4, 70000, 300, 65535, 255, 128, 128, 4464, 44},
      {-5000.0f, -2.0f, 0.25f, 0.25f, 7, 1, 255, 0, 0, 64, 64, 1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rpm);
    FakeProxy proxy;
    proxy.info.lap = c.lap;
    proxy.info.place = c.place;
    writer_.SetProxy(&proxy);
    writer_.Pose(MakeFrame(ZERO_VECTOR, Vector3D(1.0f, 2.0f, 3.0f)), Vector3D(4.0f, 5.0f, 6.0f));
    writer_.SetDriven(c.rpm, c.steer, c.brake, c.gear);
    writer_.SetSolidity(c.solidity);
    const CarReplayPacket p = Write(writer_);
    unsigned char bytes[PACKET_BYTES];
    std::memcpy(bytes, &p, PACKET_BYTES);
    auto u16 = [&](int offset) { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); };
    auto f32 = [&](int offset) {
      float f;
      std::memcpy(&f, bytes + offset, 4);
      return f;
    };
    EXPECT_EQ(f32(0), 1.0f);
    EXPECT_EQ(f32(8), 3.0f);
    EXPECT_EQ(f32(12), 4.0f);
    EXPECT_EQ(f32(20), 6.0f);
    for (int offset : {24, 26, 28}) EXPECT_EQ(u16(offset), 32768) << offset;   // no rotation
    EXPECT_EQ(u16(30), c.expected_rpm);
    EXPECT_EQ(bytes[34], c.expected_steer);
    EXPECT_EQ(bytes[35], 0);   // the engine's smoothed throttle of a car that has not run
    EXPECT_EQ(bytes[36], c.expected_brake);
    EXPECT_EQ(static_cast<int8_t>(bytes[37]), c.gear);
    EXPECT_EQ(bytes[38], c.expected_solidity);
    EXPECT_EQ(bytes[39], c.expected_place);
    EXPECT_EQ(u16(40), c.expected_lap);
    EXPECT_EQ(u16(42), 0);
  }
}

TEST_F(CarReplay, AJumpMarksExactlyTheNextFrame) {
  writer_.SetStatusFlags(CAR_STATUS_SHIFT_LIGHT);
  EXPECT_EQ(Write(writer_).status, CAR_STATUS_SHIFT_LIGHT);
  GuardedExport([&] { writer_.PlaceAt(MakeFrame(ZERO_VECTOR, Vector3D(10.0f, 0.0f, 0.0f)), 20.0f); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(Write(writer_).status, CAR_STATUS_SHIFT_LIGHT | CAR_STATUS_TELEPORTED);
  EXPECT_EQ(Write(writer_).status, CAR_STATUS_SHIFT_LIGHT);
}

TEST_F(CarReplay, PlaybackBlendsBetweenTwoFrames) {
  FakeProxy shown;
  reader_.SetProxy(&shown);
  CarReplayPacket a = Packet(Vector3D(0.0f, 1.0f, 0.0f), Vector3D(0.0f, 0.0f, 40.0f));
  CarReplayPacket b = Packet(Vector3D(0.0f, 1.0f, 4.0f), Vector3D(0.0f, 0.0f, 44.0f));
  a.engine_rpm = 0;        // -2000 rpm
  b.engine_rpm = 65535;    // 12000 rpm
  a.steer = 0;
  b.steer = 255;
  b.throttle = 255;
  a.brake = 255;
  a.gear = 2;
  b.gear = 3;
  a.lap = 4;
  b.lap = 5;
  a.place = 9;
  b.place = 8;
  a.status = CAR_STATUS_SHIFT_LIGHT_NEAR;
  b.status = CAR_STATUS_PIT_ROAD_1 | CAR_STATUS_DRIVER_SIGNAL;
  b.solidity = 0;
  Read(reader_, a, b, 0.25f);
  EXPECT_FLOAT_EQ(reader_.GetPosition().z, 1.0f);
  EXPECT_FLOAT_EQ(reader_.GetVelocity().z, 41.0f);
  EXPECT_NEAR(reader_.GetAccel().z, 4.0f * 9.989999f, 1e-3f);
  EXPECT_FLOAT_EQ(reader_.GetEngineRPM(), 1500.0f);
  EXPECT_FLOAT_EQ(reader_.GetSteer(), -0.6f);
  EXPECT_FLOAT_EQ(reader_.GetThrottlePedal(), 0.25f);
  EXPECT_FLOAT_EQ(reader_.GetBrakePedal(), 0.75f);
  EXPECT_FLOAT_EQ(reader_.GetSolidity(), 0.75f);
  // Gear, lap, place and the driver signal are the earlier frame's; the flags are both.
  EXPECT_EQ(reader_.GetGear(), 2);
  EXPECT_EQ(shown.shown_lap, 4);
  EXPECT_EQ(shown.shown_place, 9);
  EXPECT_FALSE(reader_.DriverSignal());
  EXPECT_EQ(reader_.GetStatusFlags(),
            CAR_STATUS_SHIFT_LIGHT_NEAR | CAR_STATUS_PIT_ROAD_1 | CAR_STATUS_DRIVER_SIGNAL);
}

TEST_F(CarReplay, PlaybackAcrossAJumpShowsTheLaterFrameAlone) {
  FakeProxy shown;
  reader_.SetProxy(&shown);
  CarReplayPacket a = Packet(Vector3D(500.0f, 1.0f, 0.0f), Vector3D(0.0f, 0.0f, 60.0f));
  CarReplayPacket b = Packet(Vector3D(0.0f, 1.0f, 0.0f), Vector3D(0.0f, 0.0f, 0.0f));
  a.gear = 4;
  a.lap = 30;
  a.place = 2;
  a.solidity = 255;
  a.status = CAR_STATUS_DRIVER_SIGNAL;
  b.gear = 0;
  b.lap = 29;
  b.place = 6;
  b.solidity = 0;
  b.status = CAR_STATUS_TELEPORTED;
  Read(reader_, a, b, 0.5f);
  EXPECT_EQ(reader_.GetPosition().x, 0.0f);
  EXPECT_EQ(reader_.GetVelocity().z, 0.0f);
  EXPECT_EQ(reader_.GetAccel().z, 0.0f);
  EXPECT_EQ(reader_.GetGear(), 0);
  EXPECT_EQ(reader_.GetSolidity(), 0.0f);
  EXPECT_EQ(shown.shown_lap, 29);
  EXPECT_EQ(shown.shown_place, 6);
  EXPECT_FALSE(reader_.DriverSignal());
  EXPECT_EQ(reader_.GetStatusFlags(), CAR_STATUS_TELEPORTED);
}

// Repair, engine state, engine stop and body-part change come from the recorded flags.
TEST_F(CarReplay, PlaybackTakesRepairAndEngineStateFromTheFlags) {
  const struct {
    uint16_t a, b;
    bool pending_before, pending_after;
    int engine_state;
    bool engine_stopped, damage_dirty;
  } cases[] = {
      {0, 0, true, false, 0, false, false},
      {CAR_STATUS_REPAIR_PENDING, 0, true, true, 0, false, false},
      {0, CAR_STATUS_REPAIR_PENDING, true, true, 0, false, false},
      {0, 0, false, false, 0, false, false},
      {CAR_STATUS_ENGINE_HOT, 0, false, false, 3, false, false},
      {0, CAR_STATUS_ENGINE_STOPPED, false, false, 0, true, false},
      {CAR_STATUS_ENGINE_STOPPED, 0, false, false, 0, false, false},
      {0, CAR_STATUS_BODY_PART_CHANGED, false, false, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.pending_before);
    CarReplayPacket a = Packet(ZERO_VECTOR, ZERO_VECTOR);
    CarReplayPacket b = a;
    a.status = c.a;
    b.status = c.b;
    // Start from a frame without a body-part change, and then with none pending.
    Read(reader_, Packet(ZERO_VECTOR, ZERO_VECTOR), Packet(ZERO_VECTOR, ZERO_VECTOR), 0.0f);
    reader_.ClearDamageDirty();
    reader_.SetRepairPending(c.pending_before);
    Read(reader_, a, b, 0.5f);
    EXPECT_EQ(reader_.IsRepairPending(), c.pending_after);
    EXPECT_EQ(reader_.GetEngineDamageState(), c.engine_state);
    EXPECT_EQ(reader_.IsEngineDead(), c.engine_stopped);
    // A repair refreshes the damage effects of its own.
    if (c.pending_before == c.pending_after) {
      EXPECT_EQ(reader_.DamageDirty(), c.damage_dirty);
    }
  }
}

TEST_F(CarReplay, ALocalCarsDriverBytesFollowTheCarsRecord) {
  LetterDriver* driver = new ("LetterDriver", NewTag{}) LetterDriver;
  ReplayLocalCar car(driver);
  SetUpWheels(car);
  unsigned char record[PACKET_BYTES + LetterDriver::BYTES + 1] = {};
  size_t size = 0;
  GuardedExport([&] {
    size = car.WriteReplay(record);
    EXPECT_EQ(car.GetReplaySize(record), PACKET_BYTES + LetterDriver::BYTES);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(size, PACKET_BYTES + LetterDriver::BYTES);
  EXPECT_EQ(std::memcmp(record + PACKET_BYTES, "abcde", LetterDriver::BYTES), 0);
  EXPECT_EQ(record[PACKET_BYTES + LetterDriver::BYTES], 0);

  unsigned char later[sizeof record];
  std::memcpy(later, record, sizeof record);
  std::memcpy(later + PACKET_BYTES, "vwxyz", LetterDriver::BYTES);
  size_t size_a = 0;
  size_t size_b = 0;
  GuardedExport([&] { car.ReadReplay(record, later, &size_a, &size_b, 0.5f); });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_EQ(size_a, PACKET_BYTES + LetterDriver::BYTES);
  EXPECT_EQ(size_b, PACKET_BYTES + LetterDriver::BYTES);
  EXPECT_EQ(std::memcmp(driver->read_a, "abcde", LetterDriver::BYTES), 0);
  EXPECT_EQ(std::memcmp(driver->read_b, "vwxyz", LetterDriver::BYTES), 0);
  wheeled_.pop_back();   // its wheels give their tyres back as it goes
}

// ---- Events ---------------------------------------------------------------------------------

TEST(CarReplayEvents, AnImpactPayloadQuantisesThePointAndImpulseInCarAxes) {
  CarImpactEvent event;
  std::memset(&event, 0xE3, sizeof event);
  CarImpactEventEncode(event, 17, Vector3D(0.0f, 15000.0f, -20000.0f), Vector3D(5.0f, -5.0f, 2.5f));
  unsigned char bytes[sizeof event];
  std::memcpy(bytes, &event, sizeof bytes);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 191);   // trunc(0.5 + 255 * 7.5 / 10)
  auto u16 = [&](int offset) { return bytes[offset] | bytes[offset + 1] << 8; };
  EXPECT_EQ(u16(4), 32768);
  EXPECT_EQ(u16(6), 65535);
  EXPECT_EQ(u16(8), 0);
  EXPECT_EQ(bytes[16], 17);
  for (int offset : {3, 10, 11, 12, 13, 14, 15, 17, 18, 19}) EXPECT_EQ(bytes[offset], 0) << offset;

  Vector3D impulse;
  Vector3D point;
  CarImpactEventDecode(event, impulse, point);
  EXPECT_NEAR(impulse.x, 0.0f, 30000.0f / 65535.0f);
  EXPECT_EQ(impulse.y, 15000.0f);
  EXPECT_EQ(impulse.z, -15000.0f);
  EXPECT_EQ(point.x, 5.0f);
  EXPECT_EQ(point.y, -5.0f);
  EXPECT_NEAR(point.z, 2.5f, 10.0f / 255.0f);
}

TEST(CarReplayEvents, AReplayedImpactDamagesAgainUnlessRewound) {
  test_support::UnitHeap heap;
  InstallQuietPitCrew();
  const Vector3D impulse(1200.0f, 0.0f, -3000.0f);
  const Vector3D point(0.5f, 0.2f, 2.0f);
  CarImpactEvent event;
  CarImpactEventEncode(event, 3, impulse, point);
  for (int direction : {REPLAY_PLAY, REPLAY_FAST_FORWARD, REPLAY_REWIND}) {
    SCOPED_TRACE(direction);
    ReplayCar car;
    car.SetRepairPending(true);
    GuardedExport([&] { CarImpactEventReplay(&car, event, direction); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    if (direction == REPLAY_REWIND) {
      EXPECT_TRUE(car.impacts.empty());
      EXPECT_FALSE(car.IsRepairPending());
    } else {
      ASSERT_EQ(car.impacts.size(), 1u);
      EXPECT_NEAR(car.impacts[0].impulse.x, impulse.x, 0.5f);
      EXPECT_NEAR(car.impacts[0].impulse.z, impulse.z, 0.5f);
      EXPECT_NEAR(car.impacts[0].point.z, point.z, 0.02f);
      EXPECT_FALSE(car.impacts[0].negate);
      EXPECT_TRUE(car.IsRepairPending());
    }
  }
  // An event of a car that is not there changes nothing.
  GuardedExport([&] { CarImpactEventReplay(nullptr, event, REPLAY_PLAY); });
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST(CarReplayEvents, ABackfireRecordCarriesNumberVelocityAndStrength) {
  test_support::UnitHeap heap;
  ReplayCar car;
  car.SetVelocity(Vector3D(1.0f, 2.0f, 3.0f));
  car.SetBackfireStrength(0.75f);
  CarStateEvent event;
  std::memset(&event, 0xE3, sizeof event);
  CarStateEventEncode(event, car, 0.75f);
  unsigned char bytes[sizeof event];
  std::memcpy(bytes, &event, sizeof bytes);
  EXPECT_EQ(bytes[0], 7);
  for (int offset = 1; offset < 16; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
  float values[4];
  std::memcpy(values, bytes + 16, sizeof values);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[1], 2.0f);
  EXPECT_EQ(values[2], 3.0f);
  EXPECT_EQ(values[3], 0.75f);
  // The hook reads the whole record; recording queues it and replays it at once.
  EXPECT_EQ(CarBackfireEventHook(bytes, REPLAY_PLAY), 32);
  GuardedExport([&] { car.RecordBackfire(); });
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
}

}  // namespace
