// The ghost-line resource from a scripted GHOST line around the scripted stadium: thinning,
// straightening and the closing of the lap, the resource's segments and their latitudes, one
// resource shared by every tracker and freed with the last, the wall-approach weights, and
// the lines too long or too short to build, which leave the trackers on the centerline.
#include "track/ghostline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/heap.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/ideal.h"

namespace {

using test_support::ScriptedGhostPoint;
using test_support::STADIUM_LENGTH;

constexpr float GHOST_SPEED = 30.0f;   // m/s

// One recorded lap around the stadium from arc length start, a point every `spacing` metres,
// `lat(s)` metres right of the centerline.
std::vector<ScriptedGhostPoint> GhostLap(float start, float spacing, const std::function<float(float)>& lat) {
  std::vector<ScriptedGhostPoint> points;
  for (float d = 0; d < STADIUM_LENGTH; d += spacing) {
    const float s = start + d;
    PhysVec2 centre, dir;
    test_support::StadiumAt(s, &centre, &dir);
    const PhysVec2 p = test_support::StadiumPoint(s, lat(std::fmod(s, STADIUM_LENGTH)));
    points.push_back({{p.x, 0.5f, p.z}, {dir.x * GHOST_SPEED, 0.1f, dir.z * GHOST_SPEED}});
  }
  return points;
}

// Points on a circle of the given count and spacing, driven at GHOST_SPEED.
std::vector<ScriptedGhostPoint> GhostCircle(int count, float spacing) {
  const float radius = count * spacing / (2 * 3.14159265f);
  std::vector<ScriptedGhostPoint> points;
  for (int i = 0; i < count; ++i) {
    const float a = i * spacing / radius;
    points.push_back({{radius * std::cos(a), 0, radius * std::sin(a)},
                      {-std::sin(a) * GHOST_SPEED, 0, std::cos(a) * GHOST_SPEED}});
  }
  return points;
}

std::vector<const ILSeg*> Ring(const IdealLineRes* res) {
  std::vector<const ILSeg*> ring;
  const ILSeg* s = res->head;
  do {
    ring.push_back(s);
    s = s->next(0);
  } while (s != res->head && ring.size() < 10000);
  return ring;
}

class GhostLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallScriptedTrack();
    test_support::LogLines().clear();
  }
  void TearDown() override {
    for (IdealLine* line : m_lines) Guarded([&] { BGDelete(line); });
    Guarded([] { BGILResFree(); });
  }

  template <class Body>
  void Guarded(Body&& body) {
    GuardedExport([&] { body(); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  test_support::ScriptedTrack& Track() { return test_support::ScriptedTrackState(); }

  // A tracker loaded with the computer drivers' line.
  IdealLine* LoadDefaultLine() {
    IdealLine* line = nullptr;
    Guarded([&] {
      line = new ("test/line", NewTag{}) IdealLine();
      EXPECT_TRUE(line->Load("default.ili"));
    });
    m_lines.push_back(line);
    return line;
  }
  void Delete(IdealLine* line) {
    Guarded([&] { BGDelete(line); });
    std::erase(m_lines, line);
  }

  // The working list read from the scripted host; freed by the caller.
  HeapSimpleArray<ILSeg> Read(bool* usable) {
    HeapSimpleArray<ILSeg> list("temp_ilseg_array");
    Guarded([&] {
      list.Allocate(GHOST_LINE_MAX_SEGS, "temp[]");
      *usable = ReadGhostLine(list);
    });
    return list;
  }

  IdealLineRes* Centerline() {
    IdealLineRes* res = nullptr;
    Guarded([&] { res = BGILResGet(); });
    return res;
  }

  test_support::UnitHeap m_heap{16ull << 20};
  std::vector<IdealLine*> m_lines;
};

// ---- Thinning and smoothing -----------------------------------------------------------------

TEST_F(GhostLineTest, ThinningKeepsMovingPointsMoreThan2_5MetresApart) {
  const struct {
    const char* what;
    std::vector<float> speeds;   // m/s along +x, one point per metre from x = 0
    std::vector<float> kept_x;
  } cases[] = {
      {"a point every metre gives a segment every 3 m", std::vector<float>(10, 20.0f), {0, 3, 6, 9}},
      {"a standing start is skipped", {0.3f, 0.3f, 20, 20, 20, 20, 20}, {2, 5}},
      {"just over the speed floor counts", {0.32f, 0.32f, 0.32f}, {0}},
      {"a slow point is no segment even when far enough", {20, 20, 20, 0.1f, 20}, {0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GhostLinePoint> points;
    for (size_t i = 0; i < c.speeds.size(); ++i) {
      points.push_back({Vector3D(static_cast<float>(i), 0, 0), Vector3D(c.speeds[i], 3.0f, 0)});
    }
    HeapSimpleArray<ILSeg> list("temp_ilseg_array");
    Guarded([&] {
      list.Allocate(16, "temp[]");
      EXPECT_TRUE(ThinGhostLine(points.data(), static_cast<int>(points.size()), list));
    });
    ASSERT_EQ(list.Count(), static_cast<int>(c.kept_x.size()));
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list[i].point.x, c.kept_x[i]);
      EXPECT_EQ(list[i].lon_idx, LONIDX_UNSET);
      EXPECT_TRUE(IsUnsetFloat(list[i].length));
      EXPECT_EQ(list[i].width, 1.0f);
      EXPECT_EQ(list[i].fork_dist[1], 1000.0f);
    }
    Guarded([&] { list.Free(); });
  }
}

TEST_F(GhostLineTest, SmoothingStraightensRunsAndClosesTheLapWithoutDoublingBack) {
  // A lap 3 m inside the centerline whose last point lies just short of its first.
  Track().ghost = GhostLap(300, 1.0f, [](float) { return -3.0f; });
  bool usable = false;
  HeapSimpleArray<ILSeg> list = Read(&usable);
  ASSERT_TRUE(usable);
  const int n = list.Count();
  ASSERT_GT(n, 60);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const Vec2 a = list[(i + n - 1) % n].point;
    const Vec2 b = list[i].point;
    const Vec2 c = list[(i + 1) % n].point;
    // Kept only where the line bends or its neighbours are at least 18 m apart.
    const float span = std::hypot(c.x - a.x, c.y - a.y);
    const float ab = std::hypot(b.x - a.x, b.y - a.y), bc = std::hypot(c.x - b.x, c.y - b.y);
    const float cos_turn = ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y)) / (ab * bc);
    if (i > 0 && i < n - 1) { EXPECT_TRUE(span >= 18.0f - 1e-3f || cos_turn <= std::cos(0.0175f)) << span; }
    EXPECT_GE(bc, 2.5f);   // the closing pair included
    // Tangents from the neighbours.
    EXPECT_NEAR(list[i].tangent.x, (c.x - a.x) / span, 1e-4f);
    EXPECT_NEAR(list[i].tangent.y, (c.y - a.y) / span, 1e-4f);
  }
  Guarded([&] { list.Free(); });
}

// ---- The shared resource --------------------------------------------------------------------

TEST_F(GhostLineTest, RecordedLapIsSharedByEveryTrackerAndFreedWithTheLast) {
  constexpr float INSIDE = -2.0f;   // m
  Track().ghost = GhostLap(300, 1.0f, [](float) { return INSIDE; });
  const IdealLineRes* centerline = Centerline();
  const uint64_t outstanding = m_heap.heap().OutstandingCount();

  IdealLine* first = LoadDefaultLine();
  IdealLine* second = LoadDefaultLine();
  const IdealLineRes* res = first->GetRes();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(second->GetRes(), res);
  EXPECT_NE(res, centerline);
  EXPECT_EQ(res->alloc_mode, ILRES_ALLOC_GHOST);
  EXPECT_EQ(GhostLineRefCount(), 2);
  EXPECT_EQ(Track().ghost_calls, 1);

  // The segments: a ring numbered from the recorded lap's first point, 2 m inside the
  // centerline all round, at the recorded speed.
  const std::vector<const ILSeg*> ring = Ring(res);
  EXPECT_EQ(res->lon_idx_end, static_cast<LonIdx>(ring.size()) << 16);
  EXPECT_EQ(res->stall.cnt, 0);
  EXPECT_EQ(res->pacecar.cnt, 0);
  EXPECT_TRUE(IsUnsetFloat(res->pit_ends[1].exit.dir.y));
  const float inside_length = 2 * test_support::STADIUM_STRAIGHT + 2 * 3.14159265f * (test_support::STADIUM_RADIUS + INSIDE);
  EXPECT_NEAR(res->track_len, inside_length, 0.01f * inside_length);
  EXPECT_NEAR(res->head->point.x, 300.0f, 1e-3f);
  float dist = 0;
  for (size_t j = 0; j < ring.size(); ++j) {
    const ILSeg* s = ring[j];
    SCOPED_TRACE(j);
    EXPECT_EQ(s->lon_idx, static_cast<LonIdx>(j) << 16);
    EXPECT_NEAR(s->dist_from_0, dist, 0.01f);
    EXPECT_EQ(s->next(0)->prev(0), s);
    EXPECT_EQ(s->next(2), s->next(0));
    EXPECT_NEAR(s->lat, INSIDE, 0.2f);
    EXPECT_FLOAT_EQ(s->speed, std::hypot(GHOST_SPEED, 0.1f));
    EXPECT_EQ(s->wall_weight, 0.0f);   // never swings out
    // Round the bends at their radius, straight along the straights.
    const bool mid_bend = s->point.x > test_support::STADIUM_STRAIGHT + 50 || s->point.x < -50;
    const bool mid_straight = s->point.x > 100 && s->point.x < 300;
    if (mid_bend) { EXPECT_NEAR(s->curvature, 1 / (test_support::STADIUM_RADIUS + INSIDE), 0.1f / test_support::STADIUM_RADIUS); }
    if (mid_straight) { EXPECT_LT(s->curvature, 1e-4f); }
    dist += s->length;
  }
  EXPECT_NEAR(res->track_len, dist, 0.01f);

  // A tracker on the line: a car on the centerline is 2 m to its right.
  Guarded([&] { first->Update(nullptr, Vec2(350, 0)); });
  EXPECT_NEAR(first->GetLat(), -INSIDE, 0.05f);
  EXPECT_NEAR(first->GetDistance(), 50.0f, 0.1f);

  Delete(first);
  EXPECT_EQ(GhostLineRefCount(), 1);
  EXPECT_EQ(second->GetRes()->head->lon_idx, 0u);
  Delete(second);
  EXPECT_EQ(GhostLineRefCount(), 0);
  EXPECT_EQ(m_heap.heap().OutstandingCount(), outstanding);

  // The next load builds again from the host's line.
  EXPECT_EQ(LoadDefaultLine()->GetRes()->alloc_mode, ILRES_ALLOC_GHOST);
  EXPECT_EQ(Track().ghost_calls, 2);
  IdealLine* on_track = LoadDefaultLine();
  Guarded([&] { EXPECT_TRUE(on_track->Load("TRACK.ILD")); });
  EXPECT_EQ(on_track->GetRes(), centerline);
  EXPECT_EQ(GhostLineRefCount(), 1);
}

TEST_F(GhostLineTest, WallApproachWeightsTheSwingFromInsideToOutside) {
  // Inside (-1 m) all round except on the bottom straight: dipping to -2 m, swinging out to
  // +2 m by x = 160, and back to -1 m by x = 220.
  Track().ghost = GhostLap(300, 1.0f, [](float s) {
    if (s >= 40 && s < 100) return -1 - (s - 40) / 60;
    if (s >= 100 && s < 160) return -2 + 4 * (s - 100) / 60;
    if (s >= 160 && s < 220) return 2 - 3 * (s - 160) / 60;
    return -1.0f;
  });
  for (bool road_course : {false, true}) {
    SCOPED_TRACE(road_course ? "road course" : "oval");
    bool usable = false;
    HeapSimpleArray<ILSeg> list = Read(&usable);
    ASSERT_TRUE(usable);
    IdealLineRes* res = nullptr;
    Guarded([&] { res = BuildGhostLineRes(list, !road_course); });
    ASSERT_NE(res, nullptr);
    float peak = 0, peak_x = 0;
    for (const ILSeg* s : Ring(res)) {
      SCOPED_TRACE(s->point.x);
      EXPECT_GE(s->wall_weight, 0.0f);
      EXPECT_LE(s->wall_weight, 1.0f);
      const bool in_swing = s->point.y < 50 && s->point.x > 100 && s->point.x < 180;
      if (!in_swing || road_course) { EXPECT_EQ(s->wall_weight, 0.0f); }
      if (s->wall_weight > peak) {
        peak = s->wall_weight;
        peak_x = s->point.x;
      }
    }
    if (road_course) {
      EXPECT_EQ(peak, 0.0f);
    } else {
      EXPECT_GT(peak, 0.8f);
      EXPECT_GT(peak_x, 120.0f);
      EXPECT_LT(peak_x, 165.0f);
    }
    Guarded([&] {
      BGMemFree(res);
      list.Free();
    });
  }
}

// ---- Lines that cannot be built -------------------------------------------------------------

TEST_F(GhostLineTest, LineTooLongOrTooShortLeavesTheTrackerOnTheCenterline) {
  const struct {
    const char* what;
    std::vector<ScriptedGhostPoint> line;
    bool builds;
    const char* logged;   // null: nothing about the ghost line
  } cases[] = {
      {"1500 segments fit", GhostCircle(1500, 2.6f), true, nullptr},
      {"2000 points 2.6 m apart do not", GhostCircle(2000, 2.6f), false,
       "ghost line: more than 1500 segments after thinning; using the centerline"},
      {"five segments are too few", GhostCircle(5, 20.0f), false, "ghost line: 5 segments are too few"},
      {"no line", {}, false, nullptr},
      {"no point moving", {{{0, 0, 0}, {0.1f, 5, 0.1f}}, {{10, 0, 0}, {0, 0, 0}}}, false, nullptr},
  };
  const IdealLineRes* centerline = Centerline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Track().ghost = c.line;
    test_support::LogLines().clear();
    const uint64_t outstanding = m_heap.heap().OutstandingCount();
    IdealLine* line = LoadDefaultLine();
    EXPECT_EQ(line->GetRes() != centerline, c.builds);
    EXPECT_EQ(line->GetRes()->alloc_mode, c.builds ? ILRES_ALLOC_GHOST : ILRES_ALLOC_BUILT);
    EXPECT_EQ(GhostLineRefCount(), c.builds ? 1 : 0);
    const std::string log = test_support::JoinedLog();
    if (c.logged != nullptr) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("ghost line"), std::string::npos) << log;
    }
    Delete(line);
    EXPECT_EQ(m_heap.heap().OutstandingCount(), outstanding);
  }
}

TEST_F(GhostLineTest, ReleasingWithoutAReferenceIsFatal) {
  EXPECT_FATAL(ReleaseGhostLineRes(), "g_ghost_line_refs > 0");
}

}  // namespace
