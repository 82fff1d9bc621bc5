#include "host/racesim/report.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/racesim/racesim.h"

namespace racesim {

namespace {

using json = nlohmann::json;

// Status bits of the car record, with the names the table shows.
struct StatusName {
  uint32_t bit;
  const char* name;
};
constexpr StatusName STATUS_NAMES[] = {
    {KZ_CAR_ENGINE_DEAD, "engine-dead"},       {KZ_CAR_STARTER, "starter"},
    {KZ_CAR_ENGINE_DAMAGE_3, "engine-damage"}, {KZ_CAR_ENGINE_OVERHEATING, "overheating"},
    {KZ_CAR_WRONG_WAY_REGISTER, "wrong-way"},
};

std::string StateOf(uint32_t status) {
  std::string state;
  for (const StatusName& name : STATUS_NAMES) {
    if (!(status & name.bit)) continue;
    if (!state.empty()) state += "+";
    state += name.name;
  }
  return state.empty() ? "ok" : state;
}

double SpeedOf(const KZCarPacket& packet) {
  const float* v = packet.velocity;
  return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

std::string OrDash(int value) { return value < 0 ? "-" : std::to_string(value); }
json OrNull(int value) { return value < 0 ? json(nullptr) : json(value); }
// s with three decimals and an optional sign; "-" for none.
std::string Seconds(const std::optional<double>& value, const char* sign = "") {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%s%.3f", sign, *value);
  return text;
}

json CarJson(const CarResult& result) {
  const KZCarPacket& p = result.packet;
  const PXFrame& frame = p.body_frame;
  return {
      {"number", result.entry.number},
      {"kind", result.entry.kind},
      {"state", StateOf(p.status)},
      {"status_flags", p.status},
      {"position", {frame.position[0], frame.position[1], frame.position[2]}},
      {"rotation", {frame.rotation[0], frame.rotation[1], frame.rotation[2], frame.rotation[3]}},
      {"velocity", {p.velocity[0], p.velocity[1], p.velocity[2]}},
      {"speed", SpeedOf(p)},
      {"forward_speed", p.forward_speed},
      {"lap", OrNull(p.lap)},
      {"place", OrNull(p.place)},
  };
}

json OrNull(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

json ClassifiedJson(const ClassifiedCar& c) {
  json out = {
      {"place", c.place},
      {"number", c.entry.number},
      {"kind", c.entry.kind},
      {"laps", c.laps},
      {"status", c.status},
      {"gap_s", OrNull(c.gap_s)},
      {"laps_down", c.laps_down},
      {"best_lap_s", OrNull(c.best_lap_s)},
      {"lap_times_s", c.lap_times_s},
      {"laps_led", c.laps_led},
      {"pit_stops", c.pit_stops},
  };
  if (!c.reason.empty()) out["reason"] = c.reason;
  return out;
}

json QualifyingJson(const Options& options, const QualifyingReport& q) {
  json out;
  out["format"] = options.qualify_format;
  out["timed"] = q.timed;
  json& stages = out["stages"] = json::array();
  for (const QualifyingStage& s : q.stages)
    stages.push_back(
        {{"round", s.round}, {"stage", s.stage}, {"live", s.live}, {"ticks", s.ticks}});
  json& results = out["results"] = json::array();
  for (const QualifyingResult& r : q.results) {
    results.push_back({{"place", r.result.place},
                       {"number", r.entry.number},
                       {"kind", r.entry.kind},
                       {"round", OrNull(r.result.has_result ? r.result.round : -1)},
                       {"time_s", r.result.has_result ? json(r.result.time) : json(nullptr)}});
  }
  return out;
}

json ReportJson(const Options& options, const RacePlan& plan, const RaceReport& report) {
  json out;
  out["track"] = plan.track_path;
  out["lap_length_m"] = plan.lap_length;
  out["mode"] = options.mode;
  out["seed"] = options.seed;
  out["cars"] = options.cars;
  out["ticks"] = report.ticks;
  out["simulated_seconds"] = report.ticks * SECONDS_PER_TICK;
  out["interrupted"] = report.interrupted;
  out["reference_lap_s"] = plan.reference_lap_s;
  if (plan.lap_race) {
    out["laps"] = options.laps;
    out["race_over"] = report.race_over;
  }
  char hash_text[17];
  std::snprintf(hash_text, sizeof hash_text, "%016llx",
                static_cast<unsigned long long>(report.pose_hash));
  out["pose_hash"] = hash_text;
  json& cars = out["results"] = json::array();
  for (const CarResult& result : report.results) cars.push_back(CarJson(result));
  json& classification = out["classification"] = json::array();
  for (const ClassifiedCar& c : report.classification) classification.push_back(ClassifiedJson(c));
  json& flags = out["flags"] = json::array();
  for (const FlagChange& change : report.flags)
    flags.push_back({{"tick", change.tick}, {"flag", FlagName(change.flag)}});
  out["cautions"] = report.cautions;
  json& lap_places = out["lap_places"] = json::object();
  for (const auto& [car, places] : report.lap_places) lap_places[std::to_string(car)] = places;
  if (options.mode == "qualify") out["qualifying"] = QualifyingJson(options, report.qualifying);
  out["data_errors"] = report.data_errors;
  if (!report.failed_during.empty()) {
    out["failed_during"] = report.failed_during;
    out["error"] = report.error;
  }
  return out;
}

}  // namespace

Outputs::~Outputs() {
  if (m_json) std::fclose(m_json);
  if (m_log && m_log != stderr) std::fclose(m_log);
}

bool Outputs::Open(const Options& options) {
  m_json_path = options.json_file;
  m_json = std::fopen(m_json_path.c_str(), "w");
  if (!m_json) {
    std::fprintf(stderr, "racesim: cannot write the results file %s: %s\n", m_json_path.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (options.log_to_terminal) {
    m_log = stderr;
    return true;
  }
  m_log = std::fopen(options.log_file.c_str(), "w");
  if (m_log) return true;
  std::fprintf(stderr, "racesim: cannot write the log file %s: %s\n", options.log_file.c_str(),
               std::strerror(errno));
  std::fclose(m_json);
  m_json = nullptr;
  std::error_code ignored;
  std::filesystem::remove(m_json_path, ignored);
  return false;
}

bool Outputs::WriteResults(const Options& options, const RacePlan& plan,
                           const RaceReport& report) {
  const std::string text = ReportJson(options, plan, report).dump(2) + "\n";
  const bool written = m_json && std::fwrite(text.data(), 1, text.size(), m_json) == text.size();
  const bool closed = m_json && std::fclose(m_json) == 0;
  m_json = nullptr;
  if (written && closed) return true;
  std::fprintf(stderr, "racesim: cannot write the results file %s\n", m_json_path.c_str());
  return false;
}

bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

const char* NonFinitePart(const KZCarPacket& packet) {
  if (!AllFinite(packet.body_frame.position, 3)) return "position";
  if (!AllFinite(packet.body_frame.rotation, 4)) return "rotation";
  if (!AllFinite(packet.velocity, 3)) return "velocity";
  if (!std::isfinite(packet.forward_speed)) return "forward speed";
  return nullptr;
}

void PrintTable(const std::vector<CarResult>& results) {
  std::printf("\n%4s  %-6s  %-12s  %10s %8s %10s  %8s  %4s  %5s\n", "car", "kind", "state", "x (m)",
              "y (m)", "z (m)", "speed", "lap", "place");
  for (const CarResult& result : results) {
    const KZCarPacket& p = result.packet;
    std::printf("%4d  %-6s  %-12s  %10.3f %8.3f %10.3f  %8.3f  %4s  %5s\n", result.entry.number,
                result.entry.kind, StateOf(p.status).c_str(), p.body_frame.position[0],
                p.body_frame.position[1], p.body_frame.position[2], p.forward_speed,
                OrDash(p.lap).c_str(), OrDash(p.place).c_str());
  }
  std::printf("(speed: forward, m/s, negative when the car rolls backwards; lap and place where "
              "the library reports them)\n");
}

void PrintClassification(const std::vector<ClassifiedCar>& classification) {
  if (classification.empty()) return;
  std::printf("\n%5s  %4s  %-6s  %4s  %-8s  %10s  %9s  %4s  %4s  %s\n", "place", "car", "kind", "laps",
              "status", "gap (s)", "best (s)", "led", "pits", "");
  for (const ClassifiedCar& c : classification) {
    const std::string gap = c.laps_down > 0 ? std::to_string(c.laps_down) + " lap" + (c.laps_down > 1 ? "s" : "")
                                            : Seconds(c.gap_s, c.place > 1 ? "+" : "");
    std::printf("%5d  %4d  %-6s  %4d  %-8s  %10s  %9s  %4d  %4d  %s\n", c.place, c.entry.number,
                c.entry.kind, c.laps, c.status.c_str(), gap.c_str(), Seconds(c.best_lap_s).c_str(),
                c.laps_led, c.pit_stops, c.reason.c_str());
  }
  std::printf("(the official classification: laps completed, gap to the winner or laps down, best "
              "lap, laps led, pit stops)\n");
}

}  // namespace racesim
