// The car layout cache over a scripted VF module: sharing and reference counts, the tables a
// restrictor-plate track chooses, the bone, link and wheel records, and the fatal checks.
#include "vehicle/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "support/recording_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

using test_support::FakeFile;
using test_support::FakeTable;
using test_support::FakeVF;

constexpr float INCH = 0.0254f;

// The handles the library forgot, in order (the scripted module records only the call).
std::vector<BGValueFileHandle>& Forgotten() {
  static std::vector<BGValueFileHandle> files;
  return files;
}
void RecordForget(BGValueFileHandle file) { Forgotten().push_back(file); }

FakeFile PhysicsFile() {
  FakeFile file;
  for (const char* name : {"Chassis", "EngineNormal", "EngineRestrictor", "BodySpeedway",
                           "Transmission", "Front", "Rear"}) {
    file.tables.push_back({name, FakeTable{{"name", std::string(name)}}});
  }
  return file;
}

FakeTable Bone(PhysVec3 travel_min, PhysVec3 travel_max) {
  return FakeTable{{"travel_min", travel_min},
                   {"travel_max", travel_max},
                   {"link_center", PhysVec3{0.0f, 0.0f, 0.0f}},
                   {"weakness", 0.5f}};
}

FakeTable Link(int i, int j) {
  return FakeTable{{"i", i}, {"j", j}, {"linear", 0.25f * i}, {"planar", 0.5f * j}};
}

// Nineteen bones, the given number of "link" tables and three of the four wheel tables.
FakeFile BoneFile(int links) {
  FakeFile file;
  for (int i = 1; i < CAR_LAYOUT_BONES; ++i) {
    file.tables.push_back({"bone_" + std::to_string(i), Bone({-1.0f, -2.0f, -3.0f}, {4.0f, 5.0f, 6.0f})});
  }
  for (int k = 0; k < links; ++k) file.tables.push_back({"link", Link(k, k + 1)});
  file.tables.push_back({"wheel_lf", FakeTable{{"bone_id", 11}, {"x_scale", 1.5f}}});
  file.tables.push_back({"wheel_rf", FakeTable{{"bone_id", 12}, {"y_scale", 2.5f}}});
  file.tables.push_back({"wheel_lr", FakeTable{{"bone_id", 13}, {"z_scale", 3.5f}}});
  return file;
}

class CarLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    BGVFInstallValueFileForgetFn(&RecordForget);
    Forgotten().clear();
    test_support::LogLines().clear();
    FakeVF().track_tables["Physics"] = {{"restrictor_plate", false}};
    for (const char* kind : {"stock", "pacecar"}) {
      FakeVF().files[std::string(kind) + ".car/physics.val"] = PhysicsFile();
      FakeVF().files[std::string(kind) + ".car/bone.val"] = BoneFile(3);
    }
  }

  static BGValueFileHandle File(const std::string& name) { return &FakeVF().files.at(name); }
  static BGValueTableHandle Table(const std::string& file, const std::string& table) {
    for (auto& [name, t] : FakeVF().files.at(file).tables)
      if (name == table) return &t;
    return nullptr;
  }
  static BGValueTable Handle(BGValueTableHandle t) { return static_cast<BGValueTable>(t); }
  FakeTable& BoneTable(int i) { return FakeVF().files.at("stock.car/bone.val").tables[i - 1].second; }

  test_support::UnitHeap heap_;
};

TEST_F(CarLayoutTest, CarsOfOneKindShareOneCountedRecord) {
  const uint64_t allocations_before = heap_.heap().OutstandingCount();
  CarLayout* first = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  CarLayout* second = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  CarLayout* pace = CarLayoutAcquire(CAR_LAYOUT_PACECAR);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->ref_cnt, 2);
  EXPECT_NE(pace, first);
  EXPECT_EQ(pace->ref_cnt, 1);
  EXPECT_EQ(pace->kind, CAR_LAYOUT_PACECAR);
  EXPECT_EQ(FakeVF().Count("ValueFileTry"), 4);   // two files per kind, each opened once
  // The bone file is given back as soon as it is read; physics.val stays open.
  EXPECT_EQ(Forgotten(), (std::vector<BGValueFileHandle>{File("stock.car/bone.val"),
                                                         File("pacecar.car/bone.val")}));

  CarLayoutRelease(first);
  EXPECT_EQ(second->ref_cnt, 1);
  EXPECT_EQ(Forgotten().size(), 2u);
  CarLayoutRelease(second);
  EXPECT_EQ(Forgotten().back(), File("stock.car/physics.val"));
  CarLayoutRelease(pace);
  EXPECT_EQ(Forgotten().back(), File("pacecar.car/physics.val"));
  EXPECT_EQ(heap_.heap().OutstandingCount(), allocations_before);

  // The next race loads the files again.
  CarLayout* again = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  EXPECT_EQ(FakeVF().Count("ValueFileTry"), 6);
  EXPECT_EQ(again->ref_cnt, 1);
  CarLayoutRelease(again);
}

TEST_F(CarLayoutTest, RestrictorPlateChoosesTheEngineAndBodyTables) {
  struct Case {
    bool restrictor;
    const char* engine;
    const char* body;
  };
  const Case cases[] = {{false, "EngineNormal", "Chassis"}, {true, "EngineRestrictor", "BodySpeedway"}};
  const std::string file = "stock.car/physics.val";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restrictor ? "restrictor plate" : "no plate");
    FakeVF().track_tables["Physics"]["restrictor_plate"] = c.restrictor;
    CarLayout* layout = CarLayoutAcquire(CAR_LAYOUT_STOCK);
    EXPECT_EQ(layout->engine, Handle(Table(file, c.engine)));
    EXPECT_EQ(layout->body, Handle(Table(file, c.body)));
    EXPECT_EQ(layout->chassis, Handle(Table(file, "Chassis")));
    EXPECT_EQ(layout->transmission, Handle(Table(file, "Transmission")));
    EXPECT_EQ(layout->front, Handle(Table(file, "Front")));
    EXPECT_EQ(layout->rear, Handle(Table(file, "Rear")));
    EXPECT_EQ(layout->track, Handle(&FakeVF().track_tables["Physics"]));
    CarLayoutRelease(layout);
  }
}

TEST_F(CarLayoutTest, BonesLinksAndWheelsAreReadInMetres) {
  BoneTable(7) = Bone({-10.0f, 0.0f, -20.0f}, {0.0f, 30.0f, 40.0f});   // zero components are fine
  BoneTable(7)["link_center"] = PhysVec3{1.0f, 2.0f, 3.0f};
  BoneTable(7)["is_welded"] = true;
  auto& tables = FakeVF().files.at("stock.car/bone.val").tables;
  tables[CAR_LAYOUT_BONES - 1].first = "LINK";   // the first link, in capitals
  tables[CAR_LAYOUT_BONES].first = "Link";

  CarLayout* layout = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  const CarBone& body = layout->bones[0];
  EXPECT_EQ(body.id, 0);
  EXPECT_EQ(body.travel_min.x, -10.0f);
  EXPECT_EQ(body.travel_max.z, 10.0f);
  EXPECT_EQ(body.link_center.y, 0.0f);
  EXPECT_EQ(body.weakness, 1.0f);

  const CarBone& bone = layout->bones[7];
  EXPECT_EQ(bone.id, 7);
  EXPECT_FLOAT_EQ(bone.travel_min.x, -10.0f * INCH);
  EXPECT_FLOAT_EQ(bone.travel_min.z, -20.0f * INCH);
  EXPECT_FLOAT_EQ(bone.travel_max.y, 30.0f * INCH);
  EXPECT_FLOAT_EQ(bone.link_center.z, 3.0f * INCH);
  EXPECT_TRUE(bone.is_welded);
  EXPECT_FALSE(layout->bones[8].is_welded);   // the default
  EXPECT_EQ(bone.weakness, 0.5f);
  EXPECT_EQ(layout->bones[19].id, 19);

  ASSERT_EQ(layout->bc.cnt, 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(layout->bc.tab[k].i, k);   // in file order
    EXPECT_EQ(layout->bc.tab[k].j, k + 1);
    EXPECT_EQ(layout->bc.tab[k].linear, 0.25f * k);
    EXPECT_EQ(layout->bc.tab[k].planar, 0.5f * (k + 1));
  }

  const CarWheelBone* w = layout->wheels;
  EXPECT_EQ(w[0].bone_id, 11);
  EXPECT_EQ(w[0].x_scale, 1.5f);
  EXPECT_EQ(w[0].y_scale, 0.0f);   // absent scales are 0
  EXPECT_EQ(w[1].y_scale, 2.5f);
  EXPECT_EQ(w[2].bone_id, 13);
  EXPECT_EQ(w[2].z_scale, 3.5f);
  EXPECT_EQ(w[3].bone_id, 0);   // no "wheel_rr": all zero
  EXPECT_EQ(w[3].x_scale, 0.0f);
  EXPECT_EQ(w[3].z_scale, 0.0f);
  CarLayoutRelease(layout);
}

TEST_F(CarLayoutTest, ThirtyTwoLinksFit) {
  FakeVF().files["stock.car/bone.val"] = BoneFile(CAR_LAYOUT_MAX_LINKS);
  CarLayout* layout = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  EXPECT_EQ(layout->bc.cnt, CAR_LAYOUT_MAX_LINKS);
  EXPECT_EQ(layout->bc.tab[CAR_LAYOUT_MAX_LINKS - 1].i, CAR_LAYOUT_MAX_LINKS - 1);
  CarLayoutRelease(layout);
}

using CarLayoutDeathTest = CarLayoutTest;

TEST_F(CarLayoutDeathTest, BadBoneBoundsStopWithTheBoneNumber) {
  struct Case {
    const char* name;
    PhysVec3 travel_min, travel_max;
  };
  const Case cases[] = {
      {"travel_min above zero", {-1.0f, 0.5f, -1.0f}, {1.0f, 1.0f, 1.0f}},
      {"travel_max below zero", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoneTable(7) = Bone(c.travel_min, c.travel_max);
    EXPECT_FATAL(CarLayoutAcquire(CAR_LAYOUT_STOCK),
                 "BGPanic: layout: car \"stock\": Bad bounds on bone 7");
  }
}

TEST_F(CarLayoutDeathTest, MissingFilesTablesAndKindsAreFatal) {
  struct Case {
    const char* name;
    void (*break_data)();
    const char* message;
  };
  const Case cases[] = {
      {"no physics.val", [] { FakeVF().files.erase("stock.car/physics.val"); }, "vf != NULL"},
      {"no bone.val", [] { FakeVF().files.erase("stock.car/bone.val"); }, "vf != NULL"},
      {"no bone_19", [] { FakeVF().files.at("stock.car/bone.val").tables[18].first = "bone_x"; }, "t != NULL"},
      {"no Chassis", [] { FakeVF().files.at("stock.car/physics.val").tables[0].first = "x"; }, "t != NULL"},
      {"no Rear", [] { FakeVF().files.at("stock.car/physics.val").tables[6].first = "x"; }, "t != NULL"},
      {"no track table", [] { FakeVF().track_tables.erase("Physics"); }, "track != NULL"},
      {"33 links", [] { FakeVF().files["stock.car/bone.val"] = BoneFile(CAR_LAYOUT_MAX_LINKS + 1); },
       "bc.cnt <= ARRAY_N\\(bc.tab\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.break_data();
    EXPECT_FATAL(CarLayoutAcquire(CAR_LAYOUT_STOCK), c.message);
  }
  EXPECT_FATAL(CarLayoutAcquire(2), "\"0\"");
  EXPECT_FATAL(CarLayoutKindName(7), "\"0\"");
}

TEST_F(CarLayoutDeathTest, ReleasingWhatIsNotHeldIsFatal) {
  EXPECT_FATAL(CarLayoutRelease(nullptr), "cl != NULL");
  CarLayout* held = CarLayoutAcquire(CAR_LAYOUT_STOCK);
  CarLayout unreferenced = *held;
  unreferenced.ref_cnt = 0;
  EXPECT_FATAL(CarLayoutRelease(&unreferenced), "cl->ref_cnt > 0");
  CarLayout unlisted = *held;   // counted, but not a record of the cache
  EXPECT_FATAL(CarLayoutRelease(&unlisted), "\"found\"");
  CarLayoutRelease(held);
}

}  // namespace
