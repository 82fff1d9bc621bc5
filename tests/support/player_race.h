// A race run in one process (in_process_race.h) on flat pavement with the player's car 0
// (and further players' cars) driven from the stand-in host's controllers: started as a race
// and run to its green flag, from which the player drives. Controls are set per control type
// of a controller in the host's CONTROL module; the host's answers to the options are set in
// its OPT module (before the race for what is read at creation, see the options' readers).
#pragma once

#include <gtest/gtest.h>

#include "drivers/driver.h"
#include "host/modules/terrain.h"
#include "host/modules/thin_modules.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "support/in_process_race.h"
#include "vehicle/car.h"

namespace test_support {

constexpr int PLAYER_RACE_TICKS_PER_SECOND = 60;
constexpr int PLAYER_RACE_GREEN_TICKS = 600;   // the rolling start is over well before
constexpr uint32_t DRIVER_FLAGS_PLAYER = 0x20;

inline host::ControlState::Control& Control(int type, int controller = 0) {
  return host::ControlModule().controls[{controller, type}];
}
inline void Press(int type, bool pressed = true, int controller = 0) {
  Control(type, controller).digital = true;
  Control(type, controller).pressed = pressed;
}
// How many times the library sent the event to the viewport.
inline int ViewportEvents(int viewport, int event) {
  int count = 0;
  for (const host::EventState::Event& e : host::EventModule().events)
    count += e.viewport == viewport && e.event == event;
  return count;
}
inline void SurfaceEverywhere(int surface) {
  host::Terrain().surface = [surface](float, float) { return surface; };
}
// The driver flag word as the host reads it (the car-statistics query).
inline uint32_t DriverFlags(const Car* car) {
  KZCarStats stats{};
  ::KZPhysicsGetCarStats(&stats, car->GetNumber());
  return static_cast<uint32_t>(stats.driver_flags);
}

class PlayerRace : public ::testing::Test {
 protected:
  // A race of the player's car (and `options.player_cars` players), run to its green flag and
  // one tick beyond, when the player has taken over from the computer.
  void StartRace(InProcessRace::Options options = {}) {
    if (options.player_cars == 0) options.player_car_0 = true;
    race.Start(options);
    ::PhysicsRestartNewRaceMode(RM_RACE, PHYSRESTART_RESTART_WEEKEND);
    ::PhysicsUnpause();
    RunToGreen();
    race.Tick();
    car = FindCar(0);
    di = DriverInterfaceGet(0, nullptr);
    ASSERT_EQ(DriverFlags(car), DRIVER_FLAGS_PLAYER);
  }
  void RunToGreen() {
    for (int tick = 0; tick < PLAYER_RACE_GREEN_TICKS && !DeityIsGreenFlag(); ++tick) race.Tick();
    ASSERT_TRUE(DeityIsGreenFlag()) << InProcessRace::Log();
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }
  void Run(float seconds) {
    race.Ticks(static_cast<int>(seconds * PLAYER_RACE_TICKS_PER_SECOND));
  }
  void StopCar() {
    car->TeleportTo(CarState{car->GetFrame(), ZERO_VECTOR});
    PhysTaskSyncCarsToPX();
  }

  InProcessRace race;
  Car* car = nullptr;
  IDriverInterface* di = nullptr;
};

}  // namespace test_support
