// Unit-test support: the shipped value files under data/ read through the recording VF, the
// way the host's value store reads them. A table handle is a parsed TOML table; a scale is a
// list of [position, value] pairs, interpolated linearly and held at its ends, and a plain
// number is the same at every position.
//
//   test_support::TomlVF vf;                               // installs the VF reads
//   toml::table car = test_support::ParseDataFile("cars/stock/physics.toml");
//   BGValueTable front = test_support::TomlTableHandle(car, "Front");
#pragma once

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <string>

#include "core/bgvaluefile.h"
#include "support/recording_vf.h"

namespace test_support {

// The data folder beside the tests.
inline std::filesystem::path DataDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

inline toml::table ParseDataFile(const std::string& relative) {
  return toml::parse_file((DataDir() / relative).string());
}

inline const toml::table* TomlOf(BGValueTableHandle t) { return static_cast<const toml::table*>(t); }

inline bool TomlHas(BGValueTableHandle t, const char* key) { return TomlOf(t)->contains(key); }

inline float TomlReal(BGValueTableHandle t, const char* key) {
  return (*TomlOf(t))[key].value<float>().value_or(MISSING_REAL);
}

inline float TomlScale(BGValueTableHandle t, const char* key, float position) {
  const toml::node_view<const toml::node> node = (*TomlOf(t))[key];
  if (!node.is_array()) return TomlReal(t, key);
  const toml::array& pairs = *node.as_array();
  auto at = [&](size_t i, size_t j) { return pairs[i].as_array()->get(j)->value<float>().value_or(0.0f); };
  if (position <= at(0, 0)) return at(0, 1);
  for (size_t i = 1; i < pairs.size(); ++i) {
    if (position <= at(i, 0)) {
      const float u = (position - at(i - 1, 0)) / (at(i, 0) - at(i - 1, 0));
      return at(i - 1, 1) + (at(i, 1) - at(i - 1, 1)) * u;
    }
  }
  return at(pairs.size() - 1, 1);
}

// The recording VF with its three reads over TOML tables.
inline void InstallTomlVF() {
  static VFCallbacks table;
  InstallRecordingVF();
  table = RecordingVFTable();
  table.ValueTableHasValue = &TomlHas;
  table.ValueTableGetReal = &TomlReal;
  table.ValueTableGetScale = &TomlScale;
  InstallCallbacks_VF(&table);
}

inline BGValueTable TomlTableHandle(toml::table& root, const char* name) {
  toml::table* t = root[name].as_table();
  EXPECT_NE(t, nullptr) << name;
  return reinterpret_cast<BGValueTable>(t);
}

}  // namespace test_support
