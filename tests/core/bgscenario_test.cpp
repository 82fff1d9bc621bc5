// The scenario: events fire in time order once per race start, odd types are consumed, and
// the lists and records refuse what does not fit.
#include "core/bgscenario.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/unit_log.h"

namespace {

// A fatal check of this module, by its text (regex-escaped).
std::string ScenarioFailure(const std::string& check) {
  return "\\([0-9]+/bgscenario\\)\r\n\t\"" + check + "\"";
}

struct Fired {
  float time;
  int car;
  int type;
};
std::vector<Fired> g_fired;

void Record(const ScenarioEvent& e) { g_fired.push_back({e.time, e.car, e.type}); }
void OtherHandler(const ScenarioEvent&) {}

std::vector<float> FiredTimes() {
  std::vector<float> times;
  for (const Fired& f : g_fired) times.push_back(f.time);
  return times;
}

void AddEvent(float time, int type, int car = 0, float value = 0.0f) {
  const PhysScenarioEvent e{time, car, type, value};
  ScenarioAddEvent(&e);
}

void SetConfig(int flags, float speed_factor = 1.0f, int value_offset = 0) {
  const PhysScenarioConfig config{flags, speed_factor, value_offset};
  ScenarioSetConfig(&config);
}

// Each test starts from a loaded library: no handlers, nothing configured.
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    ScenarioEnd();
    ScenarioReset();
    g_fired.clear();
  }
  void TearDown() override {
    ScenarioEnd();
    ScenarioReset();
  }
};

// ---- Firing ----------------------------------------------------------------

TEST_F(ScenarioTest, SortedEventsFireInTimeOrderEachWhenDue) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  AddEvent(2.0f, SCENARIO_EVENT_AI_PIT);
  AddEvent(1.0f, SCENARIO_EVENT_AI_PIT);
  ScenarioSortEvents();
  ScenarioRestart();

  ScenarioUpdate(0.5f);
  EXPECT_TRUE(g_fired.empty());
  ScenarioUpdate(1.0f);
  EXPECT_EQ(FiredTimes(), (std::vector<float>{1.0f}));
  ScenarioUpdate(1.5f);
  ScenarioUpdate(2.5f);
  EXPECT_EQ(FiredTimes(), (std::vector<float>{1.0f, 2.0f}));
  ScenarioUpdate(100.0f);
  EXPECT_EQ(g_fired.size(), 2u) << "an event fires once per race start";
}

TEST_F(ScenarioTest, EveryRestartRunsTheWholeScriptAgain) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  AddEvent(10.0f, SCENARIO_EVENT_AI_PIT);
  AddEvent(0.0f, SCENARIO_EVENT_AI_PIT);
  ScenarioSortEvents();
  for (int start = 0; start < 3; ++start) {
    g_fired.clear();
    ScenarioRestart();
    ScenarioUpdate(0.0f);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{0.0f})) << "first tick of start " << start;
    ScenarioUpdate(30.0f);
    EXPECT_EQ(FiredTimes(), (std::vector<float>{0.0f, 10.0f})) << "start " << start;
  }
}

TEST_F(ScenarioTest, EventAddedAfterTheSortWaitsForTheEventsBeforeIt) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  AddEvent(5.0f, SCENARIO_EVENT_AI_PIT);
  ScenarioSortEvents();
  AddEvent(1.0f, SCENARIO_EVENT_AI_PIT);
  ScenarioRestart();
  ScenarioUpdate(2.0f);
  EXPECT_TRUE(g_fired.empty());
  ScenarioUpdate(5.0f);
  EXPECT_EQ(FiredTimes(), (std::vector<float>{5.0f, 1.0f}));
}

TEST_F(ScenarioTest, TypesWithoutHandlersAndUnknownTypesAreConsumed) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  for (int type : {0, 7, -1, int{SCENARIO_EVENT_FUEL}}) AddEvent(1.0f, type);
  AddEvent(2.0f, SCENARIO_EVENT_AI_PIT);
  ScenarioSortEvents();
  ScenarioRestart();
  ScenarioUpdate(2.0f);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].time, 2.0f);

  const ScenarioEvent unknown{1.0f, 0, 7, 0.0f};
  EXPECT_FALSE(unknown.Fire(0.5f));
  EXPECT_TRUE(unknown.Fire(1.0f));
}

TEST_F(ScenarioTest, HandlersRunInRegistrationOrder) {
  static std::vector<int> order;
  order.clear();
  ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, [](const ScenarioEvent&) { order.push_back(1); });
  ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, [](const ScenarioEvent&) { order.push_back(2); });
  AddEvent(0.0f, SCENARIO_EVENT_AI_SPEED);
  ScenarioRestart();
  ScenarioUpdate(0.0f);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// ---- Configuration ---------------------------------------------------------

TEST_F(ScenarioTest, WithoutConfigurationNothingIsLiveButEventsFire) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  AddEvent(0.0f, SCENARIO_EVENT_AI_PIT);
  EXPECT_FALSE(ScenarioIsLive());
  EXPECT_EQ(ScenarioGetConfig(), nullptr);
  ScenarioRestart();
  ScenarioUpdate(0.0f);
  EXPECT_EQ(g_fired.size(), 1u);
  EXPECT_FATAL(ScenarioGetCarConfig(0), ScenarioFailure("ScenarioIsLive\\(\\)"));
}

TEST_F(ScenarioTest, SetConfigClearsEventsAndCarRecordsButKeepsHandlers) {
  ScenarioAddHandler(SCENARIO_EVENT_AI_PIT, Record);
  SetConfig(1);
  const PhysScenarioCarConfig car{1, {1, 2, 3}, 0, {0, 0, 1}, 1, 20.0f, 7};
  ScenarioSetCarConfig(5, &car);
  AddEvent(0.0f, SCENARIO_EVENT_AI_PIT, 1);

  SetConfig(3, 0.9f, 100);
  ASSERT_NE(ScenarioGetConfig(), nullptr);
  EXPECT_EQ(ScenarioGetConfig()->flags, 3);
  EXPECT_EQ(ScenarioGetConfig()->speed_factor, 0.9f);
  EXPECT_EQ(ScenarioGetConfig()->value_offset, 100);
  EXPECT_EQ(ScenarioGetCarConfig(5)->value, 0);
  ScenarioRestart();
  ScenarioUpdate(100.0f);
  EXPECT_TRUE(g_fired.empty()) << "the event added before the configuration is gone";

  AddEvent(0.0f, SCENARIO_EVENT_AI_PIT, 2);
  ScenarioUpdate(100.0f);
  ASSERT_EQ(g_fired.size(), 1u) << "the handler stayed";
  EXPECT_EQ(g_fired[0].car, 2);
}

TEST_F(ScenarioTest, CarRecordIsStoredByteForByte) {
  SetConfig(1);
  const PhysScenarioCarConfig car{1, {1.5f, 2.5f, 3.5f}, 1, {0.0f, 0.0f, -1.0f}, 2, 33.0f, -4};
  ScenarioSetCarConfig(47, &car);
  const ScenarioCarConfig* stored = ScenarioGetCarConfig(47);
  EXPECT_EQ(stored->place_mode, 1);
  EXPECT_EQ(stored->position.x, 1.5f);
  EXPECT_EQ(stored->position.z, 3.5f);
  EXPECT_EQ(stored->line_mode, 1);
  EXPECT_EQ(stored->direction.z, -1.0f);
  EXPECT_EQ(stored->speed_mode, 2);
  EXPECT_EQ(stored->speed, 33.0f);
  EXPECT_EQ(stored->value, -4);
  EXPECT_EQ(ScenarioGetCarConfig(46)->place_mode, 0);
}

TEST_F(ScenarioTest, RecordsAndListsRefuseWhatDoesNotFit) {
  const PhysScenarioCarConfig car{};
  EXPECT_FATAL(ScenarioSetCarConfig(48, &car), ScenarioFailure("idx < ARRAY_N\\(g_car\\)"));
  EXPECT_FATAL(ScenarioSetCarConfig(-1, &car), ScenarioFailure("idx >= 0"));
  SetConfig(1);   // an export: not inside the guard of the checks
  EXPECT_FATAL(ScenarioGetCarConfig(48), ScenarioFailure("idx < ARRAY_N\\(g_car\\)"));
  EXPECT_FATAL(ScenarioGetCarConfig(-1), ScenarioFailure("idx >= 0"));

  EXPECT_FATAL(for (int i = 0; i < 257; ++i) AddEvent(1.0f, 0),
               "SimpleArrayBaseGA\\(scenario/g_evt\\): \\(m_cnt < GAType::SAMax\\(\\)\\)");
  for (int i = 0; i < SCENARIO_MAX_EVENTS; ++i) AddEvent(1.0f, 0);   // 256 fit

  EXPECT_FATAL(ScenarioAddHandler(7, Record), ScenarioFailure("et < ARRAY_N\\(g_evt_h\\)"));
  EXPECT_FATAL(ScenarioAddHandler(-1, Record), ScenarioFailure("et >= 0"));
  EXPECT_FATAL(ScenarioAddHandler(3, Record); ScenarioAddHandler(3, Record),
               ScenarioFailure("!el.Contains\\(h\\)"));
}

TEST_F(ScenarioTest, HandlerListHoldsFour) {
  static const ScenarioHandler FOUR[] = {
      [](const ScenarioEvent&) {}, [](const ScenarioEvent&) {}, [](const ScenarioEvent&) {},
      [](const ScenarioEvent&) {}};
  for (ScenarioHandler h : FOUR) ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, h);
  EXPECT_FATAL(ScenarioAddHandler(SCENARIO_EVENT_AI_SPEED, OtherHandler),
               ScenarioFailure("el.CanAdd\\(1\\)"));
}

}  // namespace
