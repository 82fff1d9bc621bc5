// The layout cache: one CarLayout per car kind in use, kept in a list and counted by the cars
// that hold it.
#include "vehicle/layout.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/strfunc.h"
#include "core/util.h"

namespace {

CarLayout* g_layout_list = nullptr;

constexpr int FILE_NAME_SIZE = 64;
constexpr int TABLE_NAME_SIZE = 64;

// A new bone may move 10 m each way, is not linked to a centre and breaks as easily as any.
constexpr float DEFAULT_BONE_TRAVEL = 10.0f;   // m
constexpr float DEFAULT_BONE_WEAKNESS = 1.0f;

const char* const WHEEL_SUFFIXES[CAR_LAYOUT_WHEELS] = {"lf", "rf", "lr", "rr"};

Vector3D MustGetInches(BGValueTable table, const char* key) {
  Vector3D inches;
  BGValueTableMustGetVector3D(&inches, table, key);
  Vector3D metres;
  return Vector3D::Scale(metres, inches, METRES_PER_INCH);   // in -> m
}

bool IsLinkTable(BGValueTable table) {
  char name[TABLE_NAME_SIZE];
  BGValueTableGetName(name, sizeof name, table);
  return StringCompareNoCase(name, "link") == 0;
}

void LoadBone(CarBone& bone, BGValueFile file, const char* kind_name, int index) {
  char table_name[TABLE_NAME_SIZE];
  StringNPrintf(table_name, sizeof table_name, "bone_%d", index);
  BGValueTable table = BGValueFileMustGetTable(file, table_name);
  bone.id = index;
  bone.travel_min = MustGetInches(table, "travel_min");
  bone.travel_max = MustGetInches(table, "travel_max");
  bone.link_center = MustGetInches(table, "link_center");
  bone.is_welded = BGValueTableGetBool(table, "is_welded", false);
  bone.weakness = BGValueTableMustGetReal(table, "weakness");
  const Vector3D& lo = bone.travel_min;
  const Vector3D& hi = bone.travel_max;
  if (lo.x > 0.0f || lo.y > 0.0f || lo.z > 0.0f || hi.x < 0.0f || hi.y < 0.0f || hi.z < 0.0f) {
    BGPanic("layout: car \"%s\": Bad bounds on bone %d", kind_name, index);
  }
}

void LoadLinks(CarLayout* layout, BGValueFile file) {
  // Counted first, so that no link is stored past the end of the table.
  layout->bc.cnt = 0;
  for (int i = 0;; ++i) {
    BGValueTable table = BGValueFileGetTableByIndex(file, i);
    if (table == nullptr) break;
    if (IsLinkTable(table)) ++layout->bc.cnt;
  }
  BG_ASSERT_TEXT(layout->bc.cnt <= ARRAY_N(layout->bc.tab), "bc.cnt <= ARRAY_N(bc.tab)");

  layout->bc.cnt = 0;
  for (int i = 0;; ++i) {
    BGValueTable table = BGValueFileGetTableByIndex(file, i);
    if (table == nullptr) break;
    if (!IsLinkTable(table)) continue;
    CarBoneLink& link = layout->bc.tab[layout->bc.cnt++];
    link.i = BGValueTableMustGetInt(table, "i");
    link.j = BGValueTableMustGetInt(table, "j");
    link.linear = BGValueTableMustGetReal(table, "linear");
    link.planar = BGValueTableMustGetReal(table, "planar");
  }
}

void LoadWheels(CarLayout* layout, BGValueFile file) {
  for (int w = 0; w < CAR_LAYOUT_WHEELS; ++w) {
    CarWheelBone& wheel = layout->wheels[w];
    wheel = CarWheelBone{};
    char table_name[TABLE_NAME_SIZE];
    StringNPrintf(table_name, sizeof table_name, "wheel_%s", WHEEL_SUFFIXES[w]);
    if (!BGValueFileHasTable(file, table_name)) continue;
    BGValueTable table = BGValueFileMustGetTable(file, table_name);
    wheel.bone_id = BGValueTableMustGetInt(table, "bone_id");
    wheel.x_scale = BGValueTableGetReal(table, "x_scale", 0.0f);
    wheel.y_scale = BGValueTableGetReal(table, "y_scale", 0.0f);
    wheel.z_scale = BGValueTableGetReal(table, "z_scale", 0.0f);
  }
}

void CarLayoutLoadBones(CarLayout* layout, BGValueFile file, const char* kind_name) {
  layout->bones[0].id = 0;
  for (int i = 1; i < CAR_LAYOUT_BONES; ++i) LoadBone(layout->bones[i], file, kind_name, i);
  LoadLinks(layout, file);
  LoadWheels(layout, file);
}

BGValueFile MustOpenKindFile(const char* kind_name, const char* file) {
  char name[FILE_NAME_SIZE];
  StringNPrintf(name, sizeof name, "%s.car/%s", kind_name, file);
  return BGValueFileMustOpen(name);
}

CarLayout* CarLayoutLoad(uint32_t kind) {
  const char* kind_name = CarLayoutKindName(kind);
  CarLayout* layout = new ("layout", NewTag{}) CarLayout();

  layout->vf = MustOpenKindFile(kind_name, "physics.val");
  BGValueFile bone_file = MustOpenKindFile(kind_name, "bone.val");
  CarLayoutLoadBones(layout, bone_file, kind_name);
  BGValueFileForget(bone_file);

  layout->ref_cnt = 0;
  layout->kind = kind;
  layout->chassis = BGValueFileMustGetTable(layout->vf, "Chassis");

  // The same table the physics task keeps; asked with can_fail so that a track without one
  // is this module's assertion.
  layout->track = BGGameGetTrackInfoTable("Physics", true);
  BG_ASSERT_TEXT(layout->track != nullptr, "track != NULL");
  const bool restrictor = BGValueTableMustGetBool(layout->track, "restrictor_plate");

  layout->engine = BGValueFileMustGetTable(layout->vf, restrictor ? "EngineRestrictor" : "EngineNormal");
  layout->body = BGValueFileMustGetTable(layout->vf, restrictor ? "BodySpeedway" : "Chassis");
  layout->transmission = BGValueFileMustGetTable(layout->vf, "Transmission");
  layout->front = BGValueFileMustGetTable(layout->vf, "Front");
  layout->rear = BGValueFileMustGetTable(layout->vf, "Rear");

  layout->next = g_layout_list;
  g_layout_list = layout;
  return layout;
}

}  // namespace

CarBone::CarBone()
    : id(0),
      travel_min(-DEFAULT_BONE_TRAVEL, -DEFAULT_BONE_TRAVEL, -DEFAULT_BONE_TRAVEL),
      travel_max(DEFAULT_BONE_TRAVEL, DEFAULT_BONE_TRAVEL, DEFAULT_BONE_TRAVEL),
      link_center(ZERO_VECTOR),
      weakness(DEFAULT_BONE_WEAKNESS),
      is_welded(false) {}

const char* CarLayoutKindName(uint32_t kind) {
  switch (kind) {
    case CAR_LAYOUT_STOCK:
      return "stock";
    case CAR_LAYOUT_PACECAR:
      return "pacecar";
    default:
      BG_ASSERT(0);
      return nullptr;
  }
}

CarLayout* CarLayoutAcquire(uint32_t kind) {
  CarLayout* s = g_layout_list;
  while (s != nullptr && s->kind != kind) s = s->next;
  if (s == nullptr) s = CarLayoutLoad(kind);
  BG_ASSERT_TEXT(s != nullptr, "s != NULL");
  ++s->ref_cnt;
  return s;
}

void CarLayoutRelease(CarLayout* cl) {
  // A car whose initialisation never reached its layout has none to give back.
  BG_ASSERT_TEXT(cl != nullptr, "cl != NULL");
  BG_ASSERT(cl->ref_cnt > 0);
  if (--cl->ref_cnt > 0) return;

  bool found = false;
  for (CarLayout** link = &g_layout_list; *link != nullptr; link = &(*link)->next) {
    if (*link == cl) {
      *link = cl->next;
      found = true;
      break;
    }
  }
  BG_ASSERT(found);
  BGValueFileForget(cl->vf);
  BGDelete(cl);
}
