// The stand-in host's value files: TOML documents under the data root, read on demand and
// kept parsed, answering the VF module's questions. A value file is one TOML document, a
// table one TOML table in it; the current track's own file serves the track-information
// tables. Handles given to the library stay valid until the store is closed (CloseAll).
//
// Names and paths. A value-file name is resolved against the data root (an absolute name is
// taken as it is); when no such file exists and the name does not end in ".toml", the same
// name with its extension replaced by ".toml" (or with ".toml" appended) is tried; a bare name
// (no folder) found neither way is looked for in the same two forms under ai/, where the
// computer drivers' files live ("catchup.val", "aiexcept.val", the ranking "Cup.val"). The track
// file is resolved the same way; it defaults to "tracks/oval.toml" under the data root. The
// data root is $PHYS_DATA_DIR when set, otherwise the source tree's data/ folder.
//
// Value types, as the getters ask for them:
//   real      a TOML float or integer
//   int       a TOML integer
//   bool      a TOML boolean
//   string    a TOML string
//   vector    an array of three numbers, [x, y, z]
//   scale     a value over set-up positions: an array of [position, value] pairs in
//             increasing position, e.g. rate = [[0, 150.0], [10, 300.0]]; the value at a
//             position is interpolated linearly between its neighbours and held at the first
//             or last value outside them. A plain number is a scale with one value everywhere.
// A must-read of a missing key or of a value of another type is the host's error, not the
// library's: it is written to stderr (naming file, table and key), kept in Errors(), and the
// answer is 0, false, the zero vector or the empty string. A file or table that is not there
// is no error (the library may only be asking), but the store remembers the last one until
// the next question: a library that fails right after such an answer was missing it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

class ValueStore {
 public:
  static ValueStore& Instance();
  ~ValueStore();

  // Where value files are looked for; setting it does not close anything.
  void SetDataRoot(const std::string& directory);
  const std::string& DataRoot() const { return m_data_root; }
  // The current track's file (absolute, or relative to the data root).
  void SetTrackFile(const std::string& path);
  const std::string& TrackFile() const { return m_track_file; }
  // The track file as it would be opened.
  std::string ResolvedTrackFile() const;
  // A value file's name as it would be opened.
  std::string ResolvedFile(const std::string& name) const { return Resolve(name); }
  // TOML text laid over the track file when it is next read: every key of its tables replaces
  // or adds that key of the track file's table of the same name (a test's own track set-up).
  // Kept until Reset or the next call; an empty text lays nothing over. Closes every file, as
  // CloseAll does: set it between races, never while a library holds handles.
  void SetTrackOverrides(const std::string& toml_text);

  // Forgets every parsed document and every handle (a fresh library starts here); the data
  // root and the track file stay as they are.
  void CloseAll();
  // CloseAll, the default data root and track file, and no errors.
  void Reset();

  // The VF operations.
  BGValueFileHandle TryFile(const char* name);
  void Forget(BGValueFileHandle file);
  BGValueTableHandle TryTable(BGValueFileHandle file, const char* name);
  BGValueTableHandle TryTableByIndex(BGValueFileHandle file, int index);   // in key order
  BGValueTableHandle TryTrackInfoTable(const char* name);
  std::string TableName(BGValueTableHandle table);
  bool HasValue(BGValueTableHandle table, const char* key);
  float GetReal(BGValueTableHandle table, const char* key);
  float GetScale(BGValueTableHandle table, const char* key, float position);
  int GetInt(BGValueTableHandle table, const char* key);
  PhysVec3 GetVector3D(BGValueTableHandle table, const char* key);
  bool GetBool(BGValueTableHandle table, const char* key);
  std::string GetString(BGValueTableHandle table, const char* key);
  void Dump(BGValueTableHandle table, std::FILE* out);

  // Every error reported so far (bad handles, unreadable files, failed must-reads).
  const std::vector<std::string>& Errors() const { return m_errors; }
  void ClearErrors() { m_errors.clear(); }
  // The file or table that the last question asked for and did not find, naming the file (and
  // the table); empty when the last question found what it asked for.
  const std::string& LastMiss() const { return m_last_miss; }

  struct Document;
  struct FileHandle;
  struct TableHandle;

 private:
  ValueStore();
  std::string Resolve(const std::string& name) const;
  Document* Parse(const std::string& path);
  void LayTrackOverrides(Document& document);
  const TableHandle* Table(BGValueTableHandle table, const char* key);
  BGValueTableHandle HandleOf(Document* document, const void* table, const std::string& name);
  void Error(const std::string& message);
  void MissingKey(const TableHandle& table, const char* key, const char* type);
  void MissingFile(const std::string& name, const std::string& path);
  void MissingTable(const std::string& path, const char* name);

  std::string m_data_root;
  std::string m_track_file;
  std::string m_track_overrides;
  std::vector<std::unique_ptr<Document>> m_documents;
  std::vector<std::unique_ptr<FileHandle>> m_files;      // closed handles stay, marked closed
  std::vector<std::unique_ptr<TableHandle>> m_tables;
  // The tables' handles by themselves and by their table: the library asks for a value by its
  // table's handle thousands of times at start-up.
  std::unordered_map<const void*, TableHandle*> m_table_by_handle;
  std::unordered_map<const void*, TableHandle*> m_table_by_table;
  std::vector<std::string> m_errors;
  std::string m_last_miss;
};

}  // namespace host
