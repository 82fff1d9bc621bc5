// The controller interfaces begin once per race and end once: a second begin or an end
// without a begin is fatal; a begin-tick outside replay playback and pause reads them.
#include "drivers/playcar.h"

#include <gtest/gtest.h>

#include "sim/phystask.h"
#include "support/unit_log.h"

namespace {

TEST(DriverInterfacesTest, BeginAndEndPairUp) {
  test_support::InstallRecordingLog();
  EXPECT_FATAL(DriverInterfacesEnd(), "\"g_is_module_begun\"");
  EXPECT_FATAL({
    DriverInterfacesBegin();
    DriverInterfacesBegin();
  }, "!g_is_module_begun");
  GuardedExport([] {
    DriverInterfacesBegin();
    DriverInterfacesUpdate(SECONDS_PER_TICK);
    DriverInterfacesClearForces();
    DriverInterfacesEnd();
    DriverInterfacesBegin();
    DriverInterfacesEnd();
  });
  EXPECT_FALSE(BGIsDLLFailed());
}

}  // namespace
