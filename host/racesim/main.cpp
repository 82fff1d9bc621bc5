// racesim: the stand-in host's main job. It loads libphys.so, installs the fifteen callback
// tables, gives the library its memory and drives one race as a game does (host::RaceLoop)
// with the rigid world behind the PX module; it prints a progress line as the race runs and at
// the end a table of every car from KZPhysicsGetCarPacket, also written as JSON.
//
// Exit codes: 0 a race that ran; 1 the library could not be loaded; 2 bad options or input
// (nothing of the library was started); 3 the library failed (its own message is printed);
// 4 the race ran but the host's value store reported missing files or keys.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/modules/px.h"
#include "host/modules/terrain.h"
#include "host/modules/thin_modules.h"
#include "host/race_loop.h"
#include "host/track/track_model.h"
#include "host/values/value_store.h"
#include "host/world/rigid_world.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int EXIT_LOAD_FAILED = 1;
constexpr int EXIT_BAD_INPUT = 2;
constexpr int EXIT_LIBRARY_FAILED = 3;
constexpr int EXIT_DATA_ERRORS = 4;

constexpr uint64_t HEAP_BYTES = 64ull << 20;
constexpr int MAX_CARS = 48;
constexpr double SECONDS_PER_TICK = 0.016683351;
// The library's race control does not count laps yet: a lap race runs for the time the field
// would need at this average speed.
constexpr double LAP_ESTIMATE_SPEED = 60.0;   // m/s
constexpr double PROGRESS_INTERVAL = 10.0;    // s of simulated time between progress lines
constexpr const char* DEFAULT_TRACK = "tracks/oval.toml";   // under the data root
constexpr const char* SESSION_LABEL = "racesim";

// The library's fatal path frames its message with these rulers.
constexpr const char* RULER_OPEN = "===================================\r\n";
constexpr const char* RULER_CLOSE = "\r\n===================================\r\n";

// Race modes as PhysicsRestartNewRaceMode takes them; PhysicsBegin leaves practice.
constexpr int RM_PRACTICE = 0;
constexpr int RESTART_WEEKEND = 1;
const std::map<std::string, int> RACE_MODES = {{"practice", 0}, {"qualify", 1}, {"race", 2}};

// Status bits of the car record, with the names the table shows.
struct StatusName {
  uint32_t bit;
  const char* name;
};
constexpr StatusName STATUS_NAMES[] = {
    {KZ_CAR_ENGINE_DEAD, "engine-dead"},       {KZ_CAR_STARTER, "starter"},
    {KZ_CAR_ENGINE_DAMAGE_3, "engine-damage"}, {KZ_CAR_ENGINE_OVERHEATING, "overheating"},
    {KZ_CAR_WRONG_WAY_REGISTER, "wrong-way"},
};

struct Options {
  std::string track;            // empty: the data root's default track
  int cars = 12;
  std::string kind = "ai";      // "ai": all computer cars; "player": car 0 is the player's
  bool pace_car = false;
  std::string mode = "race";
  int laps = 0;                 // 0: run for `duration`
  double duration = 60.0;       // s of simulated time
  int seed = 1;
  std::string json_file = "racesim.json";
  std::string log_file = "racesim.log";
  bool log_to_terminal = false;
  std::string library = PHYS_DEFAULT_LIBRARY;
};

// What the race is, once the options are checked.
struct RacePlan {
  std::string track_path;       // absolute
  double lap_length = 0.0;      // m
  double seconds = 0.0;         // of simulated time
  int ticks = 0;
  bool laps_estimated = false;
  int mode = 2;
};

// One car the host asked for.
struct Entry {
  int number;
  const char* kind;   // "ai", "player", "pace"
};

struct CarResult {
  Entry entry;
  KZCarPacket packet;
};

// ---- Input ----

// Validators whose messages say what is wrong in the option's own terms.
CLI::Validator AtLeast(int least, const std::string& unit) {
  return CLI::Validator(
      [least, unit](std::string& text) -> std::string {
        const int value = std::atoi(text.c_str());
        if (value >= least) return "";
        return "must be at least " + std::to_string(least) + " " + unit + " (got " + text + ")";
      },
      ">=" + std::to_string(least));
}

CLI::Validator AboveZero(const std::string& unit) {
  return CLI::Validator(
      [unit](std::string& text) -> std::string {
        const double value = std::strtod(text.c_str(), nullptr);
        if (value > 0.0 && std::isfinite(value)) return "";
        return "must be more than 0 " + unit + " (got " + text + ")";
      },
      ">0");
}

bool ParseOptions(int argc, char** argv, Options& options, int& exit_code) {
  CLI::App app{"racesim: runs one race of libphys.so on the stand-in host"};
  app.add_option("-t,--track", options.track, "track file (default data/tracks/oval.toml)");
  app.add_option("-n,--cars", options.cars, "number of race cars")
      ->check(CLI::Range(1, MAX_CARS))->capture_default_str();
  app.add_option("-k,--kind", options.kind, "ai: a field of computer cars; player: car 0 is "
                 "the player's (the stand-in controller reads neutral)")
      ->check(CLI::IsMember({"ai", "player"}))->capture_default_str();
  app.add_flag("--pace-car", options.pace_car, "add the pace car after the race cars");
  app.add_option("-m,--mode", options.mode, "race mode")
      ->check(CLI::IsMember({"practice", "qualify", "race"}))->capture_default_str();
  CLI::Option* laps = app.add_option("-l,--laps", options.laps,
                                     "laps (run for an estimated duration: laps x track "
                                     "length / 60 m/s)")
                          ->check(AtLeast(1, "lap"));
  CLI::Option* duration = app.add_option("-d,--duration", options.duration,
                                         "seconds of simulated time")
                              ->check(AboveZero("seconds"))->capture_default_str();
  laps->excludes(duration);
  app.add_option("-s,--seed", options.seed, "random seed")->capture_default_str();
  app.add_option("-o,--json", options.json_file, "results file (JSON)")->capture_default_str();
  CLI::Option* log = app.add_option("--log", options.log_file, "the library's log file")
                         ->capture_default_str();
  app.add_flag("--log-to-terminal", options.log_to_terminal,
               "write the library's log to the terminal (stderr) instead of a file")
      ->excludes(log);
  app.add_option("--library", options.library, "the library to load")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    exit_code = app.exit(error);
    if (exit_code != 0) exit_code = EXIT_BAD_INPUT;
    return false;
  }
  return true;
}

// The track as given (relative to the working directory), else relative to the data root.
bool ResolveTrack(const Options& options, RacePlan& plan) {
  const fs::path data_root = host::ValueStore::Instance().DataRoot();
  std::vector<fs::path> candidates;
  if (options.track.empty()) {
    candidates.push_back(data_root / DEFAULT_TRACK);
  } else {
    candidates.push_back(fs::path(options.track));
    if (fs::path(options.track).is_relative()) candidates.push_back(data_root / options.track);
  }
  for (const fs::path& candidate : candidates) {
    std::error_code ignored;
    if (fs::is_regular_file(candidate, ignored)) {
      plan.track_path = fs::absolute(candidate).lexically_normal().string();
      return true;
    }
  }
  std::fprintf(stderr, "racesim: unknown track file \"%s\" (looked for",
               options.track.empty() ? DEFAULT_TRACK : options.track.c_str());
  for (const fs::path& candidate : candidates) std::fprintf(stderr, " %s", candidate.c_str());
  std::fprintf(stderr, ")\n");
  return false;
}

bool PlanRace(const Options& options, RacePlan& plan) {
  if (!ResolveTrack(options, plan)) return false;
  host::TrackModel track;
  std::string error;
  if (!track.LoadFile(plan.track_path, &error)) {
    std::fprintf(stderr, "racesim: track file %s gives no track: %s\n", plan.track_path.c_str(),
                 error.c_str());
    return false;
  }
  plan.lap_length = track.LapLength();
  plan.laps_estimated = options.laps > 0;
  plan.seconds = plan.laps_estimated ? options.laps * plan.lap_length / LAP_ESTIMATE_SPEED
                                     : options.duration;
  plan.ticks = static_cast<int>(std::ceil(plan.seconds / SECONDS_PER_TICK));
  plan.mode = RACE_MODES.at(options.mode);
  return true;
}

// ---- The library ----

bool LibraryFailed() { return PHYS_CALL(host::Host::Instance().Lib(), PhysicsIsDLLFailed)() != 0; }

// The library's own message: what its fatal path logged between the rulers.
std::string FatalMessage() {
  const std::string log = host::Host::Instance().log.Joined();
  size_t start = log.find(RULER_OPEN);
  if (start == std::string::npos) return "(the library logged no message)";
  start += std::strlen(RULER_OPEN);
  const size_t end = log.find(RULER_CLOSE, start);
  std::string message =
      log.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at; (at = message.find("\r\n")) != std::string::npos;) message.replace(at, 2, "\n");
  return message;
}

// The host modules keep a record of every call for the tests; a long race would grow them
// without end, and the runner reads none of them.
void ForgetCallRecords() {
  host::Host::Instance().calls.Clear();
  host::PxWorld().calls.clear();
  host::Terrain().requests.clear();
  host::ControlModule().forces.clear();
  host::OptModule().asked.clear();
  host::EventModule().events.clear();
  host::CardataModule().setup_asked.clear();
  host::CardataModule().upgrades_asked.clear();
}

// FNV-1a over every body's pose after each tick: one number for the whole race's motion.
struct PoseHash {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  void AddBodies() {
    for (const host::PxBody& body : host::PxWorld().bodies) Add(&body.pose, sizeof body.pose);
  }
};

std::vector<Entry> MakeField(const Options& options) {
  std::vector<Entry> field;
  for (int number = 0; number < options.cars; ++number)
    field.push_back({number, number == 0 && options.kind == "player" ? "player" : "ai"});
  if (options.pace_car) field.push_back({options.cars, "pace"});
  return field;
}

host::CarMessage MessageFor(const Entry& entry) {
  if (std::strcmp(entry.kind, "player") == 0)
    return host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, entry.number);
  if (std::strcmp(entry.kind, "pace") == 0)
    return host::CarMessage::Make(host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, entry.number,
                                  0, /*layout_kind=*/1);
  return host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, entry.number);
}

// ---- Output ----

std::string StateOf(uint32_t status) {
  std::string state;
  for (const StatusName& name : STATUS_NAMES) {
    if (!(status & name.bit)) continue;
    if (!state.empty()) state += "+";
    state += name.name;
  }
  return state.empty() ? "ok" : state;
}

double SpeedOf(const KZCarPacket& packet) {
  const float* v = packet.velocity;
  return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

std::string OrDash(int value) { return value < 0 ? "-" : std::to_string(value); }
json OrNull(int value) { return value < 0 ? json(nullptr) : json(value); }

void PrintTable(const std::vector<CarResult>& results) {
  std::printf("\n%4s  %-6s  %-12s  %10s %8s %10s  %8s  %4s  %5s\n", "car", "kind", "state", "x (m)",
              "y (m)", "z (m)", "speed", "lap", "place");
  for (const CarResult& result : results) {
    const KZCarPacket& p = result.packet;
    std::printf("%4d  %-6s  %-12s  %10.3f %8.3f %10.3f  %8.3f  %4s  %5s\n", result.entry.number,
                result.entry.kind, StateOf(p.status).c_str(), p.body_frame.position[0],
                p.body_frame.position[1], p.body_frame.position[2], SpeedOf(p),
                OrDash(p.lap).c_str(), OrDash(p.place).c_str());
  }
  std::printf("(speed in m/s; lap and place where the library reports them)\n");
}

json ResultsJson(const Options& options, const RacePlan& plan, const host::RaceLoop& loop,
                 const std::vector<CarResult>& results, const PoseHash& hash) {
  json out;
  out["track"] = plan.track_path;
  out["lap_length_m"] = plan.lap_length;
  out["mode"] = options.mode;
  out["seed"] = options.seed;
  out["cars"] = options.cars;
  out["ticks"] = loop.ticks_run;
  out["simulated_seconds"] = loop.ticks_run * SECONDS_PER_TICK;
  if (plan.laps_estimated) {
    out["laps"] = options.laps;
    out["laps_note"] = "race control does not count laps yet: the race ran for laps x lap length"
                       " / 60 m/s of simulated time";
  }
  char hash_text[17];
  std::snprintf(hash_text, sizeof hash_text, "%016llx",
                static_cast<unsigned long long>(hash.value));
  out["pose_hash"] = hash_text;
  json& cars = out["results"] = json::array();
  for (const CarResult& result : results) {
    const KZCarPacket& p = result.packet;
    cars.push_back({
        {"number", result.entry.number},
        {"kind", result.entry.kind},
        {"state", StateOf(p.status)},
        {"status_flags", p.status},
        {"position",
         {p.body_frame.position[0], p.body_frame.position[1], p.body_frame.position[2]}},
        {"rotation",
         {p.body_frame.rotation[0], p.body_frame.rotation[1], p.body_frame.rotation[2],
          p.body_frame.rotation[3]}},
        {"velocity", {p.velocity[0], p.velocity[1], p.velocity[2]}},
        {"speed", SpeedOf(p)},
        {"forward_speed", p.forward_speed},
        {"lap", OrNull(p.lap)},
        {"place", OrNull(p.place)},
    });
  }
  return out;
}

bool WriteJson(const std::string& path, const json& document) {
  std::ofstream out(path);
  out << document.dump(2) << "\n";
  if (!out) {
    std::fprintf(stderr, "racesim: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// ---- The race ----

class Runner {
 public:
  Runner(const Options& options, const RacePlan& plan) : m_options(options), m_plan(plan) {}

  int Run();

 private:
  bool Failed(const char* during);
  void Progress(double wall_seconds_since_start);

  const Options& m_options;
  const RacePlan& m_plan;
  host::RaceLoop m_loop;
  PoseHash m_hash;
  int m_last_progress_ticks = 0;
  double m_last_progress_wall = 0.0;
};

// After a failure the library's guarded exports do nothing: report its message and stop.
bool Runner::Failed(const char* during) {
  if (!LibraryFailed()) return false;
  std::fprintf(stderr, "racesim: the library failed %s:\n%s\n", during, FatalMessage().c_str());
  // A file or key the host could not give is often why.
  const std::vector<std::string>& data_errors = host::ValueStore::Instance().Errors();
  for (const std::string& error : data_errors)
    std::fprintf(stderr, "racesim: the host's value store reported: %s\n", error.c_str());
  json out;
  out["data_errors"] = data_errors;
  out["track"] = m_plan.track_path;
  out["failed_during"] = during;
  out["error"] = FatalMessage();
  out["ticks"] = m_loop.ticks_run;
  out["results"] = json::array();
  WriteJson(m_options.json_file, out);
  return true;
}

void Runner::Progress(double wall_seconds) {
  const double wall = wall_seconds - m_last_progress_wall;
  const int ticks = m_loop.ticks_run - m_last_progress_ticks;
  std::printf("racesim: %7.1f s of %.1f s simulated, %8.0f ticks/s\n",
              m_loop.ticks_run * SECONDS_PER_TICK, m_plan.seconds, wall > 0 ? ticks / wall : 0.0);
  std::fflush(stdout);
  m_last_progress_wall = wall_seconds;
  m_last_progress_ticks = m_loop.ticks_run;
}

int Runner::Run() {
  host::Host& h = host::Host::Instance();
  // The rigid world on the track's ground and walls, chosen before the library creates its cars.
  host::PxWorld().UseRigidWorld(true);
  m_loop.rigid_body_step = [] { host::PxWorld().Step(); };

  h.InstallAll();
  if (Failed("installing the callback tables")) return EXIT_LIBRARY_FAILED;
  h.MemInit(HEAP_BYTES);
  if (Failed("taking its memory")) return EXIT_LIBRARY_FAILED;

  const std::vector<Entry> field = MakeField(m_options);
  m_loop.Begin(host::MakeGameOpts(m_plan.laps_estimated ? m_options.laps : 10), m_options.seed,
               SESSION_LABEL);
  for (const Entry& entry : field) {
    host::CarMessage message = MessageFor(entry);
    m_loop.Create(message);
  }
  if (Failed("at PhysicsBegin or PhysicsCreate")) return EXIT_LIBRARY_FAILED;
  m_loop.Start();
  if (Failed("at PhysicsStart")) return EXIT_LIBRARY_FAILED;
  if (m_plan.mode != RM_PRACTICE)
    PHYS_CALL(h.Lib(), PhysicsRestartNewRaceMode)(m_plan.mode, RESTART_WEEKEND);
  PHYS_CALL(h.Lib(), PhysicsUnpause)();
  if (Failed("starting the race")) return EXIT_LIBRARY_FAILED;

  std::printf("racesim: %s, %zu cars (%s), %s, %.1f s of simulated time%s\n",
              m_plan.track_path.c_str(), field.size(), m_options.kind.c_str(),
              m_options.mode.c_str(), m_plan.seconds,
              m_plan.laps_estimated ? " (estimated from the laps: race control does not count "
                                      "laps yet)" : "");
  const auto start = std::chrono::steady_clock::now();
  const auto wall_since_start = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const int progress_ticks = static_cast<int>(PROGRESS_INTERVAL / SECONDS_PER_TICK);
  while (m_loop.ticks_run < m_plan.ticks) {
    const int before = m_loop.ticks_run;
    m_loop.Frame();
    if (Failed("during the race")) return EXIT_LIBRARY_FAILED;
    if (m_loop.ticks_run == before) {
      // Physics stayed paused (nothing in the runner pauses it): the race cannot go on.
      std::fprintf(stderr, "racesim: physics is paused at tick %d; stopping\n", m_loop.ticks_run);
      break;
    }
    m_hash.AddBodies();
    ForgetCallRecords();
    if (m_loop.ticks_run % progress_ticks == 0) Progress(wall_since_start());
  }
  Progress(wall_since_start());

  // RaceLoop::Finish runs post-race, stop and end at once; the results are read after the
  // post-race (race control has given every car its result) and before the stop takes the
  // world down.
  PHYS_CALL(h.Lib(), PhysicsPostRace)();
  if (Failed("at PhysicsPostRace")) return EXIT_LIBRARY_FAILED;
  std::vector<CarResult> results;
  for (const Entry& entry : field) {
    CarResult result{entry, {}};
    PHYS_CALL(h.Lib(), KZPhysicsGetCarPacket)(&result.packet, entry.number);
    results.push_back(result);
  }
  if (Failed("reading the car records")) return EXIT_LIBRARY_FAILED;
  PHYS_CALL(h.Lib(), PhysicsStop)();
  PHYS_CALL(h.Lib(), PhysicsEnd)();
  PHYS_CALL(h.Lib(), PhysicsMemDestroy)();
  if (Failed("ending the race")) return EXIT_LIBRARY_FAILED;

  PrintTable(results);
  if (m_plan.laps_estimated)
    std::printf("racesim: %d laps ran as %.1f s of simulated time (%.1f m a lap at %.0f m/s): "
                "race control does not count laps yet\n",
                m_options.laps, m_plan.seconds, m_plan.lap_length, LAP_ESTIMATE_SPEED);
  json document = ResultsJson(m_options, m_plan, m_loop, results, m_hash);
  const std::vector<std::string>& data_errors = host::ValueStore::Instance().Errors();
  document["data_errors"] = data_errors;
  if (!WriteJson(m_options.json_file, document)) return EXIT_BAD_INPUT;
  std::printf("racesim: results written to %s\n", m_options.json_file.c_str());
  if (!data_errors.empty()) {
    std::fprintf(stderr, "racesim: the host's value store reported %zu problem(s):\n",
                 data_errors.size());
    for (const std::string& error : data_errors) std::fprintf(stderr, "  %s\n", error.c_str());
    return EXIT_DATA_ERRORS;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int exit_code = 0;
  if (!ParseOptions(argc, argv, options, exit_code)) return exit_code;

  RacePlan plan;
  if (!PlanRace(options, plan)) return EXIT_BAD_INPUT;

  std::FILE* log = stderr;
  if (!options.log_to_terminal) {
    log = std::fopen(options.log_file.c_str(), "w");
    if (!log) {
      std::fprintf(stderr, "racesim: cannot write the log file %s\n", options.log_file.c_str());
      return EXIT_BAD_INPUT;
    }
  }

  // The host's modules take the track when the library is loaded.
  host::ValueStore::Instance().SetTrackFile(plan.track_path);
  host::Host& h = host::Host::Instance();
  int result = EXIT_LOAD_FAILED;
  if (!h.Load(options.library)) {
    std::fprintf(stderr, "racesim: cannot load %s: %s\n", options.library.c_str(),
                 h.Lib().Error().c_str());
  } else {
    h.log.echo = log;
    result = Runner(options, plan).Run();
    h.log.echo = nullptr;
    h.Unload();
  }
  if (log != stderr) std::fclose(log);
  return result;
}
