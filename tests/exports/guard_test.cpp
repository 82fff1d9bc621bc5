// The host boundary through the exports: installing tables, the fatal path, the failed state.
#include <cstdio>
#include <set>
#include <string>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;
class GuardTest : public HostFixture {};

std::set<std::string> ReadNames(const std::string& command_or_file, bool is_command) {
  std::set<std::string> names;
  FILE* f = is_command ? popen(command_or_file.c_str(), "r") : fopen(command_or_file.c_str(), "r");
  if (!f) return names;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t space = s.rfind(' ');
    if (is_command) {
      // "address T name": only defined text and data symbols are exports.
      if (space == std::string::npos || s.size() < 3) continue;
      char kind = s[space - 1];
      if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'R' || kind == 'W' || kind == 'V')
        names.insert(s.substr(space + 1));
    } else if (!s.empty()) {
      names.insert(s);
    }
  }
  is_command ? pclose(f) : fclose(f);
  return names;
}

TEST(ExportTable, OnlyDocumentedNamesAreVisible) {
  std::set<std::string> documented = ReadNames(PHYS_EXPORTS_LIST, false);
  ASSERT_GT(documented.size(), 200u);
  std::set<std::string> visible =
      ReadNames(std::string("nm -D --defined-only ") + PHYS_LIBRARY_PATH, true);
  ASSERT_FALSE(visible.empty());
  for (const std::string& name : visible) EXPECT_TRUE(documented.count(name)) << name;
}

TEST_F(GuardTest, UnguardedExportsAnswerBeforeAnything) {
  EXPECT_EQ(PHYS(VersionGetNumber)(), 40);
  EXPECT_EQ(std::string(PHYS(VersionGetString)()).rfind("(VER=40) ", 0), 0u);
  EXPECT_EQ(PHYS(PhysicsIsDLLFailed)(), 0);
  EXPECT_EQ(PHYS(PhysPXIsRequired)(), 1);
}

}  // namespace
