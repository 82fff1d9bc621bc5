// The value reads over a scripted VF table: how many host calls each kind of read makes, what
// the defaults and the fatal checks do, and the empty-slot check of every VF operation.
#include "core/bgvaluefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/recording_vf.h"
#include "support/unit_log.h"

namespace {

using test_support::FakeVF;
using Calls = std::vector<std::string>;

class ValueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingLog();
    test_support::LogLines().clear();
    test_support::InstallRecordingVF();
    FakeVF().track_tables["Car"] = {{"mass", 1.5f},
                                    {"gears", 4},
                                    {"abs", true},
                                    {"offset", PhysVec3{1.0f, 2.0f, 3.0f}},
                                    {"model", std::string("stock")}};
    table = BGGameGetTrackInfoTable("Car", false);
    FakeVF().calls.clear();
  }
  BGValueTable table = nullptr;
};

TEST_F(ValueFileTest, ReadWithDefaultAsksWhetherTheKeyExistsFirst) {
  struct Case {
    const char* name;
    std::function<bool(const char* key)> read_gives_host_value;   // false: it gave the default
    const char* getter;
  };
  Vector3D v;
  const Case cases[] = {
      {"real", [&](const char* k) { return BGValueTableGetReal(table, k, 2.5f) == 1.5f; }, "ValueTableGetReal"},
      {"int", [&](const char* k) { return BGValueTableGetInt(table, k, 9) == 4; }, "ValueTableGetInt"},
      {"bool", [&](const char* k) { return BGValueTableGetBool(table, k, false); }, "ValueTableGetBool"},
      {"vector",
       [&](const char* k) {
         BGValueTableGetVector3D(&v, table, k, Vector3D(7.0f, 8.0f, 9.0f));
         return v.x == 1.0f && v.y == 2.0f && v.z == 3.0f;
       },
       "ValueTableGetVector3D"},
  };
  const char* present_keys[] = {"mass", "gears", "abs", "offset"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    FakeVF().calls.clear();
    EXPECT_FALSE(cases[i].read_gives_host_value("absent"));
    EXPECT_EQ(FakeVF().calls, (Calls{"ValueTableHasValue"}));
    FakeVF().calls.clear();
    EXPECT_TRUE(cases[i].read_gives_host_value(present_keys[i]));
    EXPECT_EQ(FakeVF().calls, (Calls{"ValueTableHasValue", cases[i].getter}));
  }
  // The defaults themselves come back unchanged.
  EXPECT_EQ(BGValueTableGetReal(table, "absent", 2.5f), 2.5f);
  EXPECT_EQ(BGValueTableGetInt(table, "absent", 9), 9);
  EXPECT_TRUE(BGValueTableGetBool(table, "absent", true));
  BGValueTableGetVector3D(&v, table, "absent", Vector3D(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(v.y, 8.0f);
  EXPECT_EQ(v.z, 9.0f);
}

TEST_F(ValueFileTest, MustReadsHandTheKeyStraightToTheHost) {
  EXPECT_EQ(BGValueTableMustGetReal(table, "absent"), test_support::MISSING_REAL);
  EXPECT_EQ(BGValueTableMustGetInt(table, "absent"), test_support::MISSING_INT);
  EXPECT_EQ(BGValueTableMustGetScale(table, "mass", 10.0f), 11.5f);   // position passed through
  EXPECT_EQ(FakeVF().calls, (Calls{"ValueTableGetReal", "ValueTableGetInt", "ValueTableGetScale"}));
  EXPECT_TRUE(test_support::LogLines().empty());   // the trace is off
}

TEST_F(ValueFileTest, VectorDefaultCopiedOverItselfStaysCorrect) {
  Vector3D v(4.0f, 5.0f, 6.0f);
  EXPECT_EQ(BGValueTableGetVector3D(&v, table, "absent", v), &v);
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_EQ(v.y, 5.0f);
  EXPECT_EQ(v.z, 6.0f);
  // Read from the host into the default's own object as well.
  EXPECT_EQ(BGValueTableGetVector3D(&v, table, "offset", v), &v);
  EXPECT_EQ(v.z, 3.0f);
}

TEST_F(ValueFileTest, GetStringFillsOrEmptiesDestination) {
  char dst[16];
  std::strcpy(dst, "leftover");
  EXPECT_FALSE(BGValueTableGetString(dst, sizeof dst, table, "absent"));
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(FakeVF().calls, (Calls{"ValueTableHasValue"}));
  EXPECT_TRUE(BGValueTableGetString(dst, sizeof dst, table, "model"));
  EXPECT_STREQ(dst, "stock");
  EXPECT_FATAL(BGValueTableGetString(nullptr, 16, table, "model"), "dst != NULL");
  EXPECT_FATAL(BGValueTableGetString(nullptr, 16, table, "absent"), "\\(([0-9]+)/bgvaluefile\\).*dst != NULL");
}

TEST_F(ValueFileTest, HostTextThatFillsTheBufferIsTerminatedWithinIt) {
  FakeVF().terminate_strings = false;
  char dst[8];
  BGValueTableMustGetString(dst, sizeof dst, table, "model");
  EXPECT_EQ(std::strlen(dst), sizeof dst - 1);
  BGValueTableGetName(dst, sizeof dst, table);
  EXPECT_EQ(std::strlen(dst), sizeof dst - 1);
  FakeVF().terminate_strings = true;
  BGValueTableGetName(dst, sizeof dst, table);
  EXPECT_STREQ(dst, "Car");
}

TEST_F(ValueFileTest, TrackInfoTableMissingIsNullOnlyWhenAllowed) {
  EXPECT_EQ(BGGameGetTrackInfoTable("Physics", true), nullptr);
  EXPECT_TRUE(test_support::LogLines().empty());
  EXPECT_EQ(BGGameGetTrackInfoTable("Car", true), table);
  EXPECT_EQ(BGGameGetTrackInfoTable("Car", false), table);
  EXPECT_FATAL(BGGameGetTrackInfoTable("Physics", false), "ASSERTION FAILED: .*\"can_fail\"");
}

TEST_F(ValueFileTest, FilesAndTheirTables) {
  FakeVF().files["physics.val"].tables = {{"Engine", {{"rpm", 9000}}}, {"Body", {}}};
  EXPECT_EQ(BGValueFileTry("missing.val"), nullptr);
  BGValueFile vf = BGValueFileMustOpen("physics.val");
  ASSERT_NE(vf, nullptr);
  EXPECT_TRUE(BGValueFileHasTable(vf, "Body"));
  EXPECT_FALSE(BGValueFileHasTable(vf, "Wheel"));
  EXPECT_EQ(BGValueTableMustGetInt(BGValueFileMustGetTable(vf, "Engine"), "rpm"), 9000);

  std::vector<std::string> names;
  char name[32];
  for (int i = 0; BGValueTable t = BGValueFileGetTableByIndex(vf, i); ++i) {
    BGValueTableGetName(name, sizeof name, t);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Engine", "Body"}));
  FakeVF().calls.clear();
  BGValueFileForget(vf);
  BGValueTableDump(table);
  EXPECT_EQ(FakeVF().calls, (Calls{"ValueFileForget", "ValueTableDump"}));

  EXPECT_FATAL(BGValueFileMustOpen("missing.val"), "\"vf != NULL\"");
  EXPECT_FATAL(BGValueFileMustGetTable(vf, "Wheel"), "\"t != NULL\"");
}

// Each slot is checked when the library first calls it, with its own text.
TEST_F(ValueFileTest, EmptySlotIsFatalAtItsFirstUse) {
  char buf[8];
  Vector3D v;
  BGValueFile file = reinterpret_cast<BGValueFile>(&FakeVF());   // never reached: the slot is empty
  struct SlotCase {
    size_t offset;
    const char* op;
    std::function<void()> call;
  };
  const SlotCase cases[] = {
      {offsetof(VFCallbacks, ValueFileTry), "ValueFileTry", [&] { BGValueFileTry("x"); }},
      {offsetof(VFCallbacks, ValueFileForget), "ValueFileForget", [&] { BGValueFileForget(file); }},
      {offsetof(VFCallbacks, ValueFileTryTable), "ValueFileTryTable", [&] { BGValueFileHasTable(file, "x"); }},
      {offsetof(VFCallbacks, ValueFileTryTableByIndex), "ValueFileTryTableByIndex",
       [&] { BGValueFileGetTableByIndex(file, 0); }},
      {offsetof(VFCallbacks, ValueTableGetName), "ValueTableGetName", [&] { BGValueTableGetName(buf, sizeof buf, table); }},
      {offsetof(VFCallbacks, ValueTableHasValue), "ValueTableHasValue", [&] { BGValueTableGetReal(table, "mass", 0.0f); }},
      {offsetof(VFCallbacks, ValueTableGetReal), "ValueTableGetReal", [&] { BGValueTableGetReal(table, "mass", 0.0f); }},
      {offsetof(VFCallbacks, ValueTableGetScale), "ValueTableGetScale", [&] { BGValueTableMustGetScale(table, "mass", 1.0f); }},
      {offsetof(VFCallbacks, ValueTableGetInt), "ValueTableGetInt", [&] { BGValueTableGetInt(table, "gears", 0); }},
      {offsetof(VFCallbacks, ValueTableGetVector3D), "ValueTableGetVector3D",
       [&] { BGValueTableMustGetVector3D(&v, table, "offset"); }},
      {offsetof(VFCallbacks, ValueTableGetBool), "ValueTableGetBool", [&] { BGValueTableGetBool(table, "abs", false); }},
      {offsetof(VFCallbacks, ValueTableGetString), "ValueTableGetString",
       [&] { BGValueTableGetString(buf, sizeof buf, table, "model"); }},
      {offsetof(VFCallbacks, ValueTableTryTrackInfoTable), "ValueTableTryTrackInfoTable",
       [&] { BGGameGetTrackInfoTable("Car", true); }},
      {offsetof(VFCallbacks, ValueTableDump), "ValueTableDump", [&] { BGValueTableDump(table); }},
  };
  static_assert(std::size(cases) == (sizeof(VFCallbacks) - 8) / 8, "every VF slot");
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.op);
    VFCallbacks t = test_support::RecordingVFTable();
    std::memset(reinterpret_cast<char*>(&t) + c.offset, 0, sizeof(void*));
    InstallCallbacks_VF(&t);
    EXPECT_FATAL(c.call(), std::string("\\(([0-9]+)/bgvaluefile\\)\r\n\t\"BRIDGE_FPTR\\(VF,") + c.op +
                               "\\) != NULL\"");
  }
}

}  // namespace
