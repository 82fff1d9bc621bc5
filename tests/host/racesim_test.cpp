// The race runner as a user meets it: a short default race with its results, bad options and
// bad data values refused before the library starts, the library's own message when it fails,
// missing data named with its file and table, a car whose state breaks down, Ctrl-C, lap races
// run to the chequered flag, practice by best lap, a data folder of one's own, and the same
// seed giving the same race.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// One change to a copy of the default data folder.
struct Edit {
  const char* file;   // under the data folder
  const char* line;   // the first line that starts with this is replaced; "": the file is
                      // emptied; null: the file goes
  const char* with = "";
};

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
  RunResult Run(const std::string& args, const std::string& environment = "") {
    const std::string command = "cd '" + dir.string() + "' && " + environment + " '" +
                                PHYS_RACESIM_PATH "' " + args + " >stdout.txt 2>stderr.txt";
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
  // A fresh copy of the default data folder, "data" in the test's directory, with one edit.
  fs::path DataWith(const Edit& edit) {
    const fs::path data = dir / "data";
    fs::remove_all(data);
    fs::copy(PHYS_DATA_DIR, data, fs::copy_options::recursive);
    const fs::path file = data / edit.file;
    if (!edit.line) {
      fs::remove_all(file);
      return data;
    }
    std::string text = ReadFile(file);
    if (!*edit.line) text.clear();
    // Where "\n" + line starts in "\n" + text, the line starts in text.
    const size_t at = *edit.line ? ("\n" + text).find(std::string("\n") + edit.line) : 0;
    EXPECT_NE(at, std::string::npos) << edit.file << ": " << edit.line;
    if (at == std::string::npos) return data;
    text.replace(at, text.find('\n', at) - at, edit.with);
    std::ofstream(file) << text;
    return data;
  }
  void RemoveOutputs() {
    fs::remove(dir / "racesim.json");
    fs::remove(dir / "racesim.log");
  }

  fs::path dir;
};

TEST_F(RacesimTest, DefaultFieldRunsAShortRaceAndReportsEveryCar) {
  RunResult run = Run("--duration 5");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  EXPECT_EQ(results["ticks"], static_cast<int>(std::ceil(5.0 / SECONDS_PER_TICK)));
  EXPECT_EQ(results["mode"], "race");
  EXPECT_EQ(results["interrupted"], false);
  EXPECT_TRUE(results["data_errors"].empty());
  EXPECT_FALSE(results.contains("error"));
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
  EXPECT_NE(run.out.find("12 cars (ai)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ticks/s"), std::string::npos) << "a progress line";
  EXPECT_NE(run.out.find("place"), std::string::npos) << "the table";
  EXPECT_NE(ReadFile(dir / "racesim.log").find("bgmem:"), std::string::npos)
      << "the library's log goes to the log file";
  EXPECT_EQ(run.err.find("bgmem:"), std::string::npos);
}

// 599 ticks end exactly on a progress line's tick: it is printed once.
TEST_F(RacesimTest, OneCarIsOneCarAndTheLastProgressLineComesOnce) {
  RunResult run = Run("-d 9.993 -n 1");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(Results()["ticks"], 599);
  EXPECT_NE(run.out.find(", 1 car (ai),"), std::string::npos) << run.out;
  EXPECT_EQ(CountOf(run.out, "ticks/s"), 1u) << run.out;
}

// After a minute the coasting cars roll back down the banking: the table says so.
TEST_F(RacesimTest, TheTableShowsTheSignedForwardSpeed) {
  // The player's car (its controller reads neutral) coasts from the green flag to the foot of
  // the banking and creeps back down it.
  RunResult run = Run("-d 55 -s 2 -n 1 --kind player");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json car = Results()["results"][0];
  const double forward = car["forward_speed"].get<double>();
  ASSERT_LT(forward, -0.02) << "the car no longer rolls backwards: choose another moment";
  EXPECT_GT(car["speed"].get<double>(), 0.0);
  char shown[32];
  std::snprintf(shown, sizeof shown, " %.3f ", forward);
  const size_t row = run.out.find("\n   0  player");
  ASSERT_NE(row, std::string::npos) << run.out;
  EXPECT_NE(run.out.substr(row, run.out.find('\n', row + 1) - row).find(shown), std::string::npos)
      << shown << " in\n" << run.out;
}

// The script's second flag is the player's car's wrong-way state; without a script it is
// never set.
TEST_F(RacesimTest, TheWrongWayScriptJudgesThePlayersCar) {
  RunResult run = Run("-d 15 -n 2 --kind player --wrong-way-script 'A?v2=c1'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Results()["results"][0]["state"], "wrong-way");
  EXPECT_EQ(Results()["results"][1]["state"], "ok") << "a computer car";
  ASSERT_EQ(Run("-d 15 -n 1 --kind player").exit_code, 0);
  EXPECT_EQ(Results()["results"][0]["state"], "ok");
}

// The default race's poses, pinned: any change to what the library or the stand-in host computes
// shows here at once. A change meant to alter the race updates the hash with it.
TEST_F(RacesimTest, TheDefaultRaceRunsAsPinned) {
  ASSERT_EQ(Run("-d 20").exit_code, 0);
  EXPECT_EQ(Results()["pose_hash"], "2dc0b05776a4bdf9");
}

TEST_F(RacesimTest, TheSameSeedGivesTheSamePosesAndAnotherSeedOthers) {
  ASSERT_EQ(Run("-d 3 -n 6 -s 77 -o first.json").exit_code, 0);
  ASSERT_EQ(Run("-d 3 -n 6 -s 77 -o second.json").exit_code, 0);
  ASSERT_EQ(Run("-d 3 -n 6 -s 78 -o other.json").exit_code, 0);
  json first = Results("first.json"), second = Results("second.json");
  EXPECT_EQ(first["pose_hash"], second["pose_hash"]);
  EXPECT_NE(first["pose_hash"], Results("other.json")["pose_hash"]);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(first["results"][i]["position"], second["results"][i]["position"]) << i;
    EXPECT_EQ(first["results"][i]["rotation"], second["results"][i]["rotation"]) << i;
  }
}

TEST_F(RacesimTest, BadOptionsAreRefusedBeforeTheLibraryStarts) {
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"--track no-such-track.toml", "unknown track file \"no-such-track.toml\""},
      {"--cars 0", "--cars: Value 0 not in range 1 to 48"},
      {"--cars 49", "--cars: Value 49 not in range 1 to 48"},
      {"--cars 48 --pace-car", "--pace-car with --cars: the library holds 48 cars, the pace car "
                               "among them: at most 47 race cars (got 48)"},
      {"--laps 0", "--laps: must be at least 1 lap (got 0)"},
      {"--duration 0", "--duration: must be more than 0 seconds"},
      {"--duration 3.6e7", "--duration: at most 69975.0 s of simulated time: the library's race "
                           "clock holds 4194303 ticks"},
      {"--duration 69975.1", "--duration: at most 69975.0 s"},
      {"--duration 1e300", "--duration: at most 69975.0 s"},
      {"--laps 100000000", "--laps: at most 289 laps of this 2414.0 m track"},
      {"--laps 3 --duration 10", "--laps excludes --duration"},
      {"--mode sprint", "--mode: sprint not in {practice,qualify,race}"},
      {"--kind robot", "--kind: robot not in {ai,player}"},
      {"--wrong-way-script " + std::string(256, 'x'),
       "--wrong-way-script: at most 255 characters (got 256)"},
      {"--mode practice --stages 3", "--stages: stages are a race's (got --mode practice)"},
      {"--stages 5,3", "--stages: the laps must rise (got 5 then 3)"},
      {"--stages 1,2,3,4,5,6,7,8", "--stages: at most 7 laps (got 8)"},
      {"--stages 0", "--stages: must be at least 1 lap (got 0)"},
      {"--qualify-format classic", "--qualify-format: only with --mode qualify (got --mode race)"},
      {"--stage-seconds 30", "--stage-seconds: only with --mode qualify (got --mode race)"},
      {"--mode qualify --qualify-format sprint", "--qualify-format: sprint not in {track,classic}"},
      {"--mode qualify --laps 3", "--laps: qualifying runs each stage for its own length"},
      {"--mode qualify -d 30", "--duration: qualifying runs each stage for its own length"},
      {"--data no-such-folder", "--data: Directory does not exist: no-such-folder"},
      {"--json no-such-folder/out.json", "cannot write the results file no-such-folder/out.json"},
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

// Values the library would fail on, or take and misbehave with, are refused with their file,
// table and key before it starts.
TEST_F(RacesimTest, BadDataValuesAreRefusedBeforeTheLibraryStarts) {
  struct Case {
    Edit edit;
    const char* message;
    const char* args = "-n 2";
  } cases[] = {
      {{"tracks/oval.toml", "start_finish_station =", "start_finish_station = nan"},
       "track: \"start_finish_station\" is not a finite number"},
      {{"tracks/oval.toml", "ground_margin =", "ground_margin = inf"},
       "track: \"ground_margin\" is not a finite number"},
      {{"tracks/oval.toml", "count =", "count = 4294967344"},
       "track.stalls: \"count\" is out of range"},
      {{"tracks/oval.toml", "count =", "count = 8"}, "--cars 12: the track file", "-n 12"},
      {{"tracks/oval.toml", "pit_speed =", "pit_speed = nan"},
       "AI.pit_speed must be a finite number within a 32-bit float's range (got nan)"},
      {{"tracks/oval.toml", "pit_speed =", "pit_speed = -45.0"},
       "AI.pit_speed must be more than 0 mph (got -45)"},
      {{"tracks/oval.toml", "pitlane_cnt1 =", "pitlane_cnt1 = 40"},
       "AI.pitlane_cnt1 must be a whole number from 1 to 5 lanes (got 40)"},
      {{"tracks/oval.toml", "unified_track_type =", "unified_track_type = 99"},
       "Physics.unified_track_type must be a whole number from 0 to 3 (got 99)"},
      {{"tracks/oval.toml", "tire_stagger =", "tire_stagger = 1e30"},
       "Physics.tire_stagger must lie within +-87.96 in, the circumference of the field's "
       "smallest tyre (got 1e+30)"},
      {{"cars/stock/physics.toml", "mass =", "mass = -3500.0"},
       "Chassis.mass must be more than 0 lb (got -3500)"},
      {{"cars/stock/physics.toml", "mx =", "mx = inf"},
       "Chassis.mx must be a finite number within a 32-bit float's range (got inf)"},
      {{"cars/stock/physics.toml", "num_gears =", "num_gears = 9"},
       "Transmission.num_gears must be a whole number from 1 to 8 gears (got 9)"},
      {{"cars/stock/physics.toml", "moment =", "moment = 0.0"},
       "Front.moment must be more than 0 lb*ft^2 (got 0)"},
      {{"cars/stock/physics.toml", "tire_diameter =", "tire_diameter = 1e39"},
       "Front.tire_diameter must be a finite number within a 32-bit float's range (got 1e+39)"},
      {{"cars/stock/bone.toml", "weakness =", "weakness = nan"},
       "bone_1.weakness must be a finite number"},
      {{"cars/pacecar/physics.toml", "mass =", "mass = 0.0"},
       "Chassis.mass must be more than 0 lb (got 0)", "-n 2 --pace-car"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit.with);
    const fs::path data = DataWith(c.edit);
    RunResult run = Run("--data data " + std::string(c.args));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find((data / c.edit.file).string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "racesim.log")) << "the library was started";
  }
  // A car kind the field does not use is not read.
  const fs::path data = DataWith({"cars/pacecar/physics.toml", "mass =", "mass = 0.0"});
  EXPECT_EQ(Run("-d 0.1 -n 1 --data data").exit_code, 0);
}

TEST_F(RacesimTest, ALibraryFailureIsReportedWithTheLibrarysOwnMessage) {
  DataWith({"cars/stock/bone.toml", "travel_min =", "travel_min = [3.0, -2.0, -8.0]"});
  RunResult run = Run("-d 2 -n 2 --data data");
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("the library failed at PhysicsStart"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BGPanic: layout: car \"stock\": Bad bounds on bone 1"),
            std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("====="), std::string::npos) << "the message without its rulers";
  json results = Results();
  EXPECT_NE(results["error"].get<std::string>().find("Bad bounds on bone 1"), std::string::npos);
  EXPECT_EQ(results["failed_during"], "at PhysicsStart");
  EXPECT_TRUE(results["results"].empty());
  EXPECT_TRUE(results["data_errors"].empty());
}

// A file or table the library must have and the host has not: named in the message and in the
// results, with the library's assertion beside it.
TEST_F(RacesimTest, MissingDataIsNamedWithItsFileAndTable) {
  struct Case {
    Edit edit;
    const char* args;
    const char* missing;   // after the data folder's path
  } cases[] = {
      {{"cars/stock", nullptr}, "", "cars/stock: no such folder (\"stock.car/physics.val\" was "
                                    "asked for)"},
      {{"cars/pacecar", nullptr}, "--pace-car", "cars/pacecar: no such folder"},
      {{"cars/stock/bone.toml", nullptr}, "", "cars/stock/bone.toml: no such file "
                                              "(\"stock.car/bone.val\" was asked for)"},
      {{"cars/stock/physics.toml", "[Chassis]", "[Chassis_removed]"}, "",
       "cars/stock/physics.toml: no table [Chassis]"},
      {{"cars/stock/physics.toml", "[Front]", "[Front_removed]"}, "",
       "cars/stock/physics.toml: no table [Front]"},
      {{"tracks/oval.toml", "[AI]", "[AI_removed]"}, "", "tracks/oval.toml: no table [AI]"},
      {{"tracks/oval.toml", "[Physics]", "[Physics_removed]"}, "",
       "tracks/oval.toml: no table [Physics]"},
      {{"cars/stock/physics.toml", ""}, "", "cars/stock/physics.toml: no table [Chassis]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    RemoveOutputs();
    const fs::path data = DataWith(c.edit);
    RunResult run = Run("-d 1 -n 2 --data data " + std::string(c.args));
    EXPECT_EQ(run.exit_code, 4);
    const std::string expected = (data / c.missing).string();
    EXPECT_NE(run.err.find("missing data: " + expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the library failed"), std::string::npos) << run.err;
    json results = Results();
    ASSERT_FALSE(results["data_errors"].empty());
    EXPECT_EQ(results["data_errors"][0].get<std::string>().find(expected), 0u)
        << results["data_errors"];
  }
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

// A car the world loses (so heavy that it falls through, or with an air drag that overflows
// and flings it out within a few ticks, again and again): race control puts it back on the
// track at its line position each time, the log says so, and the run goes on to its end with
// finite poses.
TEST_F(RacesimTest, ACarTheWorldLosesIsPutBackOnTheTrackEachTime) {
  struct Case {
    Edit edit;
    const char* also_logged;
  } cases[] = {
      {{"cars/stock/physics.toml", "mass =", "mass = 1e38"}, "A000: ["},
      {{"cars/stock/physics.toml", "frontal_area =", "frontal_area = 1e30"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit.with);
    RemoveOutputs();
    DataWith(c.edit);
    RunResult run = Run("-d 2 -n 2 --data data");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    json results = Results();
    EXPECT_EQ(results["ticks"], 120);
    ASSERT_EQ(results["results"].size(), 2u);
    for (const json& car : results["results"]) EXPECT_TRUE(car["position"][1].is_number());
    const std::string log = ReadFile(dir / "racesim.log");
    EXPECT_NE(log.find("out of bounds. teleporting to line."), std::string::npos);
    if (c.also_logged) {
      EXPECT_NE(log.find(c.also_logged), std::string::npos);
    }
  }
}

// Ctrl-C ends the tick, and the run still reports what ran.
TEST_F(RacesimTest, CtrlCEndsTheRaceWithItsResults) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(PHYS_RACESIM_PATH, PHYS_RACESIM_PATH, "-d", "60000", "-n", "2", nullptr);
    _exit(127);
  }
  using Clock = std::chrono::steady_clock;
  // The race has begun once its first line is out.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (ReadFile(dir / "stdout.txt").find("simulated time") == std::string::npos &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGINT);
  int status = 0;
  const auto end_deadline = Clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end_deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "racesim did not end after Ctrl-C";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  json results = Results();
  EXPECT_EQ(results["interrupted"], true);
  EXPECT_GT(results["ticks"].get<int>(), 0);
  EXPECT_LT(results["ticks"].get<int>(), 60000 / SECONDS_PER_TICK);
  EXPECT_EQ(results["results"].size(), 2u);
  const std::string out = ReadFile(dir / "stdout.txt");
  EXPECT_NE(out.find("interrupted after tick"), std::string::npos) << out;
  EXPECT_NE(out.find("place"), std::string::npos) << "the table";
  EXPECT_NE(ReadFile(dir / "racesim.log").find("bgmem:"), std::string::npos) << "the log";
}

// --data names the data folder; without it, PHYS_DATA_DIR does.
TEST_F(RacesimTest, TheDataFolderIsChosenByOptionOrEnvironment) {
  const fs::path data = DataWith({"tracks/oval.toml", "width =", "width = 16.0"});
  const std::string track = (data / "tracks/oval.toml").string();
  RunResult run = Run("-d 0.1 -n 1 --data data", "PHYS_DATA_DIR=/no-such-folder");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Results()["track"], track);
  run = Run("-d 0.1 -n 1", "PHYS_DATA_DIR='" + data.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Results()["track"], track);
}

// A lap race runs until race control has ended every car's race: each car takes the
// chequered flag after its laps, each lap near the recorded line's time at the car's pace.
// A race in stages: the leader's third lap ends the first stage with its caution, which
// racesim skips; the race runs on to the chequered flag.
TEST_F(RacesimTest, ARaceInStagesHasAStageCaution) {
  RunResult run = Run("--laps 6 --stages 3 -n 4");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  EXPECT_EQ(results["race_over"], true);
  std::vector<std::string> flags;
  for (const json& change : results["flags"]) flags.push_back(change["flag"]);
  EXPECT_EQ(std::count(flags.begin(), flags.end(), "yellow_stage"), 1) << results["flags"].dump();
  EXPECT_EQ(results["cautions"], 1);
}

// Qualifying on the oval's own format: three rounds of every car together, each cut short by
// --stage-seconds; the results are the grid, the last round's cars fastest first.
TEST_F(RacesimTest, QualifyingRunsTheTracksRoundsAndReportsTheGrid) {
  RunResult run = Run("--mode qualify -n 4 --stage-seconds 90");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json q = Results()["qualifying"];
  EXPECT_EQ(q["timed"], true);
  ASSERT_EQ(q["stages"].size(), 3u) << q.dump();
  for (const json& stage : q["stages"]) {
    EXPECT_EQ(stage["live"], true);
    EXPECT_LE(stage["ticks"].get<double>(), std::ceil(90.0 / SECONDS_PER_TICK));
  }
  ASSERT_EQ(q["results"].size(), 4u);
  double last = 0.0;
  for (size_t i = 0; i < 4; ++i) {
    const json& r = q["results"][i];
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["place"], static_cast<int>(i) + 1);
    EXPECT_EQ(r["round"], 2);
    EXPECT_GE(r["time_s"].get<double>(), last);
    last = r["time_s"].get<double>();
  }
  EXPECT_NE(run.out.find("qualifying: 3 stage(s), 3 on track"), std::string::npos) << run.out;
}

// The classic format: each computer car's single run is completed unseen (its time made up),
// the player's is run on track; the player, who sets no time, starts last.
TEST_F(RacesimTest, ClassicQualifyingRunsOnlyThePlayersStageOnTrack) {
  RunResult run = Run("--mode qualify --qualify-format classic --kind player -n 4 "
                      "--stage-seconds 20");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json q = Results()["qualifying"];
  EXPECT_EQ(q["timed"], false);
  std::vector<bool> live;
  for (const json& stage : q["stages"]) live.push_back(stage["live"]);
  EXPECT_EQ(live, (std::vector<bool>{false, false, false, true})) << q.dump();
  ASSERT_EQ(q["results"].size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(q["results"][i]["kind"], "ai");
    EXPECT_EQ(q["results"][i]["round"], 0);
  }
  EXPECT_EQ(q["results"][3]["number"], 0);
  EXPECT_TRUE(q["results"][3]["time_s"].is_null());
}

TEST_F(RacesimTest, ALapRaceRunsToTheChequeredFlag) {
  constexpr int LAPS = 2;
  RunResult run = Run("--laps 2 -n 2 --log-to-terminal");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  EXPECT_EQ(results["laps"], LAPS);
  EXPECT_EQ(results["race_over"], true);
  const double reference = results["reference_lap_s"].get<double>();
  const double limit = LAPS * results["lap_length_m"].get<double>() / 10.0;
  EXPECT_LT(results["ticks"].get<double>(), limit / SECONDS_PER_TICK) << "ended before its limit";
  const json& table = results["classification"];
  ASSERT_EQ(table.size(), 2u);
  for (const json& c : table) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(c["status"], "finished");
    EXPECT_EQ(c["laps"], LAPS);
    const std::vector<double> laps = c["lap_times_s"];
    ASSERT_EQ(laps.size(), static_cast<size_t>(LAPS));
    EXPECT_EQ(c["best_lap_s"], *std::min_element(laps.begin(), laps.end()));
    // The flying lap: the field's easiest skill is at least 90 % of the recorded line's pace.
    EXPECT_GT(laps[1], reference);
    EXPECT_LT(laps[1], reference / 0.9);
  }
  EXPECT_EQ(run.out.find("had not ended"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("bgmem:"), std::string::npos) << "the log on the terminal";
  EXPECT_FALSE(fs::exists(dir / "racesim.log"));
}

// Practice is classified by best lap, as a leaderboard shows it: the cars that set a lap in
// order of their best, then the others.
TEST_F(RacesimTest, PracticeIsClassifiedByBestLap) {
  RunResult run = Run("-d 240 -n 4 --mode practice");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json table = Results()["classification"];
  ASSERT_EQ(table.size(), 4u);
  ASSERT_FALSE(table[0]["best_lap_s"].is_null()) << "some car set a lap";
  for (size_t i = 1; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].dump());
    EXPECT_EQ(table[i]["place"], i + 1);
    if (table[i]["best_lap_s"].is_null()) continue;
    EXPECT_FALSE(table[i - 1]["best_lap_s"].is_null());
    EXPECT_LE(table[i - 1]["best_lap_s"].get<double>(), table[i]["best_lap_s"].get<double>());
  }
}

// A race reports race control's side: the flags with their ticks, the cautions, each car's
// places lap by lap and the official classification, the computer cars' laps completed at
// post-race and a player's car, which no computer drives, retired.
TEST_F(RacesimTest, ARaceReportsItsFlagsPlacesAndClassification) {
  RunResult run = Run("-d 6 -n 3 --kind player");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json results = Results();
  EXPECT_EQ(results["flags"], json::parse(R"([{"tick": 0, "flag": "yellow_rolling_start"},
                                               {"tick": 239, "flag": "green"}])"));
  EXPECT_EQ(results["cautions"], 0);
  const json& table = results["classification"];
  ASSERT_EQ(table.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const json& c = table[i];
    EXPECT_EQ(c["place"], i + 1);
    for (const char* key : {"number", "kind", "laps", "status", "gap_s", "laps_down", "best_lap_s",
                            "laps_led", "pit_stops"})
      EXPECT_TRUE(c.contains(key)) << key;
  }
  const json& winner = table[0];
  EXPECT_EQ(winner["kind"], "ai");
  EXPECT_EQ(winner["status"], "finished");
  EXPECT_EQ(winner["laps"], 10) << "the default race's laps, completed at post-race";
  EXPECT_EQ(winner["gap_s"], 0.0);
  EXPECT_FALSE(winner.contains("reason"));
  const json& player = table[2];
  EXPECT_EQ(player["number"], 0);
  EXPECT_EQ(player["status"], "retired");
  EXPECT_TRUE(player["gap_s"].is_null()) << "laps down";
  EXPECT_GT(player["laps_down"].get<int>(), 0);
  EXPECT_TRUE(player.contains("reason"));
  const json& places = results["lap_places"];
  ASSERT_TRUE(places.contains(std::to_string(winner["number"].get<int>())));
  EXPECT_EQ(places[std::to_string(winner["number"].get<int>())].back(), 1);
  EXPECT_NE(run.out.find("leader car "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", green"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("retired"), std::string::npos) << "the classification table";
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
