#include "host/racesim/plan.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "host/racesim/racesim.h"
#include "host/track/track_model.h"
#include "host/values/value_store.h"

namespace racesim {

namespace {

namespace fs = std::filesystem;

constexpr const char* DEFAULT_TRACK = "tracks/oval.toml";   // under the data folder
const std::map<std::string, int> RACE_MODES = {{"practice", 0}, {"qualify", 1}, {"race", 2}};

// The track as given (relative to the working directory), else relative to the data folder.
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

// The race's length in ticks, counted where no count can wrap; false past the race clock.
bool PlanTicks(const Options& options, RacePlan& plan) {
  plan.lap_race = options.laps > 0;
  plan.seconds = plan.lap_race ? options.laps * plan.lap_length / LAP_LIMIT_SPEED
                               : options.duration;
  const double ticks = std::ceil(plan.seconds / SECONDS_PER_TICK);
  if (ticks <= static_cast<double>(MAX_TICKS)) {
    plan.ticks = static_cast<int64_t>(ticks);
    return true;
  }
  const double most_seconds = MaxRaceSeconds();
  if (plan.lap_race) {
    const long most_laps =
        std::lround(std::floor(most_seconds * LAP_LIMIT_SPEED / plan.lap_length));
    std::fprintf(stderr,
                 "racesim: --laps: at most %ld laps of this %.1f m track: a race of them may take "
                 "%.1f s of simulated time at %.0f m/s, all the library's race clock holds "
                 "(%lld ticks; got %d laps, %.4g s)\n",
                 most_laps, plan.lap_length, most_seconds, LAP_LIMIT_SPEED,
                 static_cast<long long>(MAX_TICKS), options.laps, plan.seconds);
  } else {
    std::fprintf(stderr,
                 "racesim: --duration: at most %.1f s of simulated time: the library's race "
                 "clock holds %lld ticks of %.9g s (got %.4g s)\n",
                 most_seconds, static_cast<long long>(MAX_TICKS), SECONDS_PER_TICK, plan.seconds);
  }
  return false;
}

}  // namespace

bool PlanRace(const Options& options, RacePlan& plan) {
  // Every value file, the track among them, is looked for under the data folder.
  if (!options.data.empty())
    host::ValueStore::Instance().SetDataRoot(fs::absolute(options.data).lexically_normal());
  if (!ResolveTrack(options, plan)) return false;
  host::TrackModel track;
  std::string error;
  if (!track.LoadFile(plan.track_path, &error)) {
    std::fprintf(stderr, "racesim: track file %s gives no track: %s\n", plan.track_path.c_str(),
                 error.c_str());
    return false;
  }
  plan.lap_length = track.LapLength();
  plan.reference_lap_s = track.GhostGetLineTime();
  if (!PlanTicks(options, plan)) return false;
  // A race car stands in its own stall; cars beyond the stalls would share them.
  if (track.StallCount() < options.cars) {
    std::fprintf(stderr,
                 "racesim: --cars %d: the track file %s has only %s (track.stalls.count), and "
                 "every race car needs its own\n",
                 options.cars, plan.track_path.c_str(), CountOf(track.StallCount(), "stall").c_str());
    return false;
  }
  plan.mode = RACE_MODES.at(options.mode);
  plan.field = MakeField(options);
  return true;
}

}  // namespace racesim
