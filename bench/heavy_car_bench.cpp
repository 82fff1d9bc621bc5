// A field of cars in one process on the default oval's ground: the library's share of one tick
// (the three tick sections; the rigid world's step and its reports left out of the time), every
// car with its engine running and its wheels on the ground, driven by a test driver, the
// drafting pass over the field in lap order included. Fields: all heavy, every other car lite,
// all lite. items_per_second is ticks per second; the target for 43 heavy cars is a tick under
// 0.25 ms. Counters per tick: terrain_us, the time the library waits on the host's terrain
// queries, and library_us, the library's share without it. The host's record of calls, kept
// for the tests, is off while timing.
#if defined(PHYS_HOST_RIGID_WORLD)

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/phystask.h"
#include "host/host.h"
#include "host/modules/thin_modules.h"
#include "support/in_process_race.h"
#include "support/test_driver.h"
#include "vehicle/car.h"

namespace {

constexpr int FIELD = 43;
// The cars' drop onto their springs and the end of their placement's fade-in, after which
// they are solid and take part in the drafting pass.
constexpr int SETTLE_TICKS = 420;

enum Models { ALL_HEAVY, HALF_LITE, ALL_LITE };

using Clock = std::chrono::steady_clock;

decltype(TERRAINCallbacks::TerrainQuery) g_host_terrain_query = nullptr;
Clock::duration g_terrain_time{};

bool TimedTerrainQuery(TerrainResult* answer, const TerrainQuery* request) {
  const Clock::time_point begin = Clock::now();
  const bool found = g_host_terrain_query(answer, request);
  g_terrain_time += Clock::now() - begin;
  return found;
}

void BM_Field(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  const Models models = static_cast<Models>(state.range(1));
  test_support::InProcessRace race;
  race.Start(cars, test_support::InProcessRace::Ground::TRACK);
  g_host_terrain_query = host::MakeTERRAINTable().TerrainQuery;   // the track's ground again
  ::BGTERRAINInstallTerrainQueryFn(&TimedTerrainQuery);
  std::vector<test_support::TestDriver> drivers(static_cast<size_t>(cars));
  for (int number = 0; number < cars; ++number) {
    test_support::TestDriver& driver = drivers[static_cast<size_t>(number)];
    driver.Bind(FindCar(number));
    driver.controls.heavy = models == ALL_HEAVY || (models == HALF_LITE && number % 2 == 0);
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
  Clock::duration library{};
  g_terrain_time = {};
  host::Host::Instance().calls.enabled = false;   // the tests' record of host calls, not a host's work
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
    const Clock::duration share = (before_world - begin) + (end - after_world);
    library += share;
    state.SetIterationTime(std::chrono::duration<double>(share).count());
  }
  host::Host::Instance().calls.enabled = true;
  if (test_support::InProcessRace::Failed()) state.SkipWithError(test_support::InProcessRace::Log().c_str());
  const double ticks = static_cast<double>(state.iterations());
  const double terrain_us = std::chrono::duration<double, std::micro>(g_terrain_time).count() / ticks;
  state.counters["terrain_us"] = terrain_us;
  state.counters["library_us"] = std::chrono::duration<double, std::micro>(library).count() / ticks - terrain_us;
  state.SetItemsProcessed(state.iterations());
  race.Finish();
}
BENCHMARK(BM_Field)
    ->ArgNames({"cars", "models"})
    ->Args({1, ALL_HEAVY})
    ->Args({FIELD, ALL_HEAVY})
    ->Args({FIELD, HALF_LITE})
    ->Args({FIELD, ALL_LITE})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
