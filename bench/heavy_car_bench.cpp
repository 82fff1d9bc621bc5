// The heavy car model for a field of 43 cars: the library's share of one tick (the three tick
// sections; the rigid world's step and its reports left out of the time), in one process on
// the default oval's ground, every car in the heavy model with its engine running and its
// wheels on the ground, driven by a test driver. items_per_second is ticks per second; the
// target is a tick under 0.25 ms.
#if defined(PHYS_HOST_RIGID_WORLD)

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/phystask.h"
#include "support/in_process_race.h"
#include "support/test_driver.h"
#include "vehicle/car.h"

namespace {

constexpr int FIELD = 43;
constexpr int SETTLE_TICKS = 180;   // the cars' drop onto their springs, before timing

using Clock = std::chrono::steady_clock;

void BM_HeavyField(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  test_support::InProcessRace race;
  race.Start(cars, test_support::InProcessRace::Ground::TRACK);
  std::vector<test_support::TestDriver> drivers(static_cast<size_t>(cars));
  for (int number = 0; number < cars; ++number) {
    test_support::TestDriver& driver = drivers[static_cast<size_t>(number)];
    driver.Bind(FindCar(number));
    driver.controls.hardcore = false;   // the helps run too
    driver.controls.auto_shift = false;
    driver.controls.throttle = 1.0f;    // enough for the starter
  }
  race.before_cars = [&] {
    for (test_support::TestDriver& driver : drivers) driver.Apply();
  };
  race.Ticks(SETTLE_TICKS);
  // An engine at work, the car held in neutral.
  for (test_support::TestDriver& driver : drivers) driver.controls.throttle = 0.2f;
  if (test_support::InProcessRace::Failed()) {
    state.SkipWithError(test_support::InProcessRace::Log().c_str());
    return;
  }
  for (auto _ : state) {
    const Clock::time_point begin = Clock::now();
    ::KZPhysicsUpdate();
    ::PhysTaskPXSectionA_BeginTick();
    race.before_cars();
    ::PhysTaskPXSectionB();
    const Clock::time_point before_world = Clock::now();
    race.StepWorld();
    const Clock::time_point after_world = Clock::now();
    ::PhysTaskPXSectionA_EndTick();
    const Clock::time_point end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>((before_world - begin) + (end - after_world)).count());
  }
  if (test_support::InProcessRace::Failed()) state.SkipWithError(test_support::InProcessRace::Log().c_str());
  state.SetItemsProcessed(state.iterations());
  race.Finish();
}
BENCHMARK(BM_HeavyField)->Arg(1)->Arg(FIELD)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
