// Logging and the fatal path, linked straight from the library's objects.
#include <string>

#include "core/bglog.h"
#include "support/unit_log.h"

namespace {

using test_support::InstallRecordingLog;
using test_support::LogLines;

TEST(BGLog, SendsTheTextThenTheLineBreakAsTwoStrings) {
  InstallRecordingLog();
  LogLines().clear();
  BGLog("lap %d of %s", 3, "race");
  ASSERT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(LogLines()[0], "lap 3 of race");
  EXPECT_EQ(LogLines()[1], "\r\n");
}

TEST(BGLog, CutsLongTextAt511Characters) {
  InstallRecordingLog();
  LogLines().clear();
  std::string long_text(600, 'x');
  BGLog("%s", long_text.c_str());
  ASSERT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(LogLines()[0], std::string(511, 'x'));
}

TEST(FatalPath, FailedAssertionLogsBetweenRulersWithTheBareModuleName) {
  EXPECT_FATAL(BG_ASSERT(1 + 1 == 3),
               "^===================================\r\nASSERTION FAILED: \\([0-9]+/bglog_test\\)"
               "\r\n\t\"1 \\+ 1 == 3\"\r\n===================================\r\n$");
}

TEST(FatalPath, PanicHasItsOwnPrefix) {
  EXPECT_FATAL(BGPanic("out of %s", "fuel"), "BGPanic: out of fuel\r\n=");
}

TEST(FatalPath, AssertMsgIsQuietWhenTheConditionHolds) {
  EXPECT_EXIT(test_support::RunGuardedAndExit([] { BGAssertMsg(true, "never %d", 1); }),
              ::testing::ExitedWithCode(0), "^$");
  EXPECT_FATAL(BGAssertMsg(false, "car %d", 7), "ASSERTION FAILED: car 7");
}

// Only the first fatal error is logged and reported; a later one returns silently.
void PanicTwice() {
  InstallRecordingLog();
  LogLines().clear();
  GuardedExport([] { BGPanic("first"); });
  GuardedExport([] { BGPanic("second"); });
  std::fputs(test_support::JoinedLog().c_str(), stderr);
  _exit(test_support::AbnormalTerminations() == 1 ? 3 : 1);
}

TEST(FatalPath, SecondFatalErrorIsSilent) {
  EXPECT_EXIT(PanicTwice(), ::testing::ExitedWithCode(3), "^=+\r\nBGPanic: first\r\n=+\r\n$");
}

// Without LOG every fatal error is silent, and the guarded export still returns.
void LogWithoutLogModule() {
  static LOGCallbacks empty{sizeof(LOGCallbacks), BG_CALLBACKS_VERSION, nullptr, nullptr};
  InstallCallbacks_LOG(&empty);
  int result = GuardedExport(5, [] {
    BGLog("no host to hear this");
    return 6;
  });
  _exit(result == 5 && BGIsDLLFailed() ? 3 : 1);
}

TEST(FatalPath, MissingLogIsSilentButFails) {
  EXPECT_EXIT(LogWithoutLogModule(), ::testing::ExitedWithCode(3), "^$");
}

void FailThenCallAgain() {
  InstallRecordingLog();
  int first = GuardedExport(-1, []() -> int { BGPanic("stop"); });
  bool ran = false;
  int second = GuardedExport(-2, [&] {
    ran = true;
    return 0;
  });
  _exit(first == -1 && second == -2 && !ran && !g_longjmp_valid ? 3 : 1);
}

TEST(GuardedExport, ReturnsTheBodysResultOrTheDefaultAfterFailure) {
  InstallRecordingLog();
  EXPECT_EQ(GuardedExport(-1, [] { return 42; }), 42);
  EXPECT_FALSE(g_longjmp_valid);   // closed on the way out
  EXPECT_EXIT(FailThenCallAgain(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
