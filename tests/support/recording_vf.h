// Unit-test support: a scripted VF module held in memory (value files, their tables and the
// track's tables), recording every host call by operation name. A must-read of a missing key
// answers the MISSING_* values, as a host with defaults of its own would.
//
//   test_support::InstallRecordingVF();
//   test_support::FakeVF().track_tables["AI"]["pit_speed"] = 45.0f;
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/abi/phys_abi.h"

namespace test_support {

using FakeValue = std::variant<float, int, bool, std::string, PhysVec3>;
using FakeTable = std::map<std::string, FakeValue>;
struct FakeFile {
  std::vector<std::pair<std::string, FakeTable>> tables;   // in index order
};

constexpr float MISSING_REAL = -7.0f;
constexpr int MISSING_INT = -7;
constexpr PhysVec3 MISSING_VECTOR{-7.0f, -7.0f, -7.0f};

struct RecordingVF {
  std::map<std::string, FakeTable> track_tables;
  std::map<std::string, FakeFile> files;
  std::vector<std::string> calls;   // "ValueTableHasValue", ... in order
  bool terminate_strings = true;    // false: fill a buffer to its end with no terminator

  size_t Count(const std::string& op) const { return std::count(calls.begin(), calls.end(), op); }
};

inline RecordingVF& FakeVF() {
  static RecordingVF vf;
  return vf;
}

namespace recording_vf_detail {

inline void Record(const char* op) { FakeVF().calls.emplace_back(op); }
inline FakeTable* AsTable(BGValueTableHandle t) { return static_cast<FakeTable*>(t); }

template <class T>
const T* Find(BGValueTableHandle t, const char* key) {
  auto it = AsTable(t)->find(key);
  return it == AsTable(t)->end() ? nullptr : std::get_if<T>(&it->second);
}

inline void CopyOut(char* dst, uint64_t size, const std::string& text) {
  if (size == 0) return;
  if (!FakeVF().terminate_strings) {
    std::memset(dst, 'A', size);
    return;
  }
  size_t n = std::min<uint64_t>(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

inline std::string NameOf(BGValueTableHandle t) {
  for (auto& [name, table] : FakeVF().track_tables)
    if (&table == t) return name;
  for (auto& [file_name, file] : FakeVF().files)
    for (auto& [name, table] : file.tables)
      if (&table == t) return name;
  return "?";
}

inline BGValueFileHandle ValueFileTry(const char* name) {
  Record("ValueFileTry");
  auto it = FakeVF().files.find(name);
  return it == FakeVF().files.end() ? nullptr : &it->second;
}
inline void ValueFileForget(BGValueFileHandle) { Record("ValueFileForget"); }
inline BGValueTableHandle ValueFileTryTable(BGValueFileHandle file, const char* name) {
  Record("ValueFileTryTable");
  for (auto& [table_name, table] : static_cast<FakeFile*>(file)->tables)
    if (table_name == name) return &table;
  return nullptr;
}
inline BGValueTableHandle ValueFileTryTableByIndex(BGValueFileHandle file, int index) {
  Record("ValueFileTryTableByIndex");
  auto& tables = static_cast<FakeFile*>(file)->tables;
  return index >= 0 && static_cast<size_t>(index) < tables.size() ? &tables[index].second : nullptr;
}
inline void ValueTableGetName(char* dst, uint64_t size, BGValueTableHandle t) {
  Record("ValueTableGetName");
  CopyOut(dst, size, NameOf(t));
}
inline bool ValueTableHasValue(BGValueTableHandle t, const char* key) {
  Record("ValueTableHasValue");
  return AsTable(t)->count(key) != 0;
}
inline float ValueTableGetReal(BGValueTableHandle t, const char* key) {
  Record("ValueTableGetReal");
  const float* v = Find<float>(t, key);
  return v ? *v : MISSING_REAL;
}
// A scale's value at a position is value + position, enough to see the position passed.
inline float ValueTableGetScale(BGValueTableHandle t, const char* key, float position) {
  Record("ValueTableGetScale");
  const float* v = Find<float>(t, key);
  return v ? *v + position : MISSING_REAL;
}
inline int ValueTableGetInt(BGValueTableHandle t, const char* key) {
  Record("ValueTableGetInt");
  const int* v = Find<int>(t, key);
  return v ? *v : MISSING_INT;
}
inline void ValueTableGetVector3D(PhysVec3* out, BGValueTableHandle t, const char* key) {
  Record("ValueTableGetVector3D");
  const PhysVec3* v = Find<PhysVec3>(t, key);
  *out = v ? *v : MISSING_VECTOR;
}
inline bool ValueTableGetBool(BGValueTableHandle t, const char* key) {
  Record("ValueTableGetBool");
  const bool* v = Find<bool>(t, key);
  return v ? *v : false;
}
inline void ValueTableGetString(char* dst, uint64_t size, BGValueTableHandle t, const char* key) {
  Record("ValueTableGetString");
  const std::string* v = Find<std::string>(t, key);
  CopyOut(dst, size, v ? *v : std::string());
}
inline BGValueTableHandle ValueTableTryTrackInfoTable(const char* name) {
  Record("ValueTableTryTrackInfoTable");
  auto it = FakeVF().track_tables.find(name);
  return it == FakeVF().track_tables.end() ? nullptr : &it->second;
}
inline void ValueTableDump(BGValueTableHandle) { Record("ValueTableDump"); }

}  // namespace recording_vf_detail

inline VFCallbacks RecordingVFTable() {
  namespace d = recording_vf_detail;
  return VFCallbacks{sizeof(VFCallbacks), BG_CALLBACKS_VERSION,
                     &d::ValueFileTry, &d::ValueFileForget, &d::ValueFileTryTable,
                     &d::ValueFileTryTableByIndex, &d::ValueTableGetName, &d::ValueTableHasValue,
                     &d::ValueTableGetReal, &d::ValueTableGetScale, &d::ValueTableGetInt,
                     &d::ValueTableGetVector3D, &d::ValueTableGetBool, &d::ValueTableGetString,
                     &d::ValueTableTryTrackInfoTable, &d::ValueTableDump};
}

// Empties the scripted store and installs the whole table into the library.
inline void InstallRecordingVF() {
  FakeVF() = RecordingVF{};
  VFCallbacks table = RecordingVFTable();
  InstallCallbacks_VF(&table);
}

}  // namespace test_support
