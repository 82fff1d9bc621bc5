// The wheel's per-tick step with the stock car's values, each wheel on a body the test moves
// itself over flat ground from a scripted terrain: no load off the ground, the static
// compression under the wheel's share of the weight, the bump stop and bottoming, steer and
// camber, a rolling wheel that settles to road speed without chatter, the effect bits of the
// surface and the skid, the surface code of the host, and the random draws of the rumble.
#include "vehicle/wheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/bgrandom.h"
#include "sim/phystask.h"
#include "support/default_setup.h"
#include "support/recording_px.h"
#include "support/toml_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/layout.h"
#include "vehicle/tire.h"

namespace {

using test_support::PxRecord;
using test_support::PxRecords;

constexpr float DT = SECONDS_PER_TICK;
constexpr float GRAVITY = 9.81f;
constexpr int TICKS_PER_SECOND = 60;

// ---- The ground: flat, at one height, answering as the test sets it ----------------------

struct ScriptedGround {
  bool present = true;
  float height = 0.0f;
  float normal[3] = {0.0f, 1.0f, 0.0f};
  int surface = 0;
  int queries = 0;
};

ScriptedGround& Ground() {
  static ScriptedGround ground;
  return ground;
}

void InstallGround() {
  static TERRAINCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.TerrainInvalidateCookie = [](int* cookie) { *cookie = -1; };
  table.TerrainQuery = [](TerrainResult* answer, const TerrainQuery*) {
    ScriptedGround& g = Ground();
    ++g.queries;
    if (!g.present) return false;
    answer->cookie = 1;
    answer->height = g.height;
    answer->surface = g.surface;
    for (int i = 0; i < 3; ++i) answer->normal[i] = g.normal[i];
    return true;
  };
  InstallCallbacks_TERRAIN(&table);
  Ground() = ScriptedGround{};
}

// ---- A car body the test poses, and a wheel whose state the test may look into ------------

class PosedCar : public Car {
 public:
  PosedCar() {
    m_number = 5;
    m_px_id = 0;        // a host body: forces reach the recording PX
    m_tc_init = true;   // the terrain cookie as an initialised object has it
    m_tc = -1;
    for (float& f : m_upgrades.factor) f = 1.0f;
    m_upgrades.factor[11] = 0.0f;   // no compliance camber added
    m_upgrades.factor[12] = 0.0f;
  }
  void SetBody(float mass, const float inertia[3]) {
    SetMass(mass);
    for (int i = 0; i < 3; ++i) m_inertia[i] = inertia[i];
  }
  void Pose(const Vector3D& origin, const Vector3D& velocity) {
    Frame frame;
    frame.rotation = m_frame.rotation;
    frame.origin = origin;
    SetStateFromPX(frame, velocity, ZERO_VECTOR);
  }
  void Turn(const Matrix3& rotation) {
    Frame frame = m_frame;
    frame.rotation = rotation;
    SetStateFromPX(frame, m_velocity, ZERO_VECTOR);
  }
  void SetHardcore(bool on) { m_hardcore = on; }
};

class ProbedWheel : public Wheel {
 public:
  using Wheel::m_compression;
  using Wheel::m_fy_smooth;
  using Wheel::m_skid;
  using Wheel::m_damaged;
};

// ---- The stock car's four wheels on the oval's physics table --------------------------------

using test_support::HostDefaultSetup;

class WheelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallTomlVF();
    test_support::InstallRecordingPX();
    InstallGround();
    BGRandomSeed(RANDOM_STREAM_PHYSICS, 1);
    TireModuleBegin();
    car_file_ = test_support::ParseDataFile("cars/stock/physics.toml");
    track_file_ = test_support::ParseDataFile("tracks/oval.toml");
    layout_.chassis = test_support::TomlTableHandle(car_file_, "Chassis");
    layout_.front = test_support::TomlTableHandle(car_file_, "Front");
    layout_.rear = test_support::TomlTableHandle(car_file_, "Rear");
    layout_.transmission = test_support::TomlTableHandle(car_file_, "Transmission");
    layout_.track = test_support::TomlTableHandle(track_file_, "Physics");
    const toml::table& chassis = *car_file_["Chassis"].as_table();
    const float lb_ft2 = 0.4545f * 0.305f * 0.305f;   // lb*ft^2 -> kg*m^2
    const float inertia[3] = {chassis["mx"].value_or(0.0f) * lb_ft2, chassis["my"].value_or(0.0f) * lb_ft2,
                              chassis["mz"].value_or(0.0f) * lb_ft2};
    car_.SetBody(chassis["mass"].value_or(0.0f) * 0.4545f, inertia);   // lb -> kg
    for (int i = 0; i < WHEELS_PER_CAR; ++i) wheels_[i].SetupTire(&car_, &layout_, i);
    LoadSetup(HostDefaultSetup());
  }
  void TearDown() override {
    for (Wheel& w : wheels_) w.ReleaseTire();
    TireModuleEnd();
  }

  void LoadSetup(const GarageSetup& setup) {
    setup_ = setup;
    for (int i = 0; i < WHEELS_PER_CAR; ++i) {
      Wheel* partner = i >= 2 ? &wheels_[5 - i] : nullptr;   // the stock rear axle is solid
      wheels_[i].LoadSetup(&car_, &layout_, &setup_, i, &wheel_vectors_[i], partner);
    }
  }

  // The body's height at which wheel i is compressed by c over flat ground at height 0.
  float HeightFor(int i, float c) const { return -wheels_[i].GetSetup().m_attach.y - c; }

  // Holds the body at compression c of wheel i, moving at velocity, for one tick of the wheel.
  std::vector<PxRecord> StepAt(int i, float c, const Vector3D& velocity = ZERO_VECTOR) {
    const Vector3D& attach = wheels_[i].GetSetup().m_attach;
    car_.Pose(Vector3D(-attach.x, HeightFor(i, c), -attach.z), velocity);
    PxRecords().clear();
    Step(wheels_[i]);
    return PxRecords();
  }

  // One step inside a guarded export, so that a fatal error shows its message.
  static void Step(Wheel& wheel) {
    GuardedExport([&] { wheel.Step(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  // The vertical force of the suspension: the force along the body's up axis at the wheel,
  // the first one the step applies.
  static float SuspensionForce(const std::vector<PxRecord>& records) {
    for (const PxRecord& r : records)
      if (r.op == "ApplyForce") return r.a.y;
    return 0.0f;
  }
  static int Count(const std::vector<PxRecord>& records, const std::string& op) {
    int n = 0;
    for (const PxRecord& r : records) n += r.op == op;
    return n;
  }

  test_support::UnitHeap heap_;
  toml::table car_file_;
  toml::table track_file_;
  CarLayout layout_{};
  GarageSetup setup_{};
  PosedCar car_;
  Vector3D wheel_vectors_[WHEELS_PER_CAR] = {ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR, ZERO_VECTOR};
  ProbedWheel wheels_[WHEELS_PER_CAR];
};

// ---- Off the ground -------------------------------------------------------------------------

TEST_F(WheelTest, AWheelOffTheGroundCarriesNoLoadAndPushesNothing) {
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    SCOPED_TRACE(i);
    for (int tick = 0; tick < 3; ++tick) {
      const std::vector<PxRecord> records = StepAt(i, -0.5f, Vector3D(0.0f, 0.0f, 20.0f));
      EXPECT_EQ(Count(records, "ApplyForce"), 0);
      EXPECT_EQ(Count(records, "ApplyImpulse"), 0);
      for (const PxRecord& r : records) {
        if (r.op == "ApplyTorque") { EXPECT_LT(std::fabs(r.a.x) + std::fabs(r.a.y) + std::fabs(r.a.z), 1e-3f); }
      }
    }
    EXPECT_FALSE(wheels_[i].IsOnGround());
    EXPECT_TRUE(wheels_[i].IsUnloaded());
    EXPECT_EQ(wheels_[i].GetLoad(), 0.0f);
    EXPECT_EQ(wheels_[i].GetCompression(), 0.0f);
    EXPECT_EQ(wheels_[i].GetFlags(), 0);
    EXPECT_EQ(wheels_[i].GetSkid(), 0.0f);
    EXPECT_EQ(wheels_[i].GetTireForce().x, 0.0f);
  }
}

// Every way the ground can fail to hold the tyre: the wheel then hangs, extending through its
// damper rather than at once.
TEST_F(WheelTest, GroundThatDoesNotHoldTheTyreLetsTheWheelExtendThroughItsDamper) {
  const struct {
    const char* name;
    bool present;
    int surface;
    float normal_x, normal_y;   // unit
    bool upside_down;
  } cases[] = {
      {"no ground", false, 0, 0.0f, 1.0f, false},
      {"surface 14", true, 14, 0.0f, 1.0f, false},
      {"a wall", true, 0, 0.99619470f, 0.08715574f, false},
      {"upside down", true, 0, 0.0f, 1.0f, true},
  };
  ProbedWheel& lf = wheels_[0];
  const float c0 = lf.GetSetup().m_static_compression;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ground() = ScriptedGround{};
    car_.Turn([] { Matrix3 m; Matrix3::SetIdentity(m); return m; }());
    StepAt(0, c0);
    ASSERT_TRUE(lf.IsOnGround());

    Ground().present = c.present;
    Ground().surface = c.surface;
    Ground().normal[0] = c.normal_x;
    Ground().normal[1] = c.normal_y;
    if (c.upside_down) {
      Matrix3 flipped;
      Matrix3::SetRotationZ(flipped, 3.1415927f);
      car_.Turn(flipped);
    }
    const int queries = Ground().queries;
    float last = lf.GetCompression();
    for (int tick = 0; tick < 10; ++tick) {
      car_.Pose(car_.GetPosition(), ZERO_VECTOR);
      PxRecords().clear();
      Step(lf);
      EXPECT_FALSE(lf.IsOnGround());
      EXPECT_EQ(lf.GetLoad(), 0.0f);
      EXPECT_LT(lf.GetCompression(), last);   // extending, never past full extension
      EXPECT_GE(lf.GetCompression(), 0.0f);
      EXPECT_EQ(SuspensionForce(PxRecords()), 0.0f);
      last = lf.GetCompression();
    }
    EXPECT_GT(lf.GetCompression(), 0.0f);   // the damper holds it back
    if (c.upside_down) { EXPECT_EQ(Ground().queries, queries); }
    if (c.surface == 14) { EXPECT_EQ(lf.GetSurface(), 14); }
  }
}

// ---- The suspension -------------------------------------------------------------------------

// Each wheel alone carries a body of its share of the car's weight, free to move up and down;
// dropped from full extension it settles where its spring carries that share.
TEST_F(WheelTest, SettlesAtItsStaticCompressionUnderItsShareOfTheWeight) {
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    SCOPED_TRACE(i);
    ProbedWheel& wheel = wheels_[i];
    wheel.Reset();
    const WheelSetup& s = wheel.GetSetup();
    const float body_mass = s.m_static_load / GRAVITY;
    const Vector3D& attach = s.m_attach;
    float height = HeightFor(i, 0.0f);
    float speed = 0.0f;
    float compression_sum = 0.0f;
    float force_sum = 0.0f;
    int samples = 0;
    for (int tick = 0; tick < 6 * TICKS_PER_SECOND; ++tick) {
      car_.Pose(Vector3D(-attach.x, height, -attach.z), Vector3D(0.0f, speed, 0.0f));
      PxRecords().clear();
      Step(wheel);
      const float force = SuspensionForce(PxRecords());
      speed += (force / body_mass - GRAVITY) * DT;
      height += speed * DT;
      if (tick >= 4 * TICKS_PER_SECOND) {
        compression_sum += wheel.GetCompression();
        force_sum += force;
        ++samples;
      }
    }
    // Surface bumps of a couple of millimetres remain; on average the spring carries it.
    EXPECT_NEAR(compression_sum / samples, s.m_static_compression, 0.0005f);
    EXPECT_NEAR(force_sum / samples, s.m_static_load, 0.01f * s.m_static_load);
    EXPECT_NEAR(s.m_spring * s.m_static_compression, s.m_static_load, 0.001f * s.m_static_load);
    EXPECT_LT(std::fabs(speed), 0.05f);
    EXPECT_TRUE(wheel.IsOnGround());
    // The stock rear springs are soft enough to sit beyond a fifth of their travel at rest;
    // the stiff front ones are not, and count as unloaded.
    EXPECT_EQ(wheel.IsUnloaded(), i < 2);
  }
}

TEST_F(WheelTest, TheBumpStopStiffensTheLastOfTheTravelAndBottomingPushesBack) {
  ProbedWheel& lr = wheels_[2];   // its soft spring leaves the stop below the load limit
  const WheelSetup& s = lr.GetSetup();
  const float stop_start = s.m_travel - s.m_rubber_height;
  const struct {
    float c;   // m of compression
    bool on_stop;
  } cases[] = {{0.5f * stop_start, false}, {stop_start - 0.004f, false}, {stop_start + 0.004f, true},
               {stop_start + 0.012f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    // The damper at rest: the same compression two ticks running.
    float force = 0.0f;
    float previous = -1.0f;
    for (int tick = 0; tick < 60 && lr.GetCompression() != previous; ++tick) {
      previous = lr.GetCompression();
      force = SuspensionForce(StepAt(2, c.c));
    }
    ASSERT_EQ(lr.GetCompression(), previous);
    const float compression = lr.GetCompression();   // the nominal one, give or take a bump
    EXPECT_NEAR(compression, c.c, 0.0015f);
    const float spring = s.m_spring * compression;
    const float stop = c.on_stop ? s.m_rubber_rate * (compression - stop_start) : 0.0f;
    EXPECT_NEAR(force, spring + stop, 0.001f * force);
    if (c.on_stop) { EXPECT_GT(force, 1.05f * spring); }
  }

  // Beyond the travel, moving into the ground: an impulse pushes the body back along the
  // normal; gently, nothing breaks.
  std::vector<PxRecord> records = StepAt(2, s.m_travel + 0.01f, Vector3D(0.0f, -1.0f, 0.0f));
  ASSERT_EQ(Count(records, "ApplyImpulse"), 1);
  for (const PxRecord& r : records) {
    if (r.op == "ApplyImpulse") {
      EXPECT_GT(r.a.y, 0.0f);
      EXPECT_NEAR(r.a.x, 0.0f, 1e-3f);
    }
  }
  EXPECT_FALSE(lr.IsDamaged());
  // Moving away from the ground it does not push.
  EXPECT_EQ(Count(StepAt(2, s.m_travel + 0.01f, Vector3D(0.0f, 1.0f, 0.0f)), "ApplyImpulse"), 0);

  // A hard landing damages the wheel once; a damaged wheel takes no further impulses.
  records = StepAt(2, s.m_travel + 0.01f, Vector3D(0.0f, -100.0f, 0.0f));
  EXPECT_EQ(Count(records, "ApplyImpulse"), 1);
  EXPECT_TRUE(lr.IsDamaged());
  EXPECT_EQ(Count(StepAt(2, s.m_travel + 0.01f, Vector3D(0.0f, -100.0f, 0.0f)), "ApplyImpulse"), 0);
  lr.Repair();
  EXPECT_FALSE(lr.IsDamaged());

  // However far it is pushed, the load stays within its limit and the compression within the
  // travel and 3 m.
  for (int tick = 0; tick < 3; ++tick) records = StepAt(2, s.m_travel + 5.0f);
  EXPECT_LE(SuspensionForce(records), 17800.0f);
  EXPECT_LE(lr.GetCompression(), s.m_travel + 3.0f);
}

// ---- Geometry -------------------------------------------------------------------------------

TEST_F(WheelTest, SteerAndCamberFollowTheSteeringTheBumpAndTheCaster) {
  ProbedWheel& lf = wheels_[0];
  ProbedWheel& rf = wheels_[1];
  const WheelSetup& left = lf.GetSetup();
  const WheelSetup& right = rf.GetSetup();

  // At half travel with no steering: the set-up's toe and camber, toed in on both sides.
  for (ProbedWheel* w : {&lf, &rf}) {
    w->m_compression = 0.5f * w->GetSetup().m_travel;
    w->UpdateGeometry();
    EXPECT_NEAR(w->GetSteerAngle(), w->GetSetup().m_static_toe, 1e-7f);
    EXPECT_NEAR(w->GetCamberAngle(), w->GetSetup().m_static_camber * std::cos(w->GetSetup().m_static_toe) -
                                         w->GetSetup().m_caster * std::sin(w->GetSetup().m_static_toe),
                1e-6f);
  }
  EXPECT_GT(lf.GetSteerAngle(), 0.0f);   // positive steer turns left: the left wheel toes in right
  EXPECT_LT(rf.GetSteerAngle(), 0.0f);
  EXPECT_NEAR(lf.GetSteerAngle(), -rf.GetSteerAngle(), 1e-7f);

  // Steering: the wheel turns with the demand, and the caster leans it into the turn.
  const float steer = 0.2f;   // rad
  for (ProbedWheel* w : {&lf, &rf}) {
    w->SetSteer(steer);
    w->UpdateGeometry();
    const WheelSetup& s = w->GetSetup();
    EXPECT_NEAR(w->GetSteerAngle(), steer + s.m_static_toe, 1e-6f);
    const float a = w->GetSteerAngle();
    EXPECT_NEAR(w->GetCamberAngle(), s.m_static_camber * std::cos(a) - s.m_caster * std::sin(a), 1e-6f);
  }
  EXPECT_LT(lf.GetCamberAngle(), left.m_static_camber);
  EXPECT_LT(rf.GetCamberAngle(), right.m_static_camber);

  // Bump: an inch of compression toes and cambers the wheel by its set-up's rates.
  lf.SetSteer(0.0f);
  lf.m_compression = 0.5f * left.m_travel + 0.0254f;
  lf.UpdateGeometry();
  EXPECT_NEAR(lf.GetSteerAngle(), left.m_static_toe + 0.0254f * left.m_bump_toe, 1e-6f);
  const float a = lf.GetSteerAngle();
  EXPECT_NEAR(lf.GetCamberAngle(),
              (left.m_static_camber + 0.0254f * left.m_bump_camber) * std::cos(a) - left.m_caster * std::sin(a),
              1e-6f);
  EXPECT_NE(lf.GetCamberAngle(), left.m_static_camber);

  // Side force steers and cambers through the compliances.
  lf.m_compression = 0.5f * left.m_travel;
  lf.m_fy_smooth = 4450.0f;
  lf.UpdateGeometry();
  EXPECT_NEAR(lf.GetSteerAngle(), left.m_static_toe + 4450.0f * left.m_compliance_steer, 1e-6f);
  lf.m_fy_smooth = 0.0f;

  // A damaged wheel ignores the steering and splays outward.
  lf.m_damaged = true;
  lf.SetSteer(0.3f);
  lf.UpdateGeometry();
  EXPECT_LT(lf.GetSteerAngle(), -0.2f);   // 15 deg out on the left, give or take the wobble
  lf.Repair();
  lf.UpdateGeometry();
  EXPECT_NEAR(lf.GetSteerAngle(), 0.3f + left.m_static_toe, 1e-6f);

}

// ---- Spin -----------------------------------------------------------------------------------

// A wheel dropped onto the road with the car at speed, stopped or spinning too fast, with no
// drive and no brake: the tyre brings it to road speed and it stays there, tick after tick,
// with no oscillation at the tick length. The wheel is a real one, light against its stiff
// tyre, and slowest at low speed, where the tyre's slip is taken against 20 m/s.
TEST_F(WheelTest, ARollingWheelSettlesAtRoadSpeedWithoutChatter) {
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    for (float road_speed : {5.0f, 30.0f})   // m/s
    for (float start : {0.0f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << "wheel " << i << " at " << road_speed << " m/s starting at " << start
                                      << " x road speed");
      ProbedWheel& wheel = wheels_[i];
      wheel.Reset();
      wheel.SetRPM(start * road_speed / wheel.GetRadius() / RAD_PER_SEC_PER_RPM);
      const float c = wheel.GetSetup().m_static_compression;
      std::vector<float> tread;   // m/s
      for (int tick = 0; tick < 3 * TICKS_PER_SECOND; ++tick) {
        StepAt(i, c, Vector3D(0.0f, 0.0f, road_speed));
        tread.push_back(wheel.GetSpin() * wheel.GetRadius());
      }
      EXPECT_NEAR(tread.back(), road_speed, 0.01f * road_speed);
      // At speed the rolling drag holds it a little behind; slower, the tread's relaxation
      // keeps it within a millimetre per second either way.
      EXPECT_LT(tread.back(), road_speed > 20.0f ? road_speed : road_speed + 1e-3f);
      // The last second: within a centimetre per second of its mean (the surface bumps still
      // nudge it), and never a tick-to-tick see-saw.
      const size_t first = tread.size() - TICKS_PER_SECOND;
      float mean = 0.0f;
      for (size_t k = first; k < tread.size(); ++k) mean += tread[k] / TICKS_PER_SECOND;
      int see_saws = 0;
      for (size_t k = first; k < tread.size(); ++k) {
        EXPECT_NEAR(tread[k], mean, 0.01f) << k;
        if (k + 3 > tread.size()) continue;
        const float d0 = tread[k] - tread[k - 1];
        const float d1 = tread[k + 1] - tread[k];
        const float d2 = tread[k + 2] - tread[k + 1];
        const bool alternating = (d0 > 0.0f) != (d1 > 0.0f) && (d1 > 0.0f) != (d2 > 0.0f);
        see_saws += alternating && std::fabs(d0) > 1e-3f && std::fabs(d1) > 1e-3f && std::fabs(d2) > 1e-3f;
      }
      EXPECT_EQ(see_saws, 0);
      EXPECT_EQ(wheel.GetFlags(), 0);
    }
  }
}

// A knock that throws the car forward by 10 m/s in one tick: the wheel catches up with the
// new road speed without running past it, as it would if it expected the knock again.
TEST_F(WheelTest, AfterAKnockTheWheelCatchesUpWithoutOvershooting) {
  const float road_speed = 30.0f;   // m/s
  const float knocked = road_speed + 10.0f;
  ProbedWheel& wheel = wheels_[0];
  wheel.SetRPM(road_speed / wheel.GetRadius() / RAD_PER_SEC_PER_RPM);
  const float c = wheel.GetSetup().m_static_compression;
  for (int tick = 0; tick < TICKS_PER_SECOND; ++tick) StepAt(0, c, Vector3D(0.0f, 0.0f, road_speed));
  float fastest = 0.0f;
  for (int tick = 0; tick < TICKS_PER_SECOND; ++tick) {
    StepAt(0, c, Vector3D(0.0f, 0.0f, knocked));
    fastest = std::max(fastest, wheel.GetSpin() * wheel.GetRadius());
  }
  EXPECT_NEAR(wheel.GetSpin() * wheel.GetRadius(), knocked, 0.01f * knocked);
  EXPECT_LT(fastest, knocked + 1.0f);
}

// The brake stops a spinning wheel in the air and holds it, without winding it backwards.
TEST_F(WheelTest, ABrakedWheelInTheAirStopsWithoutReversing) {
  ProbedWheel& rr = wheels_[3];
  rr.SetRPM(400.0f);
  rr.SetBrake(1.0f);
  float previous = rr.GetSpin();
  for (int tick = 0; tick < 2 * TICKS_PER_SECOND; ++tick) {
    StepAt(3, -0.5f);
    EXPECT_GE(rr.GetSpin(), 0.0f) << tick;
    EXPECT_LE(rr.GetSpin(), previous) << tick;
    previous = rr.GetSpin();
  }
  EXPECT_LT(rr.GetSpin(), 0.01f);
}

// ---- Surface --------------------------------------------------------------------------------

TEST_F(WheelTest, SurfaceCodesGiveTheirEffectsSoundGripAndDrag) {
  const struct {
    int surface;
    float skid;
    uint8_t effects;
    uint8_t sound;
    float grip, drag;
  } cases[] = {
      {0, 0.0f, 0, 0, 1.0f, 0.0f},    {0, 6.8f, 0, 0, 1.0f, 0.0f},    {0, 6.9f, 3, 0, 1.0f, 0.0f},
      {5, 7.0f, 3, 0, 1.0f, 0.0f},    {7, 7.0f, 3, 0, 1.0f, 0.0f},    {2, 0.1f, 0, 5, 0.9f, 0.1f},
      {2, 0.3f, 1, 5, 0.9f, 0.1f},    {6, 7.0f, 1, 5, 0.9f, 0.1f},    {10, 0.0f, 4, 5, 0.5f, 0.2f},
      {11, 7.0f, 4, 5, 0.5f, 0.2f},   {15, 0.0f, 4, 5, 0.5f, 0.2f},   {13, 0.0f, 4, 5, 0.9f, 10.0f},
      {16, 7.0f, 0, 8, 1.0f, 0.0f},   {21, 0.0f, 4, 5, 0.9f, 0.2f},   {1, 7.0f, 4, 5, 0.9f, 0.1f},
      {3, 0.0f, 4, 5, 0.9f, 0.1f},    {400, 0.0f, 4, 5, 0.9f, 0.1f},
  };
  ProbedWheel& w = wheels_[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "surface " << c.surface << " skid " << c.skid);
    for (bool blown : {false, true}) {
      w.NewTires();
      if (blown) w.BlowTire();
      w.m_skid = c.skid;
      float grip = -1.0f;
      float drag = -1.0f;
      w.SetSurface(c.surface, &grip, &drag);
      EXPECT_EQ(w.GetSurface(), c.surface);
      EXPECT_EQ(w.GetFlags(), c.effects);
      EXPECT_EQ(w.GetEffectSound(), c.sound);
      EXPECT_EQ(w.GetSurfaceClass(), c.sound);   // the class the spotter and cameras read
      EXPECT_FLOAT_EQ(grip, c.grip);
      EXPECT_FLOAT_EQ(drag, c.drag + (blown ? 0.3f : 0.0f));
    }
  }
}

// A locked wheel sliding on pavement leaves its mark; the same wheel rolling leaves none.
TEST_F(WheelTest, ALockedWheelSlidingOnPavementShowsTheSkid) {
  ProbedWheel& lf = wheels_[0];
  const float c = lf.GetSetup().m_static_compression;
  lf.SetBrake(1.0f);
  for (int tick = 0; tick < TICKS_PER_SECOND; ++tick) StepAt(0, c, Vector3D(0.0f, 0.0f, 30.0f));
  EXPECT_LT(std::fabs(lf.GetSpin()), 0.5f);   // locked
  EXPECT_GT(lf.GetSkid(), 6.84f);
  EXPECT_EQ(lf.GetFlags(), WHEEL_EFFECT_SKID | WHEEL_EFFECT_HARD_SKID);
  // The locked tyre drags the body back, up to its grip.
  const Vector3D& f = lf.GetTireForce();
  EXPECT_LT(f.z, -0.5f * lf.GetSetup().m_static_load);

  lf.SetBrake(0.0f);
  for (int tick = 0; tick < 2 * TICKS_PER_SECOND; ++tick) StepAt(0, c, Vector3D(0.0f, 0.0f, 30.0f));
  EXPECT_LT(lf.GetSkid(), 0.1f);
  EXPECT_EQ(lf.GetFlags(), 0);
}

// Anti-lock lets the braked wheel roll near its peak slip instead of locking.
TEST_F(WheelTest, AntiLockKeepsAFullyBrakedWheelRolling) {
  ProbedWheel& lf = wheels_[0];
  const float c = lf.GetSetup().m_static_compression;
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    lf.Reset();
    lf.SetRPM(30.0f / lf.GetRadius() / RAD_PER_SEC_PER_RPM);
    lf.SetAntiLock(level);
    lf.SetBrake(1.0f);
    float least = 1e9f;
    for (int tick = 0; tick < TICKS_PER_SECOND; ++tick) {
      StepAt(0, c, Vector3D(0.0f, 0.0f, 30.0f));
      least = std::min(least, lf.GetSpin() * lf.GetRadius());
    }
    EXPECT_GT(least, 15.0f);                     // m/s of tread speed: never near locked
    EXPECT_LT(lf.GetTireForce().z, -0.5f * lf.GetSetup().m_static_load);   // and braking hard
  }
}

// The arcade side help adds grip at the centre of mass for the helped driving models only.
TEST_F(WheelTest, TheSideHelpActsAtTheCentreOfMassUnlessTheCarIsHardcore) {
  const float c = wheels_[1].GetSetup().m_static_compression;
  for (bool hardcore : {false, true}) {
    SCOPED_TRACE(hardcore);
    car_.SetHardcore(hardcore);
    wheels_[1].Reset();
    std::vector<PxRecord> records;
    for (int tick = 0; tick < 5; ++tick) records = StepAt(1, c, Vector3D(3.0f, 0.0f, 30.0f));
    int at_centre = 0;
    for (const PxRecord& r : records) {
      const Vector3D& o = car_.GetPosition();
      at_centre += r.op == "ApplyForce" && r.b.x == o.x && r.b.y == o.y && r.b.z == o.z;
    }
    EXPECT_EQ(at_centre, hardcore ? 0 : 1);
  }
}

// The host's surface code reaches the wheel; code 13 lets the tyre sink, as a blown tyre does
// on any surface, and 14 is no ground at all.
TEST_F(WheelTest, TheHostsSurfaceCodeReachesTheWheelAndMovesTheContact) {
  ProbedWheel& rf = wheels_[1];
  const float c = 0.09f;   // m: deep enough to stay on the ground when the tyre sinks
  auto contact_height = [&](int surface, bool blown) {
    Ground().surface = surface;
    rf.Reset();
    rf.NewTires();
    if (blown) rf.BlowTire();
    StepAt(1, c);
    return rf.GetContact().y;
  };
  const float paved = contact_height(0, false);
  EXPECT_EQ(rf.GetSurface(), 0);
  EXPECT_NEAR(contact_height(13, false), paved - 0.0635f, 1e-5f);
  EXPECT_EQ(rf.GetSurface(), 13);
  EXPECT_EQ(rf.GetFlags(), WHEEL_EFFECT_OFF_SURFACE);
  EXPECT_NEAR(contact_height(0, true), paved - 0.0762f, 1e-5f);
  EXPECT_NEAR(contact_height(13, true), paved - 0.0762f, 1e-5f);
  EXPECT_NEAR(contact_height(2, false), paved, 1e-5f);
  EXPECT_EQ(rf.GetSurface(), 2);
  EXPECT_TRUE(rf.IsOnGround());
  contact_height(14, false);
  EXPECT_EQ(rf.GetSurface(), 14);
  EXPECT_FALSE(rf.IsOnGround());
}

TEST_F(WheelTest, ANormalThatIsNotUnitLengthIsFatal) {
  Ground().normal[1] = 1.1f;
  EXPECT_FATAL(StepAt(0, 0.01f), "Bad normal: len = 1.1");
  Wheel fresh;
  EXPECT_FATAL(fresh.Step(), "m_tire");
  EXPECT_FATAL(fresh.SetPreload(100.0f), "m_spring > 0.0f");
}

// One draw of the physics stream per wheel on the ground each tick, none in the air: the
// replays and network peers depend on it.
TEST_F(WheelTest, EachWheelOnTheGroundDrawsOneRandomNumberPerTick) {
  BGRandomSeed(RANDOM_STREAM_PHYSICS, 1234);
  const float c = wheels_[0].GetSetup().m_static_compression;
  StepAt(0, c, Vector3D(0.0f, 0.0f, 10.0f));
  StepAt(0, c, Vector3D(0.0f, 0.0f, 10.0f));
  StepAt(0, -0.5f);
  const uint32_t after_wheel = BGRandomStateHash(RANDOM_STREAM_PHYSICS);
  BGRandomSeed(RANDOM_STREAM_PHYSICS, 1234);
  BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 2);
  BGRandomRange(RANDOM_STREAM_PHYSICS, 0, 2);
  EXPECT_EQ(after_wheel, BGRandomStateHash(RANDOM_STREAM_PHYSICS));
}

// ---- The drivetrain's view ------------------------------------------------------------------

TEST_F(WheelTest, DriveTorqueSpinsTheWheelInTheAirAgainstItsInertia) {
  ProbedWheel& lr = wheels_[2];
  TorqueInput& node = lr;
  EXPECT_FLOAT_EQ(node.GetTotalInertia(), lr.GetSetup().m_inertia);
  node.SetRPM(60.0f);
  EXPECT_NEAR(lr.GetSpin(), 6.2831855f, 1e-5f);
  node.SetRPM(0.0f);
  const float torque = 500.0f;   // N*m
  for (int tick = 0; tick < 10; ++tick) {
    node.ApplyTorque(torque);
    StepAt(2, -0.5f);
  }
  // Free of the ground, drive torque over the inertia less a little drag.
  const float free_spin = torque * lr.GetSetup().m_inv_inertia * 10.0f * DT;
  EXPECT_NEAR(lr.GetSpin(), free_spin, 0.02f * free_spin);
  EXPECT_LT(lr.GetSpin(), free_spin);
  EXPECT_NEAR(node.GetRPM(), lr.GetSpin() / RAD_PER_SEC_PER_RPM, 1e-3f);
}

}  // namespace
