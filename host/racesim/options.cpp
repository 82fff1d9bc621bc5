#include "host/racesim/options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/racesim/racesim.h"

namespace racesim {

namespace {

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

// The library takes a text of at most `most` characters.
CLI::Validator AtMostCharacters(size_t most) {
  return CLI::Validator(
      [most](std::string& text) -> std::string {
        if (text.size() <= most) return "";
        return "at most " + std::to_string(most) + " characters (got " +
               std::to_string(text.size()) + ")";
      },
      "TEXT");
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, int& exit_code) {
  CLI::App app{"racesim: runs one race of libphys.so on the stand-in host"};
  app.add_option("-t,--track", options.track,
                 "track file, as given or under the data folder (default tracks/oval.toml)");
  app.add_option("--data", options.data,
                 "data folder with tracks/ and cars/ (default $PHYS_DATA_DIR, else the source "
                 "tree's data/)")
      ->check(CLI::ExistingDirectory);
  CLI::Option* cars = app.add_option("-n,--cars", options.cars, "number of race cars")
                          ->check(CLI::Range(1, MAX_CARS))->capture_default_str();
  app.add_option("-k,--kind", options.kind, "ai: a field of computer cars; player: car 0 is "
                 "the player's (the stand-in controller reads neutral)")
      ->check(CLI::IsMember({"ai", "player"}))->capture_default_str();
  CLI::Option* pace_car =
      app.add_flag("--pace-car", options.pace_car,
                   "add the pace car after the race cars (at most " +
                       std::to_string(MAX_CARS - 1) + " of them then: the library holds " +
                       std::to_string(MAX_CARS) + " cars)");
  app.add_option("-m,--mode", options.mode, "race mode")
      ->check(CLI::IsMember({"practice", "qualify", "race"}))->capture_default_str();
  CLI::Option* laps = app.add_option("-l,--laps", options.laps,
                                     "laps of the race, run until race control ends every "
                                     "car's race (at most laps x track length / 10 m/s)")
                          ->check(AtLeast(1, "lap"));
  char most_seconds[96];
  std::snprintf(most_seconds, sizeof most_seconds,
                " (at most %.1f: the library's race clock holds %lld ticks)", MaxRaceSeconds(),
                static_cast<long long>(MAX_TICKS));
  CLI::Option* duration = app.add_option("-d,--duration", options.duration,
                                         std::string("seconds of simulated time") + most_seconds)
                              ->check(AboveZero("seconds"))->capture_default_str();
  laps->excludes(duration);
  app.add_option("-s,--seed", options.seed, "random seed")->capture_default_str();
  app.add_option("--wrong-way-script", options.wrong_way_script,
                 "the driving-backwards script every car runs (default none: no car is judged "
                 "to drive the wrong way)")
      ->check(AtMostCharacters(MAX_WRONG_WAY_SCRIPT));
  app.add_option("-o,--json", options.json_file, "results file (JSON)")->capture_default_str();
  CLI::Option* log = app.add_option("--log", options.log_file, "the library's log file")
                         ->capture_default_str();
  app.add_flag("--log-to-terminal", options.log_to_terminal,
               "write the library's log to the terminal (stderr) instead of a file")
      ->excludes(log);
  app.add_option("--library", options.library, "the library to load")->capture_default_str();
  try {
    app.parse(argc, argv);
    // The pace car takes one of the library's places for cars.
    if (options.pace_car && options.cars > MAX_CARS - 1)
      throw CLI::ValidationError(
          pace_car->get_name() + " with " + cars->get_name(),
          "the library holds " + std::to_string(MAX_CARS) + " cars, the pace car among them: "
          "at most " + std::to_string(MAX_CARS - 1) + " race cars (got " +
          std::to_string(options.cars) + ")");
  } catch (const CLI::ParseError& error) {
    exit_code = app.exit(error);
    if (exit_code != 0) exit_code = EXIT_BAD_INPUT;
    return false;
  }
  return true;
}

}  // namespace racesim
