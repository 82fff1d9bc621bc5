// The race runner as a user meets it: a short default race with its results, bad options
// refused before the library starts, the library's own message when it fails, the value
// store's when data is missing, lap races run for their estimated time, and the same seed
// giving the same race.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr double SECONDS_PER_TICK = 0.016683351;

struct RunResult {
  int exit_code = -1;
  std::string out;   // stdout
  std::string err;   // stderr
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RacesimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs of the suite from other checkouts out of each other's way.
    dir = fs::path(::testing::TempDir()) /
          ("racesim_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs racesim in the test's directory; results and log go there unless args say otherwise.
  RunResult Run(const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" PHYS_RACESIM_PATH "' " + args +
                                " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    RunResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(dir / "stdout.txt");
    result.err = ReadFile(dir / "stderr.txt");
    return result;
  }
  json Results(const std::string& name = "racesim.json") {
    return json::parse(ReadFile(dir / name));
  }
  // The default track with one line replaced (or removed when `with` is empty).
  fs::path TrackWith(const std::string& line, const std::string& with) {
    std::string text = ReadFile(fs::path(PHYS_DATA_DIR) / "tracks/oval.toml");
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    text.replace(at, line.size(), with);
    const fs::path path = dir / "track.toml";
    std::ofstream(path) << text;
    return path;
  }

  fs::path dir;
};

TEST_F(RacesimTest, DefaultFieldRunsAShortRaceAndReportsEveryCar) {
  RunResult run = Run("--duration 5");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  EXPECT_EQ(results["ticks"], static_cast<int>(std::ceil(5.0 / SECONDS_PER_TICK)));
  EXPECT_EQ(results["mode"], "race");
  ASSERT_EQ(results["results"].size(), 12u);
  std::vector<int> places;
  for (int i = 0; i < 12; ++i) {
    const json& car = results["results"][i];
    EXPECT_EQ(car["number"], i);
    EXPECT_EQ(car["kind"], "ai");
    EXPECT_EQ(car["state"], "ok");
    EXPECT_EQ(car["position"].size(), 3u);
    places.push_back(car["place"].get<int>());
  }
  std::sort(places.begin(), places.end());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(places[i], i + 1) << "every race car has its own place";
  EXPECT_NE(run.out.find("ticks/s"), std::string::npos) << "a progress line";
  EXPECT_NE(run.out.find("place"), std::string::npos) << "the table";
  EXPECT_NE(ReadFile(dir / "racesim.log").find("bgmem:"), std::string::npos)
      << "the library's log goes to the log file";
  EXPECT_EQ(run.err.find("bgmem:"), std::string::npos);
}

TEST_F(RacesimTest, TheSameSeedGivesTheSamePoses) {
  ASSERT_EQ(Run("-d 3 -n 6 -s 77 -o first.json").exit_code, 0);
  ASSERT_EQ(Run("-d 3 -n 6 -s 77 -o second.json").exit_code, 0);
  json first = Results("first.json"), second = Results("second.json");
  EXPECT_EQ(first["pose_hash"], second["pose_hash"]);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(first["results"][i]["position"], second["results"][i]["position"]) << i;
    EXPECT_EQ(first["results"][i]["rotation"], second["results"][i]["rotation"]) << i;
  }
}

TEST_F(RacesimTest, BadOptionsAreRefusedBeforeTheLibraryStarts) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--track no-such-track.toml", "unknown track file \"no-such-track.toml\""},
      {"--cars 0", "--cars: Value 0 not in range 1 to 48"},
      {"--cars 49", "--cars: Value 49 not in range 1 to 48"},
      {"--laps 0", "--laps: must be at least 1 lap (got 0)"},
      {"--duration 0", "--duration: must be more than 0 seconds"},
      {"--laps 3 --duration 10", "--laps excludes --duration"},
      {"--mode sprint", "--mode: sprint not in {practice,qualify,race}"},
      {"--kind robot", "--kind: robot not in {ai,player}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "racesim.log")) << "the library was started";
    EXPECT_FALSE(fs::exists(dir / "racesim.json"));
  }
}

TEST_F(RacesimTest, ATrackFileThatGivesNoTrackIsRefused) {
  const fs::path track = TrackWith("[track]", "[not_a_track]");
  RunResult run = Run("--track " + track.string());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("gives no track"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "racesim.log"));
}

TEST_F(RacesimTest, ALibraryFailureIsReportedWithTheLibrarysOwnMessage) {
  const fs::path track = TrackWith("unified_track_type = 3", "unified_track_type = 9");
  RunResult run = Run("-d 2 --track " + track.string());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("the library failed at PhysicsStart"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ASSERTION FAILED: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"tt >= 0 && tt < TT_COUNT\""), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("====="), std::string::npos) << "the message without its rulers";
  json results = Results();
  EXPECT_NE(results["error"].get<std::string>().find("tt >= 0 && tt < TT_COUNT"),
            std::string::npos);
  EXPECT_TRUE(results["results"].empty());
}

// The store answers a missing key with 0, which the library takes; the runner still says what
// was missing, where, and does not call the race a success.
TEST_F(RacesimTest, AMissingKeyIsReportedWithItsFileAndName) {
  const fs::path track = TrackWith("unified_track_type = 3", "");
  RunResult run = Run("-d 1 -n 2 --track " + track.string());
  EXPECT_EQ(run.exit_code, 4);
  const std::string expected =
      track.string() + ": table [Physics] has no int \"unified_track_type\"";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(Results()["data_errors"][0], expected);
}

TEST_F(RacesimTest, ALapRaceRunsForItsEstimatedTimeAndSaysSo) {
  RunResult run = Run("--laps 2 -n 2 --log-to-terminal");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  const double seconds = 2 * results["lap_length_m"].get<double>() / 60.0;
  EXPECT_EQ(results["ticks"], static_cast<int>(std::ceil(seconds / SECONDS_PER_TICK)));
  EXPECT_EQ(results["laps"], 2);
  EXPECT_TRUE(results.contains("laps_note"));
  EXPECT_NE(run.out.find("race control does not count laps yet"), std::string::npos);
  EXPECT_NE(run.err.find("bgmem:"), std::string::npos) << "the log on the terminal";
  EXPECT_FALSE(fs::exists(dir / "racesim.log"));
}

TEST_F(RacesimTest, OtherKindsAndModesRun) {
  RunResult run = Run("-d 1 -n 3 --kind player --pace-car --mode practice");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json cars = Results()["results"];
  ASSERT_EQ(cars.size(), 4u);
  EXPECT_EQ(cars[0]["kind"], "player");
  EXPECT_EQ(cars[1]["kind"], "ai");
  EXPECT_EQ(cars[3]["kind"], "pace");
  EXPECT_TRUE(cars[3]["lap"].is_null()) << "the pace car is no race car";
}

}  // namespace
