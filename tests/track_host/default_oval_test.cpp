// The library's track line built from the stand-in host's default oval, in one process: the
// host's CL, PITINFO, VF and GHOST tables installed straight into the library's objects.
#include <cmath>

#include "host/host.h"
#include "host/track/track_model.h"
#include "support/unit_heap.h"
#include "track/bgilres.h"
#include "track/ideal.h"

namespace {

constexpr float OVAL_LENGTH = 2414.0f;   // m, the default oval's lap

class DefaultOval : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    static CLCallbacks cl = host::MakeCLTable();
    static PITINFOCallbacks pitinfo = host::MakePITINFOTable();
    static VFCallbacks vf = host::MakeVFTable();
    static GHOSTCallbacks ghost = host::MakeGHOSTTable();
    InstallCallbacks_CL(&cl);
    InstallCallbacks_PITINFO(&pitinfo);
    InstallCallbacks_VF(&vf);
    InstallCallbacks_GHOST(&ghost);
    ASSERT_NE(host::CurrentTrack(), nullptr);
  }
  void TearDown() override { BGILResFree(); }

  test_support::UnitHeap heap{8ull << 20};
};

TEST_F(DefaultOval, TheTrackLineIsTheOvalsLapWithItsPitRoadAndStalls) {
  IdealLineRes* res = BGILResGet();
  ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  EXPECT_NEAR(res->track_len, OVAL_LENGTH, 5.0f);
  EXPECT_EQ(res->section_cnt, 48);   // trunc(2414 / 50)
  EXPECT_EQ(res->pit_cnt, 1);
  ASSERT_GE(res->stall.cnt, 48);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(res->stall.tab[i].pit, 1) << i;
    if (i > 0) { EXPECT_NE(res->stall.tab[i].lon, res->stall.tab[i - 1].lon) << i; }
  }
  // The pit road's ends: the entry before the line and the exit after it, on the pit scale.
  const PitRoadEnds& ends = res->pit_ends[0];
  EXPECT_GT(ends.entry.dist, ends.exit.dist);
}

// A point driven round the oval's centre line: distance grows with the path, the latitude
// stays near zero and every scoring section is entered once a lap.
TEST_F(DefaultOval, ATrackerFollowsACarRoundTheLap) {
  const host::TrackModel* track = host::CurrentTrack();
  const std::vector<CLNode>& nodes = track->Nodes(0);
  ASSERT_GT(nodes.size(), 100u);
  CenterLine* line = new ("test_centerline", NewTag{}) CenterLine();
  SectionCrossingList crossings("default_oval/crossings");
  int sections_entered = 0;
  float previous = -1.0f;
  int wraps = 0;
  for (size_t i = 1; i <= nodes.size(); ++i) {
    const CLNode& n = nodes[i % nodes.size()];
    crossings.Clear();
    line->Update(&crossings, Vec2{n.x, n.z});
    sections_entered += crossings.Count();
    EXPECT_LT(std::fabs(line->GetLat()), 1.0f) << i;
    if (line->GetDistance() < previous) ++wraps;
    previous = line->GetDistance();
  }
  EXPECT_EQ(wraps, 1);               // the distance starts over once, at the line
  EXPECT_EQ(sections_entered, 48);
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  BGDelete(line);
}

TEST_F(DefaultOval, LanesSpreadAcrossTheTracksWidth) {
  CenterLine* line = new ("test_centerline", NewTag{}) CenterLine();
  const CLNode& start = host::CurrentTrack()->Nodes(0)[5];
  line->Update(nullptr, Vec2{start.x, start.z});
  float lanes[LANE_COUNT];
  for (int i = 0; i < LANE_COUNT; ++i) lanes[i] = line->GetLaneLatitude(i);
  EXPECT_LT(lanes[0], lanes[1]);
  EXPECT_LT(lanes[1], lanes[2]);
  EXPECT_LT(lanes[2] - lanes[0], line->GetWidth());
  BGDelete(line);
}

}  // namespace
