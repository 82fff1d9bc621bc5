// The small unguarded utility exports through the stand-in host: the bounded string copy and
// the crash-dialog switch, and the copy's failures, which have no return point.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;
class UtilExportsTest : public HostFixture {};

TEST_F(UtilExportsTest, StringCopyCopiesWhatFits) {
  host().InstallAll();
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  PHYS(UtilStringCopy)(buffer, "abcdefgh", 9);   // exactly fits, terminator included
  EXPECT_STREQ(buffer, "abcdefgh");
  EXPECT_EQ(buffer[9], '#');
  PHYS(UtilStringCopy)(buffer, "", sizeof buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(PHYS(PhysicsIsDLLFailed)(), 0);
  EXPECT_TRUE(host().log.strings.empty());
}

TEST_F(UtilExportsTest, CrashDialogSwitchReturnsTheModeItSet) {
  EXPECT_EQ(PHYS(UtilDisableWindowsCrashDialog)(), 0x8003u);
  EXPECT_EQ(PHYS(UtilDisableWindowsCrashDialog)(), 0x8003u);
  EXPECT_EQ(PHYS(PhysicsIsDLLFailed)(), 0);
}

// Runs in the death test's child: the copy fails outside any guarded export, so after the
// log lines the library ends the process.
void CopyAndDie(const char* src, size_t size) {
  host::Host& h = host::Host::Instance();
  h.log.echo = stderr;
  h.InstallAll();
  char buffer[64];
  PHYS(UtilStringCopy)(buffer, src, size);
  std::fprintf(stderr, "returned\n");
  std::exit(0);
}

const char* const RULER = "===================================\r\n";

TEST_F(UtilExportsTest, CopyFailuresEndTheProcess) {
  const std::string truncated = std::string(RULER) +
                                "BGPanic: strfunc: Truncated \\[abcdefgh\\] to length 9 "
                                "\\(did not add \\[ij\\]\\)\r\n" + RULER;
  EXPECT_EXIT(CopyAndDie("abcdefghij", 9), ::testing::KilledBySignal(SIGABRT), truncated);
  EXPECT_EXIT(CopyAndDie("abc", 8), ::testing::KilledBySignal(SIGABRT),
              "ASSERTION FAILED: \\([0-9]+/strfunc\\)\r\n\t\"\\(uint\\)sizeof_dst > sizeof\\(intptr_t\\) "
              "\\|\\| tinydest_paranoia == SC_TINY_DESTINATION_OK\"");
  EXPECT_EXIT(CopyAndDie("abc", size_t(1) << 31), ::testing::KilledBySignal(SIGABRT),
              "ASSERTION FAILED: \\([0-9]+/[a-z]+\\)\r\n\t\"\\(s&mask\\) == 0\"");
}

}  // namespace
