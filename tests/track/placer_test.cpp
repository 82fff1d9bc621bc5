// Grid and stall placement over the scripted stadium with a pit road beside the bottom straight,
// stalls along it and a tilted, scripted terrain: the place of every car kind by race mode,
// the rolling-start slots, the pace car's start, the single-car qualifying start, scenario
// starts, the ground frame and the draws each placement takes from the misc random stream.
#include "track/placer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bgpitinfo.h"
#include "core/bgrandom.h"
#include "core/bgscenario.h"
#include "core/bgterrain.h"
#include "drivers/ai.h"
#include "race/ndeity.h"
#include "race/qm.h"
#include "sim/physics.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/bgilres.h"
#include "track/ideal.h"
#include "vehicle/car.h"

namespace {

// ---- The scripted host ----------------------------------------------------------------------
// The stadium of scripted_track.h: the bottom straight runs +x along z = 0, the start/finish
// line crosses it at x = 202, the pit road runs beside it at z = -15 (x = 250 to 370), its exit
// line crosses it at x = 362. Stalls stand at z = -18 every 10 m from x = 270, facing +x; the
// host gives car n stall n + 2. The track's lateral axis on the bottom straight points to -z.

constexpr float STALL_Z = -18.0f;
constexpr float STALL_FIRST_X = 270.0f;
constexpr int STALL_COUNT = 9;
constexpr int STALL_OF_CAR_ZERO = 2;
constexpr float FLAG_OFFSET = 10.0f;     // m
constexpr float PIT_OVER = 1.5f;         // m
constexpr float PIT_SIDE = -1.0f;        // toward the pit road from the stalls
constexpr float PIT_SPEED = 20.0f;       // m/s: 45 mph
constexpr uint32_t SEED = 0x1234ABCDu;

// The ground: a gently tilted plane; the host answers `reported_normal` as its normal and has
// no ground for hole_min_x <= x <= hole_max_x.
struct ScriptedGround {
  float base = 1.0f, slope_x = 0.02f, slope_z = -0.01f;
  Vector3D reported_normal;
  float hole_min_x = 1e9f, hole_max_x = -1e9f;
  float Height(float x, float z) const { return base + slope_x * x + slope_z * z; }
  Vector3D TrueNormal() const {
    Vector3D n(-slope_x, 1.0f, -slope_z);
    return n.Normalize();
  }
};
ScriptedGround g_ground;

bool g_has_stalls = true;
bool g_pacecar_on_track = true;
bool g_pacecar_on_track_long_intro = true;

void InvalidateCookie(int* cookie) { *cookie = 0; }
bool TerrainQuery(TerrainResult* answer, const TerrainQuery* request) {
  if (request->x >= g_ground.hole_min_x && request->x <= g_ground.hole_max_x) return false;
  answer->cookie = 1;
  answer->height = g_ground.Height(request->x, request->z);
  answer->surface = 0;
  answer->normal[0] = g_ground.reported_normal.x;
  answer->normal[1] = g_ground.reported_normal.y;
  answer->normal[2] = g_ground.reported_normal.z;
  return true;
}

Vec2 StallLocation(int stall) { return Vec2(STALL_FIRST_X + 10.0f * stall, STALL_Z); }
int GetStallCount() { return g_has_stalls ? STALL_COUNT : 0; }
void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) {
  const Vec2 loc = StallLocation(stall);
  *location = {loc.x, loc.y};
  *orientation = {1, 0};
}
int GetStallForCar(int car) { return car + STALL_OF_CAR_ZERO; }
float GetFlagOffset() { return FLAG_OFFSET; }
bool DoesPacecarStartOnTrack(bool long_intro) {
  return long_intro ? g_pacecar_on_track_long_intro : g_pacecar_on_track;
}

void InstallHost() {
  static PITINFOCallbacks pitinfo{};
  pitinfo.size = sizeof pitinfo;
  pitinfo.version = BG_CALLBACKS_VERSION;
  pitinfo.PitInfoGetStallCount = &GetStallCount;
  pitinfo.PitInfoGetStallLocOr = &GetStallLocOr;
  pitinfo.PitInfoGetStallForCar = &GetStallForCar;
  pitinfo.PitInfoGetFlagOffset = &GetFlagOffset;
  pitinfo.PitInfoDoesPacecarStartOnTrack = &DoesPacecarStartOnTrack;
  InstallCallbacks_PITINFO(&pitinfo);
  static const TERRAINCallbacks terrain{sizeof(TERRAINCallbacks), BG_CALLBACKS_VERSION,
                                        &InvalidateCookie, &TerrainQuery, nullptr};
  InstallCallbacks_TERRAIN(&terrain);
}

// ---- The cars -------------------------------------------------------------------------------

// Car n of the race: 0 player, 1 AI, 2 network, 3 AI, 4 pace car, 5 ghost.
constexpr int CAR_KINDS[] = {PLAYER_CAR, AI_CAR, NETWORK_CAR, AI_CAR, PACE_CAR, GHOST_CAR};
constexpr int CAR_COUNT = 6;
constexpr int PACE_CAR_NUMBER = 4;
constexpr int GHOST_CAR_NUMBER = 5;

// The tests link the library's objects, built without run-time type information; the car's
// fields are set through member pointers rather than a derived test class.
struct CarFields : Car {
  static constexpr auto number = &CarFields::m_number;
  static constexpr auto entry = &CarFields::m_entry;
};

// ---- Expected values ------------------------------------------------------------------------

// The next `n` draws of stream 3 as a reference generator seeded like it gives them.
struct ReferenceStream {
  RanmarState state;
  ReferenceStream() { RanmarInit(&state, SEED); }
  float Draw(float min, float max) { return min + (max - min) * RanmarNext(&state); }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) RanmarNext(&state);
  }
  uint32_t Hash() const { return HashBytes(&state, sizeof state); }
};

// The ground direction a frame heads in: the level direction its X row is perpendicular to.
Vec2 HeadingOf(const Frame& f) {
  const Vector3D& x = f.rotation.row[0];
  Vec2 h(-x.z, x.x);
  if (h.x * f.rotation.row[2].x + h.y * f.rotation.row[2].z < 0) h.Set(-h.x, -h.y);
  return Vec2Normalize(h);
}
float AngleBetween(const Vec2& a, const Vec2& b) { return std::atan2(a.x * b.y - a.y * b.x, Vec2Dot(a, b)); }

void ExpectNear(const Vector3D& actual, const Vector3D& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void ExpectOrthonormal(const Frame& f) {
  const Matrix3& m = f.rotation;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Vector3D::Length(m.row[i]), 1.0f, 1e-5f) << "row " << i;
    EXPECT_NEAR(Vector3D::Dot(m.row[i], m.row[(i + 1) % 3]), 0.0f, 1e-5f) << "rows " << i;
  }
  Vector3D z;
  Vector3D::Cross(z, m.row[0], m.row[1]);
  ExpectNear(z, m.row[2], 1e-5f, "X x Y = Z");
}

// ---- Fixture --------------------------------------------------------------------------------

using test_support::FakeTable;

class PlacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ground = ScriptedGround{};
    g_ground.reported_normal = g_ground.TrueNormal();
    g_has_stalls = true;
    g_pacecar_on_track = g_pacecar_on_track_long_intro = true;
    m_saved_options = *PhysicsGetGameOpts();
    *PhysicsGetGameOpts() = GameOpts{};
    PhysicsSetTick(0);
    BGRandomInit(99);
  }
  void TearDown() override {
    Stop();
    *PhysicsGetGameOpts() = m_saved_options;
  }

  // The track (with or without its pit road), the AI table, the AI manager, race control with
  // every car registered, and the placer's world in `mode`.
  void Start(RaceMode mode, const FakeTable& extra_ai_keys = {}, bool pit_road = true) {
    test_support::ScriptedTrack& track = test_support::InstallScriptedTrack();
    track.pit_road = pit_road;
    InstallHost();
    FakeTable ai{{"pit_speed", 45.0f}, {"pit_side", PIT_SIDE}, {"pit_over", PIT_OVER},
                 {"laps_per_tank", 40.0f}, {"pitlane_cnt1", 3.0f}};
    for (const auto& [key, value] : extra_ai_keys) ai[key] = value;
    test_support::FakeVF().track_tables["AI"] = ai;
    BGPitInfoClearCachedData();
    // The random incidents' countdown scales with the wear factor, which is at least 1.
    const float wear_factor = 1.0f;
    std::memcpy(&PhysicsGetGameOpts()->words[GAMEOPTS_WORD_WEAR_FACTOR], &wear_factor,
                sizeof wear_factor);
    m_entries.num_cars = CAR_COUNT;
    for (int i = 0; i < CAR_COUNT; ++i) m_entries.car[i] = CarEntry{CAR_KINDS[i], i, 0, 0, 0};
    Guarded([&] {
      AIBegin(&m_entries, PhysicsGetGameOpts());
      m_line = new ("util_centerline", NewTag{}) CenterLine();
      DeityCreate();
      for (int i = 0; i < CAR_COUNT; ++i) {
        m_cars.push_back(std::make_unique<Car>());
        Car& car = *m_cars.back();
        car.*CarFields::number = i;
        (car.*CarFields::entry).kind = CAR_KINDS[i];
        DeityAddCar(&car);
      }
      // Qualifying places its cars by the current stage: every car together in a group stage.
      if (mode == RM_QUALIFY) {
        QualifyMasterConfig qualifying;
        qualifying.car_count = CAR_COUNT;
        qualifying.multi_round = 1;
        qualifying.track_type = TT_INTERMEDIATE;
        QMCreate(qualifying);
        QMStartSequence();
      }
    });
    m_world = PlacerWorld{mode, false, m_line, {0, -1, -1, -1}};
    PlacerSetWorld(&m_world);
    m_started = true;
  }

  void Stop() {
    if (!m_started) return;
    m_started = false;
    PlacerSetWorld(nullptr);
    GuardedExport([&] {
      QMDestroy();
      DeityDestroy();
      m_cars.clear();
      BGDelete(m_line);
      m_line = nullptr;
      AIEnd();
      ScenarioEnd();
      ScenarioReset();
      BGILResFree();
    });
  }

  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  // The full placement of car `number`, from a freshly seeded misc stream.
  PlaceInfo Place(int number) {
    return PlaceWith([&](PlaceInfo& info) { PlacerPlaceCar(info, number, CAR_KINDS[number]); });
  }
  template <class Body>
  PlaceInfo PlaceWith(Body&& body) {
    BGRandomSeed(RANDOM_STREAM_MISC, SEED);
    PlaceInfo info;
    info.Clear();
    Guarded([&] { body(info); });
    return info;
  }

  // Where a car stands in `stall`: beside it toward the pit road, 2.667 m back, 0.3762 m (or
  // `lift`) above the ground under it, heading the stall's way turned by the third draw.
  void ExpectInStall(const PlaceInfo& info, Vec2 loc, float lift = 0.3762f) {
    const Vec2 dir(1, 0);
    const float x = loc.x - 2.667f;
    const float z = loc.y - PIT_SIDE * (PIT_OVER + 0.9525f);   // side (dir.y, -dir.x) = -z
    ExpectNear(info.frame.origin, Vector3D(x, g_ground.Height(x, z) + lift, z), 1e-4f, "stall origin");
    ExpectNear(info.frame.rotation.row[1], g_ground.reported_normal, 1e-5f, "up is the ground's normal");
    ExpectOrthonormal(info.frame);
    ReferenceStream ref;
    ref.Skip(2);
    const float turn = ref.Draw(-0.1044f, 0.1044f);
    EXPECT_NEAR(AngleBetween(dir, HeadingOf(info.frame)), turn, 1e-5f);
    EXPECT_LE(std::fabs(AngleBetween(dir, HeadingOf(info.frame))), 0.1044f + 1e-6f);
    EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), ref.Hash()) << "three draws";
  }

  // Where a car stands on rolling-start slot `slot`: 2.3540719 m behind the slot's distance on
  // its lane, lifted 0.3762 m along the ground's normal and shifted sideways by the one draw.
  void ExpectOnSlot(const PlaceInfo& info, int slot, float intercar = 2.972f, float offset = 2.667f) {
    const float lat = m_line->GetLaneLatitude(slot % 2 == 0 ? 0 : 2);
    const float behind_line = FLAG_OFFSET + static_cast<float>(slot / 2) * (intercar + 5.334f) +
                              (slot % 2 == 0 ? 0.0f : offset) + 2.3540719f;
    const float x = test_support::STADIUM_SF_X - behind_line, z = -lat;
    ReferenceStream ref;
    const float shift = ref.Draw(-0.5715f, 0.5715f);
    Vector3D expected(x, g_ground.Height(x, z), z);
    Vector3D::AddScaled(expected, expected, g_ground.TrueNormal(), 0.3762f);
    Vector3D::AddScaled(expected, expected, info.frame.rotation.row[0], shift);
    ExpectNear(info.frame.origin, expected, 2e-3f, "slot origin");
    ExpectNear(info.frame.rotation.row[1], g_ground.TrueNormal(), 1e-4f, "up from the ground samples");
    ExpectOrthonormal(info.frame);
    EXPECT_NEAR(AngleBetween(Vec2(1, 0), HeadingOf(info.frame)), 0.0f, 1e-4f);
    EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), ref.Hash()) << "one draw";
  }

  test_support::UnitHeap m_heap{16ull << 20};
  GameOpts m_saved_options{};
  EntryList m_entries{};
  std::vector<std::unique_ptr<Car>> m_cars;
  CenterLine* m_line = nullptr;
  PlacerWorld m_world{};
  bool m_started = false;
};

Vec2 StallOfCar(int number) { return StallLocation(number + STALL_OF_CAR_ZERO); }

// ---- Race cars by race mode -----------------------------------------------------------------

TEST_F(PlacerTest, InPracticeAndQualifyingEveryRaceCarStandsInTheStallTheHostGaveIt) {
  for (RaceMode mode : {RM_PRACTICE, RM_QUALIFY}) {
    Start(mode);
    for (int number : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(RaceModeName(mode)) + " car " + std::to_string(number));
      const PlaceInfo info = Place(number);
      EXPECT_EQ(info.kind, PLACE_STALL);
      EXPECT_EQ(info.start_lap, 0);
      ExpectNear(info.velocity, ZERO_VECTOR, 0.0f, "standing");
      ExpectInStall(info, StallOfCar(number));
    }
    Stop();
  }
}

TEST_F(PlacerTest, InARaceEveryRaceCarRollsOnItsSlotAtThePitSpeedLimit) {
  Start(RM_RACE);
  for (int number : {0, 1, 2, 3}) {
    SCOPED_TRACE(number);
    const PlaceInfo info = Place(number);
    EXPECT_EQ(info.kind, PLACE_GRID);
    ExpectOnSlot(info, number);
    Vector3D rolling;
    Vector3D::Scale(rolling, info.frame.rotation.row[2], PIT_SPEED);
    ExpectNear(info.velocity, rolling, 1e-4f, "rolling at pit speed");
  }
}

TEST_F(PlacerTest, RollingStartSlotsFormTwoLanesOfRowsBehindTheGreenFlagLongitude) {
  Start(RM_RACE);
  Vec2 slot[4];
  Guarded([&] {
    for (int i = 0; i < 4; ++i) DeityGetRollingStartSlot(slot[i], i);
  });
  const float lon0 = m_line->GetLoopLength(0) - FLAG_OFFSET;
  EXPECT_NEAR(slot[0].y, lon0, 1e-3f);
  EXPECT_EQ(slot[0].x, m_line->GetLaneLatitude(0));
  EXPECT_NEAR(slot[1].y, lon0 - 2.667f, 1e-3f);
  EXPECT_EQ(slot[1].x, m_line->GetLaneLatitude(2));
  EXPECT_NEAR(slot[2].y, lon0 - (2.972f + 5.334f), 1e-3f);
  EXPECT_EQ(slot[2].x, slot[0].x);
  EXPECT_NEAR(slot[3].y, slot[2].y - 2.667f, 1e-3f);
  EXPECT_LT(slot[0].x, 0.0f);
  EXPECT_GT(slot[1].x, 0.0f);
  Stop();

  // The AI table's restart keys space the rows and stagger the odd lane.
  Start(RM_RACE, {{"ym_restart_intercar", 4.0f}, {"ym_restart_offset", 1.5f}});
  const PlaceInfo info = Place(3);
  ExpectOnSlot(info, 3, 4.0f, 1.5f);
}

TEST_F(PlacerTest, GridFrameIsTheGridPlacementsFrameWithItsDraw) {
  Start(RM_RACE);
  const PlaceInfo placed = Place(2);
  Frame frame;
  PlaceWith([&](PlaceInfo&) { PlacerGetGridFrame(frame, 2); });
  EXPECT_EQ(std::memcmp(&frame, &placed.frame, sizeof frame), 0);
  ReferenceStream ref;
  ref.Skip(1);
  EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), ref.Hash());
}

// ---- Pace car and ghost car -----------------------------------------------------------------

TEST_F(PlacerTest, PaceCarStartsOnItsSlotOnlyInARaceTheHostStartsOnTheTrack) {
  struct Case {
    RaceMode mode;
    int32_t word6;
    bool host_on_track, host_on_track_long_intro, long_intro;
    PlaceKind kind;
  } cases[] = {
      {RM_RACE, 0, true, true, false, PLACE_GRID},
      {RM_RACE, 4, true, true, false, PLACE_STALL},    // byte 24 = 4 keeps it in its place
      {RM_RACE, 3, true, true, false, PLACE_GRID},
      {RM_RACE, 0, false, true, false, PLACE_STALL},
      {RM_RACE, 0, false, true, true, PLACE_GRID},      // the host answers for the long intro
      {RM_RACE, 0, true, false, true, PLACE_STALL},
      {RM_PRACTICE, 0, true, true, false, PLACE_STALL},
      {RM_QUALIFY, 0, true, true, false, PLACE_STALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RaceModeName(c.mode)) + " word6 " + std::to_string(c.word6) +
                 " host " + std::to_string(c.host_on_track) + std::to_string(c.host_on_track_long_intro) +
                 " long intro " + std::to_string(c.long_intro));
    Start(c.mode);
    m_world.long_intro = c.long_intro;
    g_pacecar_on_track = c.host_on_track;
    g_pacecar_on_track_long_intro = c.host_on_track_long_intro;
    PhysicsGetGameOpts()->words[6] = c.word6;
    const PlaceInfo info = Place(PACE_CAR_NUMBER);
    EXPECT_EQ(info.kind, c.kind);
    if (c.kind == PLACE_GRID) {
      ExpectOnSlot(info, PACE_CAR_NUMBER);
      EXPECT_NEAR(Vector3D::Length(info.velocity), PIT_SPEED, 1e-4f);
    } else {
      // The track's pace-car place, (300, -18) facing +x, on no pit road: pit road 1's side.
      ExpectInStall(info, Vec2(300, -18));
      ExpectNear(info.velocity, ZERO_VECTOR, 0.0f, "standing");
    }
    Stop();
  }
}

TEST_F(PlacerTest, GhostCarStartsOnItsSlotInEveryRaceMode) {
  for (RaceMode mode : {RM_PRACTICE, RM_QUALIFY, RM_RACE}) {
    SCOPED_TRACE(RaceModeName(mode));
    Start(mode);
    const PlaceInfo info = Place(GHOST_CAR_NUMBER);
    EXPECT_EQ(info.kind, PLACE_GRID);
    ExpectOnSlot(info, GHOST_CAR_NUMBER);
    Stop();
  }
}

TEST_F(PlacerTest, ACarStillBeingCreatedTakesTheSlotOfItsNumber) {
  Start(RM_RACE);
  // Cars place themselves once before race control registers them.
  int pos = -1;
  Guarded([&] { pos = DeityGetRollingStartPos(CAR_COUNT + 1); });
  EXPECT_EQ(pos, CAR_COUNT + 1);
  Guarded([&] { pos = DeityGetRollingStartPos(3); });
  EXPECT_EQ(pos, 3);
}

TEST_F(PlacerTest, UnknownKindsAndRaceModesAreFatal) {
  Start(RM_RACE);
  EXPECT_FATAL({
    PlaceInfo info;
    PlacerPlaceCar(info, 1, 85);
  }, "/placer\\)\r\n\t\"0\"");
  EXPECT_FATAL(PlacerGetStall(GHOST_CAR_NUMBER, GHOST_CAR), "Don't know how to get pitstall for cartype 83");
  EXPECT_FATAL(PlacerGetStall(-1, AI_CAR), "num >= 0");
  m_world.race_mode = RM_NONE;
  EXPECT_FATAL({
    PlaceInfo info;
    PlacerPlaceCar(info, 1, AI_CAR);
  }, "/placer\\)\r\n\t\"0\"");
}

// ---- Single-car qualifying ------------------------------------------------------------------

TEST_F(PlacerTest, SingleCarRunStartsBehindThePitRoadExitOneCarBehindPerViewport) {
  Start(RM_QUALIFY);
  const PitRoadEnd exit = BGILResGet()->pit_ends[0].exit;
  for (int viewport : {0, 1, 3}) {
    SCOPED_TRACE(viewport);
    m_world.player_car[0] = m_world.player_car[1] = m_world.player_car[2] = m_world.player_car[3] = -1;
    m_world.player_car[viewport] = 0;
    const PlaceInfo info = PlaceWith([](PlaceInfo& i) { PlacerPlaceSingleCarStart(i, 0, PLAYER_CAR); });
    Vec2 p;
    Vec2AddScaled(p, exit.point, exit.dir, -8.001f * viewport);
    Vector3D expected(p.x, g_ground.Height(p.x, p.y), p.y);
    Vector3D::AddScaled(expected, expected, g_ground.TrueNormal(), 0.3762f);
    ExpectNear(info.frame.origin, expected, 1e-3f, "behind the exit");
    EXPECT_NEAR(AngleBetween(exit.dir, HeadingOf(info.frame)), 0.0f, 1e-4f);
    ExpectNear(info.velocity, ZERO_VECTOR, 0.0f, "standing");
    EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), ReferenceStream().Hash()) << "no draw";
  }
  // A computer car's own run has no viewport to stagger by: it starts at the exit crossing.
  const PlaceInfo ai = PlaceWith([](PlaceInfo& i) { PlacerPlaceSingleCarStart(i, 1, AI_CAR); });
  Vector3D at_exit(exit.point.x, g_ground.Height(exit.point.x, exit.point.y), exit.point.y);
  Vector3D::AddScaled(at_exit, at_exit, g_ground.TrueNormal(), 0.3762f);
  ExpectNear(ai.frame.origin, at_exit, 1e-3f, "at the exit");
  EXPECT_NEAR(AngleBetween(exit.dir, HeadingOf(ai.frame)), 0.0f, 1e-4f);
}

TEST_F(PlacerTest, SingleCarRunWithoutAPitRoadStartsBesideTheLastStallOrPastTheHead) {
  Start(RM_QUALIFY, {{"can_pit", false}}, false);
  PlaceInfo info = PlaceWith([](PlaceInfo& i) { PlacerPlaceSingleCarStart(i, 0, PLAYER_CAR); });
  // Last stall (350, -18): 7.625 m toward its side of the pit road, (dir.y, -dir.x) x side.
  const float x = STALL_FIRST_X + 10.0f * (STALL_COUNT - 1), z = STALL_Z - PIT_SIDE * 7.625f;
  Vector3D expected(x, g_ground.Height(x, z), z);
  Vector3D::AddScaled(expected, expected, g_ground.TrueNormal(), 0.3762f);
  ExpectNear(info.frame.origin, expected, 1e-3f, "beside the last stall");
  EXPECT_NEAR(AngleBetween(Vec2(1, 0), HeadingOf(info.frame)), 0.0f, 1e-4f);
  Stop();

  g_has_stalls = false;
  Start(RM_QUALIFY, {{"can_pit", false}}, false);
  info = PlaceWith([](PlaceInfo& i) { PlacerPlaceSingleCarStart(i, 0, PLAYER_CAR); });
  const ILSeg* seg = m_line->GetHeadSegment()->next(0)->next(0)->next(0)->next(0);
  Vector3D on_line(seg->point.x, g_ground.Height(seg->point.x, seg->point.y), seg->point.y);
  Vector3D::AddScaled(on_line, on_line, g_ground.TrueNormal(), 0.3762f);
  ExpectNear(info.frame.origin, on_line, 1e-3f, "four segments past the head");
  EXPECT_NEAR(AngleBetween(seg->tangent, HeadingOf(info.frame)), 0.0f, 1e-4f);
  EXPECT_GT(seg->point.x, test_support::STADIUM_SF_X);
  Stop();

  Start(RM_QUALIFY, {}, false);
  EXPECT_FATAL({
    PlaceInfo i;
    PlacerPlaceSingleCarStart(i, 0, PLAYER_CAR);
  }, "!BGDCanLeaguePit\\(\\)");
}

// ---- Scenario starts ------------------------------------------------------------------------

TEST_F(PlacerTest, AScenarioStartPlacesEachCarByItsRecord) {
  Start(RM_RACE);
  // The cars' own driving lines, as their drivers load them.
  Guarded([] {
    for (int car : {1, 3}) AIGetCarLine(car)->Load("default.ili");
  });
  PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND] = 4;
  const PhysScenarioConfig config{1, 1.0f, 100};
  ScenarioSetConfig(&config);
  struct Case {
    const char* name;
    int car;
    PhysScenarioCarConfig record;
    PlaceKind kind;
    Vec2 heading;
    float speed;
  } cases[] = {
      {"on the center line's heading at its own speed", 1,
       {0, {150, 0, 3}, 0, {0, 0, 1}, 1, 30.0f, 7}, PLACE_GRID, {1, 0}, 30.0f},
      {"on its driving line's heading", 3,
       {0, {150, 0, 3}, 1, {0, 0, 1}, 1, 25.0f, 2}, PLACE_GRID, {1, 0}, 25.0f},
      {"on its own heading", 3, {0, {150, 0, 3}, 2, {0.6f, 0, 0.8f}, 1, 12.0f, -4}, PLACE_GRID, {0.6f, 0.8f}, 12.0f},
      {"in its stall", 2, {1, {150, 0, 3}, 0, {0, 0, 1}, 1, 30.0f, 1}, PLACE_STALL, {1, 0}, 0.0f},
      {"pace car always in its place", PACE_CAR_NUMBER, {0, {150, 0, 3}, 0, {0, 0, 1}, 1, 30.0f, 0},
       PLACE_STALL, {1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioSetCarConfig(c.car, &c.record);
    ASSERT_FALSE(BGIsDLLFailed());
    const PlaceInfo info = Place(c.car);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.start_lap, c.record.value + 100);
    EXPECT_NEAR(Vector3D::Length(info.velocity), c.speed, 1e-4f);
    if (c.kind == PLACE_STALL) {
      ExpectInStall(info, c.car == PACE_CAR_NUMBER ? Vec2(300, -18) : StallOfCar(c.car), 0.3f);
      continue;
    }
    EXPECT_NEAR(AngleBetween(c.heading, HeadingOf(info.frame)), 0.0f, 1e-4f);
    Vector3D expected(150, g_ground.Height(150, 3), 3);
    Vector3D::AddScaled(expected, expected, g_ground.TrueNormal(), 0.3762f);
    ExpectNear(info.frame.origin, expected, 1e-4f, "at the record's position");
    EXPECT_GT(Vector3D::Dot(info.velocity, info.frame.rotation.row[2]), 0.0f);
    EXPECT_EQ(BGRandomStateHash(RANDOM_STREAM_MISC), ReferenceStream().Hash()) << "no draw";
  }

  // Speed mode 0 takes the speed of the car's AI line at the nearest segment.
  const PhysScenarioCarConfig from_line{0, {150, 0, 3}, 1, {0, 0, 1}, 0, 99.0f, 0};
  ScenarioSetCarConfig(1, &from_line);
  const PlaceInfo info = Place(1);
  float line_speed = -1.0f;
  Guarded([&] { line_speed = AIGetCarLine(1)->NearestSegment(Vec2(150, 3))->speed; });
  EXPECT_NEAR(Vector3D::Length(info.velocity), std::fabs(line_speed), 1e-4f);

  // A scenario session without a live configuration is fatal.
  ScenarioReset();
  EXPECT_FATAL({
    PlaceInfo i;
    PlacerPlaceCar(i, 1, AI_CAR);
  }, "\"sc\"");
}

// ---- The ground frame -----------------------------------------------------------------------

TEST_F(PlacerTest, GroundFrameFollowsTheSamplesUnlessOneHasNoGround) {
  Start(RM_PRACTICE);
  // The host reports a level normal over tilted ground: the samples' plane wins while all
  // three have ground, the origin's own normal when one has none.
  g_ground.reported_normal = Vector3D(0, 1, 0);
  const Vec2 p(100, 5), dir(1, 0);
  PlaceInfo info = PlaceWith([&](PlaceInfo& i) { PlacerPlaceOnGround(i, p, dir); });
  ExpectNear(info.frame.rotation.row[1], g_ground.TrueNormal(), 1e-4f, "samples' plane");
  Vector3D expected(100, g_ground.Height(100, 5), 5);
  Vector3D::AddScaled(expected, expected, g_ground.TrueNormal(), 0.3762f);
  ExpectNear(info.frame.origin, expected, 1e-4f, "lifted along up");
  ExpectOrthonormal(info.frame);

  g_ground.hole_min_x = 99.0f;   // the sample behind the point, at x = 99.5
  g_ground.hole_max_x = 99.8f;
  info = PlaceWith([&](PlaceInfo& i) { PlacerPlaceOnGround(i, p, dir); });
  ExpectNear(info.frame.rotation.row[1], Vector3D(0, 1, 0), 1e-6f, "origin's normal");
  EXPECT_NEAR(info.frame.origin.y, g_ground.Height(100, 5) + 0.3762f, 1e-4f);
  ExpectNear(info.frame.rotation.row[2], Vector3D(1, 0, 0), 1e-6f, "facing dir");
}

}  // namespace
