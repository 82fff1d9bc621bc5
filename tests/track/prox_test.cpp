// The proximity table from scripted car states (each object's latitude, longitude, speeds and
// path bits written straight into its record): the pair rules (side by side, following,
// closing, out of range, other path, across the start/finish line), the links of a full
// field, the two sorted lists, the view of a pair from either car, the viewport's cars ahead,
// the fatal checks, and the objects following race control's trackers on a scripted track.
#include "track/prox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/bgpitinfo.h"
#include "race/ndeity.h"
#include "sim/phystask.h"
#include "support/recording_vf.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/bgilres.h"
#include "track/ideal.h"
#include "track/idealres.h"
#include "vehicle/car.h"

namespace {

constexpr float TRACK_LEN = 2000.0f;   // m
constexpr uint8_t TRACK = ILSEG_ON_TRACK;
constexpr uint8_t PIT1 = ILSEG_PIT1;

// The text of a failed assertion of the table's module, as the fatal path logs it.
std::string ProxFatal(const std::string& escaped_text) {
  return "\\([0-9]+/prox\\)\r\n\t\"" + escaped_text + "\"";
}

struct CarState {
  float lat;        // m
  float lon;        // m along the track
  float lon_speed;  // m/s
  float lat_speed = 0.0f;
  uint8_t flags = TRACK;
};

// A global table of n objects over a 2000 m loop, for the life of the test.
class ProxTable : public ::testing::Test {
 protected:
  void Make(int n) {
    g_proxer = new ("Proxer", NewTag{}) Proxer(n, TRACK_LEN);
    table = g_proxer;
  }
  void TearDown() override {
    if (g_proxer != nullptr) ProxerDestroy();
  }
  void Place(int obj, const CarState& s) {
    ProxerObjInfo* info = table->GetObjInfo(obj);
    info->pos.Set(s.lat, s.lon);
    info->vel.Set(s.lat_speed, s.lon_speed);
    info->path_flags = s.flags;
  }
  // The objects in the order of one of obj's lists; -1 for the null entry.
  std::vector<int> Order(int obj, bool by_interest) {
    std::vector<int> out;
    for (int k = 0; k < table->GetObjectCount(); ++k) {
      const ProxerDelta* d = by_interest ? table->GetInterestingPair(obj, k) : table->GetNearestPair(obj, k);
      out.push_back(d == nullptr ? -1 : d->GetOther(obj));
    }
    return out;
  }

  test_support::UnitHeap heap{8ull << 20};
  Proxer* table = nullptr;
};

// ---- One pair ----

struct PairCase {
  const char* what;
  CarState a, b;            // objects 0 and 1
  float dl_y;               // m, b minus a after the wrap
  bool check, a_interesting, b_interesting;
  float contact_time;       // s; not read for side-by-side pairs
};

const PairCase PAIR_CASES[] = {
    {"side by side, overlapping 3 m, 2 m apart", {0, 100, 50}, {2, 103, 50}, 3, true, true, true, 123},
    {"overlapping but only 1 m apart sideways", {0, 100, 50}, {1, 103, 50}, 3, false, true, false, 8},
    {"20 m behind, not closing", {0, 100, 50}, {0, 120, 50}, 20, false, true, false, 8},
    {"20 m ahead, not closing", {0, 120, 50}, {0, 100, 50}, -20, false, false, true, 8},
    {"30 m behind, not closing", {0, 100, 50}, {0, 130, 50}, 30, false, false, false, 123},
    {"20 m behind, closing below 2 mph", {0, 100, 50.8f}, {0, 120, 50}, 20, false, true, false, 8},
    {"50 m behind closing at 10 m/s", {0, 100, 60}, {0, 150, 50}, 50, false, true, false, (50 - 5.334f) / 10},
    {"50 m ahead, the other closing at 10 m/s", {0, 150, 50}, {0, 100, 60}, -50, false, false, true,
     (50 - 5.334f) / 10},
    {"150 m behind closing at 10 m/s: 14 s away", {0, 100, 60}, {0, 250, 50}, 150, false, false, false, 123},
    {"2 m behind in line, closing at 5 m/s: already overlapping", {0, 100, 55}, {0.5f, 102, 50}, 2, false, true,
     false, (2 - 5.334f) / 5},
    {"20 m behind, one on pit road 1", {0, 100, 50, 0, PIT1}, {0, 120, 50}, 20, false, false, false, 123},
    {"side by side on different paths", {0, 100, 50, 0, PIT1}, {3, 101, 50}, 1, true, false, false, 123},
    {"pit road on the track surface and the track", {0, 100, 50, 0, PIT1 | TRACK}, {0, 120, 50}, 20, false, true,
     false, 8},
    {"3 m apart across the start/finish line", {0, TRACK_LEN - 1.5f, 50}, {0, 1.5f, 50}, 3, false, true, false, 8},
    {"the same, the other way round", {0, 1.5f, 50}, {0, TRACK_LEN - 1.5f, 50}, -3, false, false, true, 8},
};

TEST_F(ProxTable, PairRulesFromScriptedStates) {
  Make(2);
  for (const PairCase& c : PAIR_CASES) {
    SCOPED_TRACE(c.what);
    Place(0, c.a);
    Place(1, c.b);
    ProxerUpdateDeltas();
    const ProxerDelta& d = *table->GetPair(0, 1);
    EXPECT_NEAR(d.dl.y, c.dl_y, 1e-3f);
    EXPECT_FLOAT_EQ(d.dl.x, c.b.lat - c.a.lat);
    EXPECT_FLOAT_EQ(d.dv.y, c.b.lon_speed - c.a.lon_speed);
    EXPECT_NEAR(d.dist_sqr, d.dl.x * d.dl.x + d.dl.y * d.dl.y, 1e-2f);
    EXPECT_EQ(d.IsCheck(), c.check);
    EXPECT_EQ(d.IsInteresting(0), c.a_interesting);
    EXPECT_EQ(d.IsInteresting(1), c.b_interesting);
    if (c.check) {
      EXPECT_FLOAT_EQ(d.contact_time, 123.0f);
    } else {
      EXPECT_NEAR(d.GetContactTime(), c.contact_time, 1e-4f);
    }
  }
}

TEST_F(ProxTable, GapsAreSeenFromEitherCar) {
  Make(2);
  Place(0, {0.5f, 100, 50});
  Place(1, {-1.0f, 108, 45});
  ProxerUpdateDeltas();
  const ProxerDelta& d = *table->GetPair(1, 0);
  EXPECT_EQ(&d, table->GetPair(0, 1));
  EXPECT_FLOAT_EQ(d.GetLonGap(0), 8.0f);
  EXPECT_FLOAT_EQ(d.GetLonGap(1), -8.0f);
  EXPECT_TRUE(d.IsCloseAhead(0));
  EXPECT_FALSE(d.IsCloseAhead(1));
  EXPECT_FLOAT_EQ(d.GetDv(1).y, 5.0f);
  EXPECT_FLOAT_EQ(d.GetRawDv().y, -5.0f);
  EXPECT_EQ(d.GetOther(0), 1);
  EXPECT_EQ(d.GetOther(1), 0);
}

// ---- Links ----

TEST_F(ProxTable, AFullFieldLinksEveryPairOnceInEachList) {
  constexpr int N = 48;
  Make(N);
  ASSERT_EQ(table->edges(), 1128);
  // Pairs in dtab order (0,1), (0,2) ... (46,47), consecutive in memory.
  const ProxerDelta* first = table->GetPair(0, 1);
  int index = 0;
  for (int i = 0; i < N; ++i)
    for (int j = i + 1; j < N; ++j, ++index) {
      const ProxerDelta* d = table->GetPair(i, j);
      ASSERT_EQ(d, first + index);
      ASSERT_EQ(d, table->GetPair(j, i));
      ASSERT_EQ(d->a.idx, i);
      ASSERT_EQ(d->b.idx, j);
    }
  // Give every car a place so that both sorts reorder, then relink: object order again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> lon(0, TRACK_LEN);
  for (int k = 0; k < N; ++k) Place(k, {0, lon(rng), 50});
  ProxerUpdateDeltas();
  for (int k = 0; k < N; ++k) table->SortFor(k);
  ProxerReset();
  for (int k = 0; k < N; ++k) {
    for (bool by_interest : {false, true}) {
      std::vector<int> order = Order(k, by_interest);
      for (int j = 0; j < N; ++j) ASSERT_EQ(order[j], j == k ? -1 : j) << "car " << k;
    }
  }
}

TEST_F(ProxTable, OneObjectHasNoPairsAndOnlyTheNullEntry) {
  Make(1);
  EXPECT_EQ(table->edges(), 0);
  EXPECT_EQ(table->GetPair(0, 0), nullptr);
  ProxerUpdateDeltas();
  table->SortFor(0);
  EXPECT_EQ(table->GetNearestPair(0, 0), nullptr);
  EXPECT_EQ(table->GetInterestingPair(0, 0), nullptr);
}

// ---- Sorted lists ----

TEST_F(ProxTable, DistanceOrderPutsTheNullEntryLastAndKeepsTies) {
  Make(5);
  // Cars 1 and 3 are both 10 m from car 2; car 4 sits on car 0.
  const float lons[] = {100, 110, 120, 130, 100};
  for (int k = 0; k < 5; ++k) Place(k, {0, lons[k], 50});
  ProxerUpdateDeltas();
  EXPECT_EQ(Order(2, false), (std::vector<int>{0, 1, -1, 3, 4}));
  table->SortFor(2);
  EXPECT_EQ(Order(2, false), (std::vector<int>{1, 3, 0, 4, -1}));
  // Swap the two tied cars' places: still tied, so the previous order stands.
  Place(1, {0, 130, 50});
  Place(3, {0, 110, 50});
  ProxerUpdateDeltas();
  table->SortFor(2);
  EXPECT_EQ(Order(2, false), (std::vector<int>{1, 3, 0, 4, -1}));
}

TEST_F(ProxTable, DistanceOrderFollowsTheFieldTickAfterTick) {
  // Each re-sort must give what a stable sort of the previous order gives, ties included
  // (longitudes on a 1 m grid make many).
  constexpr int N = 24;
  Make(N);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> lon(0, 300);
  std::uniform_int_distribution<int> step(-3, 3);
  std::vector<float> lons(N);
  for (int k = 0; k < N; ++k) lons[k] = static_cast<float>(lon(rng));
  for (int round = 0; round < 30; ++round) {
    for (int k = 0; k < N; ++k) {
      if (round > 0) lons[k] = std::clamp(lons[k] + static_cast<float>(step(rng)), 0.0f, 300.0f);
      Place(k, {static_cast<float>(k % 3), lons[k], 50});
    }
    ProxerUpdateDeltas();
    for (int obj : {0, 13}) {
      std::vector<const ProxerDelta*> expected;
      for (int k = 0; k < N; ++k) expected.push_back(table->GetNearestPair(obj, k));
      std::stable_sort(expected.begin(), expected.end(), [](const ProxerDelta* x, const ProxerDelta* y) {
        if (x == nullptr || y == nullptr) return y == nullptr && x != nullptr;
        return x->dist_sqr < y->dist_sqr;
      });
      table->SortFor(obj);
      for (int k = 0; k < N; ++k) ASSERT_EQ(table->GetNearestPair(obj, k), expected[k]) << "round " << round;
    }
  }
}

TEST_F(ProxTable, InterestOrderRanksWhatMattersToTheCar) {
  Make(7);
  Place(0, {0, 100, 50});
  Place(1, {2, 102, 50});             // side by side
  Place(2, {0, 130, 20});             // 30 m ahead closing at 30 m/s: 0.82 s
  Place(3, {0, 120, 50});             // 20 m ahead, not closing: 8 s
  Place(4, {0.5f, 108, 50});          // 8 m ahead, close ahead: 8 s
  Place(5, {0, 90, 50});              // behind: the car ahead does not look back
  Place(6, {0, 110, 50, 0, PIT1});    // on pit road 1
  ProxerUpdateDeltas();
  table->SortFor(0);
  EXPECT_EQ(Order(0, true), (std::vector<int>{1, 4, 2, 3, 5, 6, -1}));
}

// ---- The view of a pair ----

TEST_F(ProxTable, ViewFromEitherCar) {
  Make(2);
  Place(0, {0, 100, 60});
  Place(1, {1.0f, 150, 50, 0.5f});
  ProxerUpdateDeltas();
  ProxerDelta* d = table->GetPair(0, 1);
  const ProxerView behind(d, 0);
  EXPECT_EQ(behind.p, d);
  EXPECT_EQ(behind.other, 1);
  EXPECT_TRUE(behind.interesting);
  EXPECT_FLOAT_EQ(behind.dl.y, 50.0f);
  EXPECT_FLOAT_EQ(behind.dv.y, -10.0f);
  EXPECT_FALSE(behind.IsCheck());
  const float t = (50 - 5.334f) / 10;
  EXPECT_NEAR(behind.GetContactTime(), t, 1e-4f);
  EXPECT_NEAR(behind.OtherLatAtContact(), 1.0f + 0.5f * t, 1e-4f);

  const ProxerView ahead(d, 1);
  EXPECT_EQ(ahead.other, 0);
  EXPECT_FALSE(ahead.interesting);
  EXPECT_FLOAT_EQ(ahead.dl.x, -1.0f);
  EXPECT_FLOAT_EQ(ahead.dl.y, -50.0f);
  EXPECT_FLOAT_EQ(ahead.dv.y, 10.0f);
  EXPECT_NEAR(ahead.OtherLatAtContact(), 0.0f, 1e-6f);
}

// ---- The viewport's cars ahead ----

struct AheadCase {
  const char* what;
  std::vector<CarState> cars;   // car 0 is the focus car
  std::vector<int> kinds;
  int focus;
  int first, second;
};

const AheadCase AHEAD_CASES[] = {
    {"same speed 10 m; too close at 2 m; closing too fast at 150 m; the pace car at 20 m",
     {{0, 500, 50}, {0, 510, 50}, {0, 502, 50}, {0, 650, 20}, {0, 520, 50}},
     {PLAYER_CAR, AI_CAR, AI_CAR, AI_CAR, PACE_CAR}, 0, 1, -1},
    {"two contenders, nearest first; a car behind does not count",
     {{0, 500, 50}, {1.5f, 560, 45}, {-2, 530, 55}, {0, 499, 50}},
     {PLAYER_CAR, AI_CAR, NETWORK_CAR, AI_CAR}, 0, 2, 1},
    {"the walk ends at the first car more than 200 m ahead, nearer or wider ones after it unseen",
     {{0, 500, 50}, {0, 700.5f, 50}, {25, 699, 50}},
     {PLAYER_CAR, AI_CAR, AI_CAR}, 0, -1, -1},
    {"a gap measured across the start/finish line",
     {{0, 1990, 50}, {0, 15, 50}, {0, 1900, 50}},
     {AI_CAR, AI_CAR, AI_CAR}, 0, 1, -1},
    {"a focus car standing still takes only cars that stand still",
     {{0, 500, 0}, {0, 510, 0.5f}, {0, 520, 0}},
     {PLAYER_CAR, AI_CAR, AI_CAR}, 0, 2, -1},
    {"a focus car outside the table", {{0, 500, 50}, {0, 510, 50}}, {PLAYER_CAR, AI_CAR}, 2, -1, -1},
};

TEST_F(ProxTable, AheadCarsForTheViewport) {
  for (const AheadCase& c : AHEAD_CASES) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.cars.size());
    Make(n);
    EntryList entries = {};
    entries.num_cars = n;
    for (int k = 0; k < n; ++k) {
      Place(k, c.cars[k]);
      entries.car[k].kind = c.kinds[k];
    }
    ProxerUpdateDeltas();
    if (c.focus < n) table->SortFor(c.focus);
    KZViewportInfo viewport = {};
    SetAheadCars(viewport, c.focus, entries);
    EXPECT_EQ(viewport.ahead[0], c.first);
    EXPECT_EQ(viewport.ahead[1], c.second);
    ProxerDestroy();
  }
}

// ---- Fatal checks ----

TEST_F(ProxTable, BrokenRulesAreFatal) {
  Make(3);
  EXPECT_FATAL(table->GetNearestPair(0, 3), ProxFatal("n < max_objs"));
  EXPECT_FATAL(table->GetInterestingPair(3, 0), ProxFatal("obj < max_objs"));
  EXPECT_FATAL(table->GetPair(-1, 0), ProxFatal("obj >= 0"));
  EXPECT_FATAL(table->GetPair(0, 1)->GetDl(2), ProxFatal("my_obj == a.idx \\|\\| my_obj == b.idx"));
  EXPECT_FATAL(ProxerView(nullptr, 0), ProxFatal("p"));
  EXPECT_FATAL(table->CompareDistance(nullptr, nullptr), ProxFatal("a \\|\\| b"));
  EXPECT_FATAL(Proxer(0, TRACK_LEN), ProxFatal("objs > 0"));

  Place(0, {0, 100, 50});
  Place(1, {2, 101, 50});
  ProxerUpdateDeltas();
  EXPECT_FATAL(table->GetPair(0, 1)->GetContactTime(), ProxFatal("!IsCheck\\(\\)"));
  EXPECT_FATAL(ProxerView(table->GetPair(0, 1), 1).OtherLatAtContact(), ProxFatal("!IsCheck\\(\\)"));

  // A longitude more than a loop and a half away is beyond one wrap.
  Place(2, {0, 100 + 1.6f * TRACK_LEN, 50});
  EXPECT_FATAL(ProxerUpdateDeltas(), ProxFatal("Abs\\(dtab\\[i\\]\\.dl\\.y\\) <= track_len/2"));

  ProxerDestroy();
  EXPECT_FATAL(ProxerUpdateDeltas(), ProxFatal("global"));
  EXPECT_FATAL(ProxerReset(), ProxFatal("global"));
  EXPECT_FATAL(Proxer::GetGlobal(), ProxFatal("global != NULL"));
}

// ---- Following race control's trackers ----

// A circle of radius 200 m driven anticlockwise from (0, 0), heading +x; the start/finish
// line crosses it at x = SF_X, between the first two nodes. No pit road.
constexpr float RADIUS = 200.0f;   // m
constexpr float SF_X = 5.0f;       // m
const float SF_ARC = RADIUS * std::asin(SF_X / RADIUS);   // m along the circle to the line
constexpr int CIRCLE_NODES = 126;  // about 10 m apart

std::vector<CLNode>& CircleNodes() {
  static std::vector<CLNode> nodes;
  return nodes;
}
int CountNodes(int path) { return path == 0 ? static_cast<int>(CircleNodes().size()) : 0; }
int GetNodes(CLNode* dst, int path, int count) {
  for (int i = 0; i < count && path == 0; ++i) dst[i] = CircleNodes()[i];
  return path == 0 ? count : 0;
}
void GetSFLine(PhysVec2* a, PhysVec2* b) {
  *a = {SF_X, -10};
  *b = {SF_X, 10};
}
void GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) {
  *location = {0, 0};
  *orientation = {1, 0};
  *pit = 0;
}
void GetPitWall(PhysVec2* a, PhysVec2* b, int, int) {
  *a = {0, 0};
  *b = {0, 0};
}
int GetStallCount() { return 0; }
void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int) {
  *location = {0, 0};
  *orientation = {1, 0};
}

// The ground point `metres` along the circle from its first node, `outside` metres beyond it.
Vector3D OnCircle(float metres, float outside) {
  const float a = metres / RADIUS;
  const float r = RADIUS + outside;
  return Vector3D(r * std::sin(a), 0.0f, RADIUS - r * std::cos(a));
}

// The tests link the library's objects, built without run-time type information; the car's
// fields are set through member pointers rather than a derived test class.
struct CarFields : Car {
  static constexpr auto number = &CarFields::m_number;
  static constexpr auto entry = &CarFields::m_entry;
};

class ProxOnTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    CircleNodes().clear();
    for (int i = 0; i < CIRCLE_NODES; ++i) {
      const Vector3D p = OnCircle(2 * 3.14159265f * RADIUS * i / CIRCLE_NODES, 0);
      CircleNodes().push_back({p.x, p.z, 15});
    }
    test_support::InstallTrackLineValues();
    test_support::InstallTrackLineTables({sizeof(CLCallbacks), BG_CALLBACKS_VERSION, &CountNodes, &GetNodes, &GetSFLine,
                                            &GetPacecarInfo, &GetPitWall},
                                           &GetStallCount, &GetStallLocOr);
    Guarded([&] {
      DeityCreate();
      for (int k = 0; k < 2; ++k) {
        cars[k].*CarFields::number = k;
        (cars[k].*CarFields::entry).kind = AI_CAR;
        DeityAddCar(&cars[k]);
      }
      ProxerCreate(2);
    });
  }
  void TearDown() override {
    GuardedExport([] {
      if (g_proxer != nullptr) ProxerDestroy();
      DeityDestroy();
      BGILResFree();
    });
  }
  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  // Both cars moved to track distances lon0 and lon1 (m past the start/finish line), out0 and
  // out1 metres outside the circle; race control's trackers follow, then the table: `reset` as a car's
  // first tick, else the per-tick refresh.
  void Tick(float lon0, float out0, float lon1, float out1, bool reset = false) {
    Frame f{};
    f.rotation.row[0] = Vector3D(1, 0, 0);
    f.rotation.row[1] = Vector3D(0, 1, 0);
    f.rotation.row[2] = Vector3D(0, 0, 1);
    f.origin = OnCircle(SF_ARC + lon0, out0);
    cars[0].SetFrameFromPX(f);
    f.origin = OnCircle(SF_ARC + lon1, out1);
    cars[1].SetFrameFromPX(f);
    Guarded([&] {
      DeityUpdateCars(0);
      for (int k = 0; k < 2; ++k) reset ? ProxerResetObj(k) : ProxerUpdateObj(k);
      ProxerUpdateDeltas();
    });
  }
  const CenterLine& Line(int car) { return *DeityGetCarProxy(car)->GetCenterLine(); }

  test_support::UnitHeap heap{16ull << 20};
  Car cars[2];
};

TEST_F(ProxOnTrack, ObjectsFollowTheirTrackersAndPairsWrapAtTheLine) {
  const float loop = Line(0).GetLoopLength(0);
  EXPECT_NEAR(loop, 2 * 3.14159265f * RADIUS, 2.0f);
  EXPECT_FLOAT_EQ(g_proxer->GetTrackLength(), loop);

  // First tick: positions taken, speeds zero.
  Tick(100, 1.0f, 120, -2.0f, true);
  for (int k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(g_proxer->GetObjPos(k).x, Line(k).GetLat()) << k;
    EXPECT_FLOAT_EQ(g_proxer->GetObjPos(k).y, Line(k).GetDistance()) << k;
    EXPECT_EQ(g_proxer->GetObjVel(k).x, 0.0f);
    EXPECT_EQ(g_proxer->GetObjVel(k).y, 0.0f);
    EXPECT_EQ(g_proxer->GetObjInfo(k)->path_flags, ILSEG_ON_TRACK);
  }
  EXPECT_NEAR(std::fabs(g_proxer->GetObjPos(0).x), 1.0f, 0.1f);   // the chords lie inside the circle
  EXPECT_NEAR(g_proxer->GetObjPos(0).y, 100.0f, 0.5f);
  EXPECT_NEAR(g_proxer->GetPair(0, 1)->GetLonGap(0), 20.0f, 0.2f);
  EXPECT_TRUE(g_proxer->GetPair(0, 1)->IsInteresting(0));

  // One tick later, car 0 moved 1 m along and 0.5 m out: the lateral speed is smoothed, the
  // speed along the line is the tracker's, the acceleration follows it at 0.8.
  const float lat_before = g_proxer->GetObjPos(0).x;
  Tick(101, 1.5f, 120, -2.0f);
  const float lat = Line(0).GetLat();
  EXPECT_NEAR(g_proxer->GetObjVel(0).x, 0.07f * (lat - lat_before) / SECONDS_PER_TICK, 1e-3f);
  EXPECT_FLOAT_EQ(g_proxer->GetObjVel(0).y, Line(0).GetLonSpeed());
  EXPECT_NEAR(g_proxer->GetObjVel(0).y, 1.0f / SECONDS_PER_TICK, 1.0f);
  EXPECT_NEAR(g_proxer->GetObjLonAccel(0), 0.8f * Line(0).GetLonSpeed() / SECONDS_PER_TICK, 1e-2f);

  // Car 1 just past the line, car 0 just short of it: 4 m apart, not a loop apart.
  Tick(loop - 2, 0, 2, 0, true);
  ASSERT_GT(g_proxer->GetObjPos(0).y, loop - 3);
  ASSERT_LT(g_proxer->GetObjPos(1).y, 3);
  EXPECT_NEAR(g_proxer->GetPair(0, 1)->GetLonGap(0), 4.0f, 0.2f);
  EXPECT_NEAR(g_proxer->GetPair(0, 1)->GetLonGap(1), -4.0f, 0.2f);
}

}  // namespace
