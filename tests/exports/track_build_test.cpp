// The library builds its track line from the stand-in host's default track: a race started
// through the exports asks CL and PITINFO for the oval, and ILResGetCenterlinePoint then gives
// the oval's centerline from the start/finish line on; before the first build and after the
// race has ended there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/track/track_model.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

class TrackBuild : public RaceFixture {
 protected:
  int Ask(int index) {
    std::memset(&point, 0x7F, sizeof point);
    return PHYS(ILResGetCenterlinePoint)(&point, index);
  }
  ILResCenterlinePoint point;
};

TEST_F(TrackBuild, ARaceBuildsTheCenterlineOfTheOvalFromTheHostsTrack) {
  const host::TrackModel* track = host::CurrentTrack();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(Ask(0), 0);   // nothing built yet
  EXPECT_EQ(point.width, 0.0f);

  StartRunning(4);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(host().calls.Count("CL.CLCountNodes"), 3u);
  EXPECT_EQ(host().calls.Count("CL.CLGetNodes"), 2u);   // the track and pit road 1
  EXPECT_EQ(host().calls.Count("PITINFO.PitInfoGetStallCount"), 1u);
  EXPECT_EQ(host().calls.Count("PITINFO.PitInfoGetStallLocOr"), 48u);
  EXPECT_EQ(host().calls.Count("CL.CLGetPitWall"), 2u);

  // Entry 0 starts at the start/finish line, on the front stretch heading +x.
  ASSERT_EQ(Ask(0), 1);
  host::TrackCoordinates at = track->Locate(point.point.x, point.point.z);
  EXPECT_NEAR(at.latitude, 0.0, 0.05);
  EXPECT_NEAR(at.station, track->Params().start_finish_station, 0.5);
  EXPECT_NEAR(point.tangent.x, 1.0f, 1e-3f);
  EXPECT_EQ(point.width, track->Width());

  // Every entry (the ring, then the pit road's fork copy) lies on the oval's centerline, and
  // the ring's steps go once around it. The builder keeps nodes at most 20 m apart, and 1.2 x 20 m
  // where it straightens a run of nodes in line.
  constexpr double LONGEST_STEP = 24.0;   // m
  auto gap = [](PhysVec2 a, PhysVec2 b) { return std::hypot(a.x - b.x, a.z - b.z); };
  const PhysVec2 first = point.point;
  PhysVec2 previous = first;
  int entries = 0;
  double travelled = 0.0;
  bool ring_closed = false;
  while (Ask(entries) == 1) {
    SCOPED_TRACE(entries);
    EXPECT_NEAR(track->Locate(point.point.x, point.point.z).latitude, 0.0, 0.05);
    double step = gap(point.point, previous);
    if (step > LONGEST_STEP && !ring_closed) {   // past the ring's last entry
      travelled += gap(previous, first);
      ring_closed = true;
    }
    if (!ring_closed) travelled += step;
    previous = point.point;
    ++entries;
  }
  ASSERT_TRUE(ring_closed) << "the pit road's fork copy follows the ring";
  EXPECT_GT(entries, 100);
  EXPECT_NEAR(travelled, track->LapLength(), 1.0);

  EndRace();
  EXPECT_EQ(Ask(0), 0);   // PhysicsEnd freed it
  EXPECT_FALSE(Failed());
}

}  // namespace
