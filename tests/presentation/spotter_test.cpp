// The spotter's phrase table and queue without a race: lookups by id, the request's repeat
// intervals and radio clicks, the queue the host empties one id per grab (17 ids empty it),
// a spotter that is not enabled queueing nothing, and the set of cars beside the player.
#include "presentation/spotter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bgrandom.h"
#include "host/abi/phys_abi.h"
#include "sim/physics.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

constexpr float TICKS_PER_SECOND = 1.0f / 0.016683351f;

// What a request queued, as the host grabs it.
std::vector<int> Grabbed() {
  std::vector<int> ids;
  for (int id = ::SpotterGrabNextPhrase(); id != 0; id = ::SpotterGrabNextPhrase())
    ids.push_back(id);
  return ids;
}

bool IsOpeningClick(int id) { return id >= SP_PRE_FUZZ && id < SP_PRE_FUZZ + SP_FUZZ_VARIANTS; }
bool IsClosingClick(int id) { return id >= SP_POST_FUZZ && id < SP_POST_FUZZ + SP_FUZZ_VARIANTS; }

class SpotterQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::LogLines().clear();
    BGRandomInit(77);
    g_spotter = SpotterState{};
    g_spotter.enabled = true;
    for (SpotterPhrase& p : g_phrase_list) p.last_time = -10.0f;
    At(100.0f);
  }
  void TearDown() override {
    g_spotter = SpotterState{};
    PhysicsSetTick(0);
  }
  // Physics time, s, to the tick.
  static void At(float seconds) {
    PhysicsSetTick(static_cast<int>(seconds * TICKS_PER_SECOND + 0.5f));
  }
};

struct PhraseRow {
  int id;
  bool present;
  const char* text;
  float min_repeat;   // s
};

TEST(SpotterPhrases, TheTableHoldsEachIdOnceWithItsTextAndRepeatInterval) {
  const PhraseRow rows[] = {
      {SP_CAR_LOW, true, "Car low", 3.0f},
      {SP_THREE_WIDE, true, "*Three wide", 1.5f},
      {SP_CLEAR, true, "Clear", 1.2f},
      {SP_ALL_CLEAR, true, "All clear", 2.5f},
      {8, true, "* is low", 0.0f},
      {SP_LOW_FUEL, true, "You're low on fuel!", 35.0f},
      {SP_TIRE_BLOWN, true, "You blew a tire!", 10.0f},
      {SP_TOOK_LEAD, true, "", 0.0f},
      {SP_WRONG_WAY, true, "Wrong way", 100.0f},
      {SP_SPIN, true, "There's a spin ", 12.0f},
      {SP_TURN_BASE + 3, true, " in turn 4", 0.0f},
      {SP_POST_FUZZ + 2, true, "*[Post-spotter fuzz 3]", 0.0f},
      {17, false, nullptr, 0.0f},
      {SP_CAR_BASE, false, nullptr, 0.0f},   // car phrases exist only while a race has them
      {118, false, nullptr, 0.0f},
  };
  for (const PhraseRow& row : rows) {
    SCOPED_TRACE(row.id);
    const SpotterPhrase* p = SpotterFindPhrase(row.id);
    ASSERT_EQ(p != nullptr, row.present);
    if (p == nullptr) continue;
    EXPECT_EQ(std::string(p->text), row.text);
    EXPECT_EQ(p->min_repeat, row.min_repeat);
    EXPECT_FALSE(SpotterHasSound(row.id)) << "the sound layer loads nothing";
  }
  int count = 0;
  while (g_phrase_list[count].id != SP_END) ++count;
  EXPECT_EQ(count, 72);
}

struct RequestStep {
  const char* what;
  float at;             // s
  bool grab_before;     // the host has emptied the queue
  int phrase, car_phrase, extra;
  bool accepted;
  bool opening_click;
  std::vector<int> queued;   // between the clicks
};

// One sequence; each step's ids are those its request added to the queue.
TEST_F(SpotterQueue, RequestsKeepRepeatIntervalsAndFrameMessagesInRadioClicks) {
  const RequestStep steps[] = {
      {"first call", 100.0f, true, SP_CAR_LOW, -1, -1, true, true, {SP_CAR_LOW}},
      {"under 2 s since the click", 101.5f, true, SP_GREEN_FLAG, -1, -1, true, false,
       {SP_GREEN_FLAG}},
      {"again within 3 s", 102.9f, true, SP_CAR_LOW, -1, -1, false, false, {}},
      {"queue not empty: no click", 103.0f, false, SP_CLEAR, -1, -1, true, false, {SP_CLEAR}},
      {"3 s later, clicks again", 103.1f, true, SP_CAR_LOW, -1, -1, true, true, {SP_CAR_LOW}},
      {"a car without a sound is left out", 110.0f, true, SP_CAR_IS_PITTING, SP_CAR_BASE + 2,
       -1, true, true, {SP_CAR_IS_PITTING}},
      {"the extra phrase follows", 112.5f, true, SP_WRECK, -1, SP_TURN_BASE + 1, true, true,
       {SP_WRECK, SP_TURN_BASE + 1}},
      {"not in the table", 120.0f, true, 17, -1, -1, false, false, {}},
  };
  for (const RequestStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.grab_before) {
      Grabbed();
    } else {
      SpotterQueuePhrase(SP_CLEAR_LOW);
    }
    At(step.at);
    const int before = g_spotter.queue_count;
    EXPECT_EQ(SpotterRequestPhrase(step.phrase, step.car_phrase, step.extra), step.accepted);
    std::vector<int> ids(g_spotter.queue + before, g_spotter.queue + g_spotter.queue_count);
    if (!step.accepted) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(IsOpeningClick(ids.front()), step.opening_click);
    if (step.opening_click) ids.erase(ids.begin());
    EXPECT_TRUE(IsClosingClick(ids.back()));
    ids.pop_back();
    EXPECT_EQ(ids, step.queued);
  }
}

TEST_F(SpotterQueue, TheHostTakesIdsInOrderAndAnEmptyQueueGivesZero) {
  EXPECT_EQ(::SpotterGrabNextPhrase(), 0);
  EXPECT_TRUE(g_spotter.queue_drained);
  SpotterQueuePhrase(SP_CLEAR);
  SpotterQueuePhrase(SP_ALL_CLEAR);
  EXPECT_EQ(::SpotterGrabNextPhrase(), SP_CLEAR);
  EXPECT_FALSE(g_spotter.queue_drained) << "that grab found a phrase";
  EXPECT_EQ(::SpotterGrabNextPhrase(), SP_ALL_CLEAR);
  EXPECT_EQ(::SpotterGrabNextPhrase(), 0);
  EXPECT_TRUE(g_spotter.queue_drained);
}

TEST_F(SpotterQueue, ASeventeenthIdEmptiesTheQueue) {
  for (int i = 0; i < SPOTTER_QUEUE_SLOTS; ++i) SpotterQueuePhrase(SP_CAR_LOW + i % 7);
  EXPECT_EQ(g_spotter.queue_count, SPOTTER_QUEUE_SLOTS);
  EXPECT_EQ(test_support::JoinedLog().find("spotter: too many phrases"), std::string::npos);
  SpotterQueuePhrase(SP_CLEAR);
  EXPECT_NE(test_support::JoinedLog().find("spotter: too many phrases"), std::string::npos);
  EXPECT_EQ(::SpotterGrabNextPhrase(), 0) << "the new id is dropped too";
}

TEST_F(SpotterQueue, ASpotterNotEnabledQueuesNothingButStillKeepsRepeatIntervals) {
  g_spotter.enabled = false;
  EXPECT_TRUE(SpotterRequestPhrase(SP_CAR_HIGH, -1, -1));
  EXPECT_EQ(g_spotter.queue_count, 0);
  At(101.0f);
  EXPECT_FALSE(SpotterRequestPhrase(SP_CAR_HIGH, -1, -1));
  At(103.0f);
  EXPECT_TRUE(SpotterRequestPhrase(SP_CAR_HIGH, -1, -1));
  EXPECT_EQ(::SpotterGrabNextPhrase(), 0);
}

TEST(SpotterSetTest, HoldsEachCarOnceAndRemovesAnyEntry) {
  test_support::UnitHeap heap;
  SpotterSet* set = nullptr;
  GuardedExport([&] { set = new ("proximity_set", NewTag{}) SpotterSet(); });
  ASSERT_NE(set, nullptr);
  set->Add(3, 1, 5.0f);
  set->Add(7, 0, 6.0f);
  set->Add(9, 1, 7.0f);
  set->Remove(3);   // the last entry takes its place
  float time = 0.0f;
  int side = -1;
  EXPECT_FALSE(set->Contains(3));
  ASSERT_TRUE(set->Contains(9, &time, &side));
  EXPECT_EQ(time, 7.0f);
  EXPECT_EQ(side, 1);
  set->SetTime(7, 8.0f);
  ASSERT_TRUE(set->Contains(7, &time, &side));
  EXPECT_EQ(time, 8.0f);
  EXPECT_EQ(side, 0);
  EXPECT_EQ(set->Count(), 2);
  GuardedExport([&] { BGDelete(set); });
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST(SpotterSetDeathTest, AddingACarTwiceOrRemovingOneNotThereIsFatal) {
  test_support::UnitHeap heap;
  SpotterSet* set = nullptr;
  GuardedExport([&] { set = new ("proximity_set", NewTag{}) SpotterSet(); });
  ASSERT_NE(set, nullptr);
  set->Add(2, 0, 1.0f);
  EXPECT_FATAL(set->Add(2, 1, 1.0f), "!Contains\\(x\\)");
  EXPECT_FATAL(set->Remove(4), "ASSERTION FAILED");
  GuardedExport([&] { BGDelete(set); });
}

TEST(SpotterDeathTest, APittingCarOutsideTheFieldIsFatal) {
  EXPECT_FATAL(SpotterNotifyCarPitting(MAX_CARS), "car < ARRAY_N\\(g_pitting_list\\)");
  EXPECT_FATAL(SpotterNotifyCarPitting(-1), "car >= 0");
}

}  // namespace
