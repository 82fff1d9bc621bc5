// The pit-crew bridge: the record that describes a car as it stands, the tyre work told at the
// start of a stop, and the wrappers handing their arguments to the host unchanged.
#include "core/bgpittasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Sent {
  std::string operation;
  int index;
  int tyre_work;
  float stop_time;
  PitTasks record;
};
std::vector<Sent> g_sent;
PitTasks g_plan{};

void Send(const char* operation, int index, int tyre_work = 0, float stop_time = 0.0f,
          const PitTasks* record = nullptr) {
  g_sent.push_back({operation, index, tyre_work, stop_time, record ? *record : PitTasks{}});
}

void Get(PitTasks* out, int player) {
  Send("PitTasksGet", player);
  *out = g_plan;
}
void Finished(int player) { Send("PitTasksNotifyFinished", player); }
void Init(const PitTasks* state, int player) { Send("PitTasksNotifyInit", player, 0, 0.0f, state); }
void Enter(int car) { Send("PitPhobEnterPitLane", car); }
void Leave(int car) { Send("PitPhobLeavePitLane", car); }
void Near(int car) { Send("PitPhobNearStall", car); }
void Start(int car, int tyre_work, float stop_time) { Send("PitPhobStart", car, tyre_work, stop_time); }
void Repaired(int car) { Send("NotifyDamageRepaired", car); }

class PitTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    static const PITTASKSCallbacks table{sizeof(PITTASKSCallbacks), BG_CALLBACKS_VERSION, &Get,
                                         &Finished, &Init, &Enter, &Leave, &Near, &Start, &Repaired};
    InstallCallbacks_PITTASKS(&table);
  }
};

TEST(PitTasksRecord, InitRecordDescribesTheCarAsItStands) {
  const float pressures[PIT_TYRE_COUNT] = {30.5f, 42.0f, 28.25f, 40.0f};
  PitTasks record = BGPitTasksInitRecord(0.52f, pressures, 61.0f);
  EXPECT_EQ(record.pf, 2);
  EXPECT_EQ(record.tyre_change, 0);
  EXPECT_EQ(record.no_repair, 0);
  EXPECT_EQ(record.cross_weight, 0.52f);
  for (int wheel = 0; wheel < PIT_TYRE_COUNT; ++wheel)
    EXPECT_EQ(record.tyre_pressure[wheel], pressures[wheel]) << "wheel " << wheel;
  EXPECT_EQ(record.front_spoiler, 61.0f);
  EXPECT_EQ(record.stop_time, 0.0f);
}

TEST(PitTasksRecord, TyreWorkIsAllRightSideOrNone) {
  const struct {
    int tyre_change;
    int tyre_work;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}, {2147483647, 2}};
  for (const auto& c : cases) EXPECT_EQ(BGPitTasksTyreWork(c.tyre_change), c.tyre_work) << c.tyre_change;
}

TEST_F(PitTasksTest, StartOfAStopSendsTheTyreWorkOfTheRecord) {
  PitTasks tasks{};
  tasks.tyre_change = 7;
  BGPitTasksNotifyStart(12, tasks, 14.5f);
  tasks.tyre_change = 1;
  BGPitTasksNotifyStart(3, tasks, 9.0f);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].operation, "PitPhobStart");
  EXPECT_EQ(g_sent[0].index, 12);
  EXPECT_EQ(g_sent[0].tyre_work, 2);
  EXPECT_EQ(g_sent[0].stop_time, 14.5f);
  EXPECT_EQ(g_sent[1].index, 3);
  EXPECT_EQ(g_sent[1].tyre_work, 1);
  EXPECT_EQ(g_sent[1].stop_time, 9.0f);
}

TEST_F(PitTasksTest, WrappersPassTheirArgumentsThrough) {
  g_plan = PitTasks{};
  g_plan.pf = 5;
  g_plan.tyre_change = 1;
  g_plan.stop_time = 12.0f;
  PitTasks got{};
  PITTASKSPitTasksGet(&got, 2);
  EXPECT_EQ(std::memcmp(&got, &g_plan, sizeof got), 0);

  const float pressures[PIT_TYRE_COUNT] = {30.0f, 41.0f, 29.0f, 39.0f};
  PitTasks state = BGPitTasksInitRecord(0.5f, pressures, 60.0f);
  PITTASKSPitTasksNotifyInit(&state, 1);
  PITTASKSPitTasksNotifyFinished(3);
  PITTASKSPitPhobEnterPitLane(40);
  PITTASKSPitPhobNearStall(41);
  PITTASKSPitPhobLeavePitLane(42);
  PITTASKSNotifyDamageRepaired(43);

  const struct {
    const char* operation;
    int index;
  } expected[] = {{"PitTasksGet", 2},         {"PitTasksNotifyInit", 1},  {"PitTasksNotifyFinished", 3},
                  {"PitPhobEnterPitLane", 40}, {"PitPhobNearStall", 41},   {"PitPhobLeavePitLane", 42},
                  {"NotifyDamageRepaired", 43}};
  ASSERT_EQ(g_sent.size(), std::size(expected));
  for (size_t n = 0; n < g_sent.size(); ++n) {
    EXPECT_EQ(g_sent[n].operation, expected[n].operation);
    EXPECT_EQ(g_sent[n].index, expected[n].index) << expected[n].operation;
  }
  EXPECT_EQ(std::memcmp(&g_sent[1].record, &state, sizeof state), 0);
}

}  // namespace
