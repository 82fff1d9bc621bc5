// The library's export names: the documented list and other lists of one name a line, and the
// dynamic symbols libphys.so defines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>

namespace test_support {

inline std::string TrimmedLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One name a line; blank lines and lines starting with '#' are skipped.
inline std::set<std::string> NamesInFile(const char* path) {
  std::set<std::string> names;
  FILE* f = std::fopen(path, "r");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const std::string name = TrimmedLine(line);
    if (!name.empty() && name[0] != '#') names.insert(name);
  }
  std::fclose(f);
  return names;
}

// The dynamic symbols libphys.so defines: "address T name", text and data only.
inline std::set<std::string> DefinedExportNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + PHYS_LIBRARY_PATH;
  FILE* f = popen(command.c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const std::string s = TrimmedLine(line);
    const size_t space = s.rfind(' ');
    if (space == std::string::npos || space < 2) continue;
    if (std::strchr("TDBRWV", s[space - 1])) names.insert(s.substr(space + 1));
  }
  pclose(f);
  return names;
}

// The table installers, whole (InstallCallbacks_<MODULE>) and single-slot
// (BG<MODULE>Install<Operation>Fn).
inline bool IsTableInstaller(const std::string& name) { return name.rfind("InstallCallbacks_", 0) == 0; }
inline bool IsSlotInstaller(const std::string& name) {
  static const std::regex single_slot("BG[A-Z]+Install[A-Za-z0-9]+Fn");
  return std::regex_match(name, single_slot);
}

}  // namespace test_support
