// racesim's watch for a car that breaks down: the rigid world's bodies and refusals are looked
// at after every tick, and only when they are not good are the cars' records read, to name the
// car.
#include "host/racesim/tick_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

class RacesimBreakdownTest : public test_support::RaceFixture {};

TEST_F(RacesimBreakdownTest, TheWorldsWordIsGoodOnlyWhenEveryBodyIsFiniteAndNothingWasRefused) {
  struct Case {
    bool finite;
    int refusals;
    std::function<void(host::PxWorldState&)> spoil;
  } cases[] = {
      {true, 0, [](host::PxWorldState&) {}},
      {false, 0, [](host::PxWorldState& w) { w.bodies[1].pose.position[2] = NaN; }},
      {false, 0, [](host::PxWorldState& w) { w.bodies[0].pose.rotation[0] = INF; }},
      {false, 0, [](host::PxWorldState& w) { w.bodies[1].velocity.y = -INF; }},
      {true, 2, [](host::PxWorldState& w) { w.refused += 2; }},
  };
  for (const Case& c : cases) {
    host::PxWorldState& world = host::PxWorld();
    world.Clear();
    for (int id = 0; id < 2; ++id) {
      host::PxBody body;
      body.id = id;
      body.pose.rotation[3] = 1.0f;
      world.bodies.push_back(body);
    }
    racesim::WorldWatch watch;
    c.spoil(world);
    EXPECT_EQ(watch.BodiesFinite(), c.finite);
    EXPECT_EQ(watch.NewRefusals(), c.refusals);
    EXPECT_EQ(watch.NewRefusals(), 0) << "a refusal is told once";
  }
  host::PxWorld().Clear();
}

// In a running race a body that turns to no number reaches its car at the next step, and the
// watch names the car, as racesim then reports it.
TEST_F(RacesimBreakdownTest, ACarWhoseBodyIsNoLongerFiniteIsNamed) {
  StepTheWorld();
  StartRunning(3);
  const std::vector<racesim::Entry> field = {{0, "ai"}, {1, "ai"}, {2, "ai"}};
  racesim::WorldWatch watch;
  for (int tick = 0; tick < 30; ++tick) {
    loop.Frame();
    ASSERT_EQ(racesim::BreakdownAfterTick(watch, field), "") << "tick " << tick;
  }
  ASSERT_EQ(host::PxWorld().bodies.size(), 3u);
  host::PxWorld().bodies[1].pose.position[0] = NaN;
  loop.Frame();
  EXPECT_EQ(racesim::BreakdownAfterTick(watch, field),
            "car 1 (ai): its position is not a finite number");
  // A refusal is a breakdown even when the library's records are sound again.
  ++host::PxWorld().refused;
  host::PxWorld().bodies[1].pose.position[0] = 0.0f;
  host::PxWorld().bodies[1].velocity = {};
  EXPECT_EQ(racesim::BreakdownAfterTick(watch, {}),
            "the rigid world refused 1 value the library gave it");
  EndRace();
}

}  // namespace
