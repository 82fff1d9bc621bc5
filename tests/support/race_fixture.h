// A loaded library with every table installed and a heap, ready for a race: the fixture for
// tests that walk the lifecycle through the exports.
#pragma once

#include <string>
#include <vector>

#include "host/modules/px.h"
#include "host/race_loop.h"
#include "support/all_bytes.h"
#include "support/host_fixture.h"

namespace test_support {

constexpr uint64_t RACE_HEAP_BYTES = 48ull << 20;

class RaceFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host().InstallAll();
    host().MemInit(RACE_HEAP_BYTES);
  }

  // A freshly loaded library set up as for the first race: for the next case of a table
  // whose cases each leave the library failed.
  void Reload() {
    ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH)) << host().Lib().Error();
    host().InstallAll();
    host().MemInit(RACE_HEAP_BYTES);
  }

  // Begins a race and creates `cars` computer-driven cars numbered from 0.
  void BeginWithCars(int cars, int seed = 1234, const GameOpts& opts = host::MakeGameOpts()) {
    loop.Begin(opts, seed);
    for (int i = 0; i < cars; ++i) {
      host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, i);
      loop.Create(m);
    }
  }

  // Begins and starts a race and lets physics run (the unpause takes effect at one update).
  void StartRunning(int cars, int seed = 1234) {
    BeginWithCars(cars, seed);
    loop.Start();
    PHYS(PhysicsUnpause)();
    PHYS(KZPhysicsUpdate)();
  }

  // The loop steps the host's world at every tick: the recording engine unless the rigid world
  // was chosen.
  void StepTheWorld() {
    loop.rigid_body_step = [] { host::PxWorld().Step(); };
  }
  // The race on the rigid world over the current track's ground and walls, stepped every tick.
  void RaceOnTheRigidWorld() {
    host::PxWorld().UseRigidWorld(true);
    StepTheWorld();
  }

  void EndRace() {
    loop.Finish();
    PHYS(PhysicsMemDestroy)();
  }

  host::RaceLoop loop;
};

}  // namespace test_support
