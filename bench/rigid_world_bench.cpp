// Ticks per second of the host's rigid-body step with 1, 12 and 43 car boxes on the ground, at
// rest or driven round the middle by a force every tick. Built when the benchmarks
// link the stand-in host (physhost), which brings the world and Bullet with it.
#ifdef PHYS_HOST_RIGID_WORLD

#include <benchmark/benchmark.h>

#include <cmath>

#include "host/world/rigid_world.h"

namespace {

constexpr float MASS = 1500.0f;                            // kg
constexpr PhysVec3 INERTIA = {2500.0f, 2700.0f, 550.0f};   // kg*m^2
constexpr PhysVec3 MODEL_OFFSET = {0.0f, -0.5f, 0.0f};     // m
constexpr float REST_HEIGHT = 0.4f;                        // m
constexpr float GRID_SPACING = 6.0f;                       // m between neighbouring cars
constexpr float CIRCLING_SPEED = 10.0f;                    // m/s
constexpr float SPEED_RESPONSE = 0.5f;                     // s to close the gap to that speed

void StepWorld(benchmark::State& state, bool moving) {
  const int cars = static_cast<int>(state.range(0));
  host::RigidWorldSettings settings;
  settings.wall_inner_half_size = 60.0f;
  host::RigidWorld world(settings);
  int contacts = 0;
  world.SetUpdateCallback([](const host::BodyUpdate& update) { benchmark::DoNotOptimize(update); });
  world.SetContactCallback([&contacts](const host::ContactReport&) { ++contacts; });
  for (int i = 0; i < cars; ++i) {
    PXFrame pose{};
    pose.position[0] = GRID_SPACING * static_cast<float>(i % 7 - 3);
    pose.position[1] = REST_HEIGHT;
    pose.position[2] = GRID_SPACING * static_cast<float>(i / 7 - 3);
    pose.rotation[3] = 1.0f;
    world.CreateBody(pose, MASS, INERTIA, MODEL_OFFSET, nullptr);
  }
  for (auto _ : state) {
    if (moving) {
      for (int i = 0; i < cars; ++i) {
        // Driven round the middle at about the circling speed, so cars meet now and then.
        const PXFrame pose = world.GetPose(i);
        const float x = pose.position[0];
        const float z = pose.position[2];
        const float radius = std::sqrt(x * x + z * z) + 1.0f;
        const PhysVec3 velocity = world.GetVelocity(i);
        const float target_x = CIRCLING_SPEED * z / radius;
        const float target_z = -CIRCLING_SPEED * x / radius;
        const float gain = MASS / SPEED_RESPONSE;
        const PhysVec3 force = {gain * (target_x - velocity.x), 0.0f, gain * (target_z - velocity.z)};
        const PhysVec3 point = {x, pose.position[1], z};
        world.ApplyForce(i, force, point);
      }
    }
    world.Step();
  }
  state.SetItemsProcessed(state.iterations());   // items = ticks
  state.counters["contacts_per_tick"] =
      static_cast<double>(contacts) / static_cast<double>(state.iterations());
}

void BM_RigidWorldStepResting(benchmark::State& state) { StepWorld(state, false); }
void BM_RigidWorldStepMoving(benchmark::State& state) { StepWorld(state, true); }

BENCHMARK(BM_RigidWorldStepResting)->Arg(1)->Arg(12)->Arg(43);
BENCHMARK(BM_RigidWorldStepMoving)->Arg(1)->Arg(12)->Arg(43);

}  // namespace

#endif  // PHYS_HOST_RIGID_WORLD
