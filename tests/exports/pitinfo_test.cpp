// The PITINFO module between libphys.so and the stand-in host: the host's scriptable answers
// through the library's installed copy, their call record, and the guarded cache clear.
#include "host/modules/pitinfo.h"
#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;

class PitInfoExportTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host().InstallAll();
    pitinfo = PHYS(InstallCallbacks_PITINFO)(&host().tables.PITINFO);
    ASSERT_NE(pitinfo, nullptr);
    host().calls.Clear();
  }
  const PITINFOCallbacks* pitinfo = nullptr;
};

TEST_F(PitInfoExportTest, ClearCachedDataIsGuardedAndAsksNothing) {
  PHYS(PitInfoClearCachedData)();
  PHYS(PitInfoClearCachedData)();
  EXPECT_FALSE(Failed());
  EXPECT_TRUE(host().calls.calls.empty());
  EXPECT_TRUE(host().log.strings.empty());
}

TEST_F(PitInfoExportTest, StallsAreTheCarNumbersUnlessScripted) {
  EXPECT_EQ(pitinfo->PitInfoGetStallForCar(0), 0);
  EXPECT_EQ(pitinfo->PitInfoGetStallForCar(17), 17);
  host::PitInfo().stall_for_car[17] = 3;
  EXPECT_EQ(pitinfo->PitInfoGetStallForCar(17), 3);
  EXPECT_EQ(host().calls.Count("PITINFO.PitInfoGetStallForCar"), 3u);

  EXPECT_EQ(pitinfo->PitInfoGetStallCount(), 48);
  PhysVec2 location{}, orientation{};
  pitinfo->PitInfoGetStallLocOr(&location, &orientation, 2);
  EXPECT_EQ(location.x, host::PitInfo().stalls[2].location.x);   // the track's stall 2
  EXPECT_EQ(orientation.x, 1.0f);
  host::PitInfo().stalls.resize(2);
  EXPECT_EQ(pitinfo->PitInfoGetStallCount(), 2);
  ::testing::internal::CaptureStderr();
  pitinfo->PitInfoGetStallLocOr(&location, &orientation, 2);   // past the last stall
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no stall 2"), std::string::npos);
  EXPECT_EQ(location.x, 0.0f);
}

TEST_F(PitInfoExportTest, ScriptedFactsAndTheirCallRecord) {
  host::PitInfo().flag_offset = 75.0f;
  host::PitInfo().pacecar_starts_on_track_long_intro = false;
  EXPECT_EQ(pitinfo->PitInfoGetFlagOffset(), 75.0f);
  EXPECT_TRUE(pitinfo->PitInfoDoesPacecarStartOnTrack(false));
  EXPECT_FALSE(pitinfo->PitInfoDoesPacecarStartOnTrack(true));
  pitinfo->PitInfoCalcRollingStartLon0(false, -1.0f);
  EXPECT_EQ(host().calls.calls,
            (std::vector<std::string>{"PITINFO.PitInfoGetFlagOffset", "PITINFO.PitInfoDoesPacecarStartOnTrack",
                                      "PITINFO.PitInfoDoesPacecarStartOnTrack",
                                      "PITINFO.PitInfoCalcRollingStartLon0"}));
  // A fresh library meets a fresh host state.
  ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));
  EXPECT_EQ(host::PitInfo().flag_offset, host::PitInfoState::Defaults().flag_offset);
  EXPECT_TRUE(host::PitInfo().pacecar_starts_on_track_long_intro);
}

}  // namespace
