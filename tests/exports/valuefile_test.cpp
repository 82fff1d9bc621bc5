// The VF module between libphys.so and the stand-in host: the library's installed copy of the
// host's table reads the default track's file, every answer is recorded, and a must-read of
// a missing key is the host's error, not the library's.
#include <cstring>
#include <string>

#include "host/values/value_store.h"
#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;

class ValueFileExportTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host::ValueStore::Instance().Reset();
    host::ValueStore::Instance().SetDataRoot(PHYS_DATA_DIR);
    host().InstallAll();
    // The whole-table installer answers with the library's own copy: the pointers the
    // library calls.
    vf = PHYS(InstallCallbacks_VF)(&host().tables.VF);
    ASSERT_NE(vf, nullptr);
    host().calls.Clear();
  }
  void TearDown() override {
    host::ValueStore::Instance().Reset();
    HostFixture::TearDown();
  }
  const VFCallbacks* vf = nullptr;
};

TEST_F(ValueFileExportTest, DefaultTrackTablesThroughTheLibrarysTable) {
  PHYS(PitInfoClearCachedData)();   // forgets the cached pit speed and sides; asks nothing
  EXPECT_TRUE(host().calls.calls.empty());
  EXPECT_FALSE(Failed());

  BGValueTableHandle ai = vf->ValueTableTryTrackInfoTable("AI");
  ASSERT_NE(ai, nullptr);
  EXPECT_TRUE(vf->ValueTableHasValue(ai, "pit_speed"));
  EXPECT_EQ(vf->ValueTableGetReal(ai, "pit_speed"), 45.0f);   // mph
  EXPECT_TRUE(vf->ValueTableHasValue(ai, "pit_side"));
  EXPECT_FALSE(vf->ValueTableHasValue(ai, "pit_side_2"));     // one pit road
  BGValueTableHandle physics = vf->ValueTableTryTrackInfoTable("Physics");
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(vf->ValueTableGetInt(physics, "unified_track_type"), 3);   // intermediate
  EXPECT_EQ(vf->ValueTableTryTrackInfoTable("NoSuchTable"), nullptr);

  EXPECT_EQ(host().calls.Count("VF.ValueTableTryTrackInfoTable"), 3u);
  EXPECT_EQ(host().calls.Count("VF.ValueTableHasValue"), 3u);
  EXPECT_EQ(host().calls.Count("VF.ValueTableGetReal"), 1u);
  EXPECT_EQ(host().calls.Count("VF.ValueTableGetInt"), 1u);
  EXPECT_EQ(host().calls.calls.size(), 8u);
}

TEST_F(ValueFileExportTest, MissingKeyInAMustReadIsReportedByTheHost) {
  BGValueTableHandle ai = vf->ValueTableTryTrackInfoTable("AI");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vf->ValueTableGetReal(ai, "pit_lane_width"), 0.0f);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("oval.toml"), std::string::npos) << err;
  EXPECT_NE(err.find("[AI]"), std::string::npos) << err;
  EXPECT_NE(err.find("\"pit_lane_width\""), std::string::npos) << err;
  EXPECT_FALSE(Failed());
  EXPECT_TRUE(host().log.strings.empty());
}

TEST_F(ValueFileExportTest, NamesAreTerminatedWithinTheGivenSize) {
  BGValueTableHandle physics = vf->ValueTableTryTrackInfoTable("Physics");
  char name[4];
  std::memset(name, 'x', sizeof name);
  vf->ValueTableGetName(name, sizeof name, physics);
  EXPECT_STREQ(name, "Phy");
  char whole[16];
  vf->ValueTableGetName(whole, sizeof whole, physics);
  EXPECT_STREQ(whole, "Physics");
  vf->ValueTableGetName(name, 0, physics);   // nothing to write into
  EXPECT_STREQ(name, "Phy");
}

TEST_F(ValueFileExportTest, LoadingALibraryClosesTheStoresHandles) {
  BGValueFileHandle track = vf->ValueFileTry("tracks/oval.val");   // found as oval.toml
  ASSERT_NE(track, nullptr);
  ASSERT_NE(vf->ValueFileTryTable(track, "AI"), nullptr);
  ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH));
  host().InstallAll();
  vf = PHYS(InstallCallbacks_VF)(&host().tables.VF);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vf->ValueFileTryTable(track, "AI"), nullptr);   // the old library's handle
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(host::ValueStore::Instance().Errors().size(), 1u);
}

}  // namespace
