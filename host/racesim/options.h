// racesim's command line: what a run is asked to do, read and checked before anything else.
#pragma once

#include <string>
#include <vector>

namespace racesim {

// Characters of the driving-backwards script the library holds (with its terminator, 256).
constexpr size_t MAX_WRONG_WAY_SCRIPT = 255;

struct Options {
  std::string track;            // empty: the data folder's default track
  std::string data;             // the data folder; empty: $PHYS_DATA_DIR, else the tree's data/
  int cars = 12;                // race cars
  std::string kind = "ai";      // "ai": all computer cars; "player": car 0 is the player's
  bool pace_car = false;
  std::string mode = "race";
  std::vector<int> stage_laps;  // a race's stages: the leader's lap at which each but the last ends
  std::string qualify_format = "track";   // "track": the track's rounds; "classic": one round
  double stage_seconds = 0.0;   // > 0: the most simulated seconds of a qualifying stage on track
  int laps = 0;                 // 0: run for `duration`
  double duration = 60.0;       // s of simulated time
  int seed = 1;
  std::string wrong_way_script;   // given to PhysicsBegin; empty: none
  std::string json_file = "racesim.json";
  std::string log_file = "racesim.log";
  bool log_to_terminal = false;
  std::string library = PHYS_DEFAULT_LIBRARY;
};

// Reads the command line into `options`. False when racesim is to stop at once: after --help
// (exit_code 0) or on options it refuses (said on stderr, exit_code EXIT_BAD_INPUT).
bool ParseOptions(int argc, char** argv, Options& options, int& exit_code);

}  // namespace racesim
