// Unit-test support for code linked straight from the library's objects: a recording LOG
// module, and fatal-error checks run in a child process (a failed library stays failed).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/exportutil.h"

namespace test_support {

void InstallRecordingLog();
std::vector<std::string>& LogLines();
int AbnormalTerminations();
std::string JoinedLog();

// Runs the body as a guarded export would; exits 3 when the library failed, after writing
// everything logged to stderr so that the death-test regex can read it.
template <class Body>
[[noreturn]] void RunGuardedAndExit(Body&& body) {
  InstallRecordingLog();
  LogLines().clear();
  GuardedExport([&] { body(); });
  std::fputs(JoinedLog().c_str(), stderr);
  std::fflush(stderr);
  _exit(BGIsDLLFailed() ? 3 : 0);
}

}  // namespace test_support

// The statement must end in the fatal path, logging text that matches the regex.
#define EXPECT_FATAL(statement, regex) \
  EXPECT_EXIT(test_support::RunGuardedAndExit([&] { statement; }), ::testing::ExitedWithCode(3), regex)
