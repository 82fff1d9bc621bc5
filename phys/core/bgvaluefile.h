// Bridge to the host's VF module (value files and tables): the library's copy of its callback
// table, the installers, a wrapper per host operation and the reads built on them. Every
// module that reads tuning data calls the BGValue* functions; none of them parses a file.
//
// Three kinds of read: a try that may find nothing (null), a read with a default (asks the
// host whether the key exists first), and a must-read (hands the key straight to the host,
// whose business a missing key is).
#pragma once

#include <cstddef>

#include "core/exportutil.h"
#include "core/math.h"

BRIDGE_DECLARE_TABLE(VF);

// Opaque host handles; null means the host has no such file or table.
struct BGValueFileOpaque;
struct BGValueTableOpaque;
using BGValueFile = BGValueFileOpaque*;
using BGValueTable = BGValueTableOpaque*;

// Wrappers: one host call each, in the bridge-call pattern.
BGValueFile VFValueFileTry(const char* name);
void VFValueFileForget(BGValueFile file);
BGValueTable VFValueFileTryTable(BGValueFile file, const char* name);
BGValueTable VFValueFileTryTableByIndex(BGValueFile file, int index);
void VFValueTableGetName(char* dst, size_t size, BGValueTable table);
bool VFValueTableHasValue(BGValueTable table, const char* key);
float VFValueTableGetReal(BGValueTable table, const char* key);
float VFValueTableGetScale(BGValueTable table, const char* key, float position);
int VFValueTableGetInt(BGValueTable table, const char* key);
void VFValueTableGetVector3D(PhysVec3* out, BGValueTable table, const char* key);
bool VFValueTableGetBool(BGValueTable table, const char* key);
void VFValueTableGetString(char* dst, size_t size, BGValueTable table, const char* key);
BGValueTable VFValueTableTryTrackInfoTable(const char* name);
void VFValueTableDump(BGValueTable table);

// Files and tables.
BGValueFile BGValueFileTry(const char* name);
BGValueFile BGValueFileMustOpen(const char* name);                  // null is fatal
void BGValueFileForget(BGValueFile file);
bool BGValueFileHasTable(BGValueFile file, const char* name);
BGValueTable BGValueFileMustGetTable(BGValueFile file, const char* name);   // null is fatal
BGValueTable BGValueFileGetTableByIndex(BGValueFile file, int index);   // null past the last
void BGValueTableGetName(char* dst, size_t size, BGValueTable table);
// A table of the current track; null only when can_fail, otherwise a missing table is fatal.
BGValueTable BGGameGetTrackInfoTable(const char* name, bool can_fail);
void BGValueTableDump(BGValueTable table);

// Values.
bool BGValueTableHasValue(BGValueTable table, const char* key);
float BGValueTableMustGetReal(BGValueTable table, const char* key);
float BGValueTableGetReal(BGValueTable table, const char* key, float default_value);
float BGValueTableMustGetScale(BGValueTable table, const char* key, float position);
int BGValueTableMustGetInt(BGValueTable table, const char* key);
int BGValueTableGetInt(BGValueTable table, const char* key, int default_value);
Vector3D* BGValueTableMustGetVector3D(Vector3D* out, BGValueTable table, const char* key);
// out may be the default itself.
Vector3D* BGValueTableGetVector3D(Vector3D* out, BGValueTable table, const char* key,
                                  const Vector3D& default_value);
bool BGValueTableMustGetBool(BGValueTable table, const char* key);
bool BGValueTableGetBool(BGValueTable table, const char* key, bool default_value);
void BGValueTableMustGetString(char* dst, size_t size, BGValueTable table, const char* key);
// True with the host's string in dst when the key exists; otherwise dst is left empty.
bool BGValueTableGetString(char* dst, size_t size, BGValueTable table, const char* key);
