// The terrain functions over a small scripted TERRAIN table: which fields each asks for, what
// each writes with and without ground, the null-argument checks, and the empty-slot checks of
// every TERRAIN and PITTASKS operation the library calls.
#include "core/bgterrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/bgpittasks.h"
#include "support/unit_log.h"

namespace {

constexpr int NO_HINT = -77;        // what the scripted host writes into an invalidated cookie
constexpr int ANSWER_COOKIE = 4242;

struct ScriptedTerrain {
  bool ground = true;
  TerrainResult answer{ANSWER_COOKIE, 3.5f, 9, {0.0f, 0.8f, 0.6f}};
  TerrainQuery last{};
  int queries = 0;
  int invalidations = 0;
};
ScriptedTerrain g_terrain;

void InvalidateCookie(int* cookie) {
  ++g_terrain.invalidations;
  *cookie = NO_HINT;
}

bool Query(TerrainResult* answer, const TerrainQuery* request) {
  ++g_terrain.queries;
  g_terrain.last = *request;
  if (!g_terrain.ground) return false;
  *answer = g_terrain.answer;   // every field, asked or not: the library must pick
  return true;
}

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_terrain = ScriptedTerrain{};
    static const TERRAINCallbacks table{sizeof(TERRAINCallbacks), BG_CALLBACKS_VERSION,
                                        &InvalidateCookie, &Query, nullptr};
    InstallCallbacks_TERRAIN(&table);
  }
};

TEST_F(TerrainTest, EachFunctionAsksOnlyForWhatItReturns) {
  struct Case {
    const char* name;
    std::function<void()> call;
    int flags;
    int cookie_sent;
    int invalidations;
  };
  int cookie = 7;
  Vector3D p(1.0f, 0.0f, 2.0f), normal(0.0f, 0.0f, 0.0f);
  int surface = 0;
  const Case cases[] = {
      {"snap", [&] { BGTerrainSnapPoint(&cookie, &p); }, 1 | 2, 7, 0},
      {"probe, point only", [&] { BGTerrainProbe(&cookie, 1.0f, 2.0f, &p, nullptr, nullptr); }, 1 | 2, 7, 0},
      {"probe, all outputs", [&] { BGTerrainProbe(&cookie, 1.0f, 2.0f, &p, &normal, &surface); }, 15, 7, 0},
      {"probe, no outputs", [&] { BGTerrainProbe(&cookie, 1.0f, 2.0f, nullptr, nullptr, nullptr); }, 1, 7, 0},
      {"probe, normal only", [&] { BGTerrainProbe(&cookie, 1.0f, 2.0f, nullptr, &normal, nullptr); }, 1 | 8, 7, 0},
      {"probe, surface only", [&] { BGTerrainProbe(&cookie, 1.0f, 2.0f, nullptr, nullptr, &surface); }, 1 | 4, 7, 0},
      {"probe point", [&] { BGTerrainProbePoint(&cookie, &p, nullptr, &surface); }, 1 | 2 | 4, 7, 0},
      {"height hint", [&] { BGTerrainHeightHint(5, 1.0f, 2.0f); }, 2, 5, 0},
      {"snap new", [&] { BGTerrainSnapPointNew(&p); }, 2, NO_HINT, 1},
      {"snap new, all outputs", [&] { BGTerrainSnapPointNewEx(&p, &normal, &surface); }, 2 | 8 | 4, NO_HINT, 1},
      {"update cookie", [&] { BGTerrainUpdateCookie(&cookie, 1.0f, 2.0f); }, 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cookie = 7;
    p = Vector3D(1.0f, 0.0f, 2.0f);
    g_terrain = ScriptedTerrain{};
    c.call();
    EXPECT_EQ(g_terrain.queries, 1);
    EXPECT_EQ(g_terrain.last.flags, c.flags);
    EXPECT_EQ(g_terrain.last.cookie, c.cookie_sent);
    EXPECT_EQ(g_terrain.last.x, 1.0f);
    EXPECT_EQ(g_terrain.last.z, 2.0f);
    EXPECT_EQ(g_terrain.invalidations, c.invalidations);
  }
}

TEST_F(TerrainTest, GroundFillsTheGivenOutputs) {
  int cookie = 7;
  Vector3D p(10.0f, -1.0f, 20.0f);
  EXPECT_TRUE(BGTerrainSnapPoint(&cookie, &p));
  EXPECT_EQ(cookie, ANSWER_COOKIE);
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.y, 3.5f);
  EXPECT_EQ(p.z, 20.0f);

  cookie = 7;
  Vector3D point(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
  int surface = 0;
  EXPECT_TRUE(BGTerrainProbe(&cookie, -4.0f, 6.0f, &point, &normal, &surface));
  EXPECT_EQ(cookie, ANSWER_COOKIE);
  EXPECT_EQ(point.x, -4.0f);
  EXPECT_EQ(point.y, 3.5f);
  EXPECT_EQ(point.z, 6.0f);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(normal.y, 0.8f);
  EXPECT_EQ(normal.z, 0.6f);
  EXPECT_EQ(surface, 9);

  // A cookie value passed in is a hint only; a fresh cookie stays local.
  EXPECT_EQ(BGTerrainHeightHint(5, 0.0f, 0.0f), 3.5f);
  p.y = 0.0f;
  surface = 0;
  EXPECT_TRUE(BGTerrainSnapPointNewEx(&p, nullptr, &surface));
  EXPECT_EQ(p.y, 3.5f);
  EXPECT_EQ(surface, 9);
  cookie = 7;
  EXPECT_TRUE(BGTerrainUpdateCookie(&cookie, 0.0f, 0.0f));
  EXPECT_EQ(cookie, ANSWER_COOKIE);
}

TEST_F(TerrainTest, NoGroundLeavesEveryOutputAlone) {
  g_terrain.ground = false;
  int cookie = 7;
  Vector3D p(10.0f, -1.0f, 20.0f);
  EXPECT_FALSE(BGTerrainSnapPoint(&cookie, &p));
  EXPECT_EQ(p.y, -1.0f);
  EXPECT_EQ(cookie, 7);

  // The probe places x and z whatever the answer; nothing else changes.
  Vector3D point(0.0f, -2.0f, 0.0f), normal(1.0f, 2.0f, 3.0f);
  int surface = 55;
  EXPECT_FALSE(BGTerrainProbe(&cookie, -4.0f, 6.0f, &point, &normal, &surface));
  EXPECT_EQ(point.x, -4.0f);
  EXPECT_EQ(point.y, -2.0f);
  EXPECT_EQ(point.z, 6.0f);
  EXPECT_EQ(normal.x, 1.0f);
  EXPECT_EQ(normal.y, 2.0f);
  EXPECT_EQ(normal.z, 3.0f);
  EXPECT_EQ(surface, 55);
  EXPECT_EQ(cookie, 7);

  EXPECT_EQ(BGTerrainHeightHint(7, 1.0f, 1.0f), 0.0f);
  EXPECT_FALSE(BGTerrainSnapPointNewEx(&p, &normal, &surface));
  EXPECT_EQ(p.y, -1.0f);
  EXPECT_EQ(surface, 55);
  EXPECT_FALSE(BGTerrainUpdateCookie(&cookie, 1.0f, 1.0f));
  EXPECT_EQ(cookie, 7);
}

using TerrainDeathTest = TerrainTest;

TEST_F(TerrainDeathTest, NullCookieOrPointIsFatal) {
  struct Case {
    const char* name;
    void (*call)();
    const char* text;
  };
  const Case cases[] = {
      {"snap, no cookie", [] { Vector3D p(0, 0, 0); BGTerrainSnapPoint(nullptr, &p); }, "cookie != NULL"},
      {"snap, no point", [] { int c = 0; BGTerrainSnapPoint(&c, nullptr); }, "p != NULL"},
      {"probe, no cookie", [] { BGTerrainProbe(nullptr, 0, 0, nullptr, nullptr, nullptr); }, "cookie != NULL"},
      {"probe point, no point", [] { int c = 0; BGTerrainProbePoint(&c, nullptr, nullptr, nullptr); }, "p != NULL"},
      {"probe point, no cookie", [] { Vector3D p(0, 0, 0); BGTerrainProbePoint(nullptr, &p, nullptr, nullptr); },
       "cookie != NULL"},
      {"snap new, no point", [] { BGTerrainSnapPointNew(nullptr); }, "p != NULL"},
      {"snap new ex, no point", [] { BGTerrainSnapPointNewEx(nullptr, nullptr, nullptr); }, "p != NULL"},
      {"update, no cookie", [] { BGTerrainUpdateCookie(nullptr, 0, 0); }, "cookie != NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FATAL(c.call(), std::string("ASSERTION FAILED: \\([0-9]+/bgterrain\\)\r\n\t\"") + c.text + "\"");
  }
}

void InstallEmptyBridgeTables() {
  TERRAINCallbacks terrain{};
  terrain.size = sizeof terrain;
  terrain.version = BG_CALLBACKS_VERSION;
  PITTASKSCallbacks pittasks{};
  pittasks.size = sizeof pittasks;
  pittasks.version = BG_CALLBACKS_VERSION;
  InstallCallbacks_TERRAIN(&terrain);
  InstallCallbacks_PITTASKS(&pittasks);
}

// Each operation the library sends, called with its module's table installed but empty.
TEST(BridgeSlotDeathTest, EmptySlotFailsAtItsFirstCall) {
  struct Case {
    const char* slot;
    void (*call)();
  };
  const Case cases[] = {
      {"TERRAIN,TerrainInvalidateCookie", [] { Vector3D p(0, 0, 0); BGTerrainSnapPointNew(&p); }},
      {"TERRAIN,TerrainQuery", [] { int c = 0; BGTerrainUpdateCookie(&c, 0, 0); }},
      {"PITTASKS,PitTasksGet", [] { PitTasks t; PITTASKSPitTasksGet(&t, 0); }},
      {"PITTASKS,PitTasksNotifyFinished", [] { PITTASKSPitTasksNotifyFinished(0); }},
      {"PITTASKS,PitTasksNotifyInit", [] { PitTasks t{}; PITTASKSPitTasksNotifyInit(&t, 0); }},
      {"PITTASKS,PitPhobEnterPitLane", [] { PITTASKSPitPhobEnterPitLane(3); }},
      {"PITTASKS,PitPhobLeavePitLane", [] { PITTASKSPitPhobLeavePitLane(3); }},
      {"PITTASKS,PitPhobNearStall", [] { PITTASKSPitPhobNearStall(3); }},
      {"PITTASKS,PitPhobStart", [] { BGPitTasksNotifyStart(3, PitTasks{}, 8.0f); }},
      {"PITTASKS,NotifyDamageRepaired", [] { PITTASKSNotifyDamageRepaired(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_FATAL(InstallEmptyBridgeTables(); c.call(),
                 std::string("ASSERTION FAILED: \\([0-9]+/bg[a-z]+\\)\r\n\t\"BRIDGE_FPTR\\(") + c.slot + "\\) != NULL\"");
  }
}

}  // namespace
