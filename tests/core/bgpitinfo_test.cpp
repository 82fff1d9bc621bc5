// The pit-information caches over a scripted PITINFO table and the track's "AI" table: when
// the host is asked again, what the "AI" values become, the fatal checks, and the empty-slot
// check of every PITINFO operation the library calls.
#include "core/bgpitinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "core/math.h"
#include "support/recording_vf.h"
#include "support/unit_log.h"

namespace {

using test_support::FakeVF;

struct ScriptedPitInfo {
  std::map<int, int> stall_for_car;   // cars not listed: their own number
  float flag_offset = 55.0f;
  std::map<std::string, int> calls;
};
ScriptedPitInfo g_pitinfo;

int GetStallForCar(int car) {
  ++g_pitinfo.calls["GetStallForCar"];
  auto it = g_pitinfo.stall_for_car.find(car);
  return it == g_pitinfo.stall_for_car.end() ? car : it->second;
}
float GetFlagOffset() {
  ++g_pitinfo.calls["GetFlagOffset"];
  return g_pitinfo.flag_offset;
}
float CalcRollingStartLon0(bool long_intro, float value) { return long_intro ? value : 100.0f; }
bool DoesPacecarStartOnTrack(bool long_intro) { return !long_intro; }
void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) {
  *location = {static_cast<float>(stall), -30.0f};
  *orientation = {1.0f, 0.0f};
}
int GetStallCount() { return 12; }

// Only the operations the library calls are installed; the others stay empty.
PITINFOCallbacks ScriptedTable() {
  PITINFOCallbacks t{};
  t.size = sizeof t;
  t.version = BG_CALLBACKS_VERSION;
  t.PitInfoGetStallForCar = &GetStallForCar;
  t.PitInfoCalcRollingStartLon0 = &CalcRollingStartLon0;
  t.PitInfoGetFlagOffset = &GetFlagOffset;
  t.PitInfoDoesPacecarStartOnTrack = &DoesPacecarStartOnTrack;
  t.PitInfoGetStallLocOr = &GetStallLocOr;
  t.PitInfoGetStallCount = &GetStallCount;
  return t;
}

class PitInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::InstallRecordingVF();
    FakeVF().track_tables["AI"] = {{"pit_speed", 45.0f}, {"pit_side", -1.0f}};
    g_pitinfo = ScriptedPitInfo{};
    PITINFOCallbacks t = ScriptedTable();
    InstallCallbacks_PITINFO(&t);
    BGPitInfoClearCachedData();
  }
};

TEST_F(PitInfoTest, StallIsAskedOncePerCarUntilCleared) {
  g_pitinfo.stall_for_car[5] = 11;
  EXPECT_EQ(BGPitInfoGetStallForCar(5), 11);
  EXPECT_EQ(BGPitInfoGetStallForCar(5), 11);
  EXPECT_EQ(g_pitinfo.calls["GetStallForCar"], 1);
  EXPECT_EQ(BGPitInfoGetStallForCar(63), 63);   // each car has its own entry
  EXPECT_EQ(g_pitinfo.calls["GetStallForCar"], 2);

  g_pitinfo.stall_for_car[5] = 3;
  PitInfoClearCachedData();
  EXPECT_EQ(BGPitInfoGetStallForCar(5), 3);
  EXPECT_EQ(g_pitinfo.calls["GetStallForCar"], 3);
  BGPitInfoResetCache();   // the heap's start clears them the same way
  EXPECT_EQ(BGPitInfoGetStallForCar(5), 3);
  EXPECT_EQ(g_pitinfo.calls["GetStallForCar"], 4);
}

TEST_F(PitInfoTest, StallChecks) {
  g_pitinfo.stall_for_car[7] = -2;
  EXPECT_FATAL(BGPitInfoGetStallForCar(7), "\\(([0-9]+)/bgpitinfo\\).*\"HasValidStallForCar\\(car\\)\"");
  EXPECT_FATAL(BGPitInfoGetStallForCar(64), "\"IsLegalCarIndex\\(car\\)\"");
  EXPECT_FATAL(BGPitInfoGetStallForCar(-1), "\"IsLegalCarIndex\\(car\\)\"");
}

TEST_F(PitInfoTest, PitSpeedComesFromTheAITableInMph) {
  EXPECT_EQ(BGPitInfoGetPitSpeed(), 20.0f);   // 45 mph
  EXPECT_EQ(BGPitInfoGetPitSpeedLimit(), 20.0f);
  EXPECT_EQ(FakeVF().Count("ValueTableGetReal"), 1u);   // cached
  FakeVF().track_tables["AI"]["pit_speed"] = 90.0f;
  PitInfoClearCachedData();
  EXPECT_EQ(BGPitInfoGetPitSpeed(), 90.0f * METRES_PER_SEC_PER_MPH);

  FakeVF().track_tables.erase("AI");
  PitInfoClearCachedData();
  EXPECT_FATAL(BGPitInfoGetPitSpeed(), "\"can_fail\"");
}

TEST_F(PitInfoTest, PitSidesFromTheAITable) {
  EXPECT_EQ(BGPitInfoGetPitSide(1), -1.0f);
  EXPECT_EQ(BGPitInfoGetPitSide(0), -1.0f);     // 0 counts as pit road 1
  EXPECT_EQ(FakeVF().Count("ValueTableGetReal"), 1u);
  EXPECT_EQ(BGPitInfoGetPitSide(2), 1.0f);      // no "pit_side_2": the default
  EXPECT_EQ(BGPitInfoGetPitSide(2), 1.0f);
  EXPECT_EQ(FakeVF().Count("ValueTableHasValue"), 2u);   // 1.0 is cached too, once per clear

  // A side too small to be an answer is read again on every call.
  FakeVF().track_tables["AI"]["pit_side"] = 0.05f;
  PitInfoClearCachedData();
  FakeVF().calls.clear();
  EXPECT_EQ(BGPitInfoGetPitSide(1), 0.05f);
  EXPECT_EQ(BGPitInfoGetPitSide(1), 0.05f);
  EXPECT_EQ(FakeVF().Count("ValueTableGetReal"), 2u);

  EXPECT_FATAL(BGPitInfoGetPitSide(3), "\"pit_number == 1 \\|\\| pit_number == 2\"");
  EXPECT_FATAL(BGPitInfoGetPitSide(-1), "\"pit_number == 1 \\|\\| pit_number == 2\"");
}

TEST_F(PitInfoTest, FlagOffsetIsCachedOnceKnown) {
  g_pitinfo.flag_offset = -1.0f;   // not an answer: asked again
  EXPECT_EQ(PITINFOPitInfoGetFlagOffset(), -1.0f);
  g_pitinfo.flag_offset = 55.0f;
  EXPECT_EQ(PITINFOPitInfoGetFlagOffset(), 55.0f);
  g_pitinfo.flag_offset = 70.0f;
  EXPECT_EQ(PITINFOPitInfoGetFlagOffset(), 55.0f);
  EXPECT_EQ(g_pitinfo.calls["GetFlagOffset"], 2);
  PitInfoClearCachedData();
  EXPECT_EQ(PITINFOPitInfoGetFlagOffset(), 70.0f);
}

TEST_F(PitInfoTest, DirectWrappersPassThrough) {
  EXPECT_EQ(PITINFOPitInfoCalcRollingStartLon0(true, -1.0f), -1.0f);
  EXPECT_EQ(PITINFOPitInfoCalcRollingStartLon0(false, -1.0f), 100.0f);
  EXPECT_TRUE(PITINFOPitInfoDoesPacecarStartOnTrack(false));
  EXPECT_FALSE(PITINFOPitInfoDoesPacecarStartOnTrack(true));
  EXPECT_EQ(PITINFOPitInfoGetStallCount(), 12);
  Vec2 location, orientation;
  PITINFOPitInfoGetStallLocOr(&location, &orientation, 4);
  EXPECT_EQ(location.x, 4.0f);
  EXPECT_EQ(location.y, -30.0f);   // world z
  EXPECT_EQ(orientation.x, 1.0f);
  EXPECT_EQ(orientation.y, 0.0f);
}

TEST_F(PitInfoTest, EmptySlotIsFatalAtItsFirstUse) {
  struct SlotCase {
    size_t offset;
    const char* op;
    std::function<void()> call;
  };
  Vec2 a, b;
  const SlotCase cases[] = {
      {offsetof(PITINFOCallbacks, PitInfoGetStallForCar), "PitInfoGetStallForCar", [] { BGPitInfoGetStallForCar(1); }},
      {offsetof(PITINFOCallbacks, PitInfoCalcRollingStartLon0), "PitInfoCalcRollingStartLon0",
       [] { PITINFOPitInfoCalcRollingStartLon0(false, -1.0f); }},
      {offsetof(PITINFOCallbacks, PitInfoGetFlagOffset), "PitInfoGetFlagOffset", [] { PITINFOPitInfoGetFlagOffset(); }},
      {offsetof(PITINFOCallbacks, PitInfoDoesPacecarStartOnTrack), "PitInfoDoesPacecarStartOnTrack",
       [] { PITINFOPitInfoDoesPacecarStartOnTrack(false); }},
      {offsetof(PITINFOCallbacks, PitInfoGetStallLocOr), "PitInfoGetStallLocOr",
       [&] { PITINFOPitInfoGetStallLocOr(&a, &b, 0); }},
      {offsetof(PITINFOCallbacks, PitInfoGetStallCount), "PitInfoGetStallCount", [] { PITINFOPitInfoGetStallCount(); }},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.op);
    PITINFOCallbacks t = ScriptedTable();
    std::memset(reinterpret_cast<char*>(&t) + c.offset, 0, sizeof(void*));
    InstallCallbacks_PITINFO(&t);
    EXPECT_FATAL(c.call(), std::string("\\(([0-9]+)/bgpitinfo\\)\r\n\t\"BRIDGE_FPTR\\(PITINFO,") + c.op +
                               "\\) != NULL\"");
  }
  // The pit speed and sides never ask PITINFO: its own slots for them may stay empty.
  EXPECT_EQ(BGPitInfoGetPitSpeed(), 20.0f);
  EXPECT_EQ(BGPitInfoGetPitSide(1), -1.0f);
}

}  // namespace
