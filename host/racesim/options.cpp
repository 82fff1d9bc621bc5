#include "host/racesim/options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/abi/phys_abi.h"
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
  CLI::Option* stages =
      app.add_option("--stages", options.stage_laps,
                     "race mode: the race in stages, each but the last ending when the leader "
                     "completes the lap given (comma-separated, rising; the last stage ends with "
                     "the race; at most " + std::to_string(STAGE_MAX_COUNT - 1) + " laps)")
          ->delimiter(',')->check(AtLeast(1, "lap"));
  CLI::Option* qualify_format =
      app.add_option("--qualify-format", options.qualify_format,
                     "qualify mode: track: the track type's rounds (all cars on track together "
                     "for a time, the fastest go on); classic: one round of single-car runs")
          ->check(CLI::IsMember({"track", "classic"}))->capture_default_str();
  CLI::Option* stage_seconds =
      app.add_option("--stage-seconds", options.stage_seconds,
                     "qualify mode: the host ends a stage on track after at most these seconds of "
                     "simulated time (default: when its length is over)")
          ->check(AboveZero("seconds"));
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
    if (stages->count() > 0 && options.mode != "race")
      throw CLI::ValidationError(stages->get_name(),
                                 "stages are a race's (got --mode " + options.mode + ")");
    if ((qualify_format->count() > 0 || stage_seconds->count() > 0) && options.mode != "qualify")
      throw CLI::ValidationError(qualify_format->count() > 0 ? qualify_format->get_name()
                                                             : stage_seconds->get_name(),
                                 "only with --mode qualify (got --mode " + options.mode + ")");
    if (options.mode == "qualify" && (laps->count() > 0 || duration->count() > 0))
      throw CLI::ValidationError(laps->count() > 0 ? laps->get_name() : duration->get_name(),
                                 "qualifying runs each stage for its own length (--stage-seconds "
                                 "cuts it short)");
    if (options.stage_laps.size() > static_cast<size_t>(STAGE_MAX_COUNT - 1))
      throw CLI::ValidationError(stages->get_name(),
                                 "at most " + std::to_string(STAGE_MAX_COUNT - 1) + " laps (got " +
                                     std::to_string(options.stage_laps.size()) + ")");
    for (size_t i = 1; i < options.stage_laps.size(); ++i)
      if (options.stage_laps[i] <= options.stage_laps[i - 1])
        throw CLI::ValidationError(stages->get_name(), "the laps must rise (got " +
                                   std::to_string(options.stage_laps[i - 1]) + " then " +
                                   std::to_string(options.stage_laps[i]) + ")");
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
