// The whole pipeline as racesim runs it, for 1, 10, 20 and 43 computer cars on the default
// oval: libphys.so loaded by the stand-in host, the rigid world on the track's ground and
// walls, the race begun as racesim begins it (race mode, the drivers driving from the rolling
// start) and then, per tick, racesim's frame and its watch over the race (the pose hash, race
// control's flag, the check for a car that broke down, a caution skipped).
// - BM_Racesim: one iteration is one tick, from the race's first (a fixed count, so that every
//   repetition runs the same stretch of the same race); car_s_per_cpu_s is simulated
//   car-seconds per CPU second.
// - BM_WorldBuild: the rigid world built on the track's ground and walls, as at start-up.
// Run: build/release/bench/phys_bench --benchmark_filter='Racesim|WorldBuild'
//      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#if defined(PHYS_HOST_RIGID_WORLD) && defined(PHYS_LIBRARY_PATH) && defined(PHYS_DATA_DIR)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/host.h"
#include "host/modules/px.h"
#include "host/race_loop.h"
#include "host/racesim/field.h"
#include "host/racesim/race_watch.h"
#include "host/racesim/racesim.h"
#include "host/racesim/tick_records.h"
#include "host/values/value_store.h"

namespace {

constexpr int RM_RACE = 2;
constexpr int RESTART_WEEKEND = 1;
constexpr int SEED = 1;
constexpr int DEFAULT_LAP_COUNT = 10;
constexpr int64_t TICKS = 3596;                // 60 s of simulated time
constexpr bool RECORD_CALLS = false;           // racesim keeps no record of host calls

const std::string TRACK_FILE = std::string(PHYS_DATA_DIR) + "/tracks/oval.toml";

host::Library& Lib() { return host::Host::Instance().Lib(); }
bool Failed() { return PHYS_CALL(Lib(), PhysicsIsDLLFailed)() != 0; }

// The race begun as racesim's runner begins it.
bool StartRace(host::RaceLoop& loop, const std::vector<racesim::Entry>& field) {
  host::ValueStore::Instance().SetTrackFile(TRACK_FILE);
  host::Host& h = host::Host::Instance();
  if (!h.Load(PHYS_LIBRARY_PATH)) return false;
  h.calls.enabled = RECORD_CALLS;
  host::PxWorld().UseRigidWorld(true);
  loop.rigid_body_step = [] { host::PxWorld().Step(); };
  h.InstallAll();
  h.MemInit(racesim::HEAP_BYTES);
  loop.Begin(host::MakeGameOpts(DEFAULT_LAP_COUNT), SEED, "racesim");
  for (const racesim::Entry& entry : field) {
    host::CarMessage message = racesim::MessageFor(entry);
    loop.Create(message);
  }
  loop.Start();
  PHYS_CALL(Lib(), PhysicsRestartNewRaceMode)(RM_RACE, RESTART_WEEKEND);
  PHYS_CALL(Lib(), PhysicsUnpause)();
  return !Failed();
}

void BM_Racesim(benchmark::State& state) {
  racesim::Options options;
  options.cars = static_cast<int>(state.range(0));
  const std::vector<racesim::Entry> field = racesim::MakeField(options);
  host::RaceLoop loop;
  if (!StartRace(loop, field)) {
    state.SkipWithError("the race did not start");
    return;
  }
  racesim::PoseHash hash;
  racesim::RaceWatch watch;
  racesim::WorldWatch world_watch;
  for (auto _ : state) {
    loop.Frame();
    if (Failed()) break;
    hash.AddBodies();
    watch.AfterTick(loop.last_end_tick - 1);
    if (!racesim::BreakdownAfterTick(world_watch, field).empty())
      state.SkipWithError("a car's state broke down");
    if (PHYS_CALL(Lib(), DeityCanSkipYellowFlag)()) PHYS_CALL(Lib(), DeitySkipYellowFlag)();
  }
  if (Failed()) state.SkipWithError(host::Host::Instance().log.Joined().c_str());
  benchmark::DoNotOptimize(hash.value);
  loop.Finish();
  PHYS_CALL(Lib(), PhysicsMemDestroy)();
  host::Host::Instance().Unload();
  state.counters["car_s_per_cpu_s"] = benchmark::Counter(
      options.cars * racesim::SECONDS_PER_TICK, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Racesim)->ArgName("cars")->Arg(1)->Arg(10)->Arg(20)->Arg(43)->Iterations(TICKS)
    ->Unit(benchmark::kMillisecond);

void BM_WorldBuild(benchmark::State& state) {
  host::ValueStore::Instance().SetTrackFile(TRACK_FILE);
  for (auto _ : state) host::PxWorld().UseRigidWorld(true);
  if (!host::PxWorld().Collision().ok) state.SkipWithError("the track gave no world");
  host::PxWorld().Clear();
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
