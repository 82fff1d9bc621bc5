// The built track line from scripted CL and PITINFO tables: the path clean-up (merging,
// resampling, snapping to the start/finish line), the ring and its pit-road forks, sections,
// distance conversion, the pit-road facts (longitudes, fork distances, stalls, pit-road ends)
// and the centerline-point export before and after the build.
#include "track/bgilres.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/bgpitinfo.h"
#include "support/recording_vf.h"
#include "support/scripted_track.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

// ---- The scripted host ----------------------------------------------------------------------

struct ScriptedTrack {
  std::vector<CLNode> path[3];
  int negative_count_path = -1;   // this path's count is reported as -5
  PhysVec2 sf[2] = {{0, 0}, {0, 0}};
  PhysVec2 pace_loc{0, 0}, pace_dir{1, 0};
  int pace_pit = 0;
  PhysVec2 wall[2][2][2] = {};   // [pit - 1][0 entry, 1 exit][end]
  std::vector<PhysVec2> stalls;
  bool stall_count_given = false;   // else the count is stalls.size()
  int stall_count = 0;
  int stall_loc_calls = 0;
};
ScriptedTrack g_track;

int CountNodes(int path) {
  return path == g_track.negative_count_path ? -5 : static_cast<int>(g_track.path[path].size());
}
int GetNodes(CLNode* dst, int path, int count) {
  for (int i = 0; i < count; ++i) dst[i] = g_track.path[path][i];
  return count;
}
void GetSFLine(PhysVec2* a, PhysVec2* b) {
  *a = g_track.sf[0];
  *b = g_track.sf[1];
}
void GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) {
  *location = g_track.pace_loc;
  *orientation = g_track.pace_dir;
  *pit = g_track.pace_pit;
}
void GetPitWall(PhysVec2* a, PhysVec2* b, int pit, int which) {
  *a = g_track.wall[pit - 1][which][0];
  *b = g_track.wall[pit - 1][which][1];
}
int GetStallCount() {
  return g_track.stall_count_given ? g_track.stall_count : static_cast<int>(g_track.stalls.size());
}
void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) {
  ++g_track.stall_loc_calls;
  *location = stall < static_cast<int>(g_track.stalls.size()) ? g_track.stalls[stall] : PhysVec2{0, 0};
  *orientation = {1, 0};
}

void InstallScriptedHost() {
  test_support::InstallTrackLineValues();
  test_support::InstallTrackLineTables({sizeof(CLCallbacks), BG_CALLBACKS_VERSION, &CountNodes, &GetNodes, &GetSFLine,
                                          &GetPacecarInfo, &GetPitWall},
                                         &GetStallCount, &GetStallLocOr);
}

// ---- Synthetic tracks -----------------------------------------------------------------------

constexpr float PI = 3.14159265f;
constexpr float STRAIGHT = 400.0f;   // m
constexpr float RADIUS = 100.0f;     // m
constexpr float WIDTH = 15.0f;       // m
constexpr float SF_X = 202.0f;       // the start/finish line crosses the bottom straight here
constexpr float PIT_Z = -15.0f;      // the pit road's straight, beside the bottom straight
constexpr float ENTRY_WALL_AFTER_START = 32.0f;   // m
constexpr float ENTRY_WALL_X = 10.0f + ENTRY_WALL_AFTER_START;
constexpr float EXIT_WALL_X = 362.0f;
constexpr float ON_TRACK_LIMIT = WIDTH * 0.5f + 1.905f;

// A stadium driven anticlockwise: the bottom straight along +x from (0, 0), a half circle up
// to the top straight, back along -x, a half circle down. Host nodes about 10 m apart.
std::vector<CLNode> Stadium() {
  std::vector<CLNode> nodes;
  for (float x = 0; x < STRAIGHT; x += 10) nodes.push_back({x, 0, WIDTH});
  const int arc_steps = 32;
  for (int i = 0; i < arc_steps; ++i) {
    const float a = -PI / 2 + PI * i / arc_steps;
    nodes.push_back({STRAIGHT + RADIUS * std::cos(a), RADIUS + RADIUS * std::sin(a), WIDTH});
  }
  for (float x = STRAIGHT; x > 0; x -= 10) nodes.push_back({x, 2 * RADIUS, WIDTH});
  for (int i = 0; i < arc_steps; ++i) {
    const float a = PI / 2 + PI * i / arc_steps;
    nodes.push_back({RADIUS * std::cos(a), RADIUS + RADIUS * std::sin(a), WIDTH});
  }
  return nodes;
}

// Leaves the bottom straight near start_x, runs along z = -15 from start_x + 20 to 370 and
// rejoins near x = 390. Pit-wall lines cross it 32 m after its start and at x = 362; stalls
// stand every 10 m from 53 m after its start, 3 m beside it.
std::vector<CLNode> PitRoadBesideStraight(float start_x) {
  std::vector<CLNode> nodes{{start_x, -3, 10}};
  for (float x = start_x + 20; x <= 370; x += 10) nodes.push_back({x, PIT_Z, 10});
  nodes.push_back({390, -3, 10});
  return nodes;
}

// Entry segment to the pit road's first point, then to the start of its straight.
float PitRampLength() { return std::hypot(10.0f, 3.0f) + std::hypot(20.0f, 12.0f); }

// The pit road leaves at x = 10 and crosses the start/finish line when sf_crosses_pit_road;
// otherwise it leaves after the line, at x = 230.
void SetStadium(bool with_pit_road, bool sf_crosses_pit_road) {
  g_track = ScriptedTrack{};
  g_track.path[0] = Stadium();
  g_track.sf[0] = {SF_X, sf_crosses_pit_road ? -30.0f : -8.0f};
  g_track.sf[1] = {SF_X, 10};
  if (!with_pit_road) return;
  const float start_x = sf_crosses_pit_road ? 10.0f : 230.0f;
  g_track.path[1] = PitRoadBesideStraight(start_x);
  g_track.wall[0][0][0] = {start_x + ENTRY_WALL_AFTER_START, -25};
  g_track.wall[0][0][1] = {start_x + ENTRY_WALL_AFTER_START, -8};
  g_track.wall[0][1][0] = {EXIT_WALL_X, -25};
  g_track.wall[0][1][1] = {EXIT_WALL_X, -8};
  for (float x = start_x + 53; x <= 343; x += 10) g_track.stalls.push_back({x, -18});
  g_track.pace_loc = {sf_crosses_pit_road ? SF_X + 5 : 307.0f, -18};
  g_track.pace_pit = 1;
}

// ---- Helpers --------------------------------------------------------------------------------

float Dist(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<ILSeg*> Ring(const IdealLineRes* res) {
  std::vector<ILSeg*> ring;
  ILSeg* s = res->head;
  do {
    ring.push_back(s);
    s = s->next(0);
  } while (s != res->head && ring.size() < 100000);
  return ring;
}

// Pit road p from its first segment to its last.
std::vector<ILSeg*> PitRoad(const IdealLineRes* res, int p) {
  ILSeg* s = res->head;
  while (s->next(p) == s->next(0)) s = s->next(0);
  std::vector<ILSeg*> pit;
  for (ILSeg* seg = s->next(p)->next(p); seg->pit == p; seg = seg->next(p)) pit.push_back(seg);
  return pit;
}

CLPath MakePath(const std::vector<CLNode>& nodes) {
  CLPath path;
  path.nodes.Allocate(static_cast<int>(nodes.size()) + 1024, "clpath");
  for (const CLNode& n : nodes) path.nodes.Add(n);
  return path;
}

std::vector<float> Gaps(const CLPath& path) {
  std::vector<float> gaps;
  for (int i = 1; i < path.nodes.Count(); ++i) {
    const CLNode& a = path.nodes[i - 1];
    const CLNode& b = path.nodes[i];
    gaps.push_back(std::hypot(b.x - a.x, b.z - a.z));
  }
  return gaps;
}

class ILResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedHost();
    test_support::LogLines().clear();
  }
  void TearDown() override { GuardedExport([] { BGILResFree(); }); }

  // Builds the line from the scripted host inside a guarded call.
  IdealLineRes* Build() {
    IdealLineRes* res = nullptr;
    GuardedExport([&] { res = BGILResGet(); });
    EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
    return res;
  }

  test_support::UnitHeap m_heap{8ull << 20};
};

// ---- Paths ----------------------------------------------------------------------------------

TEST_F(ILResTest, NodesEveryMetreMergeTo4_5AndStraightenTo22_5) {
  std::vector<CLNode> nodes;
  for (int x = 0; x <= 200; ++x) nodes.push_back({static_cast<float>(x), 0, 15});
  CLPath path = MakePath(nodes);
  CLPathMergeCloseNodes(path, 4.5f);
  std::vector<float> gaps = Gaps(path);
  ASSERT_GT(gaps.size(), 40u);
  for (float g : gaps) EXPECT_NEAR(g, 4.5f, 1e-3f);

  CLPathResample(path, 3.0f, 20.0f, true);
  gaps = Gaps(path);
  ASSERT_GT(gaps.size(), 4u);
  gaps.pop_back();   // the run ends where the host's nodes end
  for (float g : gaps) EXPECT_NEAR(g, 22.5f, 1e-3f);
  CLPathFree(path);
}

struct ResampleCase {
  const char* what;
  std::vector<CLNode> nodes;
  float desired, largest;
  bool closed;
  std::vector<PhysVec2> expected;
};

TEST_F(ILResTest, ResamplingInsertsMidPointsAndDropsCloseEnds) {
  const ResampleCase cases[] = {
      {"two nodes 50 m apart get mid-points down to 12.5 m", {{0, 0, 15}, {50, 0, 15}}, 3, 20, false,
       {{0, 0}, {12.5f, 0}, {25, 0}, {37.5f, 0}, {50, 0}}},
      {"an open path's last node 1 m after the one before is dropped",
       {{0, 0, 10}, {5, 3, 10}, {10, 0, 10}, {11, 0, 10}}, 3, 7.2f, false, {{0, 0}, {5, 3}, {10, 0}}},
      {"a closed path's last node 2 m from the first is dropped",
       {{0, 0, 15}, {10, 0, 15}, {10, 10, 15}, {0, 10, 15}, {0, 2, 15}}, 3, 20, true,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"nodes closer than the spacing go", {{0, 0, 15}, {1, 0, 15}, {2, 1, 15}, {8, 8, 15}}, 3, 20, false,
       {{0, 0}, {8, 8}}},
  };
  for (const ResampleCase& c : cases) {
    SCOPED_TRACE(c.what);
    CLPath path = MakePath(c.nodes);
    CLPathResample(path, c.desired, c.largest, c.closed);
    ASSERT_EQ(path.nodes.Count(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < path.nodes.Count(); ++i) {
      EXPECT_NEAR(path.nodes[i].x, c.expected[i].x, 1e-4f) << i;
      EXPECT_NEAR(path.nodes[i].z, c.expected[i].z, 1e-4f) << i;
    }
    CLPathFree(path);
  }
}

TEST_F(ILResTest, ResamplingRefusesALargestSpacingTooCloseToTheDesiredOne) {
  EXPECT_FATAL(
      {
        CLPath path = MakePath({{0, 0, 1}, {9, 0, 1}});
        CLPathResample(path, 3.0f, 7.0f, false);
      },
      "max_desired_distance > 2\\*desired_distance\\+1");
}

struct CrossingCase {
  const char* what;
  Vec2 a0, a1, b0, b1;
  bool crosses;
  Vec2 point;
  float fraction;
};

TEST_F(ILResTest, SegmentIntersection) {
  const CrossingCase cases[] = {
      {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}, 0.5f},
      {"across a vertical segment", {0, 2}, {8, 2}, {6, -5}, {6, 5}, true, {6, 2}, 0.75f},
      {"along z across a horizontal line", {3, -4}, {3, 6}, {-10, 1}, {10, 1}, true, {3, 1}, 0.5f},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}, 0},
      {"short of the other segment", {0, 0}, {4, 0}, {6, -5}, {6, 5}, false, {}, 0},
      {"touching at an end point", {0, 0}, {6, 0}, {6, -5}, {6, 5}, false, {}, 0},
  };
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Vec2 point{-1, -1};
    float fraction = -1;
    ASSERT_EQ(SegmentsIntersect(c.a0, c.a1, c.b0, c.b1, &point, &fraction), c.crosses);
    if (!c.crosses) continue;
    EXPECT_NEAR(point.x, c.point.x, 1e-4f);
    EXPECT_NEAR(point.y, c.point.y, 1e-4f);
    EXPECT_NEAR(fraction, c.fraction, 1e-5f);
  }
}

TEST_F(ILResTest, TrackStartsAtTheSnappedNodeEvenAcrossTheClosingSegment) {
  // The line crosses between the last node (0, 10) and the first (0, 0), nearer the last.
  g_track.sf[0] = {-5, 7};
  g_track.sf[1] = {5, 7};
  CLPath path = MakePath({{0, 0, 15}, {10, 0, 15}, {10, 10, 15}, {0, 10, 15}});
  GuardedExport([&] { CLPathStartAtSFLine(path); });
  ASSERT_FALSE(BGIsDLLFailed());
  ASSERT_EQ(path.nodes.Count(), 4);
  EXPECT_FLOAT_EQ(path.nodes[0].x, 0);
  EXPECT_FLOAT_EQ(path.nodes[0].z, 7);
  EXPECT_FLOAT_EQ(path.nodes[1].x, 0);   // then the old first node
  EXPECT_FLOAT_EQ(path.nodes[1].z, 0);
  CLPathFree(path);
}

TEST_F(ILResTest, SnappingTellsACrossingAtTheFirstNodeFromNoCrossing) {
  g_track.sf[0] = {1, -5};
  g_track.sf[1] = {1, 5};
  CLPath at_first = MakePath({{0, 0, 10}, {6, 0, 10}, {12, 3, 10}});
  EXPECT_EQ(CLPathSnapToSFLine(at_first, false), 0);
  EXPECT_TRUE(at_first.has_sf_crossing);
  EXPECT_EQ(at_first.sf_index, -1);
  EXPECT_FLOAT_EQ(at_first.nodes[0].x, 1);

  CLPath beyond = MakePath({{10, 0, 10}, {16, 0, 10}});
  EXPECT_EQ(CLPathSnapToSFLine(beyond, false), -1);
  EXPECT_FALSE(beyond.has_sf_crossing);
  CLPathFree(at_first);
  CLPathFree(beyond);
}

TEST_F(ILResTest, TrackThatNeverCrossesTheStartFinishLineIsFatal) {
  SetStadium(false, false);
  g_track.sf[0] = {SF_X, 50};   // inside the infield, touching nothing
  g_track.sf[1] = {SF_X, 60};
  EXPECT_FATAL(BGILResGet(), "new_start != -1");
}

// ---- The ring -------------------------------------------------------------------------------

TEST_F(ILResTest, TrackWithoutPitRoadIsARingFromTheStartFinishLine) {
  SetStadium(false, false);
  IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->alloc_mode, ILRES_ALLOC_BUILT);
  EXPECT_EQ(res->pit_cnt, 0);
  EXPECT_EQ(res->stall.cnt, 0);
  EXPECT_EQ(res->pacecar.cnt, 1);
  EXPECT_EQ(res->pacecar.tab[0].pit, 0);
  EXPECT_FLOAT_EQ(res->head->point.x, SF_X);
  EXPECT_FLOAT_EQ(res->head->point.y, 0);

  const std::vector<ILSeg*> ring = Ring(res);
  const float exact_len = 2 * STRAIGHT + 2 * PI * RADIUS;
  EXPECT_NEAR(res->track_len, exact_len, 0.01f * exact_len);
  EXPECT_EQ(res->lon_idx_end, static_cast<LonIdx>(ring.size()) << 16);
  EXPECT_EQ(res->section_cnt, static_cast<int>(res->track_len / 50));

  float dist = 0;
  int last_section = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const ILSeg* s = ring[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s->lon_idx, static_cast<LonIdx>(i) << 16);
    EXPECT_EQ(s->pit, 0);
    EXPECT_EQ(s->flags, ILSEG_ON_TRACK);
    EXPECT_EQ(s->next(1), s->next(0));
    EXPECT_EQ(s->next(2), s->next(0));
    EXPECT_EQ(s->next(0)->prev(0), s);
    EXPECT_EQ(s->fork_dist[0], 0.0f);
    EXPECT_EQ(s->fork_dist[1], 0.0f);
    EXPECT_NEAR(s->dist_from_0, dist, 1e-2f);
    EXPECT_NEAR(s->length, Dist(s->point, s->next(0)->point), 1e-4f);
    EXPECT_NEAR(std::hypot(s->tangent.x, s->tangent.y), 1.0f, 1e-5f);
    EXPECT_GE(s->section, last_section);
    EXPECT_LT(s->section, res->section_cnt);
    EXPECT_FLOAT_EQ(s->speed, 20.0f);
    // PointAt (1) is the successor's start.
    const Vec2 end = s->PointAt(1);
    EXPECT_NEAR(end.x, s->next(0)->point.x, 1e-4f);
    EXPECT_NEAR(end.y, s->next(0)->point.y, 1e-4f);
    last_section = s->section;
    dist += s->length;
  }
  EXPECT_EQ(ring.back()->section, res->section_cnt - 1);

  // Nodes 20 m apart on the straights, 10 m apart around the bends.
  for (const ILSeg* s : ring) {
    if (s->point.y == 0 && s->point.x > 40 && s->point.x < 360 && s != res->head && s->next(0)->point.x != SF_X) {
      EXPECT_NEAR(s->length, 20.0f, 1e-3f) << s->point.x;
      EXPECT_LT(s->curvature, 1e-3f);
    }
    if (s->point.x > STRAIGHT + 50) {
      EXPECT_NEAR(s->curvature, 1.0f / RADIUS, 0.1f / RADIUS);
    }
  }
}

TEST_F(ILResTest, SectionsFromTrackLength) {
  const struct {
    float track_len;
    int sections;
  } cases[] = {{1600, 32}, {500, 16}, {799, 16}, {1428, 28}, {3200, 64}, {5000, 64}};
  for (const auto& c : cases) EXPECT_EQ(ILResSectionCount(c.track_len), c.sections) << c.track_len;
  EXPECT_EQ(ILResSectionOf(0, 100 << 16, 32), 0);
  EXPECT_EQ(ILResSectionOf(99u << 16, 100 << 16, 32), 31);
  EXPECT_EQ(ILResSectionOf(50u << 16, 100 << 16, 32), 16);
}

TEST_F(ILResTest, MetresToPositionWrapsAndStopsAtTheEnd) {
  SetStadium(false, false);
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const float loop = ILResLoopLength(*res, 0);
  EXPECT_NEAR(loop, res->track_len, 1e-3f);

  const struct {
    float metres, expected;
  } cases[] = {{0, 0}, {100, 100}, {-10, loop - 10}, {-10 - 3 * loop, loop - 10}, {-loop, 0}};
  for (const auto& c : cases) {
    ILPos pos;
    GuardedExport([&] { pos = ILResConvertMetersToPos(*res, loop, c.metres); });
    ASSERT_TRUE(pos.ok()) << c.metres;
    EXPECT_EQ(pos.pit_mode, 0);
    EXPECT_NEAR(pos.GetDistance(), c.expected, 0.05f) << c.metres;
  }

  test_support::LogLines().clear();
  const ILPos past = ILResConvertMetersToPos(*res, loop, loop + 5);
  EXPECT_EQ(past.s, res->head);
  EXPECT_EQ(past.t, 0.0f);
  EXPECT_NE(test_support::JoinedLog().find("is apparently longer than track."), std::string::npos);
}

TEST_F(ILResTest, MetresToPositionRefusesNonFiniteDistances) {
  SetStadium(false, false);
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const float loop = res->track_len;
  for (float metres : {-INFINITY, INFINITY, NAN}) {
    SCOPED_TRACE(metres);
    EXPECT_FATAL(ILResConvertMetersToPos(*res, loop, metres), "IsReal\\(metres\\)");
  }
}

// ---- Pit roads ------------------------------------------------------------------------------

TEST_F(ILResTest, PitRoadForksFromTheTrackAndRejoinsIt) {
  SetStadium(true, true);
  IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->pit_cnt, 1);
  const std::vector<ILSeg*> ring = Ring(res);

  // Following pit mode 2 never leaves the track; pit mode 1 turns in once and comes back.
  ILSeg* s = res->head;
  for (size_t i = 0; i < ring.size(); ++i, s = s->next(2)) EXPECT_EQ(s->pit, 0);
  EXPECT_EQ(s, res->head);
  // Pit mode 1 turns into the pit road at the fork and meets the line again on it.
  const std::vector<ILSeg*> pit = PitRoad(res, 1);
  s = res->head->next(1);
  size_t steps = 0;
  for (; s->dist_from_0 != 0.0f && steps < 2 * ring.size(); ++steps) s = s->next(1);
  EXPECT_EQ(s->pit, 1);
  EXPECT_FLOAT_EQ(s->point.x, SF_X);
  EXPECT_NEAR(ILResLoopLength(*res, 1), res->track_len, 10.0f);
  while (s->pit == 1) s = s->next(1);
  EXPECT_EQ(s, pit.back()->next(0));

  // The fork copy duplicates the entry segment, which lies behind the pit road's start.
  ILSeg* before_fork = res->head;
  while (before_fork->next(1) == before_fork->next(0)) before_fork = before_fork->next(0);
  const ILSeg* fork = before_fork->next(1);
  const ILSeg* entry = before_fork->next(0);
  EXPECT_EQ(fork->pit, 1);
  EXPECT_EQ(fork->lon_idx, entry->lon_idx);
  EXPECT_EQ(fork->dist_from_0, entry->dist_from_0);
  EXPECT_LT(entry->point.x, 10.0f);
  EXPECT_EQ(fork->next(0), pit.front());
  const Vec2 fork_start = fork->PointAt(0);
  EXPECT_FLOAT_EQ(fork_start.x, entry->point.x);
  EXPECT_FLOAT_EQ(fork_start.y, entry->point.y);
  EXPECT_EQ(pit.back()->next(0), pit.back()->next(2));
  EXPECT_EQ(pit.back()->next(0)->pit, 0);
  EXPECT_GT(pit.back()->next(0)->point.x, 390.0f);
  EXPECT_EQ(pit.back()->next(0)->prev(0)->pit, 0);   // the exit keeps its track predecessor

  // Fork distances: to the start of the track segment after the entry segment.
  const ILSeg* r = entry->next(0);
  EXPECT_EQ(r->fork_dist[0], 0.0f);
  for (const ILSeg* t : ring) {
    const float ahead = std::fmod(r->dist_from_0 - t->dist_from_0 + res->track_len, res->track_len);
    EXPECT_NEAR(t->fork_dist[0], ahead, 0.05f) << t->point.x << "," << t->point.y;
    EXPECT_EQ(t->fork_dist[1], 0.0f);
  }
}

TEST_F(ILResTest, PitSegmentsCarryTrackLongitudesAndRestartAtTheLine) {
  SetStadium(true, true);
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const std::vector<ILSeg*> pit = PitRoad(res, 1);
  ASSERT_GT(pit.size(), 60u);

  int restarts = 0;
  for (size_t i = 0; i < pit.size(); ++i) {
    const ILSeg* s = pit[i];
    SCOPED_TRACE(s->point.x);
    EXPECT_EQ(s->pit, 1);
    EXPECT_EQ(s->flags & ILSEG_PIT1, ILSEG_PIT1);
    if (s->lon_idx == 0) {
      ++restarts;
      EXPECT_FLOAT_EQ(s->point.x, SF_X);
      EXPECT_EQ(s->dist_from_0, 0.0f);
    } else if (i > 0) {
      EXPECT_GE(s->lon_idx, pit[i - 1]->lon_idx);
      EXPECT_NEAR(s->dist_from_0, pit[i - 1]->dist_from_0 + pit[i - 1]->length, 1e-3f);
    }
    const bool on_track = std::fabs(s->point.y) < ON_TRACK_LIMIT;
    EXPECT_EQ((s->flags & ILSEG_ON_TRACK) != 0, on_track);
    if (on_track && s->lon_idx != 0) {
      EXPECT_NEAR(s->lat, -s->point.y, 1e-3f);
      // The pit segment's track distance is that of its projection onto the straight.
      const float track_dist = s->dist_from_0 + s->lon_offset;
      const float expected = std::fmod(s->point.x - SF_X + res->track_len, res->track_len);
      EXPECT_NEAR(track_dist, expected, 0.05f);
    } else {
      EXPECT_EQ(s->lat, 0.0f);
      EXPECT_EQ(s->lon_offset, 0.0f);
    }
    EXPECT_EQ(s->section, ILResSectionOf(s->lon_idx, res->lon_idx_end, res->section_cnt));
  }
  EXPECT_EQ(restarts, 1);
}

TEST_F(ILResTest, StallsPaceCarAndPitRoadEndsOnThePitRoadsScale) {
  SetStadium(true, true);
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(res->stall.cnt, static_cast<int>(g_track.stalls.size()));
  for (int i = 0; i < res->stall.cnt; ++i) {
    const PitStall& stall = res->stall.tab[i];
    SCOPED_TRACE(stall.loc.x);
    EXPECT_EQ(stall.pit, 1);
    if (stall.loc.x > SF_X) {
      EXPECT_NEAR(stall.lon, stall.loc.x - SF_X, 0.01f);
    } else if (i > 0) {
      EXPECT_NEAR(stall.lon - res->stall.tab[i - 1].lon, 10.0f, 0.01f);
    }
  }
  EXPECT_EQ(res->pacecar.cnt, 1);
  EXPECT_EQ(res->pacecar.tab[0].pit, 1);
  EXPECT_NEAR(res->pacecar.tab[0].lon, 5.0f, 0.01f);

  const PitRoadEnds& ends = res->pit_ends[0];
  EXPECT_NEAR(ends.entry.point.x, ENTRY_WALL_X, 1e-3f);
  EXPECT_NEAR(ends.entry.point.y, PIT_Z, 1e-3f);
  EXPECT_NEAR(ends.entry.dir.x, 1.0f, 1e-4f);
  EXPECT_NEAR(ends.exit.point.x, EXIT_WALL_X, 1e-3f);
  EXPECT_NEAR(ends.exit.dist, EXIT_WALL_X - SF_X, 0.01f);
  // Both ends and the stalls before the line are measured the same way along the pit road.
  EXPECT_NEAR(res->stall.tab[0].lon - ends.entry.dist, res->stall.tab[0].loc.x - ENTRY_WALL_X, 0.01f);
}

TEST_F(ILResTest, PitRoadWithoutCrossingProjectsItsFirstSegment) {
  SetStadium(true, false);
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const std::vector<ILSeg*> pit = PitRoad(res, 1);
  // The first segment lies beside the straight, well after the track's segment 0.
  EXPECT_GT(pit.front()->lon_idx, 0u);
  EXPECT_GT(pit.front()->dist_from_0, 0.0f);
  for (size_t i = 1; i < pit.size(); ++i) {
    EXPECT_GE(pit[i]->lon_idx, pit[i - 1]->lon_idx);
    EXPECT_GT(pit[i]->dist_from_0, pit[i - 1]->dist_from_0);
  }
  // The pit road's distances continue from the fork copy, on the track's scale.
  ILSeg* before_fork = res->head;
  while (before_fork->next(1) == before_fork->next(0)) before_fork = before_fork->next(0);
  const float fork_dist = before_fork->next(1)->dist_from_0;
  EXPECT_NEAR(fork_dist, 230.0f - 10.0f - SF_X, 1e-3f);
  const float to_stall = PitRampLength() + (res->stall.tab[0].loc.x - 250.0f);
  EXPECT_NEAR(res->stall.tab[0].lon, fork_dist + to_stall, 0.01f);
}

TEST_F(ILResTest, PitRoadStartingOnTheLineKeepsItsFirstSegmentThere) {
  SetStadium(true, true);
  std::vector<CLNode> pit{{SF_X - 0.5f, -5, 10}};
  for (float x = 210; x <= 340; x += 10) pit.push_back({x, PIT_Z, 10});
  pit.push_back({370, -3, 10});
  g_track.path[1] = pit;
  g_track.wall[0][0][0] = {232, -25};
  g_track.wall[0][0][1] = {232, -8};
  g_track.wall[0][1][0] = {332, -25};
  g_track.wall[0][1][1] = {332, -8};
  g_track.stalls = {{262, -18}};
  g_track.pace_pit = 0;
  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const std::vector<ILSeg*> road = PitRoad(res, 1);
  EXPECT_EQ(road.front()->lon_idx, 0u);
  EXPECT_EQ(road.front()->dist_from_0, 0.0f);
  EXPECT_EQ(road.front()->lat, 0.0f);
  EXPECT_FLOAT_EQ(road.front()->point.x, SF_X);
  EXPECT_GT(road[1]->lon_idx, 0u);
  EXPECT_NEAR(res->stall.tab[0].lon, road[0]->length + road[1]->length + 52, 0.01f);
}

TEST_F(ILResTest, NegativeNodeCountsAndAnEmptyTrackAreFatal) {
  for (int path : {0, 1}) {
    SCOPED_TRACE(path);
    SetStadium(true, true);
    g_track.negative_count_path = path;
    EXPECT_FATAL(BGILResGet(), "SimpleArrayBaseGA\\(path_points\\): \\(add_cnt >= 0\\)");
  }
  SetStadium(false, false);
  g_track.path[0].clear();
  EXPECT_FATAL(BGILResGet(), "ASSERTION FAILED");
}

TEST_F(ILResTest, PitRoadTwoWithoutPitRoadOneIsRefused) {
  SetStadium(true, true);
  g_track.path[2] = g_track.path[1];
  g_track.path[1].clear();
  EXPECT_FATAL(BGILResGet(), "pit road 2 without pit road 1");
}

// A ring of 20 m segments along +x, closed by a wide loop, with a pit road of the given
// nodes (no resampling) hung on beside it.
struct StraightRingWithPit {
  explicit StraightRingWithPit(const std::vector<CLNode>& pit_nodes) : pit_path(MakePath(pit_nodes)) {
    std::vector<CLNode> ring;
    for (float x = 0; x < 400; x += 20) ring.push_back({x, 0, 15});
    ring.push_back({400, 200, 15});
    ring.push_back({0, 200, 15});
    track_path = MakePath(ring);
    track = GenerateSegs(track_path, 0);
    pit = GenerateSegs(pit_path, 1);
    SetTrackDistances(*track);
    MapPitRoad(*track, *pit, pit_path, 1, 1.905f);
  }
  ~StraightRingWithPit() {
    FreeSegList(track);
    FreeSegList(pit);
    CLPathFree(track_path);
    CLPathFree(pit_path);
  }
  // The track segment the fork copy duplicates, and the one the pit road rejoins.
  const ILSeg& Entry() const { return track->sl.Get(track->sl.Count() - 1); }
  const ILSeg& Exit() const { return *pit->sl.Get(pit->sl.Count() - 1).next(0); }

  CLPath pit_path;
  CLPath track_path;
  CLSegList* track = nullptr;
  CLSegList* pit = nullptr;
};

TEST_F(ILResTest, PitRoadEndsStepPastATrackNodeRightBesideThem) {
  const struct {
    const char* what;
    Vec2 first, last;
    float entry_x, exit_x;
  } cases[] = {
      {"ends 2.2 m from a node: one node further", {101, -2}, {299, -2}, 80, 320},
      {"ends just past and just before a node", {99, -2}, {301, -2}, 80, 320},
      {"ends 10 m out: the nearest node behind, the next ahead", {110, -8}, {290, -8}, 100, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StraightRingWithPit line({{c.first.x, c.first.y, 10}, {200, -5, 10}, {c.last.x, c.last.y, 10}});
    EXPECT_EQ(line.Entry().point.x, c.entry_x);
    EXPECT_EQ(line.Entry().pit, 1);
    EXPECT_EQ(line.Exit().point.x, c.exit_x);
  }
}

// The third pit node lies step_back metres behind the second.
TEST_F(ILResTest, PitLongitudeFallingBackIsNudgedForwardThenFatal) {
  auto third_lon = [](float step_back) {
    StraightRingWithPit line({{100, -5, 10}, {200, -5, 10}, {200 - step_back, -5, 10}, {300, -5, 10}});
    return line.pit->sl[2].lon_idx;
  };
  LonIdx nudged = 0;
  GuardedExport([&] { nudged = third_lon(40); });   // 2 track segments back
  ASSERT_FALSE(BGIsDLLFailed());
  EXPECT_EQ(nudged, (10u << 16) + 100);
  EXPECT_FATAL(third_lon(120), "pitlane lonidx seems to go in reverse\\.\\.\\.\\?");   // 6 back
}

// ---- Stalls and the pace car ----------------------------------------------------------------

TEST_F(ILResTest, StallCountFromTheHostIsKeptWithinTheTable) {
  const struct {
    int host_count, kept;
    bool logged;
  } cases[] = {{12, 12, false}, {64, 64, false}, {70, 64, true}, {INT_MAX, 64, true}, {-3, 0, true}};
  CLSegList* const no_pits[MAX_PITS] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host_count);
    g_track = ScriptedTrack{};
    g_track.stall_count_given = true;
    g_track.stall_count = c.host_count;
    test_support::LogLines().clear();
    struct {
      StallList<MAX_TRACK_STALLS> list;
      int guard = 0x5A5A5A5A;
    } stalls{};
    LoadStalls(&stalls.list, no_pits);
    EXPECT_EQ(stalls.list.cnt, c.kept);
    EXPECT_EQ(g_track.stall_loc_calls, c.kept);
    EXPECT_EQ(stalls.guard, 0x5A5A5A5A);
    for (int i = 0; i < stalls.list.cnt; ++i) EXPECT_EQ(stalls.list.tab[i].pit, 0);   // no pit road near
    EXPECT_EQ(test_support::JoinedLog().find("pit stalls") != std::string::npos, c.logged);
  }
}

TEST_F(ILResTest, PaceCarOnAPitRoadTheTrackLacksIsNotOnAPitRoad) {
  for (int host_pit : {-1, 0, 2, 3}) {
    g_track.pace_pit = host_pit;
    StallList<MAX_PACECAR_PLACES> list{};
    CLCLGetPacecarInfo(&list, 1);
    EXPECT_EQ(list.cnt, 1);
    EXPECT_EQ(list.tab[0].pit, 0) << host_pit;
  }
  g_track.pace_pit = 1;
  StallList<MAX_PACECAR_PLACES> list{};
  CLCLGetPacecarInfo(&list, 1);
  EXPECT_EQ(list.tab[0].pit, 1);
}

// ---- The resource and the export ------------------------------------------------------------

TEST_F(ILResTest, CenterlinePointBeforeAndAfterTheBuild) {
  SetStadium(true, true);
  ILResCenterlinePoint point;
  std::memset(&point, 0x7F, sizeof point);
  EXPECT_EQ(ILResGetCenterlinePoint(&point, 0), 0);
  EXPECT_EQ(point.point.x, 0.0f);
  EXPECT_EQ(point.width, 0.0f);

  const IdealLineRes* res = Build();
  ASSERT_NE(res, nullptr);
  const int n = static_cast<int>(Ring(res).size());
  EXPECT_EQ(ILResGetCenterlinePoint(&point, 0), 1);
  EXPECT_FLOAT_EQ(point.point.x, SF_X);
  EXPECT_FLOAT_EQ(point.point.z, 0);
  EXPECT_FLOAT_EQ(point.tangent.x, res->head->tangent.x);
  EXPECT_FLOAT_EQ(point.curvature, res->head->curvature);
  EXPECT_FLOAT_EQ(point.width, WIDTH);

  // Entry n is pit road 1's fork copy: the entry segment's point, heading into the pit road.
  ILSeg* before_fork = res->head;
  while (before_fork->next(1) == before_fork->next(0)) before_fork = before_fork->next(0);
  EXPECT_EQ(ILResGetCenterlinePoint(&point, n), 1);
  EXPECT_FLOAT_EQ(point.point.x, before_fork->next(0)->point.x);
  EXPECT_FLOAT_EQ(point.tangent.z, before_fork->next(1)->tangent.y);
  EXPECT_LT(point.tangent.z, 0.0f);

  for (int index : {n + 1, INT_MAX, -1, INT_MIN}) {
    std::memset(&point, 0x7F, sizeof point);
    EXPECT_EQ(ILResGetCenterlinePoint(&point, index), 0) << index;
    EXPECT_EQ(point.point.x, 0.0f);
    EXPECT_EQ(point.width, 0.0f);
  }
  EXPECT_FALSE(BGIsDLLFailed());

  GuardedExport([] { BGILResFree(); });
  EXPECT_EQ(ILResGetCenterlinePoint(&point, 0), 0);
  // A later request builds again.
  EXPECT_NE(Build(), nullptr);
  EXPECT_EQ(ILResGetCenterlinePoint(&point, 0), 1);
}

TEST_F(ILResTest, ReleasingTheBuiltLineLeavesItForTheOthers) {
  SetStadium(false, false);
  IdealLineRes* res = Build();
  IdealLineRes* held = res;
  DestroyIdealLineRes(&held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(BGILResGet(), res);
  EXPECT_EQ(res->head->lon_idx, 0u);

  EXPECT_EQ(ILPos{}.GetPitRoad(), 3);
  IdealLineRes odd{};
  odd.alloc_mode = 7;
  IdealLineRes* odd_ptr = &odd;
  EXPECT_FATAL(DestroyIdealLineRes(&odd_ptr), "DestroyIdealLineRes: Unrecognized alloc mode! 0x7");
}

// Every operation of the CL bridge checks its slot when it is called.
TEST(CLBridge, EveryOperationChecksItsSlotAtTheCall) {
  // A table with every slot empty, whatever an earlier test installed.
  CLCallbacks empty{};
  empty.size = sizeof empty;
  empty.version = BG_CALLBACKS_VERSION;
  InstallCallbacks_CL(&empty);
  struct Case {
    const char* text;
    void (*call)();
  } cases[] = {
      {"BRIDGE_FPTR\\(CL,CLCountNodes\\) != NULL", [] { CLCLCountNodes(0); }},
      {"BRIDGE_FPTR\\(CL,CLGetNodes\\) != NULL", [] { CLCLGetNodes(nullptr, 0, 0); }},
      {"BRIDGE_FPTR\\(CL,CLGetSFLine\\) != NULL", [] {
         Vec2 a, b;
         CLCLGetSFLine(&a, &b);
       }},
      {"BRIDGE_FPTR\\(CL,CLGetPacecarInfo\\) != NULL", [] {
         static StallList<MAX_PACECAR_PLACES> list;
         CLCLGetPacecarInfo(&list, 1);
       }},
      {"BRIDGE_FPTR\\(CL,CLGetPitWall\\) != NULL", [] {
         Vec2 a, b;
         CLCLGetPitWall(&a, &b, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FATAL(c.call(), c.text);
  }
}

}  // namespace
