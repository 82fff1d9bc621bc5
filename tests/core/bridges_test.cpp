// The thin host bridges (CARDATA, CONTROL, EVENT, GFX, GHOST, OPT, RECORD, TVCAM) over scripted
// tables installed straight into the library: the empty-slot check of every operation, the
// suppression of the RECORD notifications, the OPT read-back, the TVCAM truth values, the
// ghost-line count, the damage report and the vertices of the debug shapes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/bgcardata.h"
#include "core/bgcontrol.h"
#include "core/bgevent.h"
#include "core/bgghost.h"
#include "core/bgopt.h"
#include "core/bgrecord.h"
#include "core/bgtvcam.h"
#include "core/pgfx.h"
#include "support/unit_log.h"

namespace {

template <class Table>
Table EmptyTable() {
  Table table{};
  table.size = sizeof table;
  table.version = BG_CALLBACKS_VERSION;
  return table;
}

void InstallEmptyTables() {
  const CARDATACallbacks cardata = EmptyTable<CARDATACallbacks>();
  const CONTROLCallbacks control = EmptyTable<CONTROLCallbacks>();
  const EVENTCallbacks event = EmptyTable<EVENTCallbacks>();
  const GFXCallbacks gfx = EmptyTable<GFXCallbacks>();
  const GHOSTCallbacks ghost = EmptyTable<GHOSTCallbacks>();
  const OPTCallbacks opt = EmptyTable<OPTCallbacks>();
  const RECORDCallbacks record = EmptyTable<RECORDCallbacks>();
  const TVCAMCallbacks tvcam = EmptyTable<TVCAMCallbacks>();
  InstallCallbacks_CARDATA(&cardata);
  InstallCallbacks_CONTROL(&control);
  InstallCallbacks_EVENT(&event);
  InstallCallbacks_GFX(&gfx);
  InstallCallbacks_GHOST(&ghost);
  InstallCallbacks_OPT(&opt);
  InstallCallbacks_RECORD(&record);
  InstallCallbacks_TVCAM(&tvcam);
}

// Every test starts from empty tables and unsuppressed records.
class Bridges : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEmptyTables();
    BGRecordBegin();
  }
  void TearDown() override { SetUp(); }
};
using BridgesDeathTest = Bridges;

// ---- Empty slots ------------------------------------------------------------------------------

TEST_F(BridgesDeathTest, EveryOperationFailsOnItsEmptySlot) {
  struct Case {
    const char* slot;
    void (*call)();
  };
  static float floats[49];
  static unsigned char record[128];
  static float real = 1.0f;
  static bool truth = true;
  static const Vector3D p(0, 0, 0), q(0, 0, 1);
  const Case cases[] = {
      {"CARDATA,WorldGetSetupByCarNumber", [] { CARDATAWorldGetSetupByCarNumber(floats, 3); }},
      {"CARDATA,WorldGetUpgradesByCarNumber", [] { CARDATAWorldGetUpgradesByCarNumber(floats, 3); }},
      {"CONTROL,ControlGet", [] { CONTROLControlGet(4, 0); }},
      {"CONTROL,ControlReadAnalog", [] { CONTROLControlReadAnalog(nullptr); }},
      {"CONTROL,ControlIsDigital", [] { CONTROLControlIsDigital(nullptr); }},
      {"CONTROL,ControlReadDigital", [] { CONTROLControlReadDigital(nullptr); }},
      {"CONTROL,ControlExists", [] { CONTROLControlExists(nullptr); }},
      {"CONTROL,ControlSetRumbleForce", [] { CONTROLControlSetRumbleForce(0, 1, 2, 3, 4, 5, 6); }},
      {"CONTROL,ControlSetForceFeedback", [] { CONTROLControlSetForceFeedback(0, 1, 2, 3); }},
      {"CONTROL,ControlClearForces", [] { CONTROLControlClearForces(0); }},
      {"EVENT,EventSend", [] { EVENTEventSend(1); }},
      {"EVENT,EventSendViewport", [] { EVENTEventSendViewport(0, 6); }},
      {"GFX,AddTriangle", [] { GFXAddTriangle(0xFF000000u, p, q, p); }},
      {"GFX,AddTriangle", [] { PGFXDrawPyramid(p, q, 1.0f, 0xFF000000u); }},
      {"GFX,AddTriangle", [] { PGFXDrawBeam(p, q, 1.0f, 0xFF000000u); }},
      {"GFX,AddSphere", [] { GFXAddSphere(0xFF000000u, p, 1.0f); }},
      {"GFX,Clear", [] { GFXClear(); }},
      {"GHOST,GhostGetLineData", [] { GHOSTGhostGetLineData(record, 4); }},
      {"GHOST,GhostGetLineTime", [] { GHOSTGhostGetLineTime(); }},
      {"OPT,OptionsGetControllerReal", [] { OPTOptionsGetControllerReal(0, "steer_speed", &real); }},
      {"OPT,OptionsGetControllerBool", [] { OPTOptionsGetControllerBool(0, "game_pad", &truth); }},
      {"OPT,OptionsGetPlayerBool", [] { OPTOptionsGetPlayerBool(0, "auto_clutch", &truth); }},
      {"OPT,OptionsGetGameBool", [] { OPTOptionsGetGameBool("enforce_pitspeed", &truth); }},
      {"RECORD,RecordReset", [] { RECORDRecordReset(); }},
      {"RECORD,RecordNewLap", [] { RECORDRecordNewLap(3, 1, 30.0f, 1, 1); }},
      {"RECORD,RecordRaceOver", [] { RECORDRecordRaceOver(3, 0, 10, 300.0f, 1, 1); }},
      {"RECORD,RecordSetDamageReport", [] { RECORDRecordSetDamageReport(floats, 0); }},
      {"RECORD,RecordGetBestLapTime", [] { RECORDRecordGetBestLapTime(0); }},
      {"TVCAM,GetOrigin", [] { TVCAMGetOrigin(record, 0); }},
      {"TVCAM,GetData", [] { TVCAMGetData(record, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const std::string source = "\\([0-9]+/(bg[a-z]+|pgfx)\\)";
    EXPECT_FATAL(c.call(), "ASSERTION FAILED: " + source + "\r\n\t\"BRIDGE_FPTR\\(" + c.slot +
                               "\\) != NULL\"");
  }
}

// ---- RECORD suppression -----------------------------------------------------------------------

struct SeenRecords {
  int resets = 0;
  std::vector<std::string> calls;   // arguments as text
  float report[4] = {};
  int report_player = -1;
};
SeenRecords g_records;

RECORDCallbacks ScriptedRecordTable() {
  RECORDCallbacks table = EmptyTable<RECORDCallbacks>();
  table.RecordReset = [] { g_records.calls.push_back("Reset"); };
  table.RecordNewLap = [](int car, int lap, float time, int place, int32_t flag) {
    g_records.calls.push_back("NewLap " + std::to_string(car) + " " + std::to_string(lap) + " " +
                              std::to_string(time) + " " + std::to_string(place) + " " +
                              std::to_string(flag));
  };
  table.RecordRaceOver = [](int car, int down, int led, float time, int place, int32_t flag) {
    g_records.calls.push_back("RaceOver " + std::to_string(car) + " " + std::to_string(down) + " " +
                              std::to_string(led) + " " + std::to_string(time) + " " +
                              std::to_string(place) + " " + std::to_string(flag));
  };
  table.RecordSetDamageReport = [](const float* report, int player) {
    std::memcpy(g_records.report, report, sizeof g_records.report);
    g_records.report_player = player;
  };
  return table;
}

void SendTheThreeNotifications() {
  RECORDRecordReset();
  RECORDRecordNewLap(7, 3, 29.5f, 2, 1);
  RECORDRecordRaceOver(7, 1, 12, 301.25f, 4, 1);
}

TEST_F(BridgesDeathTest, SuppressedNotificationsSkipTheCallAndTheSlotCheck) {
  BGRecordSuppress();
  ASSERT_TRUE(g_record_suppressed);
  // The slots are empty: a checked call would be fatal, so the child must end unfailed.
  EXPECT_EXIT(test_support::RunGuardedAndExit([] { SendTheThreeNotifications(); }),
              ::testing::ExitedWithCode(0), "");
  // The damage report and the best lap are never suppressed.
  EXPECT_FATAL(RECORDRecordSetDamageReport(g_records.report, 0),
               "BRIDGE_FPTR\\(RECORD,RecordSetDamageReport\\)");
  EXPECT_FATAL(RECORDRecordGetBestLapTime(0), "BRIDGE_FPTR\\(RECORD,RecordGetBestLapTime\\)");
}

TEST_F(Bridges, SuppressionDropsOnlyWhileSetAndArgumentsPassInOrder) {
  const RECORDCallbacks table = ScriptedRecordTable();
  InstallCallbacks_RECORD(&table);
  g_records = SeenRecords{};

  BGRecordSuppress();
  SendTheThreeNotifications();
  EXPECT_TRUE(g_records.calls.empty());

  BGRecordUnsuppress();
  SendTheThreeNotifications();
  BGRecordSuppress();
  BGRecordBegin();   // a new race keeps the records again
  RECORDRecordReset();
  const std::vector<std::string> expected = {
      "Reset", "NewLap 7 3 29.500000 2 1", "RaceOver 7 1 12 301.250000 4 1", "Reset"};
  EXPECT_EQ(g_records.calls, expected);
}

// ---- Damage report ----------------------------------------------------------------------------

TEST_F(Bridges, DamageReportLayout) {
  const RECORDCallbacks table = ScriptedRecordTable();
  InstallCallbacks_RECORD(&table);
  g_records = SeenRecords{};
  // Slots 2..5 chosen so that only the order 2, 3, 4, 5 sums to exactly 2 in single precision.
  const float damage[DAMAGE_ACCUM_SLOTS] = {0.25f, 0.5f, 1e8f, -1e8f, 1.0f, 1.0f, 0.75f};
  BGRecordSendDamageReport(damage, 2);
  EXPECT_EQ(g_records.report[0], 2.0f);    // offset 0: slots 2 + 3 + 4 + 5
  EXPECT_EQ(g_records.report[1], 0.25f);   // offset 4: slot 0
  EXPECT_EQ(g_records.report[2], 0.75f);   // offset 8: slot 6
  EXPECT_EQ(g_records.report[3], 0.5f);    // offset 12: slot 1
  EXPECT_EQ(g_records.report_player, 2);
}

// ---- OPT --------------------------------------------------------------------------------------

// The scripted options host: echoes the default unless told to answer something else.
struct ScriptedOptions {
  bool answer_given = false;
  float answer = 0.0f;
  int index = -99;
  std::string key;
  float default_seen = -1.0f;
};
ScriptedOptions g_options;

template <class Value>
Value AnswerOption(int index, const char* key, Value def) {
  g_options.index = index;
  g_options.key = key;
  g_options.default_seen = static_cast<float>(def);
  return g_options.answer_given ? static_cast<Value>(g_options.answer) : def;
}

TEST_F(Bridges, OptionsStoreTheHostsAnswerIntoTheCallersVariable) {
  OPTCallbacks table = EmptyTable<OPTCallbacks>();
  table.OptionsGetControllerReal = [](int c, const char* k, float d) { return AnswerOption(c, k, d); };
  table.OptionsGetControllerBool = [](int c, const char* k, bool d) { return AnswerOption(c, k, d); };
  table.OptionsGetPlayerBool = [](int p, const char* k, bool d) { return AnswerOption(p, k, d); };
  table.OptionsGetGameBool = [](const char* k, bool d) { return AnswerOption(-1, k, d); };
  InstallCallbacks_OPT(&table);

  enum Kind { CONTROLLER_REAL, CONTROLLER_BOOL, PLAYER_BOOL, GAME_BOOL };
  struct Case {
    Kind kind;
    int index;
    const char* key;
    float start;          // the caller's default
    bool host_answers;    // otherwise the host returns the default
    float host_answer;
    float expected;
  };
  const Case cases[] = {
      {CONTROLLER_REAL, 0, "low_speed_steering", 0.25f, false, 0, 0.25f},
      {CONTROLLER_REAL, 1, "steer_dead_spot", 0.25f, true, 0.75f, 0.75f},
      {CONTROLLER_BOOL, 0, "smoothing", 1, false, 0, 1},
      {CONTROLLER_BOOL, 2, "has_pedals", 0, true, 1, 1},
      {PLAYER_BOOL, 1, "auto_shifting", 1, false, 0, 1},
      {PLAYER_BOOL, 3, "hardcore_mode", 1, true, 0, 0},
      {GAME_BOOL, -1, "enforce_pitspeed", 0, false, 0, 0},
      {GAME_BOOL, -1, "enforce_pitspeed", 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_options = ScriptedOptions{};
    g_options.answer_given = c.host_answers;
    g_options.answer = c.host_answer;
    float real = c.start;
    bool truth = c.start != 0.0f;
    switch (c.kind) {
      case CONTROLLER_REAL: OPTOptionsGetControllerReal(c.index, c.key, &real); break;
      case CONTROLLER_BOOL: OPTOptionsGetControllerBool(c.index, c.key, &truth); break;
      case PLAYER_BOOL: OPTOptionsGetPlayerBool(c.index, c.key, &truth); break;
      case GAME_BOOL: OPTOptionsGetGameBool(c.key, &truth); break;
    }
    const float result = c.kind == CONTROLLER_REAL ? real : (truth ? 1.0f : 0.0f);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(g_options.default_seen, c.start);   // the host was given the caller's value
    EXPECT_EQ(g_options.index, c.index);
    EXPECT_EQ(g_options.key, c.key);
  }
}

// ---- TVCAM ------------------------------------------------------------------------------------

std::vector<int32_t> g_tvcam_answers;   // the host's answer for index 0, 1, ...; 0 past the end
std::vector<int> g_tvcam_asked;

int32_t AnswerTvcam(void*, int index) {
  g_tvcam_asked.push_back(index);
  return index < static_cast<int>(g_tvcam_answers.size()) ? g_tvcam_answers[index] : 0;
}

TEST_F(Bridges, TvcamEnumerationStopsAtTheFirstZero) {
  TVCAMCallbacks table = EmptyTable<TVCAMCallbacks>();
  table.GetOrigin = &AnswerTvcam;
  table.GetData = &AnswerTvcam;
  InstallCallbacks_TVCAM(&table);

  struct Case {
    std::vector<int32_t> answers;
    int expected_count;
  };
  // Any non-zero 32-bit answer is true, also one whose low byte is zero.
  const Case cases[] = {
      {{0, 1, 1}, 0},
      {{1, 0x100, -1, 0, 1}, 3},
      {{7, 7}, 2},
  };
  for (bool (*get)(void*, int) : {&TVCAMGetOrigin, &TVCAMGetData}) {
    for (const Case& c : cases) {
      g_tvcam_answers = c.answers;
      g_tvcam_asked.clear();
      unsigned char record[92];
      int count = 0;
      while (get(record, count)) ++count;
      EXPECT_EQ(count, c.expected_count);
      std::vector<int> expected_asked;
      for (int i = 0; i <= c.expected_count; ++i) expected_asked.push_back(i);
      EXPECT_EQ(g_tvcam_asked, expected_asked);
    }
  }
}

// ---- GHOST ------------------------------------------------------------------------------------

int g_ghost_claimed = 0;

TEST_F(Bridges, GhostLineCountStaysInsideTheCallersBuffer) {
  GHOSTCallbacks table = EmptyTable<GHOSTCallbacks>();
  table.GhostGetLineData = [](void*, int) { return g_ghost_claimed; };
  table.GhostGetLineTime = [] { return 92.5f; };
  InstallCallbacks_GHOST(&table);

  struct Case {
    int claimed, capacity, expected;
  };
  const Case cases[] = {
      {7, 2400, 7}, {2400, 2400, 2400}, {2405, 2400, 2400}, {-3, 2400, 0}, {0, 2400, 0}};
  unsigned char points[24];
  for (const Case& c : cases) {
    g_ghost_claimed = c.claimed;
    EXPECT_EQ(GHOSTGhostGetLineData(points, c.capacity), c.expected) << c.claimed;
  }
  EXPECT_EQ(GHOSTGhostGetLineTime(), 92.5f);
}

// ---- Pass-through of the other thin operations -------------------------------------------------

std::vector<std::string> g_seen;

// Small whole values as one digit each, in argument order.
std::string Digits(std::initializer_list<float> values) {
  std::string digits;
  for (float v : values) digits += static_cast<char>('0' + static_cast<int>(v));
  return digits;
}

TEST_F(Bridges, WrappersPassArgumentsAndResultsUnchanged) {
  CARDATACallbacks cardata = EmptyTable<CARDATACallbacks>();
  cardata.WorldGetSetupByCarNumber = [](float* d, int car) {
    d[48] = 1.5f;
    g_seen.push_back("setup " + std::to_string(car));
  };
  cardata.WorldGetUpgradesByCarNumber = [](float* d, int car) {
    d[16] = 2.5f;
    g_seen.push_back("upgrades " + std::to_string(car));
  };
  CONTROLCallbacks control = EmptyTable<CONTROLCallbacks>();
  control.ControlGet = [](int number, int controller) {
    g_seen.push_back("get " + std::to_string(number) + " " + std::to_string(controller));
    return reinterpret_cast<ControlHandle>(0x1234);
  };
  control.ControlReadAnalog = [](ControlHandle h) {
    return h == reinterpret_cast<ControlHandle>(0x1234) ? 0.625f : -1.0f;
  };
  control.ControlIsDigital = [](ControlHandle) { return true; };
  control.ControlReadDigital = [](ControlHandle) { return false; };
  control.ControlExists = [](ControlHandle) { return true; };
  control.ControlSetRumbleForce = [](int c, float a, float b, float d, float e, float f, float g) {
    g_seen.push_back("rumble " + std::to_string(c) + " " + Digits({a, b, d, e, f, g}));
  };
  control.ControlSetForceFeedback = [](int c, float a, float b, float d) {
    g_seen.push_back("ff " + std::to_string(c) + " " + Digits({a, b, d}));
  };
  control.ControlClearForces = [](int c) { g_seen.push_back("clear " + std::to_string(c)); };
  EVENTCallbacks event = EmptyTable<EVENTCallbacks>();
  event.EventSendViewport = [](int viewport, int e) {
    g_seen.push_back("event " + std::to_string(viewport) + " " + std::to_string(e));
  };
  RECORDCallbacks record = EmptyTable<RECORDCallbacks>();
  record.RecordGetBestLapTime = [](int which) { return which == 0 ? 28.75f : -1.0f; };
  InstallCallbacks_CARDATA(&cardata);
  InstallCallbacks_CONTROL(&control);
  InstallCallbacks_EVENT(&event);
  InstallCallbacks_RECORD(&record);
  g_seen.clear();

  float setup[49] = {};
  float upgrades[18] = {};
  CARDATAWorldGetSetupByCarNumber(setup, 43);
  CARDATAWorldGetUpgradesByCarNumber(upgrades, 43);
  EXPECT_EQ(setup[48], 1.5f);
  EXPECT_EQ(upgrades[16], 2.5f);
  ControlHandle handle = CONTROLControlGet(9, 1);
  EXPECT_EQ(CONTROLControlReadAnalog(handle), 0.625f);
  EXPECT_TRUE(CONTROLControlIsDigital(handle));
  EXPECT_FALSE(CONTROLControlReadDigital(handle));
  EXPECT_TRUE(CONTROLControlExists(handle));
  CONTROLControlSetRumbleForce(2, 1, 2, 3, 4, 5, 6);
  CONTROLControlSetForceFeedback(3, 7, 8, 9);
  CONTROLControlClearForces(1);
  EVENTEventSendViewport(1, 6);
  EXPECT_EQ(RECORDRecordGetBestLapTime(0), 28.75f);
  const std::vector<std::string> expected = {
      "setup 43", "upgrades 43", "get 9 1", "rumble 2 123456", "ff 3 789", "clear 1", "event 1 6"};
  EXPECT_EQ(g_seen, expected);
}

// ---- Debug shapes -----------------------------------------------------------------------------

std::vector<std::pair<uint32_t, std::array<Vector3D, 3>>> g_triangles;

void InstallTriangleRecorder() {
  GFXCallbacks table = EmptyTable<GFXCallbacks>();
  table.AddTriangle = [](uint32_t colour, const PhysVec3* a, const PhysVec3* b, const PhysVec3* c) {
    g_triangles.push_back({colour, {Vector3D(a->x, a->y, a->z), Vector3D(b->x, b->y, b->z),
                                    Vector3D(c->x, c->y, c->z)}});
  };
  InstallCallbacks_GFX(&table);
  g_triangles.clear();
}

void ExpectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t BLACK = 0xFF000000u;

TEST_F(Bridges, PyramidBaseFollowsTheUpVectorChoice) {
  InstallTriangleRecorder();
  // Apex at the origin, height 1: base corner 1 = -dir + row 0, corner 2 = -dir + row 1, with
  // rows 0 and 1 of length 0.5 from up = (0, 0, 1) for nearly vertical dirs, else (0, 1, 0).
  struct Case {
    Vector3D dir;
    Vector3D row0, row1;
  };
  const Case cases[] = {
      {{0, 1, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}},   // up (0, 0, 1)
      {{0.005f, -1, 0.005f},                      // up (0, 0, 1)
       {0.49999375f, 0.0024999688f, 0},
       {-1.25e-5f, 0.0024999f, 0.49999375f}},
      {{1, 0, 0}, {0, 0, -0.5f}, {0, 0.5f, 0}},   // up (0, 1, 0)
  };
  for (const Case& c : cases) {
    g_triangles.clear();
    PGFXDrawPyramid(ZERO_VECTOR, c.dir, 1.0f, RED);
    ASSERT_EQ(g_triangles.size(), 6u);
    Vector3D base;
    Vector3D::Scale(base, c.dir, -1.0f);
    Vector3D row0, row1;
    Vector3D::Sub(row0, g_triangles[0].second[1], base);
    Vector3D::Sub(row1, g_triangles[0].second[2], base);
    ExpectNear(row0, c.row0);
    ExpectNear(row1, c.row1);

    Matrix3 basis;
    BuildBasisFromDirection(c.dir, basis);
    EXPECT_EQ(basis.row[2].x, c.dir.x);   // row 2 is dir itself, not normalised
    EXPECT_EQ(basis.row[2].y, c.dir.y);
    EXPECT_EQ(basis.row[2].z, c.dir.z);
  }
}

TEST_F(Bridges, PyramidSendsSixTrianglesInItsVertexOrder) {
  InstallTriangleRecorder();
  const Vector3D top(1, 2, 3);
  PGFXDrawPyramid(top, Vector3D(1, 0, 0), 2.0f, RED);
  // Base centre (-1, 2, 3); rows 0 and 1 of dir (1, 0, 0) are (0, 0, -0.5) and (0, 0.5, 0).
  const Vector3D p[5] = {top, {-1, 2, 2.5f}, {-1, 2.5f, 3}, {-1, 2, 3.5f}, {-1, 1.5f, 3}};
  const int order[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 3, 2}, {1, 4, 3}};
  ASSERT_EQ(g_triangles.size(), 6u);
  for (int t = 0; t < 6; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(g_triangles[t].first, RED);
    for (int v = 0; v < 3; ++v) ExpectNear(g_triangles[t].second[v], p[order[t][v]]);
  }
}

TEST_F(Bridges, BeamSendsTwelveTrianglesCapsFirstThenSides) {
  InstallTriangleRecorder();
  PGFXDrawBeam2(Vector3D(0, 0, 0), Vector3D(0, 0, 10), 2.0f, RED, BLACK);
  // Corner k (k + 4 at the far end): x = +1 when bit 0 of k is set, y = +1 when bit 1 is.
  Vector3D corner[8];
  for (int k = 0; k < 8; ++k) corner[k] = Vector3D((k & 1) ? 1 : -1, (k & 2) ? 1 : -1, k < 4 ? 0 : 10);
  struct Triangle {
    uint32_t colour;
    int a, b, c;
  };
  const Triangle expected[12] = {
      {RED, 2, 3, 1},   {RED, 0, 2, 1},      // cap at a: quad (2, 3, 0, 1)
      {BLACK, 7, 6, 4}, {BLACK, 5, 7, 4},    // cap at b: quad (7, 6, 5, 4)
      {BLACK, 1, 5, 4}, {RED, 0, 1, 4},      // sides: quads (1, 5, 0, 4), (3, 7, 1, 5),
      {BLACK, 3, 7, 5}, {RED, 1, 3, 5},      //        (2, 6, 3, 7), (0, 4, 2, 6)
      {BLACK, 2, 6, 7}, {RED, 3, 2, 7},
      {BLACK, 0, 4, 6}, {RED, 2, 0, 6},
  };
  ASSERT_EQ(g_triangles.size(), 12u);
  for (int t = 0; t < 12; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(g_triangles[t].first, expected[t].colour);
    ExpectNear(g_triangles[t].second[0], corner[expected[t].a], 0.0f);
    ExpectNear(g_triangles[t].second[1], corner[expected[t].b], 0.0f);
    ExpectNear(g_triangles[t].second[2], corner[expected[t].c], 0.0f);
  }

  // One colour: the same twelve triangles, all in it.
  g_triangles.clear();
  PGFXDrawBeam(Vector3D(0, 0, 0), Vector3D(0, 0, 10), 2.0f, BLACK);
  ASSERT_EQ(g_triangles.size(), 12u);
  for (const auto& triangle : g_triangles) EXPECT_EQ(triangle.first, BLACK);
}

}  // namespace
