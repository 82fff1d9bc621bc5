// The export table both ways: libphys.so shows only documented names, and defines every
// documented name that is not on the list of exports still to be built; every single-slot
// installer stores, replaces and empties exactly its own slot.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One name a line; blank lines and lines starting with '#' are skipped.
std::set<std::string> NamesInFile(const char* path) {
  std::set<std::string> names;
  FILE* f = std::fopen(path, "r");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const std::string name = Trimmed(line);
    if (!name.empty() && name[0] != '#') names.insert(name);
  }
  std::fclose(f);
  return names;
}

// The dynamic symbols libphys.so defines: "address T name", text and data only.
std::set<std::string> DefinedNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + PHYS_LIBRARY_PATH;
  FILE* f = popen(command.c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const std::string s = Trimmed(line);
    const size_t space = s.rfind(' ');
    if (space == std::string::npos || space < 2) continue;
    if (std::strchr("TDBRWV", s[space - 1])) names.insert(s.substr(space + 1));
  }
  pclose(f);
  return names;
}

TEST(ExportTable, EveryDocumentedNameIsDefinedOrListedAsNotBuiltAndNothingElseIsVisible) {
  const std::set<std::string> documented = NamesInFile(PHYS_EXPORTS_LIST);
  const std::set<std::string> unbuilt = NamesInFile(PHYS_UNBUILT_EXPORTS_LIST);
  const std::set<std::string> defined = DefinedNames();
  ASSERT_EQ(documented.size(), 215u);
  ASSERT_FALSE(defined.empty());
  for (const std::string& name : defined) EXPECT_TRUE(documented.count(name)) << "undocumented: " << name;
  for (const std::string& name : documented) {
    EXPECT_TRUE(defined.count(name) || unbuilt.count(name)) << "neither defined nor listed: " << name;
  }
  for (const std::string& name : unbuilt) {
    EXPECT_TRUE(documented.count(name)) << "listed but not documented: " << name;
    EXPECT_FALSE(defined.count(name)) << "built now, take it off the list: " << name;
  }
}

// ---- Single-slot installers -----------------------------------------------------------------

struct Slot {
  const char* installer;   // BG<MODULE>Install<Operation>Fn
  const char* table_installer;
  uint32_t table_size;
  size_t offset;           // of the slot in the module's table
};

#define SLOT_ROW(MOD, OP) \
  {"BG" #MOD "Install" #OP "Fn", "InstallCallbacks_" #MOD, sizeof(MOD##Callbacks), offsetof(MOD##Callbacks, OP)},
const Slot SLOTS[] = {PHYS_HOST_SLOTS(SLOT_ROW)};
#undef SLOT_ROW

using RawTableInstaller = const void* (*)(const void*);
using RawSlotInstaller = void* (*)(void*);

// A table of the module's size with the right header and a recognisable value in every slot.
std::vector<uintptr_t> MarkedTable(uint32_t size) {
  std::vector<uintptr_t> words(size / sizeof(uintptr_t), 0);
  const uint32_t header[2] = {size, BG_CALLBACKS_VERSION};
  std::memcpy(words.data(), header, sizeof header);
  for (size_t i = 1; i < words.size(); ++i) words[i] = 0x5100 + i;
  return words;
}

TEST(ExportTable, TheSlotTableHoldsEveryDocumentedSingleSlotInstaller) {
  const std::regex single_slot("BG[A-Z]+Install[A-Za-z0-9]+Fn");
  std::set<std::string> documented;
  for (const std::string& name : NamesInFile(PHYS_EXPORTS_LIST))
    if (std::regex_match(name, single_slot)) documented.insert(name);
  std::set<std::string> tabled;
  for (const Slot& slot : SLOTS) tabled.insert(slot.installer);
  EXPECT_EQ(tabled, documented);
  EXPECT_EQ(tabled.size(), 86u);
}

class SlotInstallers : public HostFixture {};

// The installers run unguarded and call nothing they store, so marked values are safe to
// store; the host's own LOG goes back in place after its two slots.
TEST_F(SlotInstallers, EachStoresReplacesAndEmptiesOnlyItsOwnSlot) {
  host().InstallAll();
  for (const Slot& slot : SLOTS) {
    SCOPED_TRACE(slot.installer);
    auto install_table = lib().Get<RawTableInstaller>(slot.table_installer);
    auto install_slot = lib().Get<RawSlotInstaller>(slot.installer);
    ASSERT_NE(install_table, nullptr);
    ASSERT_NE(install_slot, nullptr);
    const std::vector<uintptr_t> table = MarkedTable(slot.table_size);
    const uintptr_t* copy = static_cast<const uintptr_t*>(install_table(table.data()));
    ASSERT_NE(copy, nullptr);
    const size_t index = slot.offset / sizeof(uintptr_t);
    ASSERT_GT(index, 0u);

    void* marker = reinterpret_cast<void*>(uintptr_t{0xFACE00} + index);
    EXPECT_EQ(install_slot(marker), marker);
    std::vector<uintptr_t> expected = table;
    expected[index] = reinterpret_cast<uintptr_t>(marker);
    EXPECT_EQ(std::memcmp(copy, expected.data(), slot.table_size), 0) << "only the slot changed";

    EXPECT_EQ(install_slot(nullptr), nullptr);
    expected[index] = 0;
    EXPECT_EQ(std::memcmp(copy, expected.data(), slot.table_size), 0) << "the slot emptied";

    install_slot(marker);
    install_table(table.data());
    EXPECT_EQ(std::memcmp(copy, table.data(), slot.table_size), 0) << "a whole table replaces the slot";
  }
  PHYS(InstallCallbacks_LOG)(&host().tables.LOG);
  EXPECT_FALSE(Failed());
  EXPECT_EQ(host().log.abnormal_terminations, 0);
}

}  // namespace
