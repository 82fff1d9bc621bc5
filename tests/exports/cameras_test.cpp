// The cameras through the loaded library: whom a viewport follows after a (re)start, the
// race-introduction record, and the track's TV tables as the host hands them over (the camera
// types themselves: tests/track_host/cameras_test.cpp; bad arguments and a failed library:
// export_arguments_test).
#include <string>

#include "host/modules/thin_modules.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class CameraExports : public RaceFixture {
 protected:
  KZViewportInfo Viewport0() {
    PHYS(KZPhysicsGetPacket)(&loop.packet, 1);
    EXPECT_FALSE(Failed()) << host().log.Joined();
    return loop.packet.viewport[0];
  }
};

TEST_F(CameraExports, EveryRestartPointsEachViewportAtItsPlayersCar) {
  loop.camera_focus_car = -1;  // the host sets no focus of its own
  loop.Begin(host::MakeGameOpts(), 1);
  host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  host::CarMessage player =
      host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, 1);
  loop.Create(ai);
  loop.Create(player);
  loop.Start();
  PHYS(PhysicsUnpause)();
  loop.Frames(3);
  EXPECT_EQ(Viewport0().focus_car, 1);
  PHYS(CameraSetFocusCar)(0, 0);
  EXPECT_EQ(Viewport0().focus_car, 0);
  PHYS(PhysicsRestartNewRaceMode)(2, 0);
  EXPECT_EQ(Viewport0().focus_car, 1);
  EXPECT_EQ(Viewport0().camera_type, 8) << "the type survives the restart";
}

TEST_F(CameraExports, TheRaceIntroductionRecordIsEmpty) {
  StartRunning(1);
  loop.Frames(2);
  RaceIntroCamData data{7, 7, 7.0f};
  EXPECT_FALSE(PHYS(CameraGetRaceIntroCamData)(&data));
  EXPECT_EQ(data.a, -1);
  EXPECT_EQ(data.b, -1);
  EXPECT_EQ(data.c, -1.0f);
  EXPECT_FALSE(Failed());
}

// The TV tables are read at the start: every camera on an origin the host gave, every origin
// with a camera, and no more than the tables hold.
TEST_F(CameraExports, TheTVTablesTheHostGivesMustHangTogether) {
  struct Case {
    const char* what;
    void (*script)(host::TvcamState& tv);
    const char* text;
  };
  const Case cases[] = {
      {"an origin without cameras",
       [](host::TvcamState& tv) {
         tv.origins.push_back({0.0f, 0.0f, 2});
       },
       "\"m_cams.Count() > 0\""},
      {"a camera on origin 99", [](host::TvcamState& tv) { tv.cameras.back().origin = 99; },
       "\"src.origin >= 0 && src.origin < g_tv_origins.Count()\""},
      {"a camera on origin -1", [](host::TvcamState& tv) { tv.cameras.front().origin = -1; },
       "\"src.origin >= 0 && src.origin < g_tv_origins.Count()\""},
      {"101 origins", [](host::TvcamState& tv) { tv.origins.resize(101, tv.origins.front()); },
       "g_tv_origins"},
      {"17 cameras on one origin",
       [](host::TvcamState& tv) { tv.cameras.insert(tv.cameras.end(), 16, tv.cameras.front()); },
       "TVCamOrigin/m_cams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reload();
    ASSERT_FALSE(host::TvcamModule().cameras.empty()) << "the default track has TV cameras";
    c.script(host::TvcamModule());
    BeginWithCars(1);
    loop.Start();
    EXPECT_TRUE(Failed());
    EXPECT_TRUE(host().log.Contains(c.text)) << host().log.Joined();
  }
}

}  // namespace
