#include "core/bgvaluefile.h"

#include <cstdio>
#include <cstring>

#include "core/strfunc.h"

BRIDGE_DEFINE_TABLE(VF)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueFileTry)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueFileForget)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueFileTryTable)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueFileTryTableByIndex)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetName)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableHasValue)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetReal)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetScale)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetInt)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetVector3D)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetBool)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableGetString)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableTryTrackInfoTable)
BRIDGE_DEFINE_SLOT_INSTALLER(VF, ValueTableDump)

static_assert(sizeof(Vector3D) == sizeof(PhysVec3), "the host fills a Vector3D as its PhysVec3");

namespace {

// The value trace: every read could log its label and value. It is switched off at compile
// time; the labels are then never formatted.
constexpr bool VALUE_TRACE_ENABLED = false;

void TraceText(const char* label, const char* value) { BGLog("\t%s = %s", label, value); }
void TraceValue(const char* label, const char* value) { TraceText(label, value); }
void TraceValue(const char* label, bool value) { TraceText(label, value ? "true" : "false"); }
void TraceValue(const char* label, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  TraceText(label, text);
}
void TraceValue(const char* label, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", value);
  TraceText(label, text);
}

#define VF_TRACE(value, ...)                                 \
  do {                                                       \
    if constexpr (VALUE_TRACE_ENABLED) {                     \
      char label_[STRING_PRINTF_SIZE];                       \
      StringPrintf(label_, __VA_ARGS__);                     \
      TraceValue(label_, value);                             \
    }                                                        \
  } while (0)

// A host that fills a buffer to the brim without a terminator must not leave it unterminated.
void TerminateWithin(char* dst, size_t size) {
  if (dst != nullptr && size > 0) dst[size - 1] = '\0';
}

}  // namespace

// ---- Wrappers ----------------------------------------------------------------------------

BGValueFile VFValueFileTry(const char* name) {
  return static_cast<BGValueFile>(BRIDGE_CALL(VF, ValueFileTry, name));
}

void VFValueFileForget(BGValueFile file) { BRIDGE_CALL(VF, ValueFileForget, file); }

BGValueTable VFValueFileTryTable(BGValueFile file, const char* name) {
  return static_cast<BGValueTable>(BRIDGE_CALL(VF, ValueFileTryTable, file, name));
}

BGValueTable VFValueFileTryTableByIndex(BGValueFile file, int index) {
  return static_cast<BGValueTable>(BRIDGE_CALL(VF, ValueFileTryTableByIndex, file, index));
}

void VFValueTableGetName(char* dst, size_t size, BGValueTable table) {
  BRIDGE_CALL(VF, ValueTableGetName, dst, size, table);
}

bool VFValueTableHasValue(BGValueTable table, const char* key) {
  return BRIDGE_CALL(VF, ValueTableHasValue, table, key);
}

float VFValueTableGetReal(BGValueTable table, const char* key) {
  return BRIDGE_CALL_FLOAT(VF, ValueTableGetReal, table, key);
}

float VFValueTableGetScale(BGValueTable table, const char* key, float position) {
  return BRIDGE_CALL_FLOAT(VF, ValueTableGetScale, table, key, position);
}

int VFValueTableGetInt(BGValueTable table, const char* key) {
  return BRIDGE_CALL(VF, ValueTableGetInt, table, key);
}

void VFValueTableGetVector3D(PhysVec3* out, BGValueTable table, const char* key) {
  BRIDGE_CALL(VF, ValueTableGetVector3D, out, table, key);
}

bool VFValueTableGetBool(BGValueTable table, const char* key) {
  return BRIDGE_CALL(VF, ValueTableGetBool, table, key);
}

void VFValueTableGetString(char* dst, size_t size, BGValueTable table, const char* key) {
  BRIDGE_CALL(VF, ValueTableGetString, dst, size, table, key);
}

BGValueTable VFValueTableTryTrackInfoTable(const char* name) {
  return static_cast<BGValueTable>(BRIDGE_CALL(VF, ValueTableTryTrackInfoTable, name));
}

void VFValueTableDump(BGValueTable table) { BRIDGE_CALL(VF, ValueTableDump, table); }

// ---- Files and tables --------------------------------------------------------------------

BGValueFile BGValueFileTry(const char* name) {
  BGValueFile vf = VFValueFileTry(name);
  VF_TRACE(vf != nullptr, "BGValueFileTry(%s)", name);
  return vf;
}

BGValueFile BGValueFileMustOpen(const char* name) {
  BGValueFile vf = BGValueFileTry(name);
  BG_ASSERT_TEXT(vf != nullptr, "vf != NULL");
  return vf;
}

void BGValueFileForget(BGValueFile file) { VFValueFileForget(file); }

bool BGValueFileHasTable(BGValueFile file, const char* name) {
  bool found = VFValueFileTryTable(file, name) != nullptr;
  VF_TRACE(found, "BGValueFileHasTable(%s)", name);
  return found;
}

BGValueTable BGValueFileMustGetTable(BGValueFile file, const char* name) {
  BGValueTable t = VFValueFileTryTable(file, name);
  BG_ASSERT_TEXT(t != nullptr, "t != NULL");
  return t;
}

BGValueTable BGValueFileGetTableByIndex(BGValueFile file, int index) {
  BGValueTable t = VFValueFileTryTableByIndex(file, index);
  VF_TRACE(t != nullptr, "BGValueFileGetTableByIndex(%d)", index);
  return t;
}

void BGValueTableGetName(char* dst, size_t size, BGValueTable table) {
  VFValueTableGetName(dst, size, table);
  TerminateWithin(dst, size);
  VF_TRACE(static_cast<const char*>(dst), "BGValueTableGetName");
}

BGValueTable BGGameGetTrackInfoTable(const char* name, bool can_fail) {
  BGValueTable t = VFValueTableTryTrackInfoTable(name);
  VF_TRACE(t != nullptr, "BGGameGetTrackInfoTable(%s)", name);
  if (t == nullptr) BG_ASSERT(can_fail);
  return t;
}

void BGValueTableDump(BGValueTable table) { VFValueTableDump(table); }

// ---- Values ------------------------------------------------------------------------------

bool BGValueTableHasValue(BGValueTable table, const char* key) {
  bool present = VFValueTableHasValue(table, key);
  VF_TRACE(present, "BGValueTableHasValue(%s)", key);
  return present;
}

float BGValueTableMustGetReal(BGValueTable table, const char* key) {
  float value = VFValueTableGetReal(table, key);
  VF_TRACE(value, "BGValueTableMustGetReal(%s)", key);
  return value;
}

float BGValueTableGetReal(BGValueTable table, const char* key, float default_value) {
  return BGValueTableHasValue(table, key) ? BGValueTableMustGetReal(table, key) : default_value;
}

float BGValueTableMustGetScale(BGValueTable table, const char* key, float position) {
  float value = VFValueTableGetScale(table, key, position);
  VF_TRACE(value, "BGValueTableMustGetScale(%s,%f)", key, position);
  return value;
}

int BGValueTableMustGetInt(BGValueTable table, const char* key) {
  int value = VFValueTableGetInt(table, key);
  VF_TRACE(value, "BGValueTableMustGetInt(%s)", key);
  return value;
}

int BGValueTableGetInt(BGValueTable table, const char* key, int default_value) {
  return BGValueTableHasValue(table, key) ? BGValueTableMustGetInt(table, key) : default_value;
}

Vector3D* BGValueTableMustGetVector3D(Vector3D* out, BGValueTable table, const char* key) {
  // The host fills a local; out is written once, after the call.
  PhysVec3 value;
  VFValueTableGetVector3D(&value, table, key);
  std::memcpy(out, &value, sizeof value);
  VF_TRACE(out->x, "BGValueTableMustGetVector3D(%s).x", key);
  VF_TRACE(out->y, "BGValueTableMustGetVector3D(%s).y", key);
  VF_TRACE(out->z, "BGValueTableMustGetVector3D(%s).z", key);
  return out;
}

Vector3D* BGValueTableGetVector3D(Vector3D* out, BGValueTable table, const char* key,
                                  const Vector3D& default_value) {
  if (BGValueTableHasValue(table, key)) return BGValueTableMustGetVector3D(out, table, key);
  // memmove: out may be the default itself.
  std::memmove(out, &default_value, sizeof(Vector3D));
  return out;
}

bool BGValueTableMustGetBool(BGValueTable table, const char* key) {
  bool value = VFValueTableGetBool(table, key);
  VF_TRACE(value, "BGValueTableMustGetBool(%s)", key);
  return value;
}

bool BGValueTableGetBool(BGValueTable table, const char* key, bool default_value) {
  return BGValueTableHasValue(table, key) ? BGValueTableMustGetBool(table, key) : default_value;
}

void BGValueTableMustGetString(char* dst, size_t size, BGValueTable table, const char* key) {
  VFValueTableGetString(dst, size, table, key);
  TerminateWithin(dst, size);
  VF_TRACE(static_cast<const char*>(dst), "BGValueTableMustGetString(%s)", key);
}

bool BGValueTableGetString(char* dst, size_t size, BGValueTable table, const char* key) {
  BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
  if (BGValueTableHasValue(table, key)) {
    BGValueTableMustGetString(dst, size, table, key);
    return true;
  }
  if (size > 0) dst[0] = '\0';
  VF_TRACE("", "BGValueTableGetString(%s) [fails]", key);
  return false;
}
