#include "host/racesim/qualifying.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "host/racesim/racesim.h"

namespace racesim {

namespace {

constexpr int TIMED_STAGE_LAPS = 1000000;   // the laps of a stage that runs for a time

host::Library& Lib() { return host::Host::Instance().Lib(); }

}  // namespace

int QualifyFormatWord(const Options& options) { return options.qualify_format == "track" ? 1 : 0; }

QMQualifyStatus QualifyStatus() {
  QMQualifyStatus status{};
  PHYS_CALL(Lib(), QMGetQualifyStatus)(&status);
  return status;
}

bool StageRunsOnTrack(const QMQualifyStatus& status) {
  return status.timed != 0 || PHYS_CALL(Lib(), QMIsAnyPlayerParticipatingInCurrentStage)() != 0;
}

int64_t StageTickBudget(const QMQualifyStatus& status, const Options& options,
                        const RacePlan& plan) {
  const double slowest_lap = plan.lap_length / LAP_LIMIT_SPEED;   // s
  double seconds = status.stage_laps == TIMED_STAGE_LAPS
                       ? status.stage_time + slowest_lap
                       : (status.stage_laps + 2) * slowest_lap;
  if (options.stage_seconds > 0.0) seconds = std::min(seconds, options.stage_seconds);
  const double ticks = std::ceil(seconds / SECONDS_PER_TICK);
  return static_cast<int64_t>(std::min(ticks, static_cast<double>(MAX_TICKS)));
}

std::vector<QualifyingResult> ReadQualifyingResults(const RacePlan& plan) {
  std::vector<QualifyingResult> results;
  for (const Entry& entry : plan.field) {
    if (IsPaceCar(entry)) continue;
    QualifyingResult r{entry, {}};
    PHYS_CALL(Lib(), QMGetQualifyResult)(&r.result, entry.number);
    results.push_back(r);
  }
  std::sort(results.begin(), results.end(),
            [](const QualifyingResult& a, const QualifyingResult& b) {
              return a.result.place < b.result.place;
            });
  return results;
}

void PrintQualifying(const QualifyingReport& report) {
  int live = 0;
  for (const QualifyingStage& stage : report.stages) live += stage.live;
  std::printf("\nqualifying: %zu stage(s), %d on track, %zu completed unseen (%s format)\n",
              report.stages.size(), live, report.stages.size() - live,
              report.timed ? "timed" : "lap");
  std::printf("%5s  %4s  %-6s  %5s  %9s\n", "place", "car", "kind", "round", "time (s)");
  for (const QualifyingResult& r : report.results) {
    char time[32] = "-";
    if (r.result.has_result) std::snprintf(time, sizeof time, "%.3f", r.result.time);
    std::printf("%5d  %4d  %-6s  %5s  %9s\n", r.result.place, r.entry.number, r.entry.kind,
                r.result.has_result ? std::to_string(r.result.round).c_str() : "-", time);
  }
  std::printf("(the grid of the race: the latest round's cars first, fastest first)\n");
}

}  // namespace racesim
