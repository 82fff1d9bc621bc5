// The stand-in host's CL, PITINFO, GHOST and TERRAIN modules answer from the current track
// (the default oval) when nothing is scripted, every call lands in the call record, a scripted
// answer still wins over the track's, and a host without a usable track falls back to its
// stand-in answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/modules/cl.h"
#include "host/modules/pitinfo.h"
#include "host/modules/terrain.h"
#include "host/modules/thin_modules.h"
#include "host/track/track_model.h"
#include "host/values/value_store.h"
#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;

class TrackWiring : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    track = host::CurrentTrack();
    ASSERT_NE(track, nullptr) << "the default track file must give a track";
    host().calls.Clear();
  }
  const host::Tables& tables() { return host().tables; }

  TerrainResult Query(float x, float z, int flags, bool* found) {
    TerrainQuery request{flags, 0, x, z};
    TerrainResult answer{};
    *found = tables().TERRAIN.TerrainQuery(&answer, &request);
    return answer;
  }
  double TurnMiddle() const {
    const auto& s = track->Params().sections;
    return s[0].length + s[1].length / 2;
  }

  const host::TrackModel* track = nullptr;
};

TEST_F(TrackWiring, ClAnswersWithTheOvalsCenterlinePitRoadAndLines) {
  const CLCallbacks& cl = tables().CL;
  int nodes = cl.CLCountNodes(0);
  EXPECT_EQ(nodes, static_cast<int>(track->Nodes(0).size()));
  EXPECT_GT(nodes, 400);   // 2414 m every 5 m
  EXPECT_GT(cl.CLCountNodes(1), 100);
  EXPECT_EQ(cl.CLCountNodes(2), 0);
  EXPECT_EQ(cl.CLCountNodes(3), 0);

  std::vector<CLNode> got(nodes + 5, CLNode{-1, -1, -1});
  EXPECT_EQ(cl.CLGetNodes(got.data(), 0, nodes + 5), nodes);   // never more than the path has
  for (int i = 0; i < nodes; i += 50) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(got[i].x, track->Nodes(0)[i].x);
    EXPECT_FLOAT_EQ(got[i].z, track->Nodes(0)[i].z);
    EXPECT_FLOAT_EQ(got[i].width, track->Width());
    // On the centerline.
    EXPECT_NEAR(track->Locate(got[i].x, got[i].z).latitude, 0.0, 0.01);
  }
  EXPECT_EQ(got[nodes].x, -1.0f);

  PhysVec2 a{}, b{}, ta{}, tb{};
  cl.CLGetSFLine(&a, &b);
  track->GetSFLine(&ta, &tb);
  EXPECT_EQ(a.x, ta.x);
  EXPECT_EQ(b.z, tb.z);
  EXPECT_NE(a.z, b.z);   // it crosses the front stretch

  PhysVec2 location{}, orientation{};
  int pit = -1;
  cl.CLGetPacecarInfo(&location, &orientation, &pit);
  EXPECT_EQ(pit, 1);
  EXPECT_NEAR(std::hypot(orientation.x, orientation.z), 1.0f, 1e-5f);

  cl.CLGetPitWall(&a, &b, 1, 0);
  EXPECT_NE(a.x, 0.0f);
  cl.CLGetPitWall(&a, &b, 2, 0);   // no second pit road
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(b.z, 0.0f);

  EXPECT_EQ(host().calls.calls,
            (std::vector<std::string>{"CL.CLCountNodes", "CL.CLCountNodes", "CL.CLCountNodes",
                                      "CL.CLCountNodes", "CL.CLGetNodes", "CL.CLGetSFLine",
                                      "CL.CLGetPacecarInfo", "CL.CLGetPitWall", "CL.CLGetPitWall"}));
}

TEST_F(TrackWiring, PitInfoAnswersWithTheOvalsStallsAndFacts) {
  const PITINFOCallbacks& pitinfo = tables().PITINFO;
  ASSERT_EQ(pitinfo.PitInfoGetStallCount(), 48);
  for (int stall : {0, 17, 47}) {
    SCOPED_TRACE(stall);
    PhysVec2 location{}, orientation{}, expected{}, expected_dir{};
    pitinfo.PitInfoGetStallLocOr(&location, &orientation, stall);
    track->GetStallLocOr(&expected, &expected_dir, stall);
    EXPECT_EQ(location.x, expected.x);
    EXPECT_EQ(location.z, expected.z);
    EXPECT_EQ(orientation.x, expected_dir.x);
    // In the infield, beside the front stretch.
    EXPECT_LT(track->Locate(location.x, location.z).latitude, -track->Width() / 2);
  }
  EXPECT_EQ(pitinfo.PitInfoGetStallForCar(5), 5);
  EXPECT_EQ(pitinfo.PitInfoGetStallForCar(50), 2);   // beyond the stalls they are shared
  EXPECT_EQ(pitinfo.PitInfoGetStallForCar(-1), -1);
  EXPECT_EQ(pitinfo.PitInfoGetFlagOffset(), track->FlagOffset());
  EXPECT_NEAR(pitinfo.PitInfoGetPitSpeed(), 20.0f, 1e-4f);   // the "AI" table's 45 mph
  EXPECT_EQ(pitinfo.PitInfoGetPitSide(1), 1.0f);

  PhysFrame frame{}, expected{};
  pitinfo.PitInfoGetPitFrameForCar(&frame, 3);
  track->PitFrameForCar(&expected, 3);
  EXPECT_EQ(frame.origin.x, expected.origin.x);
  EXPECT_EQ(frame.m[1][1], expected.m[1][1]);
  EXPECT_EQ(host().calls.Count("PITINFO.PitInfoGetStallLocOr"), 3u);
  EXPECT_EQ(host().calls.Count("PITINFO.PitInfoGetPitFrameForCar"), 1u);
}

TEST_F(TrackWiring, GhostAnswersWithTheOvalsRecordedLapAndItsTime) {
  const GHOSTCallbacks& ghost = tables().GHOST;
  std::vector<host::GhostLinePoint> line(host::TrackModel::GHOST_POINT_CAPACITY);
  int count = ghost.GhostGetLineData(line.data(), static_cast<int>(line.size()));
  EXPECT_EQ(count, static_cast<int>(track->GhostLine().size()));
  EXPECT_GT(count, 1000);   // a point every 2 m
  EXPECT_EQ(line[10].position.x, track->GhostLine()[10].position.x);
  EXPECT_EQ(ghost.GhostGetLineData(line.data(), 7), 7);
  float lap_time = ghost.GhostGetLineTime();
  EXPECT_EQ(lap_time, track->GhostGetLineTime());
  // 2414 m at no more than the line's top speed of 85 m/s, and faster than 60 mph.
  EXPECT_GT(lap_time, 2414.0f / 85.0f);
  EXPECT_LT(lap_time, 2414.0f / 26.8f);
  EXPECT_EQ(host::GhostModule().capacities_asked, (std::vector<int>{2400, 7}));
  EXPECT_EQ(host().calls.Count("GHOST.GhostGetLineData"), 2u);
  EXPECT_EQ(host().calls.Count("GHOST.GhostGetLineTime"), 1u);
}

TEST_F(TrackWiring, TerrainRisesAcrossTheBankedTurnAndIsFlatInTheInfield) {
  const double half = track->Width() / 2.0;
  const int all = TERRAIN_QUERY_COOKIE | TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_SURFACE |
                  TERRAIN_QUERY_NORMAL;
  float previous = -1.0f;
  for (double latitude : {-half + 0.5, -half / 2, 0.0, half / 2, half - 0.5}) {
    SCOPED_TRACE(latitude);
    PhysVec2 at = track->GroundPoint(TurnMiddle(), latitude);
    bool found = false;
    TerrainResult r = Query(at.x, at.z, all, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(r.height, track->Height(at.x, at.z));
    EXPECT_GT(r.height, previous - 1e-4f);
    previous = r.height;
    EXPECT_EQ(r.surface, track->Params().surfaces.track);
    EXPECT_EQ(r.cookie, host::TerrainCellCookie(at.x, at.z));   // the module's own cookie
    // The 24-degree banking tilts the normal toward the infield.
    EXPECT_NEAR(r.normal[1], std::cos(24.0 * M_PI / 180.0), 0.01);
  }
  // Half a metre short of the outer edge: (width - 0.5 m) x tan(24 degrees) above the inner edge.
  EXPECT_NEAR(previous, (track->Width() - 0.5) * std::tan(24.0 * M_PI / 180.0), 0.05);

  bool found = false;
  TerrainResult infield = Query(0.0f, 0.0f, all, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(infield.height, 0.0f);
  EXPECT_EQ(infield.normal[1], 1.0f);
  EXPECT_EQ(infield.surface, track->Params().surfaces.infield);
  Query(5000.0f, 0.0f, TERRAIN_QUERY_HEIGHT, &found);   // beyond the ground's margin
  EXPECT_FALSE(found);
  EXPECT_EQ(host::Terrain().requests.size(), 7u);
  EXPECT_EQ(host().calls.Count("TERRAIN.TerrainQuery"), 7u);
}

TEST_F(TrackWiring, ScriptedAnswersWinOverTheTracks) {
  host::Cl().nodes[2] = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(tables().CL.CLCountNodes(2), 2);

  host::PitInfo().stall_for_car[5] = 9;
  host::PitInfo().flag_offset = 75.0f;
  host::PitInfo().stalls.resize(2);
  EXPECT_EQ(tables().PITINFO.PitInfoGetStallForCar(5), 9);
  EXPECT_EQ(tables().PITINFO.PitInfoGetStallForCar(3), 1);   // 3 mod the 2 stalls left
  EXPECT_EQ(tables().PITINFO.PitInfoGetFlagOffset(), 75.0f);
  EXPECT_EQ(tables().PITINFO.PitInfoGetStallCount(), 2);

  host::GhostModule().line = {host::GhostLinePoint{{1, 2, 3}, {4, 5, 6}}};
  host::GhostModule().line_time = 12.5f;
  std::vector<host::GhostLinePoint> line(10);
  EXPECT_EQ(tables().GHOST.GhostGetLineData(line.data(), 10), 1);
  EXPECT_EQ(line[0].velocity.z, 6.0f);
  EXPECT_EQ(tables().GHOST.GhostGetLineTime(), 12.5f);

  PhysVec2 turn = track->GroundPoint(TurnMiddle(), 0.0);
  host::Terrain().height = [](float, float) { return 3.0f; };
  host::Terrain().surface = [](float x, float) { return x > 0 ? 11 : 12; };
  host::Terrain().no_ground.push_back({-1.0f, -1.0f, 1.0f, 1.0f});
  bool found = false;
  TerrainResult r = Query(turn.x, turn.z, TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_SURFACE |
                                              TERRAIN_QUERY_NORMAL, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(r.height, 3.0f);
  EXPECT_EQ(r.surface, turn.x > 0 ? 11 : 12);
  EXPECT_LT(r.normal[1], 0.95f);   // the normal was not scripted: still the banking's
  Query(0.5f, 0.0f, TERRAIN_QUERY_HEIGHT, &found);
  EXPECT_FALSE(found);
  host::Terrain().ground = [](float, float) { return true; };
  EXPECT_EQ(Query(5000.0f, 0.0f, TERRAIN_QUERY_HEIGHT, &found).height, 3.0f);
  EXPECT_TRUE(found);

  // A freshly loaded library meets the track's answers again.
  ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));
  EXPECT_EQ(tables().CL.CLCountNodes(2), 0);
  EXPECT_EQ(tables().PITINFO.PitInfoGetStallCount(), 48);
  EXPECT_EQ(tables().GHOST.GhostGetLineTime(), track->GhostGetLineTime());
  EXPECT_EQ(Query(turn.x, turn.z, TERRAIN_QUERY_HEIGHT, &found).height, track->Height(turn.x, turn.z));
}

TEST_F(TrackWiring, WithoutAUsableTrackTheModulesGiveTheirStandInAnswers) {
  host::ValueStore& values = host::ValueStore::Instance();
  const std::string track_file = values.TrackFile();
  values.SetTrackFile("tracks/no_such_track.toml");
  ::testing::internal::CaptureStderr();
  bool loaded = host().Load(PHYS_LIBRARY_PATH);
  std::string complaint = ::testing::internal::GetCapturedStderr();
  values.SetTrackFile(track_file);
  ASSERT_TRUE(loaded);
  EXPECT_NE(complaint.find("no_such_track"), std::string::npos);

  EXPECT_EQ(tables().CL.CLCountNodes(0), 0);
  EXPECT_EQ(tables().PITINFO.PitInfoGetStallCount(), 48);
  PhysVec2 location{}, orientation{};
  tables().PITINFO.PitInfoGetStallLocOr(&location, &orientation, 2);
  EXPECT_EQ(location.x, 16.0f);
  EXPECT_EQ(location.z, -30.0f);
  EXPECT_EQ(tables().GHOST.GhostGetLineData(nullptr, 0), 0);
  EXPECT_EQ(tables().GHOST.GhostGetLineTime(), 30.0f);
  bool found = false;
  TerrainResult r = Query(5000.0f, 7.0f, TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_SURFACE, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(r.height, 0.0f);
  EXPECT_EQ(r.surface, 1);

  ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));   // the track file is back
  EXPECT_GT(tables().CL.CLCountNodes(0), 0);
}

}  // namespace
