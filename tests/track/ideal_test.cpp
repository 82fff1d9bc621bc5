// The ideal-line tracker on a scripted stadium: distance, latitude, speed and section
// crossings of a car driven around it, the section tracker's rules, lanes by track width,
// distance conversion and look-aheads (with their refusal of non-finite distances), the local
// refine's reach, pit-road mode, and the side, backwards and nearest-segment queries.
#include "track/ideal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/phystask.h"   // SECONDS_PER_TICK
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

using test_support::STADIUM_LENGTH;
using test_support::StadiumPoint;
using test_support::StadiumTrackDistance;

constexpr float CAR_SPEED = 40.0f;   // m/s
constexpr float STEP = CAR_SPEED * SECONDS_PER_TICK;   // m per tick

Vec2 V(const PhysVec2& p) { return Vec2(p.x, p.z); }
Vec2 At(float s, float lat = 0.0f) { return V(StadiumPoint(s, lat)); }

// The difference of two distances around a loop, in -loop/2 .. loop/2.
float LoopDelta(float a, float b, float loop) {
  float d = std::fmod(a - b, loop);
  if (d > loop / 2) d -= loop;
  if (d < -loop / 2) d += loop;
  return d;
}

class IdealLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallScriptedTrack();
    test_support::LogLines().clear();
  }
  void TearDown() override {
    DeleteLines();
    Guarded([] { BGILResFree(); });
  }

  void DeleteLines() {
    for (IdealLine* line : m_lines) Guarded([&] { BGDelete(line); });
    m_lines.clear();
  }

  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  // A centerline tracker, deleted at the end of the test.
  CenterLine* MakeCenterLine() {
    CenterLine* line = nullptr;
    Guarded([&] { line = new ("test/centerline", NewTag{}) CenterLine(); });
    m_lines.push_back(line);
    return line;
  }

  void Update(IdealLine* line, const Vec2& point, SectionCrossingList* crossings = nullptr) {
    Guarded([&] { line->Update(crossings, point); });
  }

  test_support::UnitHeap m_heap{8ull << 20};
  std::vector<IdealLine*> m_lines;
};

// ---- Following a car ------------------------------------------------------------------------

TEST_F(IdealLineTest, CarDrivenAroundTheOvalHasItsDistanceLatitudeSpeedAndCrossings) {
  CenterLine* line = MakeCenterLine();
  const int sections = line->GetScoringSegmentCount();
  ASSERT_EQ(sections, 28);   // a 1428 m track
  const float loop = line->GetLoopLength(0);
  EXPECT_NEAR(loop, STADIUM_LENGTH, 0.01f * STADIUM_LENGTH);

  constexpr float LAT = 1.5f;     // m, outside the centerline
  const float start = 250.0f;     // arc length: the bottom straight, past the line
  std::vector<SectionCrossing> crossed;
  int expected_section = -1;
  for (float s = start; s < start + 1.3f * STADIUM_LENGTH; s += STEP) {
    SectionCrossingList list("ideal_test/crossings");
    Update(line, At(s, LAT), &list);
    if (expected_section < 0) {
      EXPECT_EQ(list.Count(), 0);
      expected_section = line->GetScoringSegment();
      continue;
    }
    SCOPED_TRACE(s);
    ASSERT_LE(list.Count(), 1);   // 28 sections: one step at most
    for (int i = 0; i < list.Count(); ++i) {
      expected_section = (expected_section + 1) % sections;
      EXPECT_EQ(list[i].section, expected_section);
      EXPECT_EQ(list[i].section, line->GetScoringSegment());
      EXPECT_GE(list[i].frac, 0.0f);
      EXPECT_LE(list[i].frac, 1.0f);
      crossed.push_back(list[i]);
    }
    EXPECT_NEAR(LoopDelta(line->GetDistance(), StadiumTrackDistance(s), loop), 0.0f, 1.5f);
    EXPECT_NEAR(line->GetLat(), LAT, 0.2f);
    if (line->GetLonSpeed() != 0.0f) {
      EXPECT_NEAR(line->GetLonSpeed(), CAR_SPEED, 1.5f);
    }
    EXPECT_FALSE(line->IsGoingBackwards(Vector3D(line->GetDir().x * CAR_SPEED, 0, line->GetDir().y * CAR_SPEED)));
  }
  // Every section once per lap, the start/finish line (into section 0) among them.
  EXPECT_GT(static_cast<int>(crossed.size()), sections);
  EXPECT_LT(static_cast<int>(crossed.size()), 2 * sections);
  int finish_line = 0;
  for (const SectionCrossing& c : crossed) finish_line += c.section == 0;
  EXPECT_EQ(finish_line, 1);
  EXPECT_NEAR(line->GetLatSpeed(), 0.0f, 0.5f);
}

TEST_F(IdealLineTest, LateralSpeedFollowsACarDriftingAcrossTheTrack) {
  CenterLine* line = MakeCenterLine();
  constexpr float DRIFT = 2.0f;   // m/s toward the outside
  float lat = -3.0f;
  for (float s = 20.0f; s < 120.0f; s += STEP, lat += DRIFT * SECONDS_PER_TICK) Update(line, At(s, lat));
  EXPECT_NEAR(line->GetLat(), lat - DRIFT * SECONDS_PER_TICK, 0.01f);
  EXPECT_NEAR(line->GetLatSpeed(), DRIFT, 0.05f);
  // Resync starts the speeds over.
  Guarded([&] { line->Resync(); });
  EXPECT_EQ(line->GetLatSpeed(), 0.0f);
  EXPECT_EQ(line->GetLonSpeed(), 0.0f);
}

TEST_F(IdealLineTest, SectionTrackerCountsOnlyShortForwardStepsFromTheLastRecorded) {
  const struct {
    const char* what;
    int16_t cnt, cur, from, to;
    bool crosses;
    int16_t cur_after;
  } cases[] = {
      {"48 sections: 3 at once", 48, 10, 10, 13, true, 13},
      {"48 sections: not 4", 48, 10, 10, 14, false, 10},
      {"48 sections: across the line", 48, 47, 46, 1, true, 1},
      {"20 sections: one", 20, 10, 10, 11, true, 11},
      {"20 sections: not two", 20, 10, 10, 12, false, 10},
      {"onto the line", 32, 31, 31, 0, true, 0},
      {"backwards", 32, 5, 5, 4, false, 5},
      {"not past the section last recorded", 32, 7, 5, 6, false, 7},
      {"no move", 32, 5, 5, 5, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SectionTracker tracker{c.cur, c.cnt};
    EXPECT_EQ(tracker.Cross(c.from, c.to), c.crosses);
    EXPECT_EQ(tracker.cur, c.cur_after);
  }
}

TEST_F(IdealLineTest, LaneLatitudesFollowTheTrackWidth) {
  const struct {
    float width, lane;
  } cases[] = {{12, 1.715f}, {13, 1.91625f}, {15, 2.41625f}, {16, 2.66625f}, {20, 2.91625f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Trackers go before the line they point into.
    DeleteLines();
    Guarded([] { BGILResFree(); });
    test_support::ScriptedTrackState().width = c.width;
    const CenterLine* line = MakeCenterLine();
    EXPECT_NEAR(line->GetLaneLatitude(0), -c.lane, 1e-5f);
    EXPECT_EQ(line->GetLaneLatitude(1), 0.0f);
    EXPECT_NEAR(line->GetLaneLatitude(2), c.lane, 1e-5f);
  }
  const IdealLine* line = m_lines.back();
  ASSERT_NE(line, nullptr);
  EXPECT_FATAL(line->GetLaneLatitude(3), "cl >= 0 && cl < ARRAY_N\\(m_lane_latitudes\\)");
}

// ---- Distances along the line ---------------------------------------------------------------

TEST_F(IdealLineTest, MetresToPositionWrapsAroundTheLoop) {
  const CenterLine* line = MakeCenterLine();
  const float loop = line->GetLoopLength(0);
  const struct {
    float metres, expected;
  } cases[] = {{0, 0}, {250, 250}, {-10, loop - 10}, {-10 - 2 * loop, loop - 10}};
  for (const auto& c : cases) {
    ILPos pos;
    Guarded([&] { pos = line->convert_meters_to_ilpos(c.metres); });
    ASSERT_TRUE(pos.ok()) << c.metres;
    EXPECT_NEAR(pos.GetDistance(), c.expected, 0.01f) << c.metres;
  }
  ILPos past;
  Guarded([&] { past = line->convert_meters_to_ilpos(loop + 1); });
  EXPECT_EQ(past.s, line->GetHeadSegment());
  EXPECT_NE(test_support::JoinedLog().find("is apparently longer than track."), std::string::npos);

  const IdealLine unloaded;
  EXPECT_FALSE(unloaded.convert_meters_to_ilpos(10).ok());
}

TEST_F(IdealLineTest, LookAheadAndBehindWalkTheLineFromTheBead) {
  CenterLine* line = MakeCenterLine();
  const float loop = line->GetLoopLength(0);
  // Bead 30 m past the line: looking 100 m behind crosses it.
  const float s = test_support::STADIUM_SF_X + 30.0f;
  Update(line, At(s));
  const float here = line->GetDistance();
  for (float metres : {5.0f, 100.0f, 300.0f}) {
    SCOPED_TRACE(metres);
    Vec2 point, tangent;
    float speed = 0;
    ILPos pos;
    line->LookAhead(&point, &tangent, &speed, metres, &pos);
    EXPECT_NEAR(LoopDelta(pos.GetDistance(), here + metres, loop), 0.0f, 0.05f);
    PhysVec2 expected_point, expected_dir;
    test_support::StadiumAt(s + metres, &expected_point, &expected_dir);
    EXPECT_NEAR(point.x, expected_point.x, 0.3f);
    EXPECT_NEAR(point.y, expected_point.z, 0.3f);
    EXPECT_NEAR(tangent.x * expected_dir.x + tangent.y * expected_dir.z, 1.0f, 2e-3f);
    EXPECT_FLOAT_EQ(speed, 20.0f);   // the pit-road speed limit on a built line

    line->LookBehind(&point, &tangent, &speed, metres, &pos);
    EXPECT_NEAR(LoopDelta(pos.GetDistance(), here - metres, loop), 0.0f, 0.05f);
    test_support::StadiumAt(s - metres, &expected_point, &expected_dir);
    EXPECT_NEAR(point.x, expected_point.x, 0.3f);
    EXPECT_NEAR(point.y, expected_point.z, 0.3f);
    EXPECT_NEAR(tangent.x * expected_dir.x + tangent.y * expected_dir.z, -1.0f, 2e-3f);
    EXPECT_EQ(pos.pit_mode, 0);
  }

  // Without a bead: the tangent (0, 1) at (0, 0).
  const IdealLine unplaced;
  Vec2 point(5, 5), tangent(5, 5);
  unplaced.LookAhead(&point, &tangent, nullptr, 50.0f, nullptr);
  EXPECT_EQ(point.x, 0.0f);
  EXPECT_EQ(point.y, 0.0f);
  EXPECT_EQ(tangent.x, 0.0f);
  EXPECT_EQ(tangent.y, 1.0f);
}

TEST_F(IdealLineTest, NonFiniteDistancesAreRefused) {
  CenterLine* line = MakeCenterLine();
  Update(line, At(300));
  for (float metres : {INFINITY, -INFINITY, NAN}) {
    SCOPED_TRACE(metres);
    EXPECT_FATAL(line->LookAhead(nullptr, nullptr, nullptr, metres, nullptr), "IsReal\\(metres\\)");
    EXPECT_FATAL(line->LookBehind(nullptr, nullptr, nullptr, metres, nullptr), "IsReal\\(metres\\)");
    EXPECT_FATAL(line->convert_meters_to_ilpos(metres), "IsReal\\(metres\\)");
  }
}

// ---- Refining and searching -----------------------------------------------------------------

TEST_F(IdealLineTest, TargetFarFromTheBeadWaitsForAResync) {
  CenterLine* line = MakeCenterLine();
  Update(line, At(20));
  const float here = line->GetDistance();
  const ILSeg* bead = line->GetBead().s;
  // 250 m further along the straight: out of the refine's reach.
  Update(line, At(270));
  EXPECT_EQ(line->GetBead().s, bead);
  bool refined = true;
  Guarded([&] { refined = line->LocalRefine(); });
  EXPECT_FALSE(refined);
  Guarded([&] { line->Resync(); });
  EXPECT_NEAR(LoopDelta(line->GetDistance(), here + 250, line->GetLoopLength(0)), 0.0f, 0.05f);
}

TEST_F(IdealLineTest, PitModeTurnsIntoThePitRoadAndStopsBehindTheFork) {
  test_support::ScriptedTrackState().pit_road = true;
  CenterLine* line = MakeCenterLine();
  ASSERT_EQ(line->GetPitCount(), 1);
  const ILSeg* fork = nullptr;
  Guarded([&] { fork = line->FindPitFork(1); });
  // The pit road leaves from the start/finish line's segment, the last one the walk meets.
  ASSERT_NE(fork, nullptr);
  EXPECT_EQ(fork, line->GetHeadSegment());
  EXPECT_EQ(fork->pit, 0);
  EXPECT_EQ(fork->next(1)->pit, 1);
  Guarded([&] { EXPECT_EQ(line->FindPitFork(2), nullptr); });

  // The car leaves the straight along the pit road's nodes and comes back onto the track;
  // the distance grows on the pit road's own scale there, on the track's elsewhere.
  line->SetPitMode(1);
  std::vector<Vec2> path{{210, 0}, {test_support::STADIUM_PIT_START_X, -3}};
  for (float x = test_support::STADIUM_PIT_START_X + 20; x <= 370; x += 10) path.push_back({x, test_support::STADIUM_PIT_Z});
  path.push_back({390, -3});
  path.push_back({420, 5});
  float last_dist = -1;
  int last_path = -1;
  bool on_pit_road = false;
  for (size_t i = 1; i < path.size(); ++i) {
    const float leg = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    for (float d = 0; d < leg; d += 0.5f) {
      Vec2 p;
      Vec2Lerp(p, path[i - 1], path[i], d / leg);
      Update(line, p);
      SCOPED_TRACE(p.x);
      if (line->GetBead().GetPitRoad() == last_path) {
        EXPECT_GT(line->GetDistance(), last_dist);
      }
      last_dist = line->GetDistance();
      last_path = line->GetBead().GetPitRoad();
      if (p.x > 260 && p.x < 360) {
        EXPECT_EQ(line->GetBead().GetPitRoad(), 1);
        EXPECT_NEAR(line->GetLat(), 0.0f, 0.05f);
        on_pit_road = true;
      }
    }
  }
  EXPECT_TRUE(on_pit_road);
  EXPECT_EQ(line->GetBead().GetPitRoad(), 0);
  EXPECT_NEAR(line->GetDistance(), StadiumTrackDistance(420), 1.0f);

  // Just into the pit road (found afresh: in pit mode 1 a refine cannot step back along the
  // track), the target moves back to the straight behind the fork.
  Update(line, Vec2(test_support::STADIUM_PIT_START_X + 10, -9));
  Guarded([&] { line->Resync(); });
  ASSERT_EQ(line->GetBead().GetPitRoad(), 1);
  const ILPos bead = line->GetBead();
  Update(line, Vec2(fork->point.x - 20, 0));
  bool refined = true;
  Guarded([&] { refined = line->LocalRefine(); });
  EXPECT_FALSE(refined);
  EXPECT_EQ(line->GetBead().s, bead.s);
  EXPECT_EQ(line->GetBead().t, bead.t);
}

TEST_F(IdealLineTest, SideBackwardsAndNearestQueries) {
  test_support::ScriptedTrackState().pit_road = true;
  CenterLine* line = MakeCenterLine();
  const Vec2 car(300, -3);   // on the straight, toward the pit road beside it
  Update(line, car);
  int path = 7;
  bool found = false;
  Guarded([&] { found = line->FindPathOnSide(Vec2(0, -1), &path); });
  EXPECT_TRUE(found);
  EXPECT_EQ(path, 1);
  Guarded([&] { found = line->FindPathOnSide(Vec2(0, 1), &path); });
  EXPECT_FALSE(found);
  EXPECT_EQ(path, -1);

  EXPECT_TRUE(line->IsGoingBackwards(Vector3D(-5, 0, 0)));
  EXPECT_FALSE(line->IsGoingBackwards(Vector3D(-0.5f, 0, 0)));
  EXPECT_FALSE(line->IsGoingBackwards(Vector3D(5, 0, 0)));

  const ILSeg* nearest = line->NearestSegment(car);
  ASSERT_NE(nearest, nullptr);
  EXPECT_EQ(nearest->pit, 0);
  EXPECT_LT(std::hypot(nearest->point.x - car.x, nearest->point.y - car.y), 12.0f);

  ILPos pos;
  Guarded([&] { line->FindPos(&pos, Vector3D(300, 1, -15), 1); });
  ASSERT_TRUE(pos.ok());
  EXPECT_EQ(pos.GetPitRoad(), 1);
  EXPECT_NEAR(pos.GetPoint().x, 300, 0.05f);
  // Longitudes: the pit segment beside the car's.
  const ILSeg* beside = nullptr;
  Guarded([&] { beside = FindSegByLonIdx(line->GetHeadSegment(), 1, line->GetBead().s->lon_idx); });
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(beside->pit, 1);
  EXPECT_NEAR(beside->point.x, line->GetBead().s->point.x, 10.0f);
}

}  // namespace
