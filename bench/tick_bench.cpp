// Ticks per second of a running race with 1, 12 and 43 computer cars, libphys.so loaded by the
// stand-in host with the rigid world behind its PX module:
// - BM_TickWhole: one host frame as racesim runs it (KZPhysicsUpdate, KZPhysicsGetPacket, the
//   begin-tick, section B, the rigid-body step with its notifications, the end-tick);
// - BM_TickLibraryShare: the three tick sections alone, the rigid-body step left out of the time.
// items_per_second is ticks per second. Built when the benchmarks link the stand-in host.
#if defined(PHYS_HOST_RIGID_WORLD) && defined(PHYS_LIBRARY_PATH)

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "host/host.h"
#include "host/modules/px.h"
#include "host/modules/terrain.h"
#include "host/race_loop.h"

namespace {

constexpr uint64_t HEAP_BYTES = 64ull << 20;
constexpr int RM_RACE = 2;
constexpr int RESTART_WEEKEND = 1;
constexpr int SEED = 1;
constexpr int SETTLE_TICKS = 180;            // the cars' drop onto the ground, before timing
constexpr int64_t FORGET_EVERY_TICKS = 1024;  // the host's call records are emptied this often

using Clock = std::chrono::steady_clock;

host::Library& Lib() { return host::Host::Instance().Lib(); }
bool Failed() { return PHYS_CALL(Lib(), PhysicsIsDLLFailed)() != 0; }

// The host modules record every call for the tests; a long run would only grow them.
void ForgetCallRecords() {
  host::Host::Instance().calls.Clear();
  host::PxWorld().calls.clear();
  host::Terrain().requests.clear();
}

// A fresh library with a race of `cars` computer cars running unpaused on the rigid world.
bool StartRace(host::RaceLoop& loop, int cars) {
  host::Host& h = host::Host::Instance();
  if (!h.Load(PHYS_LIBRARY_PATH)) return false;
  host::PxWorld().UseRigidWorld(true);
  loop.rigid_body_step = [] { host::PxWorld().Step(); };
  h.InstallAll();
  h.MemInit(HEAP_BYTES);
  loop.Begin(host::MakeGameOpts(), SEED, "bench");
  for (int number = 0; number < cars; ++number) {
    host::CarMessage message =
        host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, number);
    loop.Create(message);
  }
  loop.Start();
  PHYS_CALL(Lib(), PhysicsRestartNewRaceMode)(RM_RACE, RESTART_WEEKEND);
  PHYS_CALL(Lib(), PhysicsUnpause)();
  loop.Frames(SETTLE_TICKS);
  ForgetCallRecords();
  return !Failed() && loop.ticks_run == SETTLE_TICKS;
}

void EndRace(benchmark::State& state, host::RaceLoop& loop) {
  if (Failed()) state.SkipWithError(host::Host::Instance().log.Joined().c_str());
  loop.Finish();
  PHYS_CALL(Lib(), PhysicsMemDestroy)();
  host::Host::Instance().Unload();
  state.SetItemsProcessed(state.iterations());   // items = ticks
}

void BM_TickWhole(benchmark::State& state) {
  host::RaceLoop loop;
  if (!StartRace(loop, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the race did not start");
    return;
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    loop.Frame();
    if (++ticks % FORGET_EVERY_TICKS == 0) ForgetCallRecords();
  }
  EndRace(state, loop);
}

void BM_TickLibraryShare(benchmark::State& state) {
  host::RaceLoop loop;
  if (!StartRace(loop, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the race did not start");
    return;
  }
  const auto begin_tick = PHYS_CALL(Lib(), PhysTaskPXSectionA_BeginTick);
  const auto section_b = PHYS_CALL(Lib(), PhysTaskPXSectionB);
  const auto end_tick = PHYS_CALL(Lib(), PhysTaskPXSectionA_EndTick);
  int64_t ticks = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    begin_tick();
    section_b();
    const Clock::time_point before_step = Clock::now();
    host::PxWorld().Step();
    const Clock::time_point after_step = Clock::now();
    end_tick();
    const Clock::time_point end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>((before_step - start) + (end - after_step))
                               .count());
    if (++ticks % FORGET_EVERY_TICKS == 0) ForgetCallRecords();
  }
  EndRace(state, loop);
}

BENCHMARK(BM_TickWhole)->ArgName("cars")->Arg(1)->Arg(12)->Arg(43);
BENCHMARK(BM_TickLibraryShare)->ArgName("cars")->Arg(1)->Arg(12)->Arg(43)->UseManualTime();

}  // namespace

#endif
