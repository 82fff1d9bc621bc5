// A field of cars in one process on the default oval's ground: the library's share of one tick
// (the three tick sections; the rigid world's step and its reports left out of the time), every
// car on its grid spot with its engine running, its brakes on and its wheels on the ground,
// driven by a test driver, the drafting pass over the field in lap order included. Fields: all
// heavy, every other car lite, all lite. items_per_second is ticks per second; the target for
// 43 heavy cars is a tick under 0.25 ms. Counters per tick: terrain_us and px_us, the time the
// library waits on the host's terrain queries and on the rigid world taking its forces (calls
// counted, times their measured cost), and library_us, the library's share without them. The
// host's record of calls, kept for the tests, is off while timing.
#if defined(PHYS_HOST_RIGID_WORLD)

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/bgpx.h"
#include "core/bgterrain.h"
#include "host/host.h"
#include "host/modules/px.h"
#include "sim/phystask.h"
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

// The host's answers the library waits on: the terrain queries and the forces handed to the
// rigid world. A clock around every call would cost more than most answers, so the calls are
// counted, and each kind's cost is measured once on the settled field (zero forces change
// nothing).
int64_t g_terrain_calls = 0;
int64_t g_px_calls = 0;
decltype(TERRAINCallbacks::TerrainQuery) g_host_terrain_query = nullptr;
decltype(PXCallbacks::ApplyForce) g_host_apply_force = nullptr;
decltype(PXCallbacks::ApplyImpulse) g_host_apply_impulse = nullptr;
decltype(PXCallbacks::ApplyTorque) g_host_apply_torque = nullptr;

bool CountedTerrainQuery(TerrainResult* answer, const TerrainQuery* request) {
  ++g_terrain_calls;
  return g_host_terrain_query(answer, request);
}
void CountedApplyForce(int id, const PhysVec3* force, const PhysVec3* point) {
  ++g_px_calls;
  g_host_apply_force(id, force, point);
}
void CountedApplyImpulse(int id, const PhysVec3* impulse, const PhysVec3* point) {
  ++g_px_calls;
  g_host_apply_impulse(id, impulse, point);
}
void CountedApplyTorque(int id, const PhysVec3* torque) {
  ++g_px_calls;
  g_host_apply_torque(id, torque);
}

// The host's own slots, as the library holds them, each replaced by its counted call.
void CountHostAnswers() {
  g_host_terrain_query = BRIDGE_FPTR(TERRAIN, TerrainQuery);
  g_host_apply_force = BRIDGE_FPTR(PX, ApplyForce);
  g_host_apply_impulse = BRIDGE_FPTR(PX, ApplyImpulse);
  g_host_apply_torque = BRIDGE_FPTR(PX, ApplyTorque);
  ::BGTERRAINInstallTerrainQueryFn(&CountedTerrainQuery);
  ::BGPXInstallApplyForceFn(&CountedApplyForce);
  ::BGPXInstallApplyImpulseFn(&CountedApplyImpulse);
  ::BGPXInstallApplyTorqueFn(&CountedApplyTorque);
}

struct HostCosts {
  double terrain_us = 0.0;   // one terrain query: height, normal and surface under a wheel
  double force_us = 0.0;     // one force handed to the rigid world
};

HostCosts MeasureHostCosts(int cars) {
  constexpr int ROUNDS = 200;
  HostCosts costs;
  const host::PxWorldState& world = host::PxWorld();
  Clock::time_point begin = Clock::now();
  int calls = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    for (int number = 0; number < cars; ++number) {
      const Vector3D& p = FindCar(number)->GetPosition();
      // Four points under the car, as its wheels ask.
      for (int corner = 0; corner < 4; ++corner) {
        TerrainQuery request{};
        request.flags = TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_NORMAL | TERRAIN_QUERY_SURFACE;
        request.x = p.x + ((corner & 1) ? 0.76f : -0.76f);
        request.z = p.z + ((corner & 2) ? 1.4f : -1.4f) + 0.001f * static_cast<float>(round);
        TerrainResult answer{};
        g_host_terrain_query(&answer, &request);
        ++calls;
      }
    }
  }
  costs.terrain_us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / calls;
  const PhysVec3 zero{0.0f, 0.0f, 0.0f};
  begin = Clock::now();
  calls = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    for (const host::PxBody& body : world.bodies) {
      for (int force = 0; force < 20; ++force) {
        const PhysVec3 point{body.pose.position[0], body.pose.position[1], body.pose.position[2]};
        g_host_apply_force(body.id, &zero, &point);
        ++calls;
      }
    }
  }
  costs.force_us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / calls;
  return costs;
}

void BM_Field(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  const Models models = static_cast<Models>(state.range(1));
  test_support::InProcessRace race;
  race.Start(cars, test_support::InProcessRace::Ground::TRACK);
  CountHostAnswers();
  std::vector<test_support::TestDriver> drivers(static_cast<size_t>(cars));
  for (int number = 0; number < cars; ++number) {
    test_support::TestDriver& driver = drivers[static_cast<size_t>(number)];
    driver.Bind(FindCar(number));
    driver.controls.heavy = models == ALL_HEAVY || (models == HALF_LITE && number % 2 == 0);
    driver.controls.hardcore = false;   // the helps run too
    driver.controls.auto_shift = false;
    driver.controls.throttle = 1.0f;    // enough for the starter
    driver.controls.brake = 1.0f;       // the lite model picks its own gear: held where it stands
  }
  race.before_cars = [&] {
    for (test_support::TestDriver& driver : drivers) driver.Apply();
  };
  race.Ticks(SETTLE_TICKS);
  // An engine at work, the car held in neutral and on its brakes.
  for (test_support::TestDriver& driver : drivers) driver.controls.throttle = 0.2f;
  if (test_support::InProcessRace::Failed()) {
    state.SkipWithError(test_support::InProcessRace::Log().c_str());
    return;
  }
  Clock::duration library{};
  host::Host::Instance().calls.enabled = false;   // the tests' record of host calls, not a host's work
  const HostCosts costs = MeasureHostCosts(cars);
  host::PxWorld().calls.clear();
  g_terrain_calls = g_px_calls = 0;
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
  const double terrain_us = costs.terrain_us * static_cast<double>(g_terrain_calls) / ticks;
  const double px_us = costs.force_us * static_cast<double>(g_px_calls) / ticks;
  state.counters["terrain_us"] = terrain_us;
  state.counters["px_us"] = px_us;
  state.counters["library_us"] = std::chrono::duration<double, std::micro>(library).count() / ticks - terrain_us - px_us;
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
