// What racesim reports of a race: a table of every car on stdout and the results file, both
// from one record. The results file and the log are opened before the library starts, so that
// one that cannot be written is refused before anything runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/abi/phys_abi.h"
#include "host/racesim/classification.h"
#include "host/racesim/field.h"
#include "host/racesim/options.h"
#include "host/racesim/plan.h"
#include "host/racesim/qualifying.h"
#include "host/racesim/race_watch.h"

namespace racesim {

struct CarResult {
  Entry entry;
  KZCarPacket packet;
};

struct RaceReport {
  int64_t ticks = 0;              // ticks run
  uint64_t pose_hash = 0;         // of every body's pose after each tick
  bool interrupted = false;       // Ctrl-C ended the race
  bool race_over = false;         // a lap race: race control ended every race car's race
  std::string failed_during;      // empty when nothing failed
  std::string error;              // what failed
  std::vector<CarResult> results; // empty when the library failed
  std::vector<ClassifiedCar> classification;   // in finishing order
  std::vector<FlagChange> flags;
  int cautions = 0;
  std::map<int, std::vector<int>> lap_places;  // by car number
  std::vector<std::string> data_errors;
  QualifyingReport qualifying;                 // qualify mode
};

// The results file and the library's log, open from before the library starts to the end.
class Outputs {
 public:
  Outputs() = default;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  ~Outputs();

  // False, said on stderr, when either file cannot be written; nothing is left behind then.
  bool Open(const Options& options);
  std::FILE* Log() const { return m_log; }   // stderr with --log-to-terminal
  // Writes the results file once; false, said on stderr, when it could not be written.
  bool WriteResults(const Options& options, const RacePlan& plan, const RaceReport& report);

 private:
  std::string m_json_path;
  std::FILE* m_json = nullptr;
  std::FILE* m_log = nullptr;
};

bool AllFinite(const float* values, int count);
// The first part of the car's record that is no finite number ("position", "rotation",
// "velocity", "forward speed"), or null.
const char* NonFinitePart(const KZCarPacket& packet);
void PrintTable(const std::vector<CarResult>& results);
void PrintClassification(const std::vector<ClassifiedCar>& classification);

}  // namespace racesim
