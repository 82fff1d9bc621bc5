// The export table both ways: libphys.so shows only documented names, and defines every
// documented name that is not on the list of exports still to be built; every single-slot
// installer stores, replaces and empties exactly its own slot.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/export_names.h"
#include "support/host_fixture.h"

namespace {

using test_support::DefinedExportNames;
using test_support::HostFixture;
using test_support::NamesInFile;

TEST(ExportTable, EveryDocumentedNameIsDefinedOrListedAsNotBuiltAndNothingElseIsVisible) {
  const std::set<std::string> documented = NamesInFile(PHYS_EXPORTS_LIST);
  const std::set<std::string> unbuilt = NamesInFile(PHYS_UNBUILT_EXPORTS_LIST);
  const std::set<std::string> defined = DefinedExportNames();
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
  std::set<std::string> documented;
  for (const std::string& name : NamesInFile(PHYS_EXPORTS_LIST))
    if (test_support::IsSlotInstaller(name)) documented.insert(name);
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
