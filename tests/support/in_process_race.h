// A race run in one process: the library's objects and the stand-in host's modules linked into
// one binary (tests/track_host/, bench/), the host's tables installed straight into the
// library, the host's rigid world stepped by the loop and every body reported back to the
// library after the step, as the host's PX module does once a library is loaded. Tests and
// benchmarks reach the library's cars through FindCar and drive them with test drivers from
// the hook between the begin-tick and section B.
//
// One race at a time per process: Finish (or the destructor) ends it and frees the heap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bglog.h"
#include "host/abi/phys_abi.h"
#include "host/host.h"
#include "host/modules/px.h"
#include "host/modules/terrain.h"
#include "host/race_loop.h"
#include "host/values/value_store.h"

namespace test_support {

constexpr uint64_t IN_PROCESS_HEAP_BYTES = 64ull << 20;
constexpr int IN_PROCESS_PAVED_SURFACE = 0;

class InProcessRace {
 public:
  enum class Ground {
    TRACK,   // the default oval's ground and walls
    FLAT,    // flat pavement at height 0 everywhere, no walls
  };

  // Runs between the begin-tick and section B of every tick: where a driver sets controls.
  std::function<void()> before_cars;
  // The spotter's phrases the host took, with the ticks run when it took them.
  struct SpotterPhrase {
    int tick;
    int id;
  };
  std::vector<SpotterPhrase> spotter_phrases;
  bool pull_spotter_phrases = true;   // false: the host takes none (a sound still playing)

  InProcessRace() = default;
  InProcessRace(const InProcessRace&) = delete;
  InProcessRace& operator=(const InProcessRace&) = delete;
  ~InProcessRace() { Finish(); }

  struct Options {
    int cars = 1;
    Ground ground = Ground::FLAT;
    int seed = 1234;
    GameOpts opts = host::MakeGameOpts();
    bool player_car_0 = false;         // car 0 the player's car, the others computer cars
    int player_cars = 0;               // or cars 0 .. n-1 the local players 0 .. n-1's cars
    bool pace_car = false;             // the pace car after the race cars
    std::function<void()> before_begin;   // the host modules set up, nothing begun yet
    std::function<void()> after_begin;    // begun, no car created yet: a scenario's records
    std::string track_overrides;          // TOML laid over the track file's tables
    std::string wrong_way_script;         // the driving-backwards script given to PhysicsBegin
    // Changes a car's creation message before it is sent (a network car of another player).
    std::function<void(int number, host::CarMessage& message)> edit_car;
  };

  // Installs every host table, chooses the ground and the rigid world, gives the heap, begins
  // a race, creates the cars numbered from 0 and starts it, unpaused.
  void Start(int cars, Ground ground = Ground::FLAT) {
    Options options;
    options.cars = cars;
    options.ground = ground;
    Start(options);
  }
  void Start(const Options& options) {
    host::Host::Instance().log.Clear();
    spotter_phrases.clear();
    pull_spotter_phrases = true;
    host::ValueStore::Instance().SetTrackOverrides(options.track_overrides);
    InstallTables();
    if (options.ground == Ground::FLAT) {
      host::TerrainState& terrain = host::Terrain();
      terrain.height = [](float, float) { return 0.0f; };
      terrain.normal = [](float, float) { return PhysVec3{0.0f, 1.0f, 0.0f}; };
      terrain.surface = [](float, float) { return IN_PROCESS_PAVED_SURFACE; };
      terrain.ground = [](float, float) { return true; };
      host::RigidWorldSettings flat;
      flat.ground_plane = true;
      flat.ground_height = 0.0f;
      flat.wall_inner_half_size = 0.0f;
      host::PxWorld().UseRigidWorld(flat);
    } else {
      host::PxWorld().UseRigidWorld(true);
    }
    if (options.before_begin) options.before_begin();
    m_memory.reset(new unsigned char[IN_PROCESS_HEAP_BYTES]);
    ::PhysicsMemInit(m_memory.get(), IN_PROCESS_HEAP_BYTES);
    ::PhysicsBegin(&options.opts, "in-process", options.wrong_way_script.c_str(), options.seed);
    if (options.after_begin) options.after_begin();
    for (int number = 0; number < options.cars; ++number) {
      const bool player = (options.player_car_0 && number == 0) || number < options.player_cars;
      host::CarMessage message = host::CarMessage::Make(
          player ? host::HOST_PHOB_PLAYER_CAR : host::HOST_PHOB_AI_CAR,
          player ? host::HOST_KIND_PLAYER : host::HOST_KIND_AI, number,
          player ? static_cast<uint32_t>(number) : 0u);
      if (options.edit_car) options.edit_car(number, message);
      int id = -1;
      ::PhysicsCreate(message.bytes, &id);
    }
    if (options.pace_car) {
      constexpr int32_t PACE_CAR_LAYOUT = 1;
      host::CarMessage message = host::CarMessage::Make(
          host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, options.cars, 0, PACE_CAR_LAYOUT);
      int id = -1;
      ::PhysicsCreate(message.bytes, &id);
    }
    ::PhysicsStart();
    ::PhysicsUnpause();
    ::KZPhysicsUpdate();
    m_running = true;
  }

  // One host frame: the state-machine step, then the three tick sections around the rigid
  // world's step and its reports.
  void Tick() {
    ::KZPhysicsUpdate();
    if (!Failed() && !::_PhysicsIsPaused()) {
      ::PhysTaskPXSectionA_BeginTick();
      if (before_cars) before_cars();
      ::PhysTaskPXSectionB();
      StepWorld();
      ::PhysTaskPXSectionA_EndTick();
      ++m_ticks;
    }
    if (pull_spotter_phrases) PullSpotterPhrases();
  }
  // The host plays the spotter's queued phrases: every frame it takes them all, in order.
  void PullSpotterPhrases() {
    for (int id = ::SpotterGrabNextPhrase(); id != 0; id = ::SpotterGrabNextPhrase())
      spotter_phrases.push_back({m_ticks, id});
  }
  void Ticks(int count) {
    for (int i = 0; i < count && !Failed(); ++i) Tick();
  }

  // The rigid world's step and what the host hands back: every body's state, then contacts.
  void StepWorld() {
    host::PxWorldState& world = host::PxWorld();
    world.Step();
    for (host::PxBody& body : world.bodies)
      ::PhysPXUpdatePXObject(body.owner, &body.pose, &body.velocity, &body.angular_velocity);
    for (host::ContactReport& contact : world.contacts)
      ::PhysPXNotifyContact(contact.owner, &contact.impulse, &contact.point, contact.code,
                            contact.other_owner);
    // The modules' call records are for tests that look at single calls; a long run would
    // only grow them.
    world.calls.clear();
    host::Host::Instance().calls.Clear();
    host::Terrain().requests.clear();
  }

  // The race is over: post-race, once; Finish then only stops and ends it.
  void PostRace() {
    if (m_post_race) return;
    m_post_race = true;
    ::PhysicsPostRace();
  }

  // One host frame while a replay plays: the state-machine step and the replay tick, paused
  // or not. Returns the tick counter after it.
  int ReplayTick() {
    ::KZPhysicsUpdate();
    return ::PhysTaskPXUpdateReplay();
  }

  void Finish() {
    if (!m_running) return;
    m_running = false;
    PostRace();
    m_post_race = false;
    ::PhysicsStop();
    ::PhysicsEnd();
    ::PhysicsMemDestroy();
    host::PxWorld().UseRigidWorld(false);
    host::ValueStore::Instance().SetTrackOverrides("");
    m_memory.reset();
  }

  static bool Failed() { return ::PhysicsIsDLLFailed() != 0; }
  static std::string Log() { return host::Host::Instance().log.Joined(); }
  int TicksRun() const { return m_ticks; }

 private:
  // The library copies each table; each Make resets its module's state. LOG first, so that
  // a failure while installing is logged.
  template <class Table>
  static void Install(const Table* (*install)(const Table*), const Table& table) {
    install(&table);
  }
  static void InstallTables() {
    Install(&::InstallCallbacks_LOG, host::MakeLogTable());
    Install(&::InstallCallbacks_CARDATA, host::MakeCARDATATable());
    Install(&::InstallCallbacks_CL, host::MakeCLTable());
    Install(&::InstallCallbacks_CONTROL, host::MakeCONTROLTable());
    Install(&::InstallCallbacks_EVENT, host::MakeEVENTTable());
    Install(&::InstallCallbacks_GFX, host::MakeGFXTable());
    Install(&::InstallCallbacks_GHOST, host::MakeGHOSTTable());
    Install(&::InstallCallbacks_OPT, host::MakeOPTTable());
    Install(&::InstallCallbacks_PITINFO, host::MakePITINFOTable());
    Install(&::InstallCallbacks_PITTASKS, host::MakePITTASKSTable());
    Install(&::InstallCallbacks_PX, host::MakePXTable());
    Install(&::InstallCallbacks_RECORD, host::MakeRECORDTable());
    Install(&::InstallCallbacks_TERRAIN, host::MakeTERRAINTable());
    Install(&::InstallCallbacks_TVCAM, host::MakeTVCAMTable());
    Install(&::InstallCallbacks_VF, host::MakeVFTable());
  }

  std::unique_ptr<unsigned char[]> m_memory;
  bool m_running = false;
  bool m_post_race = false;
  int m_ticks = 0;
};

}  // namespace test_support
