// Scenario events in a running race, through the exports: they fire in time order on the cars
// they name, and the whole script runs again after every restart.
#include <cmath>
#include <vector>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class ScenarioRace : public RaceFixture {
 protected:
  void AddEvent(float time, int car, int type, float value) {
    PhysScenarioEvent event{time, car, type, value};
    PHYS(ScenarioAddEvent)(&event);
  }

  // The sizes of the pushes the cars received, in order (each along its car's lateral axis).
  static std::vector<float> Pushes() {
    std::vector<float> pushes;
    for (const host::PxCall& call : host::PxWorld().calls)
      if (call.op == "ApplyImpulse")
        pushes.push_back(std::sqrt(call.a.x * call.a.x + call.a.y * call.a.y + call.a.z * call.a.z));
    return pushes;
  }
};

TEST_F(ScenarioRace, EventsFireInTimeOrderAndAgainAfterARestart) {
  BeginWithCars(2);
  PhysScenarioConfig config{1, 1.0f, 0};
  PHYS(ScenarioSetConfig)(&config);
  AddEvent(2.0f, 1, 2, 3.0f);    // a push of 3 x 8900 N*s, added first
  AddEvent(1.0f, 0, 2, 2.0f);    // a push of 2 x 8900 N*s, due first
  AddEvent(0.5f, 0, 7, 1.0f);    // no such type: consumed, does nothing
  loop.Start();
  PHYS(PhysicsUnpause)();
  loop.Frames(140);              // past 2 s of race clock
  std::vector<float> pushes = Pushes();
  ASSERT_EQ(pushes.size(), 2u) << host().log.Joined();
  EXPECT_NEAR(pushes[0], 17800.0f, 0.5f);
  EXPECT_NEAR(pushes[1], 26700.0f, 0.5f);
  PHYS(PhysicsRestartNewRaceMode)(0, 1);
  loop.Frames(140);
  EXPECT_EQ(Pushes().size(), 4u);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(ScenarioRace, ABlowTyreEventBlowsTheTruncatedWheel) {
  BeginWithCars(1);
  AddEvent(0.0f, 0, 1, 3.9f);    // wheel 3, right rear
  AddEvent(0.0f, 0, 1, std::nanf(""));   // not a wheel: nothing
  loop.Start();
  PHYS(PhysicsUnpause)();
  loop.Frames(3);
  KZCarComponentStatus status;
  PHYS(KZPhysicsGetCarComponentStatus)(&status, 0);
  EXPECT_EQ(status.tyre[3].tread, 0.0f);
  EXPECT_NEAR(status.tyre[0].tread, 1.0f, 0.01f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(ScenarioRace, AnEventForANumberWithoutACarDoesNothingAndCar48IsFatal) {
  BeginWithCars(1);
  AddEvent(0.0f, 5, 2, 1.0f);
  loop.Start();
  PHYS(PhysicsUnpause)();
  loop.Frames(3);
  EXPECT_TRUE(Pushes().empty());
  EXPECT_FALSE(Failed()) << host().log.Joined();
  AddEvent(0.0f, 48, 2, 1.0f);
  loop.Frames(2);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("\"id < MAX_CARS\""));
}

}  // namespace
