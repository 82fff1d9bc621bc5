// racesim's side of a weekend's qualifying: which stages of the library's qualifying sequence
// the host runs on track and for how long at most, and the ordered results it reports. A stage
// that holds a player's car, and every stage of a timed format (all cars of the round on track
// together), runs on track; a computer car's single-car run is completed unseen, and the
// library makes up its time.
#pragma once

#include <cstdint>
#include <vector>

#include "host/abi/phys_abi.h"
#include "host/racesim/field.h"
#include "host/racesim/options.h"
#include "host/racesim/plan.h"

namespace racesim {

// The game options' word of the qualifying format: 0 classic single-car runs, else the track's.
constexpr int GAMEOPTS_QUALIFY_FORMAT_WORD = 0;

struct QualifyingStage {
  int round = 0;
  int stage = 0;        // within its round, from 0
  bool live = false;    // run on track; else completed unseen
  int64_t ticks = 0;    // run on track
};

struct QualifyingResult {
  Entry entry;
  QMQualifyResult result;
};

struct QualifyingReport {
  bool timed = false;
  std::vector<QualifyingStage> stages;
  std::vector<QualifyingResult> results;   // by place
};

// The game options' word 0 for the chosen format.
int QualifyFormatWord(const Options& options);
// The library's status of the current stage.
QMQualifyStatus QualifyStatus();
bool StageRunsOnTrack(const QMQualifyStatus& status);
// The most ticks the host runs a stage on track: its time limit, or its laps and the lap out of
// the pit road at the slowest pace a lap race is given, and one more lap either way; capped
// by --stage-seconds.
int64_t StageTickBudget(const QMQualifyStatus& status, const Options& options,
                        const RacePlan& plan);
// Every race car's result, by place.
std::vector<QualifyingResult> ReadQualifyingResults(const RacePlan& plan);
void PrintQualifying(const QualifyingReport& report);

}  // namespace racesim
