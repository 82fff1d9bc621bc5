// racesim: the stand-in host's main job. It runs one race of libphys.so on the stand-in host
// and reports every car in a table and a results file (README: the options, the exit codes
// and the fields of the results file).
//
// The run, in order: the options (options.cpp); the race they ask for on the data they name
// (plan.cpp, field.cpp); the data's values the host can judge (data_checks.cpp); the results
// file and the log, opened before anything runs (report.cpp); the race itself, which Ctrl-C
// ends after its tick (runner.cpp, interrupt.cpp).
#include "host/racesim/data_checks.h"
#include "host/racesim/interrupt.h"
#include "host/racesim/options.h"
#include "host/racesim/plan.h"
#include "host/racesim/racesim.h"
#include "host/racesim/report.h"
#include "host/racesim/runner.h"

int main(int argc, char** argv) {
  using namespace racesim;
  Options options;
  int exit_code = 0;
  if (!ParseOptions(argc, argv, options, exit_code)) return exit_code;

  RacePlan plan;
  if (!PlanRace(options, plan) || !CheckData(plan)) return EXIT_BAD_INPUT;

  Outputs outputs;
  if (!outputs.Open(options)) return EXIT_BAD_INPUT;
  CatchInterrupts();
  return RunRace(options, plan, outputs);
}
