#include "host/track/track_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/values/value_store.h"

// Parse errors come back as results, so the model works whether or not the host is built
// with exceptions.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace host {
namespace {

using Point = TrackModel::Point;
using Section = TrackModel::Section;

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
constexpr double RADIANS_PER_DEGREE = PI / 180.0;      // deg -> rad
constexpr double METRES_PER_SEC_PER_MPH = 0.44444445;  // mph -> m/s, the library's factor
constexpr double GRAVITY = 9.81;                       // m/s^2

// A centerline that does not meet its own start closer than this is refused.
constexpr double CLOSURE_TOLERANCE = 0.05;  // m
constexpr double TURNING_TOLERANCE = 1e-4;  // rad off one full turn
// The library resamples pit roads to at most this spacing, so coarser nodes gain nothing.
constexpr double MAX_PIT_NODE_SPACING = 7.2;     // m
constexpr double MAX_TRACK_NODE_SPACING = 20.0;  // m
constexpr double MIN_NODE_SPACING = 1.0;         // m
constexpr int MAX_STALLS = 64;                   // the library's stall table
constexpr int MIN_GHOST_POINTS = 16;
// The pit-wall lines reach this far past the pit road's inner edge.
constexpr double PIT_WALL_LINE_OVERHANG = 1.0;  // m
// The start/finish line reaches this far past the pit road's inner edge.
constexpr double SF_LINE_OVERHANG = 2.0;  // m
// Half the step of the central differences that give the ground's slope across the track.
constexpr double NORMAL_PROBE = 0.05;  // m
// A section is ruled out of the nearest-point search when its bound exceeds the nearest
// distance so far by more than this share (and this many metres): rounding never does.
constexpr double BOUND_MARGIN = 1e-9;
// Below this the line counts as straight for its speed limit.
constexpr double STRAIGHT_CURVATURE = 1e-7;  // 1/m

Point Add(Point a, Point b) { return {a.x + b.x, a.z + b.z}; }
Point Sub(Point a, Point b) { return {a.x - b.x, a.z - b.z}; }
Point Scale(Point a, double k) { return {a.x * k, a.z * k}; }
double Dot(Point a, Point b) { return a.x * b.x + a.z * b.z; }
double Cross(Point a, Point b) { return a.x * b.z - a.z * b.x; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }
// The library's lateral axis of a direction: positive latitudes lie along it.
Point Lateral(Point t) { return {t.z, -t.x}; }
Point Direction(double heading) { return {std::cos(heading), std::sin(heading)}; }
PhysVec2 ToVec2(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.z)}; }
double Smooth(double t) { return 0.5 - 0.5 * std::cos(PI * std::clamp(t, 0.0, 1.0)); }
// The banked surface's height at a latitude, rising `rise` per metre from the inner edge at
// -half: flat (and +0) inside it, level beyond the outer edge.
double BankedHeight(double latitude, double half, double rise) {
  return latitude <= -half ? 0.0 : (std::min(latitude, half) + half) * rise;
}
// fmod(x, period), by one subtraction within two periods of 0: exact, as fmod is.
double Remainder(double x, double period) {
  if (x > -period && x < period) return x;
  if (x >= period && x < 2 * period) return x - period;
  if (x <= -period && x > -2 * period) return x + period;
  return std::fmod(x, period);
}
// Smooth's slope: d Smooth / dt.
double SmoothSlope(double t) { return 0.5 * PI * std::sin(PI * std::clamp(t, 0.0, 1.0)); }

PhysVec3 Normalised(double x, double y, double z) {
  double length = std::sqrt(x * x + y * y + z * z);
  return {static_cast<float>(x / length), static_cast<float>(y / length),
          static_cast<float>(z / length)};
}

// Reads one parameter table, collecting every problem instead of stopping at the first.
class ParamReader {
 public:
  ParamReader(const toml::table* table, std::string where, std::vector<std::string>* errors)
      : m_table(table), m_where(std::move(where)), m_errors(errors) {
    if (!m_table) Error("missing table");
  }

  double Real(const char* key) {
    const toml::node* node = Find(key);
    const double value = node && node->is_number() ? node->value<double>().value_or(0.0) : 0.0;
    if (node && node->is_number() && std::isfinite(value)) return value;
    Error(std::string(node ? "\"" : "missing \"") + key + "\"" +
          (!node ? "" : node->is_number() ? " is not a finite number" : " is not a number"));
    return 0.0;
  }
  double Real(const char* key, double fallback) { return Find(key) ? Real(key) : fallback; }
  double Degrees(const char* key) { return Real(key) * RADIANS_PER_DEGREE; }  // deg -> rad
  int Int(const char* key, int fallback) {
    const toml::node* node = Find(key);
    if (!node) return fallback;
    // An integer the int does not hold is refused: a cast would wrap it.
    const int64_t value = node->value<int64_t>().value_or(0);
    if (node->is_integer() && value >= INT32_MIN && value <= INT32_MAX)
      return static_cast<int>(value);
    Error(std::string("\"") + key +
          (node->is_integer() ? "\" is out of range" : "\" is not an integer"));
    return fallback;
  }
  int Int(const char* key) {
    if (!Find(key)) Error(std::string("missing \"") + key + "\"");
    return Int(key, 0);
  }
  bool Bool(const char* key, bool fallback) {
    const toml::node* node = Find(key);
    if (!node) return fallback;
    if (node->is_boolean()) return node->value<bool>().value_or(fallback);
    Error(std::string("\"") + key + "\" is not a boolean");
    return fallback;
  }
  std::string String(const char* key) {
    const toml::node* node = Find(key);
    if (node && node->is_string()) return node->value<std::string>().value_or("");
    Error(std::string("missing string \"") + key + "\"");
    return "";
  }
  const toml::table* Table(const char* key) const {
    const toml::node* node = Find(key);
    return node ? node->as_table() : nullptr;
  }
  const toml::array* Array(const char* key) const {
    const toml::node* node = Find(key);
    return node ? node->as_array() : nullptr;
  }
  void Error(const std::string& message) { m_errors->push_back(m_where + ": " + message); }

 private:
  const toml::node* Find(const char* key) const { return m_table ? m_table->get(key) : nullptr; }

  const toml::table* m_table;
  std::string m_where;
  std::vector<std::string>* m_errors;
};

void ReadParams(const toml::table& root, TrackParams* p, std::vector<std::string>* errors) {
  ParamReader track(root["track"].as_table(), "track", errors);
  p->width = track.Real("width");
  p->node_spacing = track.Real("node_spacing");
  p->start_finish_station = track.Real("start_finish_station");
  p->apron_width = track.Real("apron_width");
  p->banking_transition = track.Real("banking_transition");
  p->ground_margin = track.Real("ground_margin", 300.0);

  const toml::array* sections = track.Array("section");
  if (!sections) track.Error("missing [[track.section]] list");
  for (size_t i = 0; sections && i < sections->size(); ++i) {
    ParamReader section((*sections)[i].as_table(), "track.section[" + std::to_string(i) + "]",
                        errors);
    TrackSectionParams shape;
    std::string kind = section.String("kind");
    shape.banking = section.Degrees("banking");
    if (kind == "straight") {
      shape.length = section.Real("length");
    } else if (kind == "turn") {
      shape.turn = true;
      shape.radius = section.Real("radius");
      shape.angle = section.Degrees("angle");
      shape.length = shape.radius * std::fabs(shape.angle);
    } else {
      section.Error("kind \"" + kind + "\" is neither \"straight\" nor \"turn\"");
    }
    p->sections.push_back(shape);
  }

  ParamReader pit(track.Table("pit_road"), "track.pit_road", errors);
  p->pit.offset = pit.Real("offset");
  p->pit.width = pit.Real("width");
  p->pit.entry_station = pit.Real("entry_station");
  p->pit.entry_length = pit.Real("entry_length");
  p->pit.exit_station = pit.Real("exit_station");
  p->pit.exit_length = pit.Real("exit_length");
  p->pit.track_latitude = pit.Real("track_latitude");
  p->pit.node_spacing = pit.Real("node_spacing");

  ParamReader stalls(track.Table("stalls"), "track.stalls", errors);
  p->stalls.count = stalls.Int("count");
  p->stalls.first_station = stalls.Real("first_station");
  p->stalls.spacing = stalls.Real("spacing");
  p->stalls.offset = stalls.Real("offset");
  p->stalls.pace_car_gap = stalls.Real("pace_car_gap");

  ParamReader walls(track.Table("walls"), "track.walls", errors);
  p->walls.outer_gap = walls.Real("outer_gap");
  p->walls.outer_height = walls.Real("outer_height");
  p->walls.inner_height = walls.Real("inner_height");
  p->walls.opening_clearance = walls.Real("opening_clearance");
  p->walls.point_spacing = walls.Real("point_spacing");

  // Surface codes are the host's own; the defaults are codes the library treats as pavement
  // (track, apron, pit road) and as grass.
  const toml::table* surfaces_table = track.Table("surfaces");
  static const toml::table EMPTY;
  ParamReader surfaces(surfaces_table ? surfaces_table : &EMPTY, "track.surfaces", errors);
  p->surfaces.track = surfaces.Int("track", 0);
  p->surfaces.apron = surfaces.Int("apron", 5);
  p->surfaces.pit_road = surfaces.Int("pit_road", 7);
  p->surfaces.infield = surfaces.Int("infield", 2);
  p->surfaces.outside = surfaces.Int("outside", 5);

  ParamReader ghost(track.Table("ghost"), "track.ghost", errors);
  p->ghost.point_spacing = ghost.Real("point_spacing");
  p->ghost.straight_offset = ghost.Real("straight_offset");
  p->ghost.turn_offset = ghost.Real("turn_offset");
  p->ghost.grip = ghost.Real("grip");
  p->ghost.top_speed = ghost.Real("top_speed");
  p->ghost.acceleration = ghost.Real("acceleration");
  p->ghost.braking = ghost.Real("braking");

  const toml::table* race_table = track.Table("race");
  ParamReader race(race_table ? race_table : &EMPTY, "track.race", errors);
  p->race.flag_offset = race.Real("flag_offset", 50.0);
  p->race.rolling_start_lon0 = race.Real("rolling_start_lon0", 0.0);
  p->race.rolling_start_time = race.Real("rolling_start_time", 0.0);
  p->race.restart_intercar = race.Real("restart_intercar", 10.0);
  p->race.pacecar_starts_on_track = race.Bool("pacecar_starts_on_track", true);

  // The pit speed limit is the library's "AI" key; the host answers PitInfoGetPitSpeed from it.
  std::optional<double> pit_speed_mph = root["AI"]["pit_speed"].value<double>();
  p->pit_speed = pit_speed_mph.value_or(0.0) * METRES_PER_SEC_PER_MPH;  // mph -> m/s
}

// Checks of the parameters that need no geometry.
void CheckParams(const TrackParams& p, std::vector<std::string>* errors) {
  auto require = [errors](bool ok, const std::string& message) {
    if (!ok) errors->push_back(message);
  };
  double half = p.width / 2;
  double inner_wall = half + p.apron_width;  // m inside the centerline
  double pit_half = p.pit.width / 2;
  double clearance = p.walls.opening_clearance;
  require(p.width > 0, "track.width must be positive");
  require(p.node_spacing >= MIN_NODE_SPACING && p.node_spacing <= MAX_TRACK_NODE_SPACING,
          "track.node_spacing must lie in 1..20 m");
  require(p.apron_width >= 0, "track.apron_width must not be negative");
  require(p.banking_transition >= 0, "track.banking_transition must not be negative");
  require(p.ground_margin > 0, "track.ground_margin must be positive");
  require(p.sections.size() >= 2, "track needs at least two sections");
  double infield_depth =
      std::max({inner_wall, p.pit.offset + pit_half, p.pit.offset + p.stalls.offset});
  for (size_t i = 0; i < p.sections.size(); ++i) {
    const TrackSectionParams& s = p.sections[i];
    std::string name = "track.section[" + std::to_string(i) + "]";
    require(s.length > 0, name + " must have a positive length");
    require(s.length >= p.banking_transition, name + " is shorter than the banking transition");
    require(std::fabs(s.banking) < 60 * RADIANS_PER_DEGREE, name + " is banked 60 degrees or more");
    if (s.turn) {
      double needed = s.angle > 0 ? infield_depth : half + p.walls.outer_gap;
      require(s.radius > needed + 1, name + " is too tight for the track beside it");
    }
  }
  require(p.pit.width > 0, "track.pit_road.width must be positive");
  require(p.pit.entry_station < 0 && p.pit.exit_station > 0,
          "track.pit_road must cross the start/finish line (entry before it, exit after it)");
  require(p.pit.entry_length > 0 && p.pit.exit_length > 0,
          "track.pit_road entry and exit lengths must be positive");
  require(p.pit.entry_station + p.pit.entry_length < p.pit.exit_station - p.pit.exit_length,
          "track.pit_road: its entry and exit overlap");
  require(p.pit.track_latitude >= 0 && p.pit.track_latitude < half,
          "track.pit_road.track_latitude must lie on the track");
  require(-p.pit.track_latitude - pit_half > -inner_wall + clearance,
          "track.pit_road: where it leaves the track it already reaches the inner wall");
  require(-p.pit.offset + pit_half < -inner_wall - clearance,
          "track.pit_road.offset leaves no room for the pit wall");
  require(p.pit.node_spacing >= MIN_NODE_SPACING && p.pit.node_spacing <= MAX_PIT_NODE_SPACING,
          "track.pit_road.node_spacing must lie in 1..7.2 m");
  require(p.stalls.count >= 1 && p.stalls.count <= MAX_STALLS,
          "track.stalls.count must lie in 1..64");
  require(p.stalls.spacing > 0, "track.stalls.spacing must be positive");
  require(p.stalls.offset >= 0 && p.stalls.offset < pit_half,
          "track.stalls.offset must lie on the pit road");
  double last_place =
      p.stalls.first_station + (p.stalls.count - 1) * p.stalls.spacing + p.stalls.pace_car_gap;
  require(p.stalls.first_station >= p.pit.entry_station + p.pit.entry_length &&
              last_place <= p.pit.exit_station - p.pit.exit_length,
          "track.stalls and the pace car's place must lie where the pit road runs straight beside "
          "the track");
  require(p.stalls.pace_car_gap > 0, "track.stalls.pace_car_gap must be positive");
  require(p.walls.outer_gap >= 0 && clearance >= 0, "track.walls gaps must not be negative");
  require(p.walls.outer_height > 0 && p.walls.inner_height > 0,
          "track.walls heights must be positive");
  require(p.walls.point_spacing >= 0.5 && p.walls.point_spacing <= 50,
          "track.walls.point_spacing must lie in 0.5..50 m");
  require(std::fabs(p.ghost.straight_offset) < half && std::fabs(p.ghost.turn_offset) < half,
          "track.ghost offsets must lie on the track");
  require(p.ghost.point_spacing > 0 && p.ghost.grip > 0 && p.ghost.top_speed > 0 &&
              p.ghost.acceleration > 0 && p.ghost.braking > 0,
          "track.ghost spacing, grip, speed and accelerations must be positive");
}

}  // namespace

// ---- loading ----------------------------------------------------------------------------------

namespace {

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string text;
  for (const std::string& e : errors) text += (text.empty() ? "" : "\n") + e;
  return text;
}

}  // namespace

bool TrackModel::LoadFile(const std::string& path, std::string* error) {
  toml::parse_result parsed = toml::parse_file(path);
  if (!parsed) {
    std::ostringstream message;
    message << path << ": " << parsed.error().description() << " (line "
            << parsed.error().source().begin.line << ")";
    if (error) *error = message.str();
    return false;
  }
  std::vector<std::string> errors;
  TrackParams params;
  ReadParams(parsed.table(), &params, &errors);
  std::string build_error;
  if (errors.empty() && Build(params, &build_error)) return true;
  if (!build_error.empty()) errors.push_back(build_error);
  if (error) *error = path + ": " + JoinErrors(errors);
  return false;
}

bool TrackModel::LoadText(std::string_view toml_text, std::string* error) {
  toml::parse_result parsed = toml::parse(toml_text);
  if (!parsed) {
    if (error) *error = std::string(parsed.error().description());
    return false;
  }
  std::vector<std::string> errors;
  TrackParams params;
  ReadParams(parsed.table(), &params, &errors);
  std::string build_error;
  if (errors.empty() && Build(params, &build_error)) return true;
  if (!build_error.empty()) errors.push_back(build_error);
  if (error) *error = JoinErrors(errors);
  return false;
}

bool TrackModel::Build(const TrackParams& params, std::string* error) {
  std::vector<std::string> errors;
  CheckParams(params, &errors);
  TrackModel model;
  std::string generate_error;
  if (errors.empty() && model.Generate(params, &generate_error)) {
    *this = std::move(model);
    return true;
  }
  if (!generate_error.empty()) errors.push_back(generate_error);
  if (error) *error = JoinErrors(errors);
  return false;
}

bool TrackModel::Generate(const TrackParams& params, std::string* error) {
  m_params = params;

  // Chain the sections from the origin heading +x.
  Point at{0.0, 0.0};
  double heading = 0.0, station = 0.0, turning = 0.0;
  for (const TrackSectionParams& shape : params.sections) {
    Section section{shape, at, heading, station, {}, Direction(heading), std::tan(shape.banking)};
    if (shape.turn) {
      double side = shape.angle > 0 ? 1.0 : -1.0;  // +1 turns toward negative latitudes
      section.center = Add(at, Scale(Lateral(Direction(heading)), -side * shape.radius));
      heading += shape.angle;
      turning += shape.angle;
      at = Add(section.center, Scale(Lateral(Direction(heading)), side * shape.radius));
    } else {
      at = Add(at, Scale(Direction(heading), shape.length));
    }
    station += shape.length;
    m_sections.push_back(section);
  }
  m_lap_length = station;
  if (Length(at) > CLOSURE_TOLERANCE) {
    *error = "track.section: the centerline ends " + std::to_string(Length(at)) +
             " m from where it starts";
    return false;
  }
  if (std::fabs(turning - TWO_PI) > TURNING_TOLERANCE) {
    *error = "track.section: the turns must add up to one counter-clockwise turn (360 degrees)";
    return false;
  }
  if (params.start_finish_station < 0 || params.start_finish_station >= m_lap_length) {
    *error = "track.start_finish_station must lie on the lap";
    return false;
  }
  if (params.pit.entry_station <= -m_lap_length / 2 ||
      params.pit.exit_station >= m_lap_length / 2) {
    *error =
        "track.pit_road must leave and rejoin the track within half a lap of the start/finish line";
    return false;
  }
  int ghost_points = static_cast<int>(std::lround(m_lap_length / params.ghost.point_spacing));
  if (ghost_points > GHOST_POINT_CAPACITY || ghost_points < MIN_GHOST_POINTS) {
    *error = "track.ghost.point_spacing gives " + std::to_string(ghost_points) +
             " points; the lap needs 16 to 2400";
    return false;
  }

  // Centre the outline on the origin.
  double min_x = 1e30, max_x = -1e30, min_z = 1e30, max_z = -1e30;
  for (double s = 0; s < m_lap_length; s += 1.0) {
    Point p = CenterAt(s).point;
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_z = std::min(min_z, p.z), max_z = std::max(max_z, p.z);
  }
  Point shift{-(min_x + max_x) / 2, -(min_z + max_z) / 2};
  for (Section& section : m_sections) {
    section.start = Add(section.start, shift);
    section.center = Add(section.center, shift);
  }
  double margin = params.width / 2 + params.walls.outer_gap + params.ground_margin;
  m_min_x = min_x + shift.x - margin, m_max_x = max_x + shift.x + margin;
  m_min_z = min_z + shift.z - margin, m_max_z = max_z + shift.z + margin;

  MakeNodes();
  MakePitRoad();
  MakeStalls();
  MakeWalls();
  MakeGhost();
  m_loaded = true;
  return true;
}

// ---- centerline -------------------------------------------------------------------------------

double TrackModel::WrapStation(double station) const {
  // Within a lap of the lap the remainder is one subtraction, exact as fmod's is.
  if (station >= 0 && station < m_lap_length) return station;
  if (station >= m_lap_length && station < 2 * m_lap_length) return station - m_lap_length;
  if (station < 0 && station > -m_lap_length) return station + m_lap_length;
  double s = std::fmod(station, m_lap_length);
  return s < 0 ? s + m_lap_length : s;
}

double TrackModel::Relative(double station) const {
  double r = WrapStation(station - m_params.start_finish_station);
  return r > m_lap_length / 2 ? r - m_lap_length : r;
}

int TrackModel::SectionAt(double station, double* along, int hint) const {
  const double s = WrapStation(station);
  const int n = static_cast<int>(m_sections.size());
  int i = n - 1;
  // The last section starting at or before the station: the hint's when it is that one.
  if (hint >= 0 && hint < n && m_sections[hint].station <= s &&
      (hint + 1 == n || m_sections[hint + 1].station > s))
    i = hint;
  while (i > 0 && m_sections[i].station > s) --i;
  *along = std::clamp(s - m_sections[i].station, 0.0, m_sections[i].shape.length);
  return i;
}

TrackModel::CenterPoint TrackModel::CenterOn(const Section& section, double along) {
  if (!section.shape.turn) return {Add(section.start, Scale(section.direction, along)), section.direction};
  double side = section.shape.angle > 0 ? 1.0 : -1.0;
  double heading = section.heading + side * along / section.shape.radius;
  Point t = Direction(heading);
  return {Add(section.center, Scale(Lateral(t), side * section.shape.radius)), t};
}

TrackModel::CenterPoint TrackModel::CenterAt(double station) const {
  double along = 0.0;
  const Section& section = m_sections[SectionAt(station, &along)];
  return CenterOn(section, along);
}

TrackModel::Point TrackModel::Offset(double station, double latitude) const {
  CenterPoint c = CenterAt(station);
  return Add(c.point, Scale(Lateral(c.tangent), latitude));
}

PhysVec2 TrackModel::GroundPoint(double station, double latitude) const {
  return ToVec2(Offset(station, latitude));
}

TrackCoordinates TrackModel::Locate(float x, float z, int hint) const {
  return LocateAt(Point{x, z}, nullptr, hint);
}

TrackModel::Nearest TrackModel::NearestOn(const Section& section, Point q) {
  Nearest nearest;
  if (!section.shape.turn) {
    nearest.along =
        std::clamp(Dot(Sub(q, section.start), section.direction), 0.0, section.shape.length);
    nearest.center = CenterOn(section, nearest.along);
  } else {
    // The angle of the point about the centre, measured from the section's start in its
    // turning direction, clamped to the nearer end when it lies outside the sweep.
    double side = section.shape.angle > 0 ? 1.0 : -1.0;
    Point rel = Sub(q, section.center);
    double start_angle = section.heading - side * PI / 2;
    double swept = Remainder(side * (std::atan2(rel.z, rel.x) - start_angle), TWO_PI);
    if (swept < 0) swept += TWO_PI;
    double sweep = std::fabs(section.shape.angle);
    double from_center = Length(rel);
    if (swept <= sweep && from_center > 0.0) {
      // Inside the sweep the nearest centerline point lies on the point's own radius.
      Point out = Scale(rel, 1.0 / from_center);
      nearest.center = {Add(section.center, Scale(out, section.shape.radius)),
                        Scale(Point{-out.z, out.x}, side)};
    } else {
      if (swept > sweep) swept = (swept - sweep < TWO_PI - swept) ? sweep : 0.0;
      nearest.center = CenterOn(section, swept * section.shape.radius);
    }
    nearest.along = swept * section.shape.radius;
  }
  nearest.distance = Length(Sub(q, nearest.center.point));
  return nearest;
}

// No point of the section's centerline lies nearer the point than this: a straight lies on its
// line, a turn's arc on its circle.
double TrackModel::DistanceBound(const Section& section, Point q) {
  if (!section.shape.turn) return std::fabs(Cross(section.direction, Sub(q, section.start)));
  return std::fabs(Length(Sub(q, section.center)) - section.shape.radius);
}

TrackCoordinates TrackModel::LocateAt(Point q, Point* tangent, int hint) const {
  // The nearest section's point; of equally near ones the first. The hinted section is tried
  // first, so that the others are mostly ruled out by their bound, without their nearest
  // point (a turn's costs an arc tangent). The bound is taken with a margin for rounding.
  const int n = static_cast<int>(m_sections.size());
  int best_section = -1;
  Nearest best;
  best.distance = 1e300;   // a point farther than any (or not a number) is on no section
  auto consider = [&](int i) {
    const Section& section = m_sections[i];
    if (best_section >= 0 &&
        DistanceBound(section, q) > best.distance * (1 + BOUND_MARGIN) + BOUND_MARGIN)
      return;
    Nearest nearest = NearestOn(section, q);
    if (nearest.distance < best.distance ||
        (nearest.distance == best.distance && i < best_section)) {
      best = nearest;
      best_section = i;
    }
  };
  if (hint >= 0 && hint < n) consider(hint);
  for (int i = 0; i < n; ++i)
    if (i != hint) consider(i);
  TrackCoordinates located;
  if (best_section < 0) return located;
  const Section& section = m_sections[best_section];
  located.station = WrapStation(section.station + best.along);
  located.latitude = Dot(Sub(q, best.center.point), Lateral(best.center.tangent));
  located.section = best_section;
  if (tangent) *tangent = best.center.tangent;
  return located;
}

double TrackModel::BankingAt(double station, int hint, double* rate) const {
  double along = 0.0;
  int i = SectionAt(station, &along, hint);
  int n = static_cast<int>(m_sections.size());
  double half = m_params.banking_transition / 2;
  double own = m_sections[i].shape.banking;
  double length = m_sections[i].shape.length;
  if (rate) *rate = 0.0;
  if (half <= 0) return own;
  // Smoothly: a linear blend would put a kink in the banked surface, a crest at the end of the
  // transition that throws a car at racing speed off the ground toward the outside of the track.
  if (along < half) {
    double before = m_sections[(i + n - 1) % n].shape.banking;
    double t = (along + half) / (2 * half);
    if (rate) *rate = (own - before) * SmoothSlope(t) / (2 * half);
    return before + (own - before) * Smooth(t);
  }
  if (length - along < half) {
    double after = m_sections[(i + 1) % n].shape.banking;
    double t = (along - (length - half)) / (2 * half);
    if (rate) *rate = (after - own) * SmoothSlope(t) / (2 * half);
    return own + (after - own) * Smooth(t);
  }
  return own;
}

bool TrackModel::PitLatitude(double station, double* latitude) const {
  const TrackParams::PitRoad& pit = m_params.pit;
  double r = Relative(station);
  if (r < pit.entry_station || r > pit.exit_station) return false;
  double on_track = -pit.track_latitude, beside = -pit.offset;
  if (r < pit.entry_station + pit.entry_length) {
    *latitude = on_track + (beside - on_track) * Smooth((r - pit.entry_station) / pit.entry_length);
  } else if (r > pit.exit_station - pit.exit_length) {
    *latitude = beside + (on_track - beside) *
                             Smooth((r - (pit.exit_station - pit.exit_length)) / pit.exit_length);
  } else {
    *latitude = beside;
  }
  return true;
}

double TrackModel::SolvePitLatitude(double from, double to, double latitude) const {
  // The pit road's latitude is monotone over each of its blends; bisect for the station.
  double lat_from = 0.0, lat_mid = 0.0;
  PitLatitude(m_params.start_finish_station + from, &lat_from);
  bool from_above = lat_from > latitude;
  for (int i = 0; i < 60; ++i) {
    double mid = (from + to) / 2;
    PitLatitude(m_params.start_finish_station + mid, &lat_mid);
    if ((lat_mid > latitude) == from_above)
      from = mid;
    else
      to = mid;
  }
  return (from + to) / 2;
}

// ---- ground -----------------------------------------------------------------------------------

double TrackModel::SurfaceHeight(double station, double latitude) const {
  return BankedHeight(latitude, m_params.width / 2, std::tan(BankingAt(station)));
}

double TrackModel::GroundHeight(double x, double z) const {
  TrackCoordinates c = LocateAt(Point{x, z});
  return SurfaceHeight(c.station, c.latitude);
}

bool TrackModel::HasGround(float x, float z) const {
  return x >= m_min_x && x <= m_max_x && z >= m_min_z && z <= m_max_z;
}

float TrackModel::Height(float x, float z) const { return static_cast<float>(GroundHeight(x, z)); }

PhysVec3 TrackModel::Normal(float x, float z) const {
  Point tangent;
  TrackCoordinates c = LocateAt(Point{x, z}, &tangent);
  PhysVec3 normal;
  HeightAndNormal(c, tangent, nullptr, &normal);
  return normal;
}

// The banking and its tangent are taken once. The height is SurfaceHeight's; its slope across
// the track is a central difference over NORMAL_PROBE metres of ground (which also softens
// the edges of the racing surface); its slope along the track is the banking's change there,
// per metre of ground at this latitude. The two slopes are turned into world axes at the
// located point.
void TrackModel::HeightAndNormal(const TrackCoordinates& c, Point tangent, double* height,
                                 PhysVec3* normal) const {
  const double half = m_params.width / 2;
  double rate = 0.0;   // rad/m
  // Away from a transition the banking is the section's own (to the bit, the sign of a zero
  // too), whose tangent is kept.
  const double banking = BankingAt(c.station, c.section, normal ? &rate : nullptr);
  const Section& located = m_sections[c.section];
  const bool own =
      std::bit_cast<uint64_t>(banking) == std::bit_cast<uint64_t>(located.shape.banking);
  const double rise = own ? located.rise : std::tan(banking);
  auto surface = [half, rise](double latitude) { return BankedHeight(latitude, half, rise); };
  if (height) *height = surface(c.latitude);
  if (!normal) return;
  double across = (surface(c.latitude + NORMAL_PROBE) - surface(c.latitude - NORMAL_PROBE)) /
                  (2 * NORMAL_PROBE);
  // Metres of ground per metre of station at this latitude: more outside a turn, less inside.
  double ground_per_station = 1.0;
  const TrackSectionParams& shape = m_sections[c.section].shape;
  if (shape.turn) {
    double side = shape.angle > 0 ? 1.0 : -1.0;
    ground_per_station = std::max(0.01, (shape.radius + side * c.latitude) / shape.radius);
  }
  // d tan(b) / ds = (1 + tan(b)^2) db/ds.
  double raised = c.latitude <= -half ? 0.0 : std::min(c.latitude, half) + half;
  double along = raised * (1 + rise * rise) * rate / ground_per_station;
  Point slope = Add(Scale(Lateral(tangent), across), Scale(tangent, along));
  *normal = Normalised(-slope.x, 1.0, -slope.z);
}

int TrackModel::Surface(float x, float z) const { return SurfaceAt(Locate(x, z)); }

TrackModel::Ground TrackModel::GroundAt(float x, float z, int* hint) const {
  Point tangent;
  const TrackCoordinates c = LocateAt(Point{x, z}, &tangent, hint ? *hint : -1);
  if (hint) *hint = c.section;
  Ground ground;
  double height = 0.0;
  HeightAndNormal(c, tangent, &height, &ground.normal);
  ground.height = static_cast<float>(height);
  ground.surface = SurfaceAt(c);
  return ground;
}

int TrackModel::SurfaceAt(const TrackCoordinates& c) const {
  const TrackParams& p = m_params;
  double half = p.width / 2;
  double pit_latitude = 0.0;
  if (std::fabs(c.latitude) <= half) return p.surfaces.track;
  if (PitLatitude(c.station, &pit_latitude) &&
      std::fabs(c.latitude - pit_latitude) <= p.pit.width / 2)
    return p.surfaces.pit_road;
  if (c.latitude > half) return p.surfaces.outside;
  if (c.latitude >= -half - p.apron_width) return p.surfaces.apron;
  return p.surfaces.infield;
}

bool TrackModel::TerrainQuery(TerrainResult* answer, const ::TerrainQuery* request) const {
  if (!answer || !request || !HasGround(request->x, request->z)) return false;
  // One location answers every part of the query; the request's cookie (an earlier answer's)
  // names the section to try first.
  Point tangent;
  const TrackCoordinates c =
      LocateAt(Point{request->x, request->z}, &tangent, request->cookie - 1);
  if (request->flags & TERRAIN_QUERY_COOKIE) answer->cookie = 1 + c.section;
  const bool wants_normal = request->flags & TERRAIN_QUERY_NORMAL;
  if (request->flags & (TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_NORMAL)) {
    double height = 0.0;
    PhysVec3 n;
    HeightAndNormal(c, tangent, &height, wants_normal ? &n : nullptr);
    if (request->flags & TERRAIN_QUERY_HEIGHT) answer->height = static_cast<float>(height);
    if (wants_normal) {
      answer->normal[0] = n.x;
      answer->normal[1] = n.y;
      answer->normal[2] = n.z;
    }
  }
  if (request->flags & TERRAIN_QUERY_SURFACE) answer->surface = SurfaceAt(c);
  return true;
}

// ---- generation -------------------------------------------------------------------------------

void TrackModel::MakeNodes() {
  // Nodes sit half a step off the start/finish line: the library finds the line only where a
  // segment crosses it strictly, never at a node lying on it.
  int count = std::max(8, static_cast<int>(std::lround(m_lap_length / m_params.node_spacing)));
  double step = m_lap_length / count;
  for (int k = 0; k < count; ++k) {
    Point p = CenterAt(m_params.start_finish_station + (k + 0.5) * step).point;
    m_nodes[0].push_back(
        {static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(m_params.width)});
  }
}

void TrackModel::MakePitRoad() {
  const TrackParams::PitRoad& pit = m_params.pit;
  double sf = m_params.start_finish_station;
  // Its two ends exactly where it leaves and rejoins the track; between them nodes half a
  // step off the start/finish line, as on the track.
  std::vector<double> stations{pit.entry_station};
  double step = pit.node_spacing;
  for (long k = std::lround(std::floor(pit.entry_station / step)) - 1;
       (k + 0.5) * step < pit.exit_station; ++k) {
    double r = (k + 0.5) * step;
    if (r >= pit.entry_station + step / 2 && r <= pit.exit_station - step / 2)
      stations.push_back(r);
  }
  stations.push_back(pit.exit_station);
  for (double r : stations) {
    double latitude = 0.0;
    PitLatitude(sf + r, &latitude);
    Point p = Offset(sf + r, latitude);
    m_nodes[1].push_back(
        {static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(pit.width)});
  }

  // The start/finish line runs from the outer wall across the track and the pit road.
  double half = m_params.width / 2, pit_half = pit.width / 2;
  double sf_pit_latitude = 0.0;
  PitLatitude(sf, &sf_pit_latitude);
  m_sf_line[0] = ToVec2(Offset(sf, half + m_params.walls.outer_gap));
  m_sf_line[1] = ToVec2(Offset(sf, sf_pit_latitude - pit_half - SF_LINE_OVERHANG));

  // The inner wall stops where the pit road's inner edge comes within the clearance of it;
  // the pit wall starts where the pit road's outer edge has passed it by the clearance.
  double wall = -(half + m_params.apron_width);
  double clearance = m_params.walls.opening_clearance;
  double entry_end = pit.entry_station + pit.entry_length;
  double exit_start = pit.exit_station - pit.exit_length;
  m_opening_station[0] =
      SolvePitLatitude(pit.entry_station, entry_end, wall + clearance + pit_half);
  m_pit_wall_station[0] =
      SolvePitLatitude(pit.entry_station, entry_end, wall - clearance - pit_half);
  m_pit_wall_station[1] =
      SolvePitLatitude(exit_start, pit.exit_station, wall - clearance - pit_half);
  m_opening_station[1] =
      SolvePitLatitude(exit_start, pit.exit_station, wall + clearance + pit_half);
  for (int which = 0; which < 2; ++which) {
    double r = m_pit_wall_station[which];
    double latitude = 0.0;
    PitLatitude(sf + r, &latitude);
    m_pit_wall[which][0] = ToVec2(Offset(sf + r, wall));
    m_pit_wall[which][1] =
        ToVec2(Offset(sf + r, latitude - pit_half - clearance - PIT_WALL_LINE_OVERHANG));
  }
}

void TrackModel::MakeStalls() {
  const TrackParams::Stalls& stalls = m_params.stalls;
  double sf = m_params.start_finish_station;
  double latitude = -m_params.pit.offset - stalls.offset;
  for (int i = 0; i < stalls.count; ++i) {
    double s = sf + stalls.first_station + i * stalls.spacing;
    m_stall_location.push_back(ToVec2(Offset(s, latitude)));
    m_stall_direction.push_back(ToVec2(CenterAt(s).tangent));
  }
  double s = sf + stalls.first_station + (stalls.count - 1) * stalls.spacing + stalls.pace_car_gap;
  m_pacecar_location = ToVec2(Offset(s, latitude));
  m_pacecar_direction = ToVec2(CenterAt(s).tangent);
}

void TrackModel::MakeWalls() {
  const TrackParams& p = m_params;
  double sf = p.start_finish_station;
  auto ribbon = [&](const char* name, double from, double to, double latitude, bool closed,
                    double height) {
    TrackWall wall{name, {}, closed, static_cast<float>(height)};
    int count = std::max(2, static_cast<int>(std::ceil((to - from) / p.walls.point_spacing)));
    int points = closed ? count : count + 1;
    for (int k = 0; k < points; ++k) {
      double s = from + (to - from) * k / count;
      Point at = Offset(s, latitude);
      wall.base.push_back({static_cast<float>(at.x), static_cast<float>(SurfaceHeight(s, latitude)),
                           static_cast<float>(at.z)});
    }
    m_walls.push_back(std::move(wall));
  };
  double half = p.width / 2;
  double inner = -(half + p.apron_width);
  ribbon("outer", 0.0, m_lap_length, half + p.walls.outer_gap, true, p.walls.outer_height);
  ribbon("inner", sf + m_opening_station[1], sf + m_opening_station[0] + m_lap_length, inner, false,
         p.walls.inner_height);
  ribbon("pit", sf + m_pit_wall_station[0], sf + m_pit_wall_station[1], inner, false,
         p.walls.inner_height);
}

void TrackModel::MakeGhost() {
  const TrackParams::Ghost& g = m_params.ghost;
  int count = static_cast<int>(std::lround(m_lap_length / g.point_spacing));
  double step = m_lap_length / count;
  std::vector<Point> ground(count);
  std::vector<double> height(count), banking(count), limit(count);
  for (int k = 0; k < count; ++k) {
    double s = m_params.start_finish_station + k * step;
    double along = 0.0;
    const Section& section = m_sections[SectionAt(s, &along)];
    // Wide on the straights, down to the turn offset at the middle of each turn.
    double latitude = g.straight_offset;
    if (section.shape.turn) {
      double swing = std::sin(PI * along / section.shape.length);
      latitude += (g.turn_offset - g.straight_offset) * swing * swing;
    }
    ground[k] = Offset(s, latitude);
    height[k] = SurfaceHeight(s, latitude);
    banking[k] = BankingAt(s);
  }

  // The speed each point allows on its own: the line's curvature against the grip and the
  // banking (which helps in a turn toward the infield, the side it falls toward).
  for (int k = 0; k < count; ++k) {
    Point a = ground[(k + count - 1) % count], b = ground[k], c = ground[(k + 1) % count];
    double turn = Cross(Sub(b, a), Sub(c, a));
    double curvature =
        2 * std::fabs(turn) / (Length(Sub(b, a)) * Length(Sub(c, b)) * Length(Sub(c, a)));
    double bank = turn > 0 ? banking[k] : -banking[k];
    double holding = std::cos(bank) - g.grip * std::sin(bank);
    limit[k] = g.top_speed;
    if (curvature > STRAIGHT_CURVATURE && holding > 0) {
      double v2 = GRAVITY * (std::sin(bank) + g.grip * std::cos(bank)) / (holding * curvature);
      limit[k] = std::min(g.top_speed, std::sqrt(v2));
    }
  }

  // Then what the car can reach: accelerate out of each slow point and brake into it, around
  // the ring until nothing changes.
  std::vector<double> distance(count);
  for (int k = 0; k < count; ++k) {
    int n = (k + 1) % count;
    double dx = ground[n].x - ground[k].x, dy = height[n] - height[k],
           dz = ground[n].z - ground[k].z;
    distance[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  std::vector<double> speed = limit;
  for (bool changed = true; changed;) {
    changed = false;
    for (int k = 0; k < count; ++k) {
      int n = (k + 1) % count;
      double reach = std::sqrt(speed[k] * speed[k] + 2 * g.acceleration * distance[k]);
      if (speed[n] > reach + 1e-9) speed[n] = reach, changed = true;
    }
    for (int k = count - 1; k >= 0; --k) {
      int n = (k + 1) % count;
      double reach = std::sqrt(speed[n] * speed[n] + 2 * g.braking * distance[k]);
      if (speed[k] > reach + 1e-9) speed[k] = reach, changed = true;
    }
  }

  double lap_time = 0.0;
  m_ghost.resize(count);
  for (int k = 0; k < count; ++k) {
    int p = (k + count - 1) % count, n = (k + 1) % count;
    double dx = ground[n].x - ground[p].x, dy = height[n] - height[p],
           dz = ground[n].z - ground[p].z;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    m_ghost[k].position = {static_cast<float>(ground[k].x), static_cast<float>(height[k]),
                           static_cast<float>(ground[k].z)};
    m_ghost[k].velocity = {static_cast<float>(speed[k] * dx / length),
                           static_cast<float>(speed[k] * dy / length),
                           static_cast<float>(speed[k] * dz / length)};
    lap_time += distance[k] / speed[k];
  }
  m_ghost_lap_time = static_cast<float>(lap_time);
}

// ---- host operations --------------------------------------------------------------------------

const std::vector<CLNode>& TrackModel::Nodes(int path) const {
  static const std::vector<CLNode> NONE;
  return path >= 0 && path < 3 ? m_nodes[path] : NONE;
}

int TrackModel::CountNodes(int path) const { return static_cast<int>(Nodes(path).size()); }

int TrackModel::GetNodes(CLNode* dst, int path, int count) const {
  const std::vector<CLNode>& nodes = Nodes(path);
  int n = std::clamp(count, 0, static_cast<int>(nodes.size()));
  if (dst && n > 0) std::memcpy(dst, nodes.data(), n * sizeof(CLNode));
  return dst ? n : 0;
}

void TrackModel::GetSFLine(PhysVec2* a, PhysVec2* b) const {
  if (a) *a = m_sf_line[0];
  if (b) *b = m_sf_line[1];
}

void TrackModel::GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) const {
  if (location) *location = m_pacecar_location;
  if (orientation) *orientation = m_pacecar_direction;
  if (pit) *pit = 1;
}

void TrackModel::GetPitWall(PhysVec2* a, PhysVec2* b, int pit, int which) const {
  bool known = pit == 1 && (which == 0 || which == 1);
  if (a) *a = known ? m_pit_wall[which][0] : PhysVec2{};
  if (b) *b = known ? m_pit_wall[which][1] : PhysVec2{};
}

void TrackModel::GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) const {
  bool known = stall >= 0 && stall < StallCount();
  if (location) *location = known ? m_stall_location[stall] : PhysVec2{};
  if (orientation) *orientation = known ? m_stall_direction[stall] : PhysVec2{};
}

int TrackModel::StallForCar(int car) const {
  if (car < 0 || StallCount() == 0) return -1;
  return car % StallCount();
}

void TrackModel::PitFrameForCar(PhysFrame* out, int car) const {
  if (!out) return;
  *out = PhysFrame{};
  int stall = StallForCar(car);
  if (stall < 0) return;
  PhysVec2 at = m_stall_location[stall], dir = m_stall_direction[stall];
  PhysVec3 up = Normal(at.x, at.z);
  // Rows X, Y, Z with Y the ground's normal, Z forward along the stall, X = Y x Z.
  double fx = dir.x, fy = 0.0, fz = dir.z;
  double along_up = fx * up.x + fy * up.y + fz * up.z;
  PhysVec3 forward = Normalised(fx - along_up * up.x, fy - along_up * up.y, fz - along_up * up.z);
  PhysVec3 side =
      Normalised(up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                 up.x * forward.y - up.y * forward.x);
  const PhysVec3 rows[3] = {side, up, forward};
  for (int r = 0; r < 3; ++r) {
    out->m[r][0] = rows[r].x;
    out->m[r][1] = rows[r].y;
    out->m[r][2] = rows[r].z;
  }
  out->origin = {at.x, Height(at.x, at.z), at.z};
}

int TrackModel::GhostGetLineData(void* points24, int capacity) const {
  int n = std::clamp(capacity, 0, static_cast<int>(m_ghost.size()));
  if (!points24) return 0;
  if (n > 0) std::memcpy(points24, m_ghost.data(), n * sizeof(GhostLinePoint));
  return n;
}

const TrackModel* CurrentTrack() {
  static TrackModel model;
  static std::string loaded_path;
  static bool usable = false;
  std::string path = ValueStore::Instance().ResolvedTrackFile();
  if (path != loaded_path) {
    loaded_path = path;
    std::string error;
    usable = model.LoadFile(path, &error);
    if (!usable) std::fprintf(stderr, "track: %s\n", error.c_str());
  }
  return usable ? &model : nullptr;
}

}  // namespace host
