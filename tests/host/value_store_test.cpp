// The stand-in host's value store over TOML: name resolution, the value types as the getters
// ask for them, scale interpolation, iteration, and the errors it reports itself.
#include "host/values/value_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("value_store_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "cars");
    store().Reset();
    store().SetDataRoot(root.string());
    Write("cars/stock.toml", R"(
[Engine]
mass = 2                      # an integer read as a real
redline = 9000.5
cylinders = 8
turbo = false
model = "V8"
offset = [0.5, -1, 2.25]
big = 3000000000
rate = [[0, 100.0], [10, 200.0], [20, 220.0]]
flat = 4.5
bad_scale = [[0, 1], [2]]
[Engine.Valves]
count = 16
[Body]
)");
    Write("tracks/oval.toml", "[AI]\npit_speed = 45.0\n");
    Write("broken.toml", "[AI\npit_speed = \n");
    file = store().TryFile("cars/stock.val");
    ASSERT_NE(file, nullptr);
    engine = store().TryTable(file, "Engine");
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    store().Reset();
    fs::remove_all(root);
  }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
  static host::ValueStore& store() { return host::ValueStore::Instance(); }

  fs::path root;
  BGValueFileHandle file = nullptr;
  BGValueTableHandle engine = nullptr;
};

TEST_F(ValueStoreTest, ValuesOfEachType) {
  EXPECT_EQ(store().GetReal(engine, "mass"), 2.0f);
  EXPECT_EQ(store().GetReal(engine, "redline"), 9000.5f);
  EXPECT_EQ(store().GetInt(engine, "cylinders"), 8);
  EXPECT_FALSE(store().GetBool(engine, "turbo"));
  EXPECT_EQ(store().GetString(engine, "model"), "V8");
  PhysVec3 v = store().GetVector3D(engine, "offset");
  EXPECT_EQ(v.x, 0.5f);
  EXPECT_EQ(v.y, -1.0f);
  EXPECT_EQ(v.z, 2.25f);
  EXPECT_TRUE(store().HasValue(engine, "turbo"));
  EXPECT_FALSE(store().HasValue(engine, "Turbo"));
  EXPECT_TRUE(store().Errors().empty());
}

TEST_F(ValueStoreTest, ScaleIsInterpolatedAndHeldAtItsEnds) {
  struct Case {
    float position, value;
  };
  const Case cases[] = {{-5.0f, 100.0f}, {0.0f, 100.0f}, {2.5f, 125.0f}, {10.0f, 200.0f},
                        {15.0f, 210.0f}, {20.0f, 220.0f}, {99.0f, 220.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(store().GetScale(engine, "rate", c.position), c.value) << c.position;
  EXPECT_EQ(store().GetScale(engine, "flat", 7.0f), 4.5f);
  EXPECT_TRUE(store().Errors().empty());
}

TEST_F(ValueStoreTest, MissingOrMistypedMustReadsAreTheHostsErrors) {
  struct Case {
    const char* key;
    std::function<bool()> gives_empty;
  };
  const Case cases[] = {
      {"nothing", [&] { return store().GetReal(engine, "nothing") == 0.0f; }},
      {"model", [&] { return store().GetReal(engine, "model") == 0.0f; }},          // a string
      {"redline", [&] { return store().GetInt(engine, "redline") == 0; }},          // a float
      {"big", [&] { return store().GetInt(engine, "big") == 0; }},                  // beyond int
      {"cylinders", [&] { return !store().GetBool(engine, "cylinders"); }},
      {"turbo", [&] { return store().GetString(engine, "turbo").empty(); }},
      {"rate", [&] { return store().GetVector3D(engine, "rate").x == 0.0f; }},      // 3 entries, not numbers
      {"bad_scale", [&] { return store().GetScale(engine, "bad_scale", 1.0f) == 0.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    store().ClearErrors();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(c.gives_empty());
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(store().Errors().size(), 1u);
    EXPECT_NE(err.find("stock.toml"), std::string::npos) << err;
    EXPECT_NE(err.find("[Engine]"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("\"") + c.key + "\""), std::string::npos) << err;
  }
}

TEST_F(ValueStoreTest, FilesTablesAndHandles) {
  EXPECT_EQ(store().TryFile("cars/none.val"), nullptr);   // absent: quietly nothing
  EXPECT_TRUE(store().Errors().empty());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(store().TryFile("broken.toml"), nullptr);     // unreadable: reported
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("broken.toml"), std::string::npos);
  store().ClearErrors();

  EXPECT_EQ(store().TryTable(file, "Engine"), engine);    // one handle per table
  EXPECT_EQ(store().TryTable(file, "Wheel"), nullptr);
  EXPECT_EQ(store().TryTable(file, "redline"), nullptr);  // a value, not a table
  BGValueTableHandle valves = store().TryTable(file, "Engine.Valves");
  ASSERT_NE(valves, nullptr);
  EXPECT_EQ(store().GetInt(valves, "count"), 16);

  std::vector<std::string> names;
  for (int i = 0; BGValueTableHandle t = store().TryTableByIndex(file, i); ++i) names.push_back(store().TableName(t));
  EXPECT_EQ(names, (std::vector<std::string>{"Body", "Engine"}));   // in key order
  EXPECT_EQ(store().TryTableByIndex(file, -1), nullptr);

  store().Forget(file);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(store().TryTable(file, "Engine"), nullptr);   // a forgotten file is closed
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(store().Errors().size(), 1u);
  EXPECT_EQ(store().GetInt(engine, "cylinders"), 8);      // its table handles stay valid
}

TEST_F(ValueStoreTest, TrackTablesComeFromTheCurrentTrackFile) {
  EXPECT_EQ(store().ResolvedTrackFile(), (root / "tracks/oval.toml").string());
  BGValueTableHandle ai = store().TryTrackInfoTable("AI");
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(store().GetReal(ai, "pit_speed"), 45.0f);
  EXPECT_EQ(store().TryTrackInfoTable("Physics"), nullptr);

  Write("tracks/short.toml", "[AI]\npit_speed = 35\n");
  store().SetTrackFile((root / "tracks/short.toml").string());   // absolute
  EXPECT_EQ(store().GetReal(store().TryTrackInfoTable("AI"), "pit_speed"), 35.0f);
  store().SetTrackFile("tracks/none.toml");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(store().TryTrackInfoTable("AI"), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("none.toml"), std::string::npos);
}

// A test's own track set-up: the overrides replace and add keys of the track file's tables,
// add tables it lacks, touch no other file, and are gone after a reset.
TEST_F(ValueStoreTest, TrackOverridesLieOverTheTrackFileUntilReset) {
  Write("tracks/oval.toml", "[AI]\npit_speed = 45.0\npit_side = 1\n");
  store().SetTrackOverrides("[AI]\npit_speed = 30.0\nextra = 2\n[Physics]\ntire_stagger = 0.0\n[Engine]\nmass = 9\n");
  store().SetDataRoot(root.string());
  BGValueTableHandle ai = store().TryTrackInfoTable("AI");
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(store().GetReal(ai, "pit_speed"), 30.0f);
  EXPECT_EQ(store().GetInt(ai, "pit_side"), 1);
  EXPECT_EQ(store().GetInt(ai, "extra"), 2);
  BGValueTableHandle physics = store().TryTrackInfoTable("Physics");
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(store().GetReal(physics, "tire_stagger"), 0.0f);
  BGValueTableHandle car = store().TryTable(store().TryFile("cars/stock.val"), "Engine");
  EXPECT_EQ(store().GetReal(car, "mass"), 2.0f);

  store().Reset();
  store().SetDataRoot(root.string());
  EXPECT_EQ(store().GetReal(store().TryTrackInfoTable("AI"), "pit_speed"), 45.0f);
  EXPECT_EQ(store().TryTrackInfoTable("Physics"), nullptr);
}

TEST_F(ValueStoreTest, DefaultDataRootHoldsTheDefaultTrack) {
  store().Reset();
  EXPECT_TRUE(fs::is_regular_file(store().ResolvedTrackFile())) << store().ResolvedTrackFile();
  BGValueTableHandle physics = store().TryTrackInfoTable("Physics");
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(store().GetInt(physics, "unified_track_type"), 3);
}

}  // namespace
