// Race control's facade: cars register in car-number order and get their own proxies, only
// the race cars count, each proxy's tracker follows its car along the scripted stadium every
// tick, and before the first reset the flag reads green.
#include "race/ndeity.h"

#include <gtest/gtest.h>

#include "sim/phystask.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "track/ideal.h"
#include "vehicle/car.h"

namespace {

// A car as race control sees it: a number, a kind, a position and a velocity. The tests link
// the library's objects, built without run-time type information, so they set the fields of a
// plain Car instead of deriving a test class from it.
struct CarFields : Car {
  static constexpr auto number = &CarFields::m_number;
  static constexpr auto entry = &CarFields::m_entry;
  static constexpr auto front_extent = &CarFields::m_front_extent;
};

void SetCar(Car& car, int number, int kind) {
  car.*CarFields::number = number;
  (car.*CarFields::entry).kind = kind;
}

class DeityTest : public ::testing::Test {
 protected:
  // Every proxy's tracker is a CenterLine on the track line built from the scripted host.
  void SetUp() override {
    test_support::InstallScriptedTrack();
    GuardedExport([] { DeityCreate(); });
  }
  void TearDown() override {
    GuardedExport([] {
      DeityDestroy();
      BGILResFree();
    });
  }

  test_support::UnitHeap heap_;
};

TEST_F(DeityTest, EveryCarGetsItsOwnProxyButOnlyRaceCarsCount) {
  const int kinds[] = {PLAYER_CAR, AI_CAR, NETWORK_CAR, GHOST_CAR, PACE_CAR};
  Car cars_by_number[5];
  Car* cars[5];
  for (int i = 0; i < 5; ++i) {
    SetCar(cars_by_number[i], i, kinds[i]);
    cars[i] = &cars_by_number[i];
  }
  IDeityProxy* proxies[5] = {};
  GuardedExport([&] {
    for (int i = 0; i < 5; ++i) proxies[i] = DeityAddCar(cars[i]);
  });
  ASSERT_FALSE(BGIsDLLFailed());
  EXPECT_EQ(DeityGetCarCount(), 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(DeityGetCarProxy(i), proxies[i]) << "car " << i;
    EXPECT_EQ(proxies[i]->GetCarInfo()->rolling_start_pos, i) << "car " << i << ": its slot until a reset";
    for (int j = 0; j < i; ++j) EXPECT_NE(proxies[i]->GetCenterLine(), proxies[j]->GetCenterLine());
  }
}

TEST_F(DeityTest, CarsOutOfNumberOrderAreFatal) {
  Car first, skipped, late;
  SetCar(first, 0, AI_CAR);
  SetCar(skipped, 2, AI_CAR);
  SetCar(late, 1, AI_CAR);
  EXPECT_FATAL(DeityAddCar(&late), "car->GetNumber\\(\\) == m_car.Count\\(\\)");
  EXPECT_FATAL({
    DeityAddCar(&first);
    DeityAddCar(&skipped);
  }, "car->GetNumber\\(\\) == m_car.Count\\(\\)");
}

TEST_F(DeityTest, ProxyTrackerFollowsItsCarEachTick) {
  // 50 m past the start/finish line on the bottom straight, then 1 m further.
  Car car;
  SetCar(car, 0, AI_CAR);
  Frame frame;
  Frame::SetIdentity(frame);
  frame.origin = Vector3D(test_support::STADIUM_SF_X + 50.0f, 0.5f, 0.0f);
  car.SetFrame(frame);
  car.UpdateFrame();
  IDeityProxy* proxy = nullptr;
  GuardedExport([&] {
    proxy = DeityAddCar(&car);
    DeityUpdateCars(0);
    frame.origin.x += 1.0f;
    car.SetFrame(frame);
    car.UpdateFrame();
    DeityUpdateCars(1);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  ASSERT_NE(proxy, nullptr);
  EXPECT_NEAR(proxy->GetCenterLine()->GetDistance(), 51.0f, 0.01f);
  EXPECT_NEAR(proxy->GetCenterLine()->GetLonSpeed(), 1.0f / SECONDS_PER_TICK, 0.01f);
}

TEST_F(DeityTest, ProxyTrackerFollowsTheCarsNose) {
  // Heading +x on the bottom straight, 40 m past the start/finish line, its nose 2.5 m ahead;
  // the model frame sits 0.5 m behind the body's origin.
  Car car;
  SetCar(car, 0, AI_CAR);
  car.*CarFields::front_extent = 2.5f;
  car.SetModelOffset(Vector3D(0.0f, 0.0f, -0.5f));
  Frame frame;
  Frame::SetIdentity(frame);
  frame.rotation.row[0].Set(0.0f, 0.0f, -1.0f);
  frame.rotation.row[2].Set(1.0f, 0.0f, 0.0f);
  frame.origin = Vector3D(test_support::STADIUM_SF_X + 40.0f, 0.5f, 0.0f);
  car.SetFrame(frame);
  car.UpdateFrame();
  IDeityProxy* proxy = nullptr;
  GuardedExport([&] {
    proxy = DeityAddCar(&car);
    DeityUpdateCars(0);
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_NEAR(proxy->GetCenterLine()->GetDistance(), 40.0f - 0.5f + 2.5f, 0.01f);
}

TEST_F(DeityTest, BeforeTheFirstResetNothingHoldsTheCarsBack) {
  EXPECT_FALSE(DeityIsYellowFlag());
  EXPECT_FALSE(DeityIsTimeExpired());
  EXPECT_EQ(DeityGetSecondsToGreenFlag(), 0.0f);
  EXPECT_EQ(DeityGetSecondsToSkipYellowFlag(), 60.0f);
}

}  // namespace
