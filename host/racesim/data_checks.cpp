#include "host/racesim/data_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/values/value_store.h"

// Parse errors come back as results, as in the host's value store.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace racesim {

namespace {

constexpr double PI = 3.14159265358979323846;

enum class Range { POSITIVE, NOT_NEGATIVE, WHOLE };

// One key whose range is plain, in the unit of the file.
struct Rule {
  const char* table;   // null: each axle's table
  const char* key;
  Range range;
  const char* unit;
  int least = 0, most = 0;   // WHOLE: the whole numbers allowed
};

// The track's keys. The library keeps 2 to 6 pit lanes, lane 0 and "pitlane_cnt" beside it,
// and knows the four track types 0 to 3.
constexpr Rule TRACK_RULES[] = {
    {"AI", "pit_speed", Range::POSITIVE, "mph"},
    {"AI", "laps_per_tank", Range::POSITIVE, "laps"},
    {"AI", "pitlane_cnt1", Range::WHOLE, "lanes", 1, 5},
    {"AI", "pitlane_cnt2", Range::WHOLE, "lanes", 1, 5},
    {"Physics", "unified_track_type", Range::WHOLE, "", 0, 3},
    {"Physics", "wear_factor", Range::NOT_NEGATIVE, ""},
    {"Physics", "grip_factor", Range::POSITIVE, ""},
};
constexpr const char* TRACK_TABLES[] = {"AI", "Physics"};

// A car kind's physics file: masses, moments, sizes and the gear count (at most the library's 8).
constexpr Rule CAR_RULES[] = {
    {"Chassis", "mass", Range::POSITIVE, "lb"},
    {"Chassis", "mx", Range::POSITIVE, "lb*ft^2"},
    {"Chassis", "my", Range::POSITIVE, "lb*ft^2"},
    {"Chassis", "mz", Range::POSITIVE, "lb*ft^2"},
    {"Chassis", "wheelbase", Range::POSITIVE, "in"},
    {"Chassis", "cm_height", Range::POSITIVE, "in"},
    {"Chassis", "ftrack", Range::POSITIVE, "in"},
    {"Chassis", "rtrack", Range::POSITIVE, "in"},
    {"Chassis", "fuel_capacity", Range::POSITIVE, "gal"},
    {"Chassis", "frontal_area", Range::POSITIVE, "ft^2"},
    {"BodySpeedway", "frontal_area", Range::POSITIVE, "ft^2"},
    {"EngineNormal", "inertia", Range::POSITIVE, "lb*ft^2"},
    {"EngineRestrictor", "inertia", Range::POSITIVE, "lb*ft^2"},
    {"Transmission", "inertia", Range::POSITIVE, "lb*ft^2"},
    {"Transmission", "num_gears", Range::WHOLE, "gears", 1, 8},
    {nullptr, "tire_diameter", Range::POSITIVE, "in"},
    {nullptr, "width", Range::POSITIVE, "mm"},
    {nullptr, "aspect", Range::POSITIVE, "per cent"},
    {nullptr, "ref_width", Range::POSITIVE, "mm"},
    {nullptr, "moment", Range::POSITIVE, "lb*ft^2"},
    {nullptr, "mass", Range::POSITIVE, "lb"},
};
constexpr const char* AXLE_TABLES[] = {"Front", "Rear"};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

bool IsFiniteFloat(double value) {
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// The problems of one file, each prefixed with its path.
class Problems {
 public:
  explicit Problems(std::vector<std::string>& all) : m_all(all) {}
  void For(const std::string& path) { m_path = path; }
  void Add(const std::string& what) { m_all.push_back(m_path + ": " + what); }

 private:
  std::vector<std::string>& m_all;
  std::string m_path;
};

// Every floating-point number under the node, by its dotted name.
void CheckFinite(const toml::node& node, const std::string& name, Problems& problems) {
  if (const toml::table* table = node.as_table()) {
    for (auto&& [key, value] : *table)
      CheckFinite(value, name.empty() ? std::string(key.str()) : name + "." + std::string(key.str()),
                  problems);
  } else if (const toml::array* array = node.as_array()) {
    for (size_t i = 0; i < array->size(); ++i)
      CheckFinite((*array)[i], name + "[" + std::to_string(i) + "]", problems);
  } else if (node.is_number()) {
    const double value = node.value<double>().value_or(0.0);
    if (!IsFiniteFloat(value))
      problems.Add(name + " must be a finite number within a 32-bit float's range (got " +
                   Number(value) + ")");
  }
}

// The number at table.key; none when either is missing or it is no number (the library's
// reads report that) or not finite (CheckFinite reports that).
std::optional<double> NumberAt(const toml::table& root, const char* table, const char* key) {
  const toml::node* node = root[table][key].node();
  if (!node || !node->is_number()) return std::nullopt;
  const double value = node->value<double>().value_or(0.0);
  if (!IsFiniteFloat(value)) return std::nullopt;
  return value;
}

void CheckRule(const toml::table& root, const char* table, const Rule& rule, Problems& problems) {
  const std::optional<double> value = NumberAt(root, table, rule.key);
  if (!value) return;
  const std::string unit = *rule.unit ? std::string(" ") + rule.unit : "";
  std::string wanted;
  switch (rule.range) {
    case Range::POSITIVE:
      if (*value <= 0) wanted = "must be more than 0" + unit;
      break;
    case Range::NOT_NEGATIVE:
      if (*value < 0) wanted = "must not be negative";
      break;
    case Range::WHOLE:
      if (*value != std::floor(*value) || *value < rule.least || *value > rule.most)
        wanted = "must be a whole number from " + std::to_string(rule.least) + " to " +
                 std::to_string(rule.most) + unit;
      break;
  }
  if (!wanted.empty())
    problems.Add(std::string(table) + "." + rule.key + " " + wanted + " (got " + Number(*value) +
                 ")");
}

std::optional<toml::table> Parse(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  toml::parse_result parsed = toml::parse_file(path);
  if (!parsed) return std::nullopt;
  return std::move(parsed).table();
}

// A car kind's file as the library names it ("stock.car/physics.val"), parsed; none when it is
// missing (the library asks for it, and the runner names it) or unreadable (the value store
// reports it when the library opens it).
std::optional<toml::table> CarFile(const std::string& kind, const char* file, Problems& problems) {
  const std::string path = host::ValueStore::Instance().ResolvedFile(kind + ".car/" + file);
  std::optional<toml::table> root = Parse(path);
  if (root) {
    problems.For(path);
    CheckFinite(*root, "", problems);
  }
  return root;
}

// The field's car kinds; gives the diameter of the smallest tyre found (0 when none).
double CheckCars(const RacePlan& plan, Problems& problems) {
  std::set<std::string> kinds;
  for (const Entry& entry : plan.field) kinds.insert(CarKindName(entry));
  double smallest_tyre = 0.0;   // in
  for (const std::string& kind : kinds) {
    CarFile(kind, "bone.val", problems);
    const std::optional<toml::table> physics = CarFile(kind, "physics.val", problems);
    if (!physics) continue;
    for (const Rule& rule : CAR_RULES) {
      if (rule.table) {
        CheckRule(*physics, rule.table, rule, problems);
        continue;
      }
      for (const char* axle : AXLE_TABLES) CheckRule(*physics, axle, rule, problems);
    }
    for (const char* axle : AXLE_TABLES) {
      const double diameter = NumberAt(*physics, axle, "tire_diameter").value_or(0.0);
      if (diameter > 0 && (smallest_tyre == 0 || diameter < smallest_tyre))
        smallest_tyre = diameter;
    }
  }
  return smallest_tyre;
}

void CheckTrack(const RacePlan& plan, double smallest_tyre, Problems& problems) {
  const std::optional<toml::table> root = Parse(plan.track_path);
  if (!root) return;
  problems.For(plan.track_path);
  for (const char* table : TRACK_TABLES)
    if (const toml::table* values = (*root)[table].as_table())
      CheckFinite(*values, table, problems);
  for (const Rule& rule : TRACK_RULES) CheckRule(*root, rule.table, rule, problems);
  // Stagger is a difference of circumferences, half of it taken from each left tyre.
  const std::optional<double> stagger = NumberAt(*root, "Physics", "tire_stagger");
  const double most = PI * smallest_tyre;   // in
  if (stagger && smallest_tyre > 0 && std::fabs(*stagger) >= most)
    problems.Add("Physics.tire_stagger must lie within +-" + Number(std::round(most * 100) / 100) +
                 " in, the circumference of the field's smallest tyre (got " + Number(*stagger) +
                 ")");
}

}  // namespace

bool CheckData(const RacePlan& plan) {
  std::vector<std::string> all;
  Problems problems(all);
  const double smallest_tyre = CheckCars(plan, problems);
  CheckTrack(plan, smallest_tyre, problems);
  for (const std::string& problem : all) std::fprintf(stderr, "racesim: %s\n", problem.c_str());
  return all.empty();
}

}  // namespace racesim
