// The pit roads over a synthetic track given through scripted CL, PITINFO and VF tables: the
// pit masters the AI manager's begin builds (lanes, latitudes, lengths), scripted cars driven
// through the lanes (lane choice by time to the stall, following gaps, lane changes and the
// cars they slow, the release past the pit road's end), the NullMaster of pit road 0, reset.
#include "track/pit.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/bgpitinfo.h"
#include "core/bgrandom.h"
#include "core/bgscenario.h"
#include "drivers/ai.h"
#include "drivers/driver.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "support/null_proxy.h"
#include "support/recording_vf.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/bgilres.h"
#include "track/ideal.h"
#include "track/pitmaster.h"
#include "vehicle/localcar.h"

namespace {

// ---- The scripted track ---------------------------------------------------------------------
// A stadium driven anticlockwise: the bottom straight along +x from (0, 0) to (600, 0), half
// circles of 100 m. The pit road runs beside the bottom straight at z = -15 from x = 120 to 560
// (leaving the track near x = 100, rejoining near 580), its entry and exit lines cross it at
// x = 147 and x = 547, and its stalls stand 3 m further out (z = -18) every 10 m from x = 160.
// The pit road's line heads +x, so its lateral axis points to -z: the stalls lie at +3 m and
// the lanes, with "pit_side" -1, step from them toward the track.

constexpr float PI = 3.14159265f;
constexpr float STRAIGHT = 600.0f;
constexpr float RADIUS = 100.0f;
constexpr float PIT_Z = -15.0f;
constexpr float STALL_Z = -18.0f;
constexpr float ENTRY_X = 147.0f;
constexpr float EXIT_X = 547.0f;

struct ScriptedTrack {
  std::vector<CLNode> path[3];
  PhysVec2 sf[2];
  std::vector<PhysVec2> stalls;
};
ScriptedTrack g_track;

int CountNodes(int path) { return static_cast<int>(g_track.path[path].size()); }
int GetNodes(CLNode* dst, int path, int count) {
  for (int i = 0; i < count; ++i) dst[i] = g_track.path[path][i];
  return count;
}
void GetSFLine(PhysVec2* a, PhysVec2* b) {
  *a = g_track.sf[0];
  *b = g_track.sf[1];
}
void GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) {
  *location = {520, STALL_Z};
  *orientation = {1, 0};
  *pit = g_track.path[1].empty() ? 0 : 1;
}
void GetPitWall(PhysVec2* a, PhysVec2* b, int, int which) {
  const float x = which == 0 ? ENTRY_X : EXIT_X;
  *a = {x, -25};
  *b = {x, -8};
}
int GetStallCount() { return static_cast<int>(g_track.stalls.size()); }
void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) {
  *location = g_track.stalls[stall];
  *orientation = {1, 0};
}

// sf_x: where the start/finish line crosses the bottom straight; from x = 120 on it crosses
// the pit road as well.
void SetTrack(bool with_pit_road, bool with_stalls, float sf_x = 25.0f) {
  g_track = ScriptedTrack{};
  std::vector<CLNode>& track = g_track.path[0];
  for (float x = 0; x < STRAIGHT; x += 10) track.push_back({x, 0, 15});
  const int arc_steps = 32;
  for (int i = 0; i < arc_steps; ++i) {
    const float a = -PI / 2 + PI * i / arc_steps;
    track.push_back({STRAIGHT + RADIUS * std::cos(a), RADIUS + RADIUS * std::sin(a), 15});
  }
  for (float x = STRAIGHT; x > 0; x -= 10) track.push_back({x, 2 * RADIUS, 15});
  for (int i = 0; i < arc_steps; ++i) {
    const float a = PI / 2 + PI * i / arc_steps;
    track.push_back({RADIUS * std::cos(a), RADIUS + RADIUS * std::sin(a), 15});
  }
  g_track.sf[0] = {sf_x, sf_x >= 120 ? -30.0f : -8.0f};
  g_track.sf[1] = {sf_x, 10};
  if (!with_pit_road) return;
  std::vector<CLNode>& pit = g_track.path[1];
  pit.push_back({100, -3, 10});
  for (float x = 120; x <= 560; x += 10) pit.push_back({x, PIT_Z, 10});
  pit.push_back({580, -3, 10});
  if (with_stalls)
    for (float x = 160; x <= 500; x += 10) g_track.stalls.push_back({x, STALL_Z});
}

void InstallTrackHost() {
  test_support::InstallTrackLineTables({sizeof(CLCallbacks), BG_CALLBACKS_VERSION, &CountNodes, &GetNodes, &GetSFLine,
                                          &GetPacecarInfo, &GetPitWall},
                                         &GetStallCount, &GetStallLocOr);
}

// ---- Scripted cars --------------------------------------------------------------------------

// Race control's tracker of a scripted car: the test puts its latitude and distance.
struct ScriptedLine : CenterLine {
  void Put(float lat, float dist) {
    m_lat = lat;
    m_dist = dist;
  }
};

class ScriptedProxy : public test_support::NullDeityProxy {
 public:
  const DeityCarInfo* GetCarInfo() const override { return &m_info; }
  CenterLine* GetCenterLine() override { return &m_line; }

  ScriptedLine m_line;
  DeityCarInfo m_info{};
};

// Every notification the drivers got, as (car, code), in order.
std::vector<std::pair<int, int>>& Notifications() {
  static std::vector<std::pair<int, int>> list;
  return list;
}

struct RecordingDriver : NullDriver {
  explicit RecordingDriver(int number) : car(number) {}
  void Notify(int code) override { Notifications().push_back({car, code}); }
  int car;
};

// The tests link the library's objects, built without run-time type information; the car's
// fields are set through member pointers rather than a derived test class.
struct CarFields : Car {
  static constexpr auto number = &CarFields::m_number;
  static constexpr auto entry = &CarFields::m_entry;
  static constexpr auto speed = &CarFields::m_speed;
  static constexpr auto proxy = &CarFields::m_proxy;
};

constexpr int TEST_CARS = 6;
LocalCar* g_cars[TEST_CARS] = {};

std::string Tag(int car) {
  char tag[CAR_TAG_SIZE];
  return CarTag(car, tag, CAR_TAG_SIZE);
}

Car* FindTestCar(int number) { return number >= 0 && number < TEST_CARS ? g_cars[number] : nullptr; }

// ---- Fixture --------------------------------------------------------------------------------

using test_support::FakeTable;

class PitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    test_support::AddAISkillValues();
    InstallTrackHost();
    PitSetCarFinder(&FindTestCar);
    Notifications().clear();
    PhysicsSetTick(0);
    BGRandomInit(1234);
  }
  void TearDown() override {
    Stop();
    PitSetCarFinder(nullptr);
  }

  // The track and the AI table, then the AI manager's begin, which builds the pit roads.
  void Start(const FakeTable& extra_keys = {}, bool with_pit_road = true, bool with_stalls = true,
             float sf_x = 25.0f) {
    SetTrack(with_pit_road, with_stalls, sf_x);
    FakeTable ai{{"pit_speed", 45.0f},   // mph: 20 m/s
                 {"pit_side", -1.0f},
                 {"laps_per_tank", 40.0f},
                 {"pitlane_cnt1", 3.0f}};
    for (const auto& [key, value] : extra_keys) ai[key] = value;
    test_support::FakeVF().track_tables["AI"] = ai;
    BGPitInfoClearCachedData();
    test_support::LogLines().clear();
    // The random incidents' countdown scales with the wear factor, which is at least 1.
    const float wear_factor = 1.0f;
    std::memcpy(&PhysicsGetGameOpts()->words[GAMEOPTS_WORD_WEAR_FACTOR], &wear_factor,
                sizeof wear_factor);
    GuardedExport([&] {
      m_entries.num_cars = TEST_CARS;
      for (int i = 0; i < TEST_CARS; ++i) m_entries.car[i] = CarEntry{AI_CAR, i, 0, 0, 0};
      AIBegin(&m_entries, PhysicsGetGameOpts());
      for (int i = 0; i < TEST_CARS; ++i) m_proxy[i] = new ScriptedProxy;
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    m_started = true;
  }

  void Stop() {
    if (!m_started) return;
    m_started = false;
    for (int i = TEST_CARS - 1; i >= 0; --i) {
      if (g_cars[i] != nullptr) GuardedExport([&] { delete g_cars[i]; });
      g_cars[i] = nullptr;
    }
    GuardedExport([&] {
      for (ScriptedProxy*& p : m_proxy) {
        delete p;
        p = nullptr;
      }
      AIEnd();
      ScenarioEnd();
      BGILResFree();
    });
  }

  // Car `number` of the given kind, standing at latitude `lat` and normalised longitude
  // `nlon` of pit road 1, at `speed` m/s.
  LocalCar* MakeCar(int number, int kind = AI_CAR) {
    LocalCar* car = nullptr;
    GuardedExport([&] {
      car = new LocalCar(new ("RecordingDriver", NewTag{}) RecordingDriver(number));
    });
    car->*CarFields::number = number;
    (car->*CarFields::entry).kind = kind;
    car->*CarFields::proxy = m_proxy[number];
    g_cars[number] = car;
    return car;
  }
  void Put(int number, float lat, float nlon, float speed) {
    m_proxy[number]->m_line.Put(lat, Master().GetEntryLon() + nlon);
    g_cars[number]->*CarFields::speed = speed;
  }

  PitMaster& Master() { return *PitGetPitMaster(1); }
  PitCarInfo& Info(int car) { return Master().GetCarInfo(car); }
  int LaneOf(int car) { return Info(car).LaneIndex(); }
  float LaneLat(int lane) { return Master().GetLane(lane).lat; }
  // The stop target (m along the pit road's distance) of normalised longitude nlon.
  float StallLon(float nlon) { return Master().GetEntryLon() + nlon; }
  // The longitude of stall `stall` of the track (m along its pit road), as a driver that holds
  // its stall's index passes it.
  float LonOfStall(int stall) {
    const PitStall& s = BGILResGet()->stall.tab[stall];
    EXPECT_EQ(s.pit, 1);
    return s.lon;
  }

  void Tick() {
    GuardedExport([] {
      PitUpdate();
      PhysicsSetTick(PhysicsGetTick() + 1);
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  // Runs the body in a guarded call and expects the library to stay sound.
  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  struct LaneControl {
    float lat, speed, dt;
  };
  LaneControl Control(int car, float wanted_speed) {
    LaneControl c{-1234.0f, wanted_speed, -1.0f};
    Guarded([&] { Master().GetLaneControl(car, &c.lat, &c.speed, &c.dt); });
    return c;
  }

  test_support::UnitHeap m_heap{16ull << 20};
  EntryList m_entries{};
  ScriptedProxy* m_proxy[TEST_CARS] = {};
  bool m_started = false;
};

constexpr float STALL_LAT = 3.0f;                     // m, the stalls beside the pit-road line
constexpr float LANE_ZERO_LAT = STALL_LAT - 3.735f;   // side -1: toward the track

// ---- Construction ---------------------------------------------------------------------------

TEST_F(PitTest, LaneCountComesFromPitlaneCntClampedTo2To6) {
  struct Case {
    float pitlane_cnt;
    int lanes;
  } cases[] = {{-1, 2}, {0, 2}, {1, 2}, {3, 4}, {9, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitlane_cnt);
    Start({{"pitlane_cnt1", c.pitlane_cnt}});
    EXPECT_EQ(Master().GetLaneCount(), c.lanes);
    Stop();
  }
}

TEST_F(PitTest, LanesStepFromTheStallsTowardTheTrack) {
  Start({{"pit_offset1", 1.0f}});
  ASSERT_EQ(Master().GetLaneCount(), 4);
  EXPECT_NEAR(LaneLat(0), LANE_ZERO_LAT, 1e-3f);
  EXPECT_NEAR(LaneLat(1), LANE_ZERO_LAT - (1.0f + 3.125f), 1e-3f);
  EXPECT_NEAR(LaneLat(2), LaneLat(1) - 3.125f, 1e-4f);
  EXPECT_NEAR(LaneLat(3), LaneLat(2) - 3.125f, 1e-4f);
  float lat1 = 0;
  Guarded([&] { lat1 = PitGetMaster(1)->GetLane1Latitude(); });
  EXPECT_EQ(lat1, LaneLat(1));
  EXPECT_TRUE(Master().IsEntryClear());
}

TEST_F(PitTest, WithoutAStallLaneZeroFallsBackBesideThePitRoadLine) {
  Start({}, true, false);
  EXPECT_NE(test_support::JoinedLog().find("pit1: can't set lanezero offset properly"), std::string::npos);
  EXPECT_NEAR(LaneLat(0), 3.735f, 1e-4f);   // -side x 3.735
}

TEST_F(PitTest, PitLengthRunsFromEntryToExitAlsoAcrossTheStartFinishLine) {
  Start();
  const IdealLineRes* res = BGILResGet();
  const float entry = res->pit_ends[0].entry.dist, exit = res->pit_ends[0].exit.dist;
  EXPECT_NEAR(Master().GetPitLength(), exit - entry, 1e-3f);
  EXPECT_NEAR(Master().GetPitLength(), EXIT_X - ENTRY_X, 0.5f);
  EXPECT_NEAR(Master().Normalize(entry), 0.0f, 1e-3f);
  Stop();

  // The line crosses the pit road at x = 307: the entry lies before it, the exit after.
  Start({}, true, true, 307.0f);
  const float tracklen = Master().GetTrackLength();
  const float cross_entry = Master().GetEntryLon(), cross_exit = Master().GetExitLon();
  ASSERT_GT(cross_entry, cross_exit);
  EXPECT_NEAR(Master().GetPitLength(), cross_exit + tracklen - cross_entry, 1e-3f);
  EXPECT_NEAR(Master().GetPitLength(), EXIT_X - ENTRY_X, 0.5f);
  // A metre before the line and a metre after it are two metres apart.
  EXPECT_NEAR(Master().Normalize(1.0f) - Master().Normalize(tracklen - 1.0f), 2.0f, 1e-2f);
  EXPECT_NEAR(Master().Normalize(cross_exit), Master().GetPitLength(), 1e-2f);
}

// ---- The NullMaster, the module's guards ----------------------------------------------------

TEST_F(PitTest, PitRoadZeroIsTheNullMasterWhilePittingIsDisabled) {
  Start({{"can_pit", false}}, false);
  IPitMaster* null_master = nullptr;
  Guarded([&] { null_master = PitGetMaster(0); });
  ASSERT_NE(null_master, nullptr);
  float lat = 7.0f, speed = 8.0f, dt = 9.0f;
  Guarded([&] {
    null_master->MM(0, 10.0f, false);
    null_master->Occupy(0, 10.0f);
    null_master->DMM(0);
    null_master->GetLaneControl(0, &lat, &speed, &dt);
  });
  EXPECT_EQ(lat, 7.0f);
  EXPECT_EQ(speed, 8.0f);
  EXPECT_EQ(dt, 9.0f);
  EXPECT_FALSE(null_master->IsNearStopTarget(0));
  EXPECT_TRUE(null_master->IsAtLane1(0));
  EXPECT_TRUE(null_master->IsEntryClear());
  EXPECT_EQ(null_master->GetLane1Latitude(), 0.0f);
  EXPECT_EQ(PitGetPitMaster(1), nullptr);   // the track has no pit road
  EXPECT_FATAL(PitGetMaster(1), "master\\[pit-1\\]");
  EXPECT_FATAL(PitGetMaster(3), "pit > 0 && pit <= MAX_PITS");
}

TEST_F(PitTest, PitRoadZeroIsFatalWhilePittingIsAllowed) {
  Start();
  EXPECT_FATAL(PitGetMaster(0), "AIPermitPitZero\\(\\)");
  EXPECT_FATAL(PitBegin(), "!module_ok");
  EXPECT_FATAL({
    PitEnd();
    PitEnd();
  }, "\"module_ok\"");
}

// ---- Lanes and commands ---------------------------------------------------------------------

TEST_F(PitTest, ACarMovesOneLaneAtATimeTowardTheLaneItsTimeToTheStallAsks) {
  Start({{"prohibit_lane0_lon", 100.0f}});
  MakeCar(0);
  Put(0, LaneLat(3), 40.0f, 15.0f);
  Guarded([&] { Master().MM(0, StallLon(100.0f), false); });   // 60 m at 15 m/s: 4 s
  EXPECT_EQ(LaneOf(0), 3);
  Tick();
  EXPECT_EQ(LaneOf(0), 2);
  Tick();
  EXPECT_EQ(LaneOf(0), 1);
  Tick();
  EXPECT_EQ(LaneOf(0), 1);

  // 1.33 s from the stall the car wants lane 0, but not before prohibit_lane0_lon.
  Put(0, LaneLat(1), 90.0f, 15.0f);
  Guarded([&] { Master().DMM(0); });
  Guarded([&] { Master().MM(0, StallLon(110.0f), false); });
  Tick();
  EXPECT_EQ(LaneOf(0), 1);
  Put(0, LaneLat(1), 101.0f, 15.0f);
  Tick();
  EXPECT_EQ(LaneOf(0), 0);
}

TEST_F(PitTest, ALaneChangeSlidesTheLateralTargetOverTwoSeconds) {
  Start();
  MakeCar(0);
  Put(0, LaneLat(3), 40.0f, 15.0f);
  Guarded([&] { Master().MM(0, StallLon(130.0f), false); });   // 6 s from the stall: lane 2
  Tick();   // tick 0: joins lane 2 from lane 3
  ASSERT_EQ(LaneOf(0), 2);
  EXPECT_NEAR(Control(0, 20.0f).lat, LaneLat(3), 1e-4f);
  for (int i = 0; i < 59; ++i) {
    Put(0, LaneLat(3), 40.0f, 15.0f);
    PhysicsSetTick(PhysicsGetTick() + 1);
  }
  // 60 of 120 ticks into the slide.
  Guarded([&] { Master().Update(); });
  EXPECT_EQ(LaneOf(0), 2);
  EXPECT_NEAR(Control(0, 20.0f).lat, 0.5f * (LaneLat(3) + LaneLat(2)), 1e-3f);
}

TEST_F(PitTest, AFollowerKeepsACarLengthAndItsGapBehindTheCarAhead) {
  Start({{"pitlane_cnt1", 1.0f}});
  MakeCar(0);
  MakeCar(1);
  Put(0, LaneLat(1), 60.0f, 2.0f);
  Put(1, LaneLat(1), 45.0f, 15.0f);
  Guarded([&] {
    Master().MM(0, UnsetFloat(), false);
    Master().MM(1, UnsetFloat(), false);
  });
  Tick();
  ASSERT_EQ(LaneOf(0), 1);
  ASSERT_EQ(LaneOf(1), 1);
  const PitCarInfo& follower = Info(1);
  ASSERT_EQ(follower.cmd.cmd, TC_FOLLOW);
  // Fast, the gap beyond the car length is the random margin alone, 0.61..1.22 m.
  const float gap = 60.0f - CAR_LENGTH - follower.solver.obj[ClosingSolver::LEADER].l;
  EXPECT_GE(gap, 0.61f);
  EXPECT_LE(gap, 1.22f);
  EXPECT_NEAR(gap, follower.gap_margin, 1e-4f);
  EXPECT_LT(follower.cmd.value, 0.0f);
  // The front car drives free to a stop target beyond everything.
  EXPECT_EQ(Info(0).cmd.cmd, TC_STOPTARG);
  EXPECT_NEAR(Info(0).solver.obj[ClosingSolver::LEADER].l, Master().MaxLon() - CAR_LENGTH, 1e-2f);

  // The braking follower gets a lower speed to reach in 0.3 s; the leader keeps its own.
  const LaneControl slowed = Control(1, 20.0f);
  EXPECT_LT(slowed.speed, 15.0f);
  EXPECT_EQ(slowed.dt, 0.3f);
  EXPECT_NEAR(slowed.lat, LaneLat(1), 1e-4f);
  EXPECT_EQ(Control(0, 20.0f).speed, 20.0f);

  // Slow, the follower adds up to 1.525 m more.
  Put(1, LaneLat(1), 45.0f, 2.0f);
  Tick();
  const float slow_gap = 60.0f - CAR_LENGTH - Info(1).solver.obj[ClosingSolver::LEADER].l;
  EXPECT_NEAR(slow_gap, Info(1).gap_margin + 1.525f, 1e-3f);
}

TEST_F(PitTest, ACarLeavingALaneStillOccupiesItUntilItIsClearOfIt) {
  Start({{"pitlane_cnt1", 2.0f}});   // lanes 0, 1, 2
  MakeCar(0);
  Put(0, LaneLat(2), 40.0f, 10.0f);
  Guarded([&] { Master().MM(0, UnsetFloat(), false); });
  ASSERT_EQ(LaneOf(0), 2);
  Guarded([&] { Master().GetCarInfo(0).ntarg = Master().Normalize(StallLon(80.0f)); });
  Put(0, LaneLat(2), 40.0f, 10.0f);   // 4 s from the stall: lane 1
  Tick();
  ASSERT_EQ(LaneOf(0), 1);
  Lane& lane2 = Master().GetLane(2);
  Lane& lane1 = Master().GetLane(1);
  EXPECT_TRUE(lane2.cars.Contains(&Info(0)));
  EXPECT_TRUE(lane2.leaving.Contains(&Info(0)));
  EXPECT_TRUE(lane1.cars.Contains(&Info(0)));

  struct Step {
    float nlon, lat;
    bool still_in_lane2;
  } steps[] = {
      {45.0f, LaneLat(2) + 3.0f, true},    // across but only 5 m along
      {49.0f, LaneLat(2) + 2.0f, true},    // 9 m along but only 2 m across
      {50.0f, LaneLat(2) + 2.6f, false},   // 10 m along and 2.6 m across toward lane 1
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.nlon);
    Put(0, s.lat, s.nlon, 10.0f);
    Tick();
    EXPECT_EQ(lane2.cars.Contains(&Info(0)), s.still_in_lane2);
    EXPECT_EQ(lane2.leaving.Contains(&Info(0)), s.still_in_lane2);
    EXPECT_EQ(LaneOf(0), 1);
  }
}

TEST_F(PitTest, PullingOutInFrontOfACarSlowsItAndTheCarsCloseBehindIt) {
  Start({{"pitlane_cnt1", 1.0f}});   // lanes 0 and 1
  for (int i = 0; i < 3; ++i) MakeCar(i);
  // Cars 1 and 2 drive in lane 1; car 0 leaves its stall just ahead of car 1, slower.
  Put(1, LaneLat(1), 70.0f, 15.0f);
  Put(2, LaneLat(1), 55.0f, 15.0f);
  Put(0, LaneLat(0), 76.0f, 8.0f);
  Guarded([&] {
    Master().MM(1, UnsetFloat(), false);
    Master().MM(2, UnsetFloat(), false);
    Master().Occupy(0, StallLon(76.0f));
    Master().MM(0, UnsetFloat(), false);
  });
  Tick();
  EXPECT_EQ(LaneOf(0), 0) << "no room: car 1 would have to brake harder than 0.2 g";
  // Car 1 is capped toward car 0's speed, and car 2, 15 m behind it, shares the cap.
  const float cap = Min(15.0f - 0.8888889f, 8.0f + 0.2f * (15.0f - 8.0f));
  EXPECT_NEAR(Info(1).speed_cap, cap, 1e-4f);
  EXPECT_NEAR(Info(1).cap_blend, 0.4f, 1e-5f);
  EXPECT_NEAR(Info(2).speed_cap, cap, 1e-4f);
  EXPECT_NEAR(Info(2).cap_blend, 0.4f, 1e-5f);
  EXPECT_NEAR(Control(1, 20.0f).speed, 20.0f + (cap - 20.0f) * 0.4f, 1e-3f);
  // Once car 0 no longer asks for lane 1, the cap fades by a fifth each tick after the
  // first one without a refresh.
  Guarded([&] { Master().GetCarInfo(0).ntarg = 86.0f; });   // its stop 10 m ahead: lane 0
  Tick();
  EXPECT_NEAR(Info(1).cap_blend, 0.4f, 1e-5f);
  Tick();
  EXPECT_NEAR(Info(1).cap_blend, 0.32f, 1e-5f);
  EXPECT_NEAR(Control(1, 20.0f).speed, 20.0f + (cap - 20.0f) * 0.32f, 1e-3f);
}

TEST_F(PitTest, AParkedCarAheadBlocksLaneZeroForACarWithoutAStopTarget) {
  Start();
  MakeCar(0);
  MakeCar(1);
  Guarded([&] { Master().Occupy(1, StallLon(80.0f)); });
  EXPECT_EQ(LaneOf(1), 0);
  Put(0, LaneLat(1), 60.0f, 10.0f);
  Guarded([&] { Master().MM(0, UnsetFloat(), false); });
  PitCarInfo& p = Info(0);
  EXPECT_FALSE(Master().GetLane(0).CanEnter(&p, false));
  EXPECT_EQ(Info(1).cap_blend, 0.0f);   // nobody slowed
  EXPECT_EQ(p.cap_blend, 0.0f);
  Guarded([&] { p.ntarg = Master().Normalize(StallLon(70.0f)); });   // stopping short of it
  EXPECT_TRUE(Master().GetLane(0).CanEnter(&p, false));
}

TEST_F(PitTest, APlayerCarWithAFreeLaneTakesTheLaneNearestItEvenTwoLanesAway) {
  Start();
  MakeCar(0, PLAYER_CAR);
  Put(0, LaneLat(1), 60.0f, 10.0f);
  Guarded([&] { Master().MM(0, UnsetFloat(), true); });
  ASSERT_EQ(LaneOf(0), 1);
  Put(0, LaneLat(3) + 0.2f, 61.0f, 10.0f);
  Tick();
  EXPECT_EQ(LaneOf(0), 3);
  bool at_lane1 = true;
  Guarded([&] { at_lane1 = Master().IsAtLane1(0); });
  EXPECT_FALSE(at_lane1) << "two lanes beyond lane 1";
}

TEST_F(PitTest, ACarStoppingInItsStallIsNearItsTargetAndStopsThere) {
  Start();
  MakeCar(0);
  Put(0, LaneLat(0), 80.0f, 12.0f);
  Guarded([&] { Master().MM(0, StallLon(100.0f), false); });
  bool near = true;
  Guarded([&] { near = Master().IsNearStopTarget(0); });
  EXPECT_FALSE(near) << "20 m before the stall";
  Put(0, LaneLat(0), 90.0f, 12.0f);   // 10 m: within 10.668 m + pit_turnin 5 m
  Tick();
  Guarded([&] { near = Master().IsNearStopTarget(0); });
  EXPECT_TRUE(near);
  Tick();
  ASSERT_EQ(LaneOf(0), 0);
  EXPECT_EQ(Info(0).cmd.cmd, TC_STOPTARG);
  EXPECT_NEAR(Info(0).solver.obj[ClosingSolver::LEADER].l, 100.0f, 1e-3f);
  EXPECT_LT(Control(0, 20.0f).speed, 12.0f);

  // Parked: lane control is a driver's misuse that is only logged; the outputs stay as given.
  Guarded([&] {
    Master().DMM(0);
    Master().Occupy(0, StallLon(100.0f));
  });
  test_support::LogLines().clear();
  float lat = 0.25f, speed = 1.0f, dt = 0.5f;
  Guarded([&] { Master().GetLaneControl(0, &lat, &speed, &dt); });
  EXPECT_FALSE(BGIsDLLFailed());
  EXPECT_NE(test_support::JoinedLog().find("but was parked? Seems like weird bug."), std::string::npos);
  EXPECT_EQ(lat, 0.25f);
  EXPECT_EQ(speed, 1.0f);
  EXPECT_EQ(dt, 0.5f);
}

TEST_F(PitTest, ACarPastItsStopTargetForMoreThanFiveSecondsLosesIt) {
  Start();
  MakeCar(0);
  Put(0, LaneLat(1), 120.0f, 3.0f);
  PhysicsSetTick(0);
  Guarded([&] { Master().MM(0, StallLon(100.0f), false); });
  Tick();
  EXPECT_TRUE(Info(0).HasStopTarget());
  PhysicsSetTick(6 * 60);   // 6 s
  Tick();
  EXPECT_FALSE(Info(0).HasStopTarget());
  EXPECT_NE(test_support::JoinedLog().find("pit: I have detected that car " + Tag(0) + " is a loser."),
            std::string::npos);
}

TEST_F(PitTest, ACarParkedWhileStillDrivingLeavesItsDrivingLanesForItsStall) {
  Start({{"pitlane_cnt1", 2.0f}});   // lanes 0, 1, 2
  for (int i = 0; i < 3; ++i) MakeCar(i);
  // Car 0 changes from lane 2 to lane 1, so both lanes list it; then car 1 follows it in
  // lane 1 and car 2 in lane 2.
  Put(0, LaneLat(2), 40.0f, 10.0f);
  Guarded([&] { Master().MM(0, StallLon(80.0f), false); });   // 4 s from the stall: lane 1
  Tick();
  Put(1, LaneLat(1), 25.0f, 10.0f);
  Put(2, LaneLat(2), 28.0f, 10.0f);
  Guarded([&] {
    Master().MM(1, UnsetFloat(), false);
    Master().MM(2, UnsetFloat(), false);
  });
  Tick();
  Lane& lane1 = Master().GetLane(1);
  Lane& lane2 = Master().GetLane(2);
  ASSERT_TRUE(lane1.cars.Contains(&Info(0)));
  ASSERT_TRUE(lane2.leaving.Contains(&Info(0)));
  ASSERT_EQ(Info(1).cmd.cmd, TC_FOLLOW);
  ASSERT_EQ(Info(2).cmd.cmd, TC_FOLLOW);

  // The driver parks it at its stall (stall 7, x = 230) without ending the management first.
  Guarded([&] { Master().Occupy(0, LonOfStall(7)); });
  EXPECT_EQ(Info(0).state, PARKED);
  EXPECT_EQ(LaneOf(0), 0);
  EXPECT_NEAR(Info(0).nlon, 230.0f - ENTRY_X, 0.5f) << "the stall's place along the pit road";
  EXPECT_TRUE(Master().GetLane(0).cars.Contains(&Info(0)));
  for (Lane* lane : {&lane1, &lane2}) {
    SCOPED_TRACE(lane->index);
    EXPECT_FALSE(lane->cars.Contains(&Info(0)));
    EXPECT_FALSE(lane->leaving.Contains(&Info(0)));
  }
  // No car follows it there any more: each is the front car of its lane.
  Tick();
  for (int car : {1, 2}) {
    SCOPED_TRACE(car);
    EXPECT_EQ(Info(car).cmd.cmd, TC_STOPTARG);
    EXPECT_NEAR(Info(car).solver.obj[ClosingSolver::LEADER].l, Master().MaxLon() - CAR_LENGTH, 1e-2f);
  }
}

TEST_F(PitTest, AFollowerCreepingIntoTheCarAheadIsToldToStandNotToReverse) {
  Start({{"pitlane_cnt1", 1.0f}});   // lanes 0 and 1
  MakeCar(0);
  MakeCar(1);
  Put(0, LaneLat(1), 60.0f, 0.0f);   // standing
  Put(1, LaneLat(1), 56.0f, 1.0f);   // less than a car length behind it, still rolling
  Guarded([&] {
    Master().MM(0, UnsetFloat(), false);
    Master().MM(1, UnsetFloat(), false);
  });
  float unlimited = 0.0f;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Tick();
    ASSERT_EQ(Info(1).cmd.cmd, TC_FOLLOW);
    unlimited = Info(1).speed + 0.3f * Info(1).accel_avg.Mean();
    const LaneControl c = Control(1, 20.0f);
    EXPECT_EQ(c.speed, Max(0.0f, unlimited));
    EXPECT_EQ(c.dt, 0.3f);
  }
  EXPECT_LT(unlimited, 0.0f) << "the braking would have asked for a speed below standstill";
}

TEST_F(PitTest, ACarReversingOutOfItsStallCapsTheCarBehindAtStandstill) {
  Start({{"pitlane_cnt1", 1.0f}});   // lanes 0 and 1
  MakeCar(0);
  MakeCar(1);
  Put(1, LaneLat(1), 70.0f, 15.0f);
  Put(0, LaneLat(0), 76.0f, -10.0f);   // backing out, wanting lane 1
  Guarded([&] {
    Master().MM(1, UnsetFloat(), false);
    Master().Occupy(0, StallLon(76.0f));
    Master().MM(0, UnsetFloat(), false);
  });
  // Toward a car at -10 m/s the cap would be -10 + 0.2 x 25 = -5 m/s; it stops at 0.
  ASSERT_LT(-10.0f + 0.2f * (15.0f - -10.0f), 0.0f);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Tick();
    ASSERT_EQ(LaneOf(0), 0);
    EXPECT_EQ(Info(1).speed_cap, 0.0f);
    const float blend = Info(1).cap_blend;
    const float speed = Control(1, 20.0f).speed;
    EXPECT_GE(speed, 0.0f);
    EXPECT_NEAR(speed, 20.0f * (1.0f - blend), 1e-3f);
  }
  EXPECT_GT(Info(1).cap_blend, 0.9f);
}

// ---- Release --------------------------------------------------------------------------------

TEST_F(PitTest, CarsPastThePitRoadsEndAreReleasedOnceFurthestFirst) {
  Start();
  for (int i = 0; i < 4; ++i) MakeCar(i);
  const float end = Master().GetPitLength();
  for (int i = 0; i < 4; ++i) Put(i, LaneLat(1), end - 10.0f - i, 15.0f);
  Guarded([&] {
    for (int i = 0; i < 4; ++i) Master().MM(i, UnsetFloat(), false);
    Master().DMM(3);   // not managed: never released
  });
  Tick();
  EXPECT_TRUE(Notifications().empty());

  Put(0, LaneLat(1), end + 0.5f, 15.0f);
  Put(1, LaneLat(1), end + 2.0f, 15.0f);
  Put(3, LaneLat(1), end + 3.0f, 15.0f);
  Tick();
  EXPECT_EQ(Notifications(), (std::vector<std::pair<int, int>>{{1, 1006}, {0, 1006}}));

  Put(0, LaneLat(1), end + 5.0f, 15.0f);
  Put(1, LaneLat(1), end + 6.0f, 15.0f);
  Put(2, LaneLat(1), end + 1.0f, 15.0f);
  Tick();
  Tick();
  EXPECT_EQ(Notifications(), (std::vector<std::pair<int, int>>{{1, 1006}, {0, 1006}, {2, 1006}}));
}

TEST_F(PitTest, AForgottenCarIsInNoLaneAndNoLongerReleased) {
  Start();
  MakeCar(0);
  const float end = Master().GetPitLength();
  Put(0, LaneLat(1), end - 5.0f, 15.0f);
  Guarded([&] { Master().MM(0, UnsetFloat(), false); });
  Tick();
  Guarded([&] { PitForgetCar(0); });
  EXPECT_EQ(LaneOf(0), -1);
  EXPECT_EQ(Info(0).state, UNMANAGED);
  Put(0, LaneLat(1), end + 5.0f, 15.0f);
  Tick();
  EXPECT_TRUE(Notifications().empty());
  for (int i = 0; i < Master().GetLaneCount(); ++i) EXPECT_EQ(Master().GetLane(i).cars.Count(), 0);
}

// ---- Reset and misuse -----------------------------------------------------------------------

TEST_F(PitTest, ResetLeavesNoCarManagedAndLaneControlManagesOnTheSpot) {
  Start();
  for (int i = 0; i < 3; ++i) MakeCar(i);
  Put(0, LaneLat(2), 30.0f, 10.0f);
  Put(1, LaneLat(1), 40.0f, 10.0f);
  Guarded([&] {
    Master().MM(0, StallLon(200.0f), false);
    Master().MM(1, UnsetFloat(), false);
    Master().Occupy(2, StallLon(120.0f));
  });
  Tick();
  Guarded([] { PitResetAll(); });
  for (int i = 0; i < TEST_CARS; ++i) {
    EXPECT_EQ(Info(i).state, UNMANAGED) << i;
    EXPECT_EQ(Info(i).lane, nullptr) << i;
    EXPECT_GE(Info(i).gap_margin, 0.61f);
    EXPECT_LE(Info(i).gap_margin, 1.22f);
  }
  for (int i = 0; i < Master().GetLaneCount(); ++i) EXPECT_EQ(Master().GetLane(i).cars.Count(), 0);
  EXPECT_TRUE(Master().IsEntryClear());

  // Lane control for an unmanaged car manages it, in the lane nearest it from lane 1 on.
  Put(0, LaneLat(0), 30.0f, 10.0f);
  test_support::LogLines().clear();
  Control(0, 20.0f);
  EXPECT_EQ(test_support::LogLines().front(), "pit: auto-managing car " + Tag(0) + ".");
  EXPECT_EQ(Info(0).state, DRIVING);
  EXPECT_EQ(LaneOf(0), 1);
  EXPECT_FALSE(Info(0).HasStopTarget());
  Tick();
  EXPECT_NEAR(Control(0, 20.0f).lat, LaneLat(1), 1e-4f);
}

TEST_F(PitTest, MisusesThatThePitRoadToleratesOnlyLog) {
  Start();
  MakeCar(0);
  Put(0, LaneLat(1), 30.0f, 10.0f);
  test_support::LogLines().clear();
  Guarded([&] {
    Master().DMM(0);
    Master().MM(0, UnsetFloat(), false);
    Master().MM(0, UnsetFloat(), false);
    Master().DMM(0);
    Master().Occupy(0, StallLon(100.0f));
    Master().DMM(0);
  });
  const std::vector<std::string> expected{
      "PitMaster::DMM(" + Tag(0) + ") Car is not managed",
      "PitMaster:MM(" + Tag(0) + "): Car is already managed",
      "PitMaster::DMM(" + Tag(0) + ") Car was parked.",
  };
  std::vector<std::string> lines;
  for (const std::string& line : test_support::LogLines())
    if (line != "\r\n") lines.push_back(line);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Info(0).state, PARKED);
  EXPECT_EQ(LaneOf(0), 0);
  EXPECT_EQ(Master().GetLane(1).cars.Count(), 0);
}

TEST_F(PitTest, EntryIsClearOnceAnEntrysSpacingAtPitSpeedHasPassed) {
  Start();
  PhysicsSetTick(0);
  Tick();
  EXPECT_FALSE(Master().IsEntryClear()) << "5.029 m at 20 m/s: 0.25 s";
  PhysicsSetTick(16);   // 0.267 s
  Tick();
  EXPECT_TRUE(Master().IsEntryClear());
}

// ---- Small parts ----------------------------------------------------------------------------

TEST(PitRunningAverage, TheNewestValueCountsTwice) {
  RunningAverage<6> avg;
  avg.Clear();
  avg.Push(1);
  avg.Push(2);
  avg.Push(3);
  const float expected[6] = {3, 3, 2, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(avg.sample[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(avg.Mean(), 1.5f);
}

TEST(PitCommands, AFollowCommandReplacesFreeButFreeReplacesFollowOnlyWhenLower) {
  PitCarInfo ahead{}, p{};
  ahead.nlon = 30.0f;
  ahead.speed = 5.0f;
  p.nlon = 10.0f;
  p.speed = 10.0f;
  p.gap_margin = 1.0f;

  p.cmd.cmd = TC_INVALID;
  p.Offer(CarCommand::Free());
  EXPECT_EQ(p.cmd.cmd, TC_FREE);
  EXPECT_EQ(p.cmd.value, 39.24f);
  p.Offer(CarCommand::Follow(&ahead));
  EXPECT_EQ(p.cmd.cmd, TC_FOLLOW);
  const float follow = p.cmd.value;
  EXPECT_LT(follow, 39.24f);
  p.Offer(CarCommand::Free());
  EXPECT_EQ(p.cmd.cmd, TC_FOLLOW) << "39.24 is not below the follow value";
  EXPECT_EQ(p.cmd.value, follow);
  p.Offer(CarCommand::Stop());
  EXPECT_EQ(p.cmd.cmd, TC_STOP);
  EXPECT_EQ(p.cmd.value, -39.24f);
}

TEST(PitCommands, ABrokenCommandIsFatal) {
  PitCarInfo p{};
  EXPECT_FATAL(p.Evaluate(CarCommand{7, 0.0f, nullptr}), "Unrecognized CarCommand: 7");
  EXPECT_FATAL(p.Evaluate(CarCommand::StopAt(UnsetFloat())), "IsReal\\(c.stoptarg\\)");
  EXPECT_FATAL(p.Evaluate(CarCommand::Follow(nullptr)), "c.ahead_car != NULL");
}

}  // namespace
