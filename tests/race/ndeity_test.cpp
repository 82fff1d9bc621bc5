// Race control's facade: cars register in car-number order and get their own proxies, only
// the race cars count, each proxy's tracker follows its car along the scripted stadium every
// tick, and a race without a caution reads green.
#include "race/ndeity.h"

#include <gtest/gtest.h>

#include "race/rgen.h"
#include "sim/physics.h"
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

  test_support::UnitHeap heap_{4ull << 20};   // room for the official-event generator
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
    EXPECT_EQ(proxies[i]->GetCarInfo()->place, i + 1) << "car " << i;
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

TEST_F(DeityTest, ProxyTrackerFollowsItsCarEachTickAndStartsOverAtReset) {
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
  GuardedExport([] {
    DeityBegin();
    DeityPreReset();
  });
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_NEAR(proxy->GetCenterLine()->GetDistance(), 51.0f, 0.01f);
  EXPECT_EQ(proxy->GetCenterLine()->GetLonSpeed(), 0.0f);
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

// A computer car driven round the stadium at 60 m/s, race control stepped as the tick
// sections do: every crossing becomes an official event of the car, flushed with the car's
// affirmation at the end of each tick and merged for the race director, for three laps, then
// across two race resets, which start new rounds, for one more. A generator left unflushed,
// or a round not moved on, would end in the fatal path.
TEST_F(DeityTest, OfficialEventsFlowEveryTickThroughLapsAndResets) {
  Car car;
  SetCar(car, 0, AI_CAR);
  Car pace;   // no generator of its own; it does not hold official time back
  SetCar(pace, 1, PACE_CAR);
  constexpr float SPEED = 60.0f;   // m/s
  const int ticks_per_lap = static_cast<int>(test_support::STADIUM_LENGTH / (SPEED * SECONDS_PER_TICK));
  auto place = [&](Car& c, float s) {
    PhysVec2 point, direction;
    test_support::StadiumAt(s, &point, &direction);
    Frame frame;
    Frame::SetIdentity(frame);
    frame.rotation.row[2].Set(direction.x, 0.0f, direction.z);
    frame.rotation.row[0].Set(direction.z, 0.0f, -direction.x);
    frame.origin = Vector3D(point.x, 0.5f, point.z);
    c.SetFrame(frame);
    c.UpdateFrame();
  };
  int crossings_before_resets = 0;
  GuardedExport([&] {
    place(car, test_support::STADIUM_SF_X + 10.0f);
    place(pace, test_support::STADIUM_SF_X + 60.0f);
    DeityAddCar(&car);
    DeityAddCar(&pace);
    DeityBegin();
    DeityPreReset();
    DeityResetAfterCars();
    for (int tick = 0; tick <= 4 * ticks_per_lap; ++tick) {
      if (tick == 3 * ticks_per_lap) {
        for (int reset = 0; reset < 2; ++reset) {
          DeityPreReset();
          DeityResetAfterCars();
        }
      }
      place(car, test_support::STADIUM_SF_X + 10.0f + SPEED * SECONDS_PER_TICK * static_cast<float>(tick));
      PhysicsSetTick(tick);
      const int16_t before = DeityGetCarProxy(0)->GetCenterLine()->GetScoringSegment();
      DeityBeginTick();
      DeityUpdateCars(tick);
      DeityEndTick();
      if (tick < 3 * ticks_per_lap) {
        crossings_before_resets += DeityGetCarProxy(0)->GetCenterLine()->GetScoringSegment() != before;
      }
    }
  });
  PhysicsSetTick(0);
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_GT(crossings_before_resets, LOCAL_PROGRESS_QUEUE_EVENTS) << "more crossings than one flush may hold";
}

TEST_F(DeityTest, RaceWithoutCautionReadsGreen) {
  EXPECT_FALSE(DeityIsYellowFlag());
  EXPECT_FALSE(DeityIsTimeExpired());
  EXPECT_EQ(DeityGetSecondsToGreenFlag(), 0.0f);
  EXPECT_EQ(DeityGetSecondsToSkipYellowFlag(), 60.0f);
}

}  // namespace
