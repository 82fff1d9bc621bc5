// The host boundary through the exports: installing tables, the fatal path, the failed state.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;
class GuardTest : public HostFixture {};

TEST_F(GuardTest, UnguardedExportsAnswerBeforeAnything) {
  EXPECT_EQ(PHYS(VersionGetNumber)(), 40);
  EXPECT_EQ(std::string(PHYS(VersionGetString)()).rfind("(VER=40) ", 0), 0u);
  EXPECT_EQ(PHYS(PhysicsIsDLLFailed)(), 0);
  EXPECT_EQ(PHYS(PhysPXIsRequired)(), 1);
}

struct ModuleTable {
  const char* module;
  uint32_t size;
};

const ModuleTable MODULE_TABLES[] = {
    {"CARDATA", 24}, {"CL", 48},     {"CONTROL", 72},  {"EVENT", 24},   {"GFX", 32},
    {"GHOST", 24},   {"LOG", 24},    {"OPT", 40},      {"PITINFO", 96}, {"PITTASKS", 72},
    {"PX", 128},     {"RECORD", 48}, {"TERRAIN", 32},  {"TVCAM", 24},   {"VF", 120},
};

using RawInstaller = const void* (*)(const void*);

std::vector<uint64_t> RawTable(uint32_t size, uint32_t version) {
  std::vector<uint64_t> words((size + 7) / 8 + 1, 0);
  uint32_t header[2] = {size, version};
  std::memcpy(words.data(), header, sizeof header);
  for (size_t i = 1; i < words.size(); ++i) words[i] = 0x1000 + i;   // recognisable slots
  return words;
}

RawInstaller InstallerOf(const char* module) {
  std::string name = std::string("InstallCallbacks_") + module;
  return host::Host::Instance().Lib().Get<RawInstaller>(name.c_str());
}

TEST_F(GuardTest, EveryTableInstallsWithItsSizeAndVersion) {
  host().InstallAll();   // LOG first, so a failure could be logged
  for (const ModuleTable& m : MODULE_TABLES) {
    SCOPED_TRACE(m.module);
    RawInstaller install = InstallerOf(m.module);
    ASSERT_NE(install, nullptr);
    std::vector<uint64_t> table = RawTable(m.size, BG_CALLBACKS_VERSION);
    if (std::strcmp(m.module, "LOG") == 0) continue;   // keep the host's LOG in place
    const void* copy = install(table.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, table.data());                      // the library keeps its own copy
    EXPECT_EQ(std::memcmp(copy, table.data(), m.size), 0);
  }
  EXPECT_EQ(PHYS(PhysicsIsDLLFailed)(), 0);
  EXPECT_EQ(host().log.abnormal_terminations, 0);
}

// A wrong table is a failed assertion in an unguarded export: logged, reported, and then the
// process is stopped, since there is no guarded export to return to.
void InstallAndDie(const char* module, uint32_t size, uint32_t version, bool null_table) {
  host::Host& h = host::Host::Instance();
  h.log.echo = stderr;
  h.InstallAll();
  std::vector<uint64_t> table = RawTable(size, version);
  InstallerOf(module)(null_table ? nullptr : table.data());
  std::fprintf(stderr, "returned\n");
  std::exit(0);
}

TEST_F(GuardTest, WrongTablesAreFatalWithoutReturnPoint) {
  for (const ModuleTable& m : MODULE_TABLES) {
    SCOPED_TRACE(m.module);
    EXPECT_EXIT(InstallAndDie(m.module, m.size - 8, BG_CALLBACKS_VERSION, false),
                ::testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: .*pStruct->IsValid\\(\\)");
    EXPECT_EXIT(InstallAndDie(m.module, m.size, BG_CALLBACKS_VERSION - 1, false),
                ::testing::KilledBySignal(SIGABRT), "pStruct->IsValid\\(\\)");
    EXPECT_EXIT(InstallAndDie(m.module, m.size, BG_CALLBACKS_VERSION, true),
                ::testing::KilledBySignal(SIGABRT), "pStruct != NULL");
  }
}

void FailTwiceAndDie() {
  host::Host& h = host::Host::Instance();
  h.InstallAll();
  h.tables.PX.size = 120;
  PHYS(InstallCallbacks_LOG)(&h.tables.LOG);
  // First fatal error: a second heap in a guarded export returns normally.
  h.MemInit(1 << 20);
  PHYS(PhysicsMemInit)(h.MemBlock(), 1 << 20);
  std::fprintf(stderr, "failed=%d abnormal=%d\n", PHYS(PhysicsIsDLLFailed)(),
               h.log.abnormal_terminations);
  h.log.echo = stderr;
  // Second fatal error, in an unguarded export: nothing more is logged before the stop.
  PHYS(InstallCallbacks_PX)(&h.tables.PX);
  std::exit(0);
}

TEST_F(GuardTest, OnlyTheFirstFatalErrorIsLogged) {
  EXPECT_EXIT(FailTwiceAndDie(), ::testing::KilledBySignal(SIGABRT), "^failed=1 abnormal=1\n$");
}

}  // namespace
