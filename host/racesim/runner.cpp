#include "host/racesim/runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "host/host.h"
#include "host/modules/px.h"
#include "host/modules/thin_modules.h"
#include "host/race_loop.h"
#include "host/racesim/classification.h"
#include "host/racesim/interrupt.h"
#include "host/racesim/qualifying.h"
#include "host/racesim/race_watch.h"
#include "host/racesim/racesim.h"
#include "host/racesim/tick_records.h"
#include "host/values/value_store.h"
#include "host/world/rigid_world.h"

namespace racesim {

namespace {

constexpr double PROGRESS_INTERVAL = 10.0;    // s of simulated time between progress lines
constexpr const char* SESSION_LABEL = "racesim";
constexpr int DEFAULT_LAP_COUNT = 10;         // the game options' laps when no --laps is given

// The library's fatal path frames its message with these rulers.
constexpr const char* RULER_OPEN = "===================================\r\n";
constexpr const char* RULER_CLOSE = "\r\n===================================\r\n";

// Race modes as PhysicsRestartNewRaceMode takes them; PhysicsBegin leaves practice.
constexpr int RM_PRACTICE = 0;
constexpr int RM_QUALIFY = 1;
constexpr int RM_RACE = 2;
constexpr int RESTART_CONTINUE = 0;
constexpr int RESTART_WEEKEND = 1;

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

class Runner {
 public:
  Runner(const Options& options, const RacePlan& plan, Outputs& outputs)
      : m_options(options), m_plan(plan), m_outputs(outputs) {}

  int Run();

 private:
  bool Failed(const char* during);
  int ReportFailure();
  void Race(int64_t until_tick, const std::function<bool()>& over);
  bool ConfigureStages();
  bool Qualify();
  bool RunQualifyingStage(const QMQualifyStatus& status, QualifyingStage& stage);
  bool CarsAreSound();
  bool RaceIsOver(size_t first_record = 0) const;
  void SkipCautionWhenAllowed();
  void Progress(double wall_seconds_since_start);
  void KeepRaceControl();
  int Finish();

  const Options& m_options;
  const RacePlan& m_plan;
  Outputs& m_outputs;
  host::RaceLoop m_loop;
  PoseHash m_hash;
  WorldWatch m_world_watch;
  RaceWatch m_watch;
  RaceReport m_report;
  int64_t m_last_progress_ticks = -1;
  double m_last_progress_wall = 0.0;
  QualifyingReport m_qualifying;
  bool m_post_race_done = false;   // the last session has had its post-race step
};

// After a failure the library's guarded exports do nothing: note its message and stop.
bool Runner::Failed(const char* during) {
  if (!LibraryFailed()) return false;
  m_report.failed_during = during;
  m_report.error = FatalMessage();
  return true;
}

// The library's message, and what the host could not give it: a file or table it asked for
// just before it failed, or the keys the value store could not answer, are often why.
int Runner::ReportFailure() {
  std::fprintf(stderr, "racesim: the library failed %s:\n%s\n", m_report.failed_during.c_str(),
               m_report.error.c_str());
  host::ValueStore& store = host::ValueStore::Instance();
  if (!store.LastMiss().empty()) m_report.data_errors.push_back(store.LastMiss());
  for (const std::string& error : store.Errors()) m_report.data_errors.push_back(error);
  for (const std::string& error : m_report.data_errors)
    std::fprintf(stderr, "racesim: missing data: %s\n", error.c_str());
  m_report.ticks = m_loop.ticks_run;
  m_report.pose_hash = m_hash.value;
  KeepRaceControl();
  m_outputs.WriteResults(m_options, m_plan, m_report);
  return m_report.data_errors.empty() ? EXIT_RACE_FAILED : EXIT_DATA_ERRORS;
}

// A pose or speed that is no finite number stops the race: nothing after it means anything.
bool Runner::CarsAreSound() {
  const std::string breakdown = BreakdownAfterTick(m_world_watch, m_plan.field);
  if (breakdown.empty()) return true;
  m_report.failed_during = "during the race";
  m_report.error = breakdown + " after tick " + std::to_string(m_loop.ticks_run);
  return false;
}

void Runner::Progress(double wall_seconds) {
  const double wall = wall_seconds - m_last_progress_wall;
  const int64_t ticks = m_loop.ticks_run - std::max<int64_t>(m_last_progress_ticks, 0);
  std::printf("racesim: %7.1f s of %s%.1f s simulated, %8.0f ticks/s, %s\n",
              m_loop.ticks_run * SECONDS_PER_TICK, m_plan.lap_race ? "at most " : "",
              m_plan.seconds, wall > 0 ? ticks / wall : 0.0, m_watch.Progress().c_str());
  std::fflush(stdout);
  m_last_progress_wall = wall_seconds;
  m_last_progress_ticks = m_loop.ticks_run;
}

// The flags, cautions and laps race control reported, for the results file.
void Runner::KeepRaceControl() {
  m_report.flags = m_watch.Flags();
  m_report.cautions = m_watch.Cautions();
  m_report.lap_places = LapPlaces();
}

// A lap race (or a session) is over when race control has sent every race car's race-over
// record, counted from the session's first record.
bool Runner::RaceIsOver(size_t first_record) const {
  size_t race_cars = 0;
  for (const Entry& entry : m_plan.field) race_cars += !IsPaceCar(entry);
  const auto& records = host::RecordModule().race_overs;
  std::set<int> over;
  for (size_t i = first_record; i < records.size(); ++i) over.insert(records[i].car);
  return over.size() >= race_cars;
}

// A host asks its player whether to skip a caution once race control allows it; racesim
// always does, or a caution would hold the field behind the pace car for good.
void Runner::SkipCautionWhenAllowed() {
  host::Library& lib = host::Host::Instance().Lib();
  if (!PHYS_CALL(lib, DeityCanSkipYellowFlag)()) return;
  PHYS_CALL(lib, DeitySkipYellowFlag)();
}

// The ticks of the race up to the host's tick count `until_tick`, until its end (`over`), a
// failure, a car that breaks down or Ctrl-C.
void Runner::Race(int64_t until_tick, const std::function<bool()>& over) {
  const auto start = std::chrono::steady_clock::now();
  const auto wall_since_start = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const int64_t progress_ticks = static_cast<int64_t>(PROGRESS_INTERVAL / SECONDS_PER_TICK);
  while (m_loop.ticks_run < until_tick) {
    const int64_t before = m_loop.ticks_run;
    m_loop.Frame();
    if (Failed("during the race")) return;
    if (m_loop.ticks_run == before) {
      // Physics stayed paused (nothing in the runner pauses it): the race cannot go on.
      std::fprintf(stderr, "racesim: physics is paused at tick %lld; stopping\n",
                   static_cast<long long>(m_loop.ticks_run));
      break;
    }
    m_hash.AddBodies();
    m_watch.AfterTick(m_loop.last_end_tick - 1);
    if (!CarsAreSound()) {
      std::fprintf(stderr, "racesim: %s; the race stops there\n", m_report.error.c_str());
      break;
    }
    if (Interrupted()) {
      m_report.interrupted = true;
      break;
    }
    if (m_loop.ticks_run % progress_ticks == 0) Progress(wall_since_start());
    if (over()) {
      m_report.race_over = true;
      break;
    }
    SkipCautionWhenAllowed();
    if (Failed("skipping a caution")) return;
  }
  if (m_last_progress_ticks != m_loop.ticks_run) Progress(wall_since_start());
}

// RaceLoop::Finish runs post-race, stop and end at once; the results are read after the
// post-race (race control has given every car its result) and before the stop takes the
// world down.
int Runner::Finish() {
  host::Library& lib = host::Host::Instance().Lib();
  const SessionEnd session_end = NoteSessionEnd(m_watch.SawGreen());
  if (!m_post_race_done) PHYS_CALL(lib, PhysicsPostRace)();
  if (Failed("at PhysicsPostRace")) return ReportFailure();
  if (m_plan.mode == RM_QUALIFY) m_qualifying.results = ReadQualifyingResults(m_plan);
  for (const Entry& entry : m_plan.field) {
    CarResult result{entry, {}};
    PHYS_CALL(lib, KZPhysicsGetCarPacket)(&result.packet, entry.number);
    m_report.results.push_back(result);
  }
  m_report.classification = Classify(m_plan.field, m_plan.mode == RM_RACE, session_end);
  if (Failed("reading the car records")) return ReportFailure();
  PHYS_CALL(lib, PhysicsStop)();
  PHYS_CALL(lib, PhysicsEnd)();
  PHYS_CALL(lib, PhysicsMemDestroy)();
  if (Failed("ending the race")) return ReportFailure();

  PrintTable(m_report.results);
  if (m_plan.mode == RM_QUALIFY) {
    PrintQualifying(m_qualifying);
    m_report.qualifying = m_qualifying;
  } else {
    PrintClassification(m_report.classification);
  }
  if (m_plan.lap_race && !m_report.race_over && !m_report.interrupted)
    std::printf("racesim: the %d-lap race had not ended after %.1f s of simulated time: the "
                "classification is post-race's\n",
                m_options.laps, m_plan.seconds);
  if (m_report.interrupted)
    std::printf("racesim: interrupted after tick %lld (%.1f s of simulated time): the table "
                "shows the cars then\n",
                static_cast<long long>(m_loop.ticks_run), m_loop.ticks_run * SECONDS_PER_TICK);
  m_report.ticks = m_loop.ticks_run;
  m_report.pose_hash = m_hash.value;
  KeepRaceControl();
  m_report.data_errors = host::ValueStore::Instance().Errors();
  if (!m_outputs.WriteResults(m_options, m_plan, m_report)) return EXIT_BAD_INPUT;
  std::printf("racesim: results written to %s\n", m_options.json_file.c_str());
  if (!m_report.data_errors.empty()) {
    std::fprintf(stderr, "racesim: the host's value store reported %zu problem(s):\n",
                 m_report.data_errors.size());
    for (const std::string& error : m_report.data_errors)
      std::fprintf(stderr, "  %s\n", error.c_str());
  }
  if (m_report.interrupted) return EXIT_INTERRUPTED;
  if (!m_report.failed_during.empty()) return EXIT_RACE_FAILED;
  return m_report.data_errors.empty() ? 0 : EXIT_DATA_ERRORS;
}

int Runner::Run() {
  host::Host& h = host::Host::Instance();
  // The rigid world on the track's ground and walls, chosen before the library creates its cars.
  host::PxWorld().UseRigidWorld(true);
  m_loop.rigid_body_step = [] { host::PxWorld().Step(); };

  h.InstallAll();
  if (Failed("installing the callback tables")) return ReportFailure();
  h.MemInit(HEAP_BYTES);
  if (Failed("taking its memory")) return ReportFailure();

  GameOpts opts = host::MakeGameOpts(m_plan.lap_race ? m_options.laps : DEFAULT_LAP_COUNT);
  opts.words[GAMEOPTS_QUALIFY_FORMAT_WORD] = QualifyFormatWord(m_options);
  m_loop.Begin(opts, m_options.seed, SESSION_LABEL, m_options.wrong_way_script.c_str());
  for (const Entry& entry : m_plan.field) {
    host::CarMessage message = MessageFor(entry);
    m_loop.Create(message);
  }
  if (Failed("at PhysicsBegin or PhysicsCreate")) return ReportFailure();
  m_loop.Start();
  if (Failed("at PhysicsStart")) return ReportFailure();
  if (!ConfigureStages()) return ReportFailure();
  if (m_plan.mode == RM_RACE)
    PHYS_CALL(h.Lib(), PhysicsRestartNewRaceMode)(m_plan.mode, RESTART_WEEKEND);
  PHYS_CALL(h.Lib(), PhysicsUnpause)();
  if (Failed("starting the race")) return ReportFailure();

  std::printf("racesim: %s, %s (%s), %s, %s%.1f s of simulated time\n",
              m_plan.track_path.c_str(), CountOf(m_plan.field.size(), "car").c_str(),
              m_options.kind.c_str(), m_options.mode.c_str(),
              m_plan.lap_race ? (CountOf(m_options.laps, "lap") + " in at most ").c_str() : "",
              m_plan.seconds);
  std::fflush(stdout);
  if (m_plan.mode == RM_QUALIFY) {
    if (!Qualify()) return ReportFailure();
  } else {
    Race(m_plan.ticks, [this] { return m_plan.lap_race && RaceIsOver(); });
  }
  if (LibraryFailed()) return ReportFailure();
  return Finish();
}

// A race in stages: the end laps of all but the last, which ends with the race.
bool Runner::ConfigureStages() {
  if (m_options.stage_laps.empty()) return true;
  StageConfig config{};
  config.stage_count = static_cast<int32_t>(m_options.stage_laps.size()) + 1;
  for (size_t i = 0; i < m_options.stage_laps.size(); ++i)
    config.end_lap[i] = m_options.stage_laps[i];
  PHYS_CALL(host::Host::Instance().Lib(), StageConfigure)(&config);
  return !Failed("configuring the stages");
}

// The weekend's qualifying, stage by stage as a host runs it: a stage on track is a qualifying
// session that ends with its post-race step; any other is completed unseen.
bool Runner::Qualify() {
  host::Library& lib = host::Host::Instance().Lib();
  PHYS_CALL(lib, QMStartQualifySequence)();
  if (Failed("starting qualifying")) return false;
  int stage_in_round = 0;
  for (;;) {
    const QMQualifyStatus status = QualifyStatus();
    if (status.state != QM_STATUS_ACTIVE) break;
    if (Interrupted()) {   // between stages: no race is running to see it
      m_report.interrupted = true;
      break;
    }
    m_qualifying.timed = status.timed != 0;
    QualifyingStage stage{status.round, stage_in_round, StageRunsOnTrack(status), 0};
    if (stage.live && !RunQualifyingStage(status, stage)) return false;
    m_qualifying.stages.push_back(stage);
    if (m_report.interrupted) break;
    PHYS_CALL(lib, QMNotifyQualifyStageIsComplete)(0);
    const int next = PHYS_CALL(lib, QMAdvance)();
    if (Failed("completing a qualifying stage")) return false;
    stage_in_round = next == QM_ADVANCE_NEXT_STAGE ? stage_in_round + 1 : 0;
  }
  return true;
}

bool Runner::RunQualifyingStage(const QMQualifyStatus& status, QualifyingStage& stage) {
  host::Library& lib = host::Host::Instance().Lib();
  PHYS_CALL(lib, PhysicsRestartNewRaceMode)(RM_QUALIFY, RESTART_CONTINUE);
  PHYS_CALL(lib, PhysicsUnpause)();
  if (Failed("starting a qualifying stage")) return false;
  const size_t first_record = host::RecordModule().race_overs.size();
  const int64_t start = m_loop.ticks_run;
  Race(start + StageTickBudget(status, m_options, m_plan),
       [this, first_record] { return RaceIsOver(first_record); });
  if (LibraryFailed()) return false;
  stage.ticks = m_loop.ticks_run - start;
  // The post-race step makes up the laps of the computer cars still out.
  PHYS_CALL(lib, PhysicsPostRace)();
  m_post_race_done = true;
  return !Failed("at PhysicsPostRace");
}

}  // namespace

int RunRace(const Options& options, const RacePlan& plan, Outputs& outputs) {
  // The host's modules take the track when the library is loaded.
  host::ValueStore::Instance().SetTrackFile(plan.track_path);
  host::Host& h = host::Host::Instance();
  if (!h.Load(options.library)) {
    RaceReport report;
    report.failed_during = "loading the library";
    report.error = "cannot load " + options.library + ": " + h.Lib().Error();
    std::fprintf(stderr, "racesim: %s\n", report.error.c_str());
    outputs.WriteResults(options, plan, report);
    return EXIT_LOAD_FAILED;
  }
  h.log.echo = outputs.Log();
  h.calls.enabled = false;   // the tests' record of every host call: no part of a race's work
  const int exit_code = Runner(options, plan, outputs).Run();
  h.log.echo = nullptr;
  h.Unload();
  return exit_code;
}

}  // namespace racesim
