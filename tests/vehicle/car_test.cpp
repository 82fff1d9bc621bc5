// The car's own small rules: which phob types are cars, the world box, the solidity range,
// the car list's capacity, and a LocalCar handing its events to the driver it owns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/driver.h"
#include "presentation/physrepl.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

TEST(Car, IsCarTypeIsTrueForExactlyTheSixCarTags) {
  const struct {
    uint32_t type;
    bool is_car;
  } cases[] = {
      {0x4141, true},   {0xA1CA, true},    {0xF00D, true},     {0xFEED, true},
      {0xACECA, true},  {0x5752434B, true}, {0, false},         {0xBADCAB, false},
      {0x4142, false},  {0xFEEDu << 8, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Car::IsCarType(c.type), c.is_car) << std::hex << c.type;
}

TEST(Car, TheWorldBoxEndsAreOutside) {
  const struct {
    Vector3D position;
    bool in_bounds;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, true},          {{4999.9f, 7999.0f, -4999.9f}, true},
      {{5000.0f, 0.0f, 0.0f}, false},      {{-5000.0f, 0.0f, 0.0f}, false},
      {{0.0f, -1000.0f, 0.0f}, false},     {{0.0f, -999.9f, 0.0f}, true},
      {{0.0f, 8000.0f, 0.0f}, false},      {{0.0f, 0.0f, 5000.0f}, false},
      {{0.0f, 0.0f, -5000.0f}, false},
  };
  CarModuleBegin();
  Car car;
  for (const auto& c : cases) {
    Frame frame;
    Frame::SetIdentity(frame);
    frame.origin = c.position;
    car.SetFrame(frame);
    EXPECT_EQ(car.IsInBounds(), c.in_bounds)
        << c.position.x << " " << c.position.y << " " << c.position.z;
  }
}

TEST(CarDeathTest, SolidityOutsideZeroToOneIsFatal) {
  CarModuleBegin();
  EXPECT_FATAL(
      {
        Car car;
        car.SetSolidity(1.01f);
      },
      "a >= 0.0f && a <= 1.0f");
  EXPECT_FATAL(
      {
        Car car;
        car.SetSolidity(-0.01f);
      },
      "a >= 0.0f && a <= 1.0f");
}

TEST(CarDeathTest, TheFortyNinthCarIsFatalAndEachRaceStartsWithAnEmptyList) {
  CarModuleBegin();
  EXPECT_FATAL(
      {
        Car cars[MAX_CARS];
        EXPECT_EQ(CarCount(), MAX_CARS);
        Car one_too_many;
      },
      "g_car_count < MAX_CARS");
  {
    Car a;
    Car b;
    EXPECT_EQ(CarCount(), 2);
    EXPECT_EQ(CarGetListed(1), &b);
  }
  EXPECT_EQ(CarCount(), 0);
  // A car the last race left behind (never destroyed here) does not survive into the next.
  alignas(Car) static unsigned char left_over[sizeof(Car)];
  new (left_over) Car;
  EXPECT_EQ(CarCount(), 1);
  CarModuleBegin();
  EXPECT_EQ(CarCount(), 0);
}

TEST(Car, GarageSetupClampsOnlyItsFourFields) {
  const struct {
    int index;
    float given;
    float kept;
  } cases[] = {
      {3, -0.2f, 0.0f},     {3, 1.4f, 1.0f},     {3, 0.3f, 0.3f},       // front spoiler
      {7, 0.0f, 1.0f / 6.0f}, {7, 2.0f, 1.0f},                          // rear spoiler
      {39, 0.4f, 0.458f},   {39, 0.6f, 0.542f},  {39, 0.5f, 0.5f},      // lateral weight
      {40, 0.6f, 0.55f},    {40, 0.3f, 0.48f},                          // front weight
      {38, 0.9f, 0.9f},     {0, -5.0f, -5.0f},   {42, 30.0f, 30.0f},    // not clamped
  };
  for (const auto& c : cases) {
    GarageSetup setup = {};
    setup.value[c.index] = c.given;
    ClampGarageSetup(setup);
    EXPECT_FLOAT_EQ(setup.value[c.index], c.kept) << "index " << c.index << " given " << c.given;
  }
}

TEST(CarDeathTest, AShiftTableOfOtherThanSevenGearsIsFatal) {
  CarModuleBegin();
  const GearInfo gears[CAR_GEAR_INFOS + 1] = {};
  Car car;
  car.SetGearInfo(gears, CAR_GEAR_INFOS);
  EXPECT_FATAL(car.SetGearInfo(gears, CAR_GEAR_INFOS - 1), "num_gears == ARRAY_N\\(m_gear_info\\)");
  EXPECT_FATAL(car.SetGearInfo(gears, CAR_GEAR_INFOS + 1), "num_gears == ARRAY_N\\(m_gear_info\\)");
}

// The car module's end frees the slot of every event type it hooked, so the next race's begin
// can hook them again.
TEST(Car, ModuleEndRemovesEveryReplayHookOfTheCar) {
  test_support::InstallRecordingLog();
  const int types[] = {REV_CAR_IMPACT, REV_CAR_REPAIR, REV_CAR_STATE};
  const ReplayEventHook hooks[] = {&CarImpactEventHook, &CarRepairEventHook, &CarBackfireEventHook};
  GuardedExport([&] {
    PhysReplayBegin();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PhysReplayInstallEventHook(types[i], hooks[i]), types[i]);
    CarModuleEnd();
    for (ReplayEventHook hook : hooks) EXPECT_EQ(PhysReplayRemoveEventHook(hook), REV_MAX);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PhysReplayInstallEventHook(types[i], hooks[i]), types[i]);
    CarModuleEnd();
  });
  EXPECT_FALSE(BGIsDLLFailed());
}

// Records what the car asked of it.
class RecordingDriver : public NullDriver {
 public:
  explicit RecordingDriver(std::vector<std::string>* log) : m_log(log) {}
  void Activate() override { m_log->push_back("Activate"); }
  void Deactivate() override { m_log->push_back("Deactivate"); }
  void Update() override { m_log->push_back("Update"); }
  void PostRace() override { m_log->push_back("PostRace"); }
  void OnContact(const Vector3D& impulse, const Vector3D&, int code, PhobRoot* other) override {
    m_log->push_back("OnContact " + std::to_string(static_cast<int>(impulse.z)) + " " +
                     std::to_string(code) + (other ? " car" : " world"));
  }
  void Notify(int code) override { m_log->push_back("Notify " + std::to_string(code)); }
  void OnNewLap(int lap, float) override { m_log->push_back("OnNewLap " + std::to_string(lap)); }
  void OnPitTasksFinished() override { m_log->push_back("OnPitTasksFinished"); }
  ~RecordingDriver() override { m_log->push_back("deleted"); }

 private:
  std::vector<std::string>* m_log;
};

TEST(LocalCar, HandsItsEventsToItsDriverAndDeletesIt) {
  test_support::UnitHeap heap;
  CarModuleBegin();
  std::vector<std::string> log;
  const uint64_t before = heap.heap().OutstandingCount();
  {
    LocalCar car(new ("RecordingDriver", NewTag{}) RecordingDriver(&log));
    Car plain;
    EXPECT_EQ(AsLocalCar(&car), &car);
    EXPECT_EQ(AsLocalCar(&plain), nullptr);
    EXPECT_EQ(AsLocalCar(nullptr), nullptr);
    car.OnContact(Vector3D(0.0f, 0.0f, 900.0f), ZERO_VECTOR, 7, &plain);
    car.OnContact(Vector3D(0.0f, 0.0f, 5.0f), ZERO_VECTOR, 2, nullptr);
    car.OnTrigger(CAR_EVENT_LEFT_PIT_ROAD);
    car.UpdateDriver(nullptr);
    car.NotifyLap(3, 0.0f);
    // The end of a pit stop services a set-up car first; that path is the damage tests'.
    car.PostRace();
    plain.OnTrigger(1006);   // a plain car has no driver: nothing happens
  }
  EXPECT_EQ(log, (std::vector<std::string>{"OnContact 900 7 car", "OnContact 5 2 world",
                                           "Notify 1006", "Update", "OnNewLap 3",
                                           "PostRace", "Deactivate",
                                           "deleted"}));
  EXPECT_EQ(heap.heap().OutstandingCount(), before);
}

}  // namespace
