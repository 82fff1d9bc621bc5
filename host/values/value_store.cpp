#include "host/values/value_store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

// Parse errors come back as results, so the store works whether or not the host is built
// with exceptions.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace fs = std::filesystem;

namespace host {

struct ValueStore::Document {
  std::string path;
  toml::table root;
};

struct ValueStore::FileHandle {
  Document* document;
  bool open;
};

struct ValueStore::TableHandle {
  Document* document;
  const toml::table* table;
  std::string name;
};

namespace {

constexpr const char* AI_FOLDER = "ai";

constexpr const char* DEFAULT_TRACK_FILE = "tracks/oval.toml";

std::string DefaultDataRoot() {
  if (const char* env = std::getenv("PHYS_DATA_DIR"); env && *env) return env;
  // This file lives in <tree>/host/values/; the data sits beside host/ in <tree>/data.
  fs::path tree = fs::path(__FILE__).parent_path().parent_path().parent_path();
  fs::path data = tree / "data";
  return fs::is_directory(data) ? data.string() : std::string("data");
}

template <class T>
T* FindHandle(const std::vector<std::unique_ptr<T>>& handles, const void* handle) {
  for (const auto& h : handles)
    if (h.get() == handle) return h.get();
  return nullptr;
}

}  // namespace

ValueStore& ValueStore::Instance() {
  static ValueStore store;
  return store;
}

ValueStore::ValueStore() { Reset(); }
ValueStore::~ValueStore() = default;

void ValueStore::SetDataRoot(const std::string& directory) { m_data_root = directory; }
void ValueStore::SetTrackFile(const std::string& path) { m_track_file = path; }
std::string ValueStore::ResolvedTrackFile() const { return Resolve(m_track_file); }

void ValueStore::SetTrackOverrides(const std::string& toml_text) {
  m_track_overrides = toml_text;
  CloseAll();
}

void ValueStore::LayTrackOverrides(Document& document) {
  if (m_track_overrides.empty()) return;
  toml::parse_result parsed = toml::parse(m_track_overrides);
  if (!parsed) {
    Error(std::string("track overrides: ") + std::string(parsed.error().description()));
    return;
  }
  for (auto&& [name, node] : parsed.table()) {
    const toml::table* over = node.as_table();
    if (over == nullptr) continue;
    toml::table* into = document.root[name].as_table();
    if (into == nullptr) {
      document.root.insert_or_assign(name, *over);
      continue;
    }
    for (auto&& [key, value] : *over) into->insert_or_assign(key, value);
  }
}

void ValueStore::CloseAll() {
  m_table_by_handle.clear();
  m_table_by_table.clear();
  m_tables.clear();
  m_files.clear();
  m_documents.clear();
}

void ValueStore::Reset() {
  CloseAll();
  m_data_root = DefaultDataRoot();
  m_track_file = DEFAULT_TRACK_FILE;
  m_track_overrides.clear();
  m_errors.clear();
  m_last_miss.clear();
}

void ValueStore::Error(const std::string& message) {
  std::fprintf(stderr, "values: %s\n", message.c_str());
  m_errors.push_back(message);
}

void ValueStore::MissingKey(const TableHandle& table, const char* key, const char* type) {
  Error(table.document->path + ": table [" + table.name + "] has no " + type + " \"" + key + "\"");
}

void ValueStore::MissingFile(const std::string& name, const std::string& path) {
  // Name the file as it would be looked for: with ".toml" when the name has another extension.
  fs::path wanted(path);
  if (wanted.extension() != ".toml") wanted.replace_extension(".toml");
  const fs::path folder = wanted.parent_path();
  const std::string asked = " (\"" + name + "\" was asked for)";
  m_last_miss = fs::is_directory(folder) ? wanted.string() + ": no such file" + asked
                                         : folder.string() + ": no such folder" + asked;
}

void ValueStore::MissingTable(const std::string& path, const char* name) {
  m_last_miss = path + ": no table [" + name + "]";
}

std::string ValueStore::Resolve(const std::string& name) const {
  std::string portable = name;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  // A car kind's files are "<kind>.car/<file>" to the library; they live in cars/<kind>/.
  constexpr std::string_view CAR_FOLDER_SUFFIX = ".car";
  const size_t slash = portable.find('/');
  if (slash != std::string::npos && slash > CAR_FOLDER_SUFFIX.size() &&
      portable.compare(slash - CAR_FOLDER_SUFFIX.size(), CAR_FOLDER_SUFFIX.size(), CAR_FOLDER_SUFFIX) == 0) {
    portable = "cars/" + portable.substr(0, slash - CAR_FOLDER_SUFFIX.size()) + portable.substr(slash);
  }
  const auto existing = [](fs::path path) -> std::string {
    if (fs::exists(path)) return path.string();
    if (path.extension() == ".toml") return "";
    path.replace_extension(".toml");
    return fs::exists(path) ? path.string() : "";
  };
  fs::path path(portable);
  if (path.is_relative()) path = fs::path(m_data_root) / path;
  std::string found = existing(path);
  // The computer drivers' own files ("catchup.val", the ranking ...) are asked for by a bare
  // name; they live in ai/.
  if (found.empty() && portable.find('/') == std::string::npos && fs::path(portable).is_relative())
    found = existing(fs::path(m_data_root) / AI_FOLDER / portable);
  return found.empty() ? path.string() : found;
}

ValueStore::Document* ValueStore::Parse(const std::string& path) {
  for (const auto& document : m_documents)
    if (document->path == path) return document.get();
  if (!fs::is_regular_file(path)) return nullptr;
  toml::parse_result parsed = toml::parse_file(path);
  if (!parsed) {
    std::ostringstream message;
    message << path << ": " << parsed.error().description() << " (line "
            << parsed.error().source().begin.line << ")";
    Error(message.str());
    return nullptr;
  }
  auto document = std::make_unique<Document>();
  document->path = path;
  document->root = std::move(parsed).table();
  if (path == ResolvedTrackFile()) LayTrackOverrides(*document);
  m_documents.push_back(std::move(document));
  return m_documents.back().get();
}

BGValueTableHandle ValueStore::HandleOf(Document* document, const void* table, const std::string& name) {
  if (auto found = m_table_by_table.find(table); found != m_table_by_table.end())
    return found->second;
  m_tables.push_back(std::make_unique<TableHandle>(
      TableHandle{document, static_cast<const toml::table*>(table), name}));
  TableHandle* handle = m_tables.back().get();
  m_table_by_handle.emplace(handle, handle);
  m_table_by_table.emplace(table, handle);
  return handle;
}

const ValueStore::TableHandle* ValueStore::Table(BGValueTableHandle table, const char* key) {
  m_last_miss.clear();
  const auto found = m_table_by_handle.find(table);
  const TableHandle* handle = found != m_table_by_handle.end() ? found->second : nullptr;
  if (!handle) Error(std::string("not a table handle of this store (key \"") + (key ? key : "") + "\")");
  return handle;
}

BGValueFileHandle ValueStore::TryFile(const char* name) {
  m_last_miss.clear();
  if (!name) return nullptr;
  const std::string path = Resolve(name);
  Document* document = Parse(path);
  if (!document) {
    if (!fs::is_regular_file(path)) MissingFile(name, path);   // else unreadable: an error
    return nullptr;
  }
  m_files.push_back(std::make_unique<FileHandle>(FileHandle{document, true}));
  return m_files.back().get();
}

void ValueStore::Forget(BGValueFileHandle file) {
  m_last_miss.clear();
  FileHandle* handle = FindHandle(m_files, file);
  if (!handle || !handle->open) {
    Error("ValueFileForget of a file that is not open");
    return;
  }
  handle->open = false;
}

BGValueTableHandle ValueStore::TryTable(BGValueFileHandle file, const char* name) {
  m_last_miss.clear();
  FileHandle* handle = FindHandle(m_files, file);
  if (!handle || !handle->open) {
    Error(std::string("ValueFileTryTable(") + (name ? name : "") + ") on a file that is not open");
    return nullptr;
  }
  if (!name) return nullptr;
  const toml::table& root = handle->document->root;
  const toml::node* node = root.get(name);
  if (!node) node = toml::at_path(root, name).node();   // "Outer.inner" names a nested table
  if (!node || !node->is_table()) {
    MissingTable(handle->document->path, name);
    return nullptr;
  }
  return HandleOf(handle->document, node->as_table(), name);
}

BGValueTableHandle ValueStore::TryTableByIndex(BGValueFileHandle file, int index) {
  m_last_miss.clear();   // past the last table is the end of the list, not a miss
  FileHandle* handle = FindHandle(m_files, file);
  if (!handle || !handle->open) {
    Error("ValueFileTryTableByIndex on a file that is not open");
    return nullptr;
  }
  if (index < 0) return nullptr;
  int seen = 0;
  for (const auto& [key, node] : handle->document->root) {
    // An array of tables ([[link]] ...) gives one table of its name per element, in order.
    if (const toml::array* array = node.as_array(); array && array->is_array_of_tables()) {
      for (const toml::node& element : *array)
        if (seen++ == index) return HandleOf(handle->document, element.as_table(), std::string(key.str()));
      continue;
    }
    if (!node.is_table()) continue;
    if (seen++ == index) return HandleOf(handle->document, node.as_table(), std::string(key.str()));
  }
  return nullptr;
}

BGValueTableHandle ValueStore::TryTrackInfoTable(const char* name) {
  m_last_miss.clear();
  std::string path = ResolvedTrackFile();
  Document* document = Parse(path);
  if (!document) {
    Error("track file " + path + " cannot be read");
    return nullptr;
  }
  if (!name) return nullptr;
  const toml::node* node = document->root.get(name);
  if (!node || !node->is_table()) {
    MissingTable(path, name);
    return nullptr;
  }
  return HandleOf(document, node->as_table(), name);
}

std::string ValueStore::TableName(BGValueTableHandle table) {
  const TableHandle* handle = Table(table, nullptr);
  return handle ? handle->name : std::string();
}

bool ValueStore::HasValue(BGValueTableHandle table, const char* key) {
  const TableHandle* handle = Table(table, key);
  return handle && key && handle->table->contains(key);
}

float ValueStore::GetReal(BGValueTableHandle table, const char* key) {
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return 0.0f;
  const toml::node* node = handle->table->get(key);
  if (!node || !node->is_number()) {
    MissingKey(*handle, key, "real");
    return 0.0f;
  }
  return static_cast<float>(node->value<double>().value_or(0.0));
}

float ValueStore::GetScale(BGValueTableHandle table, const char* key, float position) {
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return 0.0f;
  const toml::node* node = handle->table->get(key);
  if (node && node->is_number()) return static_cast<float>(node->value<double>().value_or(0.0));
  const toml::array* points = node ? node->as_array() : nullptr;
  // Every entry must be a [position, value] pair of numbers.
  bool well_formed = points && !points->empty();
  if (well_formed) {
    for (const toml::node& entry : *points) {
      const toml::array* pair = entry.as_array();
      well_formed = well_formed && pair && pair->size() == 2 && (*pair)[0].is_number() &&
                    (*pair)[1].is_number();
    }
  }
  if (!well_formed) {
    MissingKey(*handle, key, "scale");
    return 0.0f;
  }
  auto at = [&](size_t i, size_t j) {
    return (*(*points)[i].as_array())[j].value<double>().value_or(0.0);
  };
  const size_t last = points->size() - 1;
  if (position <= at(0, 0)) return static_cast<float>(at(0, 1));
  for (size_t i = 1; i <= last; ++i) {
    if (position <= at(i, 0)) {
      double p0 = at(i - 1, 0), p1 = at(i, 0), v0 = at(i - 1, 1), v1 = at(i, 1);
      double t = p1 > p0 ? (position - p0) / (p1 - p0) : 1.0;
      return static_cast<float>(v0 + (v1 - v0) * t);
    }
  }
  return static_cast<float>(at(last, 1));
}

int ValueStore::GetInt(BGValueTableHandle table, const char* key) {
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return 0;
  const toml::node* node = handle->table->get(key);
  const int64_t* value = nullptr;
  if (node && node->is_integer()) value = &node->as_integer()->get();
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    MissingKey(*handle, key, "int");
    return 0;
  }
  return static_cast<int>(*value);
}

PhysVec3 ValueStore::GetVector3D(BGValueTableHandle table, const char* key) {
  PhysVec3 result{0.0f, 0.0f, 0.0f};
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return result;
  const toml::node* node = handle->table->get(key);
  const toml::array* xyz = node ? node->as_array() : nullptr;
  if (!xyz || xyz->size() != 3 || !(*xyz)[0].is_number() || !(*xyz)[1].is_number() ||
      !(*xyz)[2].is_number()) {
    MissingKey(*handle, key, "vector of three");
    return result;
  }
  result.x = static_cast<float>((*xyz)[0].value<double>().value_or(0.0));
  result.y = static_cast<float>((*xyz)[1].value<double>().value_or(0.0));
  result.z = static_cast<float>((*xyz)[2].value<double>().value_or(0.0));
  return result;
}

bool ValueStore::GetBool(BGValueTableHandle table, const char* key) {
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return false;
  const toml::node* node = handle->table->get(key);
  if (!node || !node->is_boolean()) {
    MissingKey(*handle, key, "bool");
    return false;
  }
  return node->as_boolean()->get();
}

std::string ValueStore::GetString(BGValueTableHandle table, const char* key) {
  const TableHandle* handle = Table(table, key);
  if (!handle || !key) return std::string();
  const toml::node* node = handle->table->get(key);
  if (!node || !node->is_string()) {
    MissingKey(*handle, key, "string");
    return std::string();
  }
  return node->as_string()->get();
}

void ValueStore::Dump(BGValueTableHandle table, std::FILE* out) {
  const TableHandle* handle = Table(table, nullptr);
  if (!handle || !out) return;
  std::ostringstream text;
  text << "# " << handle->document->path << "\n[" << handle->name << "]\n" << *handle->table << "\n";
  std::fputs(text.str().c_str(), out);
}

}  // namespace host
