// Host module VF (value files and tables): answers from the TOML value store and records
// every call as "VF.<Operation>".
#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/values/value_store.h"

namespace host {
namespace {

ValueStore& Store() { return ValueStore::Instance(); }
void Record(const char* operation) { Host::Instance().calls.Add("VF", operation); }

// Copies text into a library buffer, cut to fit and always terminated within size.
void CopyOut(char* dst, uint64_t size, const std::string& text) {
  if (!dst || size == 0) return;
  size_t n = std::min<uint64_t>(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

BGValueFileHandle ValueFileTry(const char* name) {
  Record("ValueFileTry");
  return Store().TryFile(name);
}

void ValueFileForget(BGValueFileHandle file) {
  Record("ValueFileForget");
  Store().Forget(file);
}

BGValueTableHandle ValueFileTryTable(BGValueFileHandle file, const char* name) {
  Record("ValueFileTryTable");
  return Store().TryTable(file, name);
}

BGValueTableHandle ValueFileTryTableByIndex(BGValueFileHandle file, int index) {
  Record("ValueFileTryTableByIndex");
  return Store().TryTableByIndex(file, index);
}

void ValueTableGetName(char* dst, uint64_t size, BGValueTableHandle table) {
  Record("ValueTableGetName");
  CopyOut(dst, size, Store().TableName(table));
}

bool ValueTableHasValue(BGValueTableHandle table, const char* key) {
  Record("ValueTableHasValue");
  return Store().HasValue(table, key);
}

float ValueTableGetReal(BGValueTableHandle table, const char* key) {
  Record("ValueTableGetReal");
  return Store().GetReal(table, key);
}

float ValueTableGetScale(BGValueTableHandle table, const char* key, float position) {
  Record("ValueTableGetScale");
  return Store().GetScale(table, key, position);
}

int ValueTableGetInt(BGValueTableHandle table, const char* key) {
  Record("ValueTableGetInt");
  return Store().GetInt(table, key);
}

void ValueTableGetVector3D(PhysVec3* out, BGValueTableHandle table, const char* key) {
  Record("ValueTableGetVector3D");
  PhysVec3 value = Store().GetVector3D(table, key);
  if (out) *out = value;
}

bool ValueTableGetBool(BGValueTableHandle table, const char* key) {
  Record("ValueTableGetBool");
  return Store().GetBool(table, key);
}

void ValueTableGetString(char* dst, uint64_t size, BGValueTableHandle table, const char* key) {
  Record("ValueTableGetString");
  CopyOut(dst, size, Store().GetString(table, key));
}

BGValueTableHandle ValueTableTryTrackInfoTable(const char* name) {
  Record("ValueTableTryTrackInfoTable");
  return Store().TryTrackInfoTable(name);
}

// The dump is diagnostics: it goes where the library's log is echoed, if anywhere.
void ValueTableDump(BGValueTableHandle table) {
  Record("ValueTableDump");
  if (std::FILE* out = Host::Instance().log.echo) Store().Dump(table, out);
}

}  // namespace

// A fresh library holds no handles, so the store starts it with nothing open.
VFCallbacks MakeVFTable() {
  Store().CloseAll();
  return VFCallbacks{sizeof(VFCallbacks), BG_CALLBACKS_VERSION,
                     &ValueFileTry, &ValueFileForget, &ValueFileTryTable, &ValueFileTryTableByIndex,
                     &ValueTableGetName, &ValueTableHasValue, &ValueTableGetReal,
                     &ValueTableGetScale, &ValueTableGetInt, &ValueTableGetVector3D,
                     &ValueTableGetBool, &ValueTableGetString, &ValueTableTryTrackInfoTable,
                     &ValueTableDump};
}

}  // namespace host
