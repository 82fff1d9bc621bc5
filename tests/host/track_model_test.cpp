// The stand-in host's generated track: the default oval (and a second track made from a
// parameter file only) checked for its shape, its pit road and stalls against what the
// library's track-line build does with the CL and PITINFO answers, its banked ground, its
// walls and its recorded driving line.
#include "host/track/track_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/values/value_store.h"

namespace {

using host::TrackModel;

const std::string OVAL_FILE = std::string(PHYS_DATA_DIR) + "/tracks/oval.toml";

// A short track: a new parameter file, no new code.
const char* const SHORT_TRACK = R"(
[AI]
pit_speed = 35.0
[track]
width = 13.0
node_spacing = 5.0
start_finish_station = 90.0
apron_width = 4.0
banking_transition = 60.0
[[track.section]]
kind = "straight"
length = 180.0
banking = 3.0
[[track.section]]
kind = "turn"
radius = 100.0
angle = 180.0
banking = 12.0
[[track.section]]
kind = "straight"
length = 180.0
banking = 3.0
[[track.section]]
kind = "turn"
radius = 100.0
angle = 180.0
banking = 12.0
[track.pit_road]
offset = 20.0
width = 10.0
entry_station = -330.0
entry_length = 80.0
exit_station = 300.0
exit_length = 80.0
track_latitude = 3.0
node_spacing = 3.5
[track.stalls]
count = 48
first_station = -240.0
spacing = 6.5
offset = 4.0
pace_car_gap = 9.0
[track.walls]
outer_gap = 1.0
outer_height = 1.2
inner_height = 1.0
opening_clearance = 0.5
point_spacing = 4.0
[track.ghost]
point_spacing = 2.0
straight_offset = 2.0
turn_offset = -2.5
grip = 1.0
top_speed = 60.0
acceleration = 4.0
braking = 9.0
)";

// Values of the library that these checks stand in for.
constexpr double PIT_OVER = 1.525;              // m, the "AI" table's default
constexpr double CAR_HALF_WIDTH_ROOM = 0.9525;  // m added to it when a car is placed in a stall
constexpr double STALL_SETBACK = 2.667;         // m a car stands behind its stall marker
constexpr double ON_TRACK_MARGIN = 1.905;       // m beyond the track's half width
constexpr double GRAVITY = 9.81;                // m/s^2
constexpr double DEG = 3.14159265358979323846 / 180.0;

struct P {
  double x = 0, z = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.z + b.z}; }
P operator-(P a, P b) { return {a.x - b.x, a.z - b.z}; }
P operator*(P a, double k) { return {a.x * k, a.z * k}; }
double Dot(P a, P b) { return a.x * b.x + a.z * b.z; }
double Len(P a) { return std::sqrt(Dot(a, a)); }
double Dist2(P a, P b) { return Dot(a - b, a - b); }
P Unit(P a) { return a * (1.0 / Len(a)); }
P Lateral(P t) { return {t.z, -t.x}; }
P Of(PhysVec2 v) { return {v.x, v.z}; }

double DistanceToPolyline(P q, const std::vector<P>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    P d = line[i + 1] - line[i];
    double t = std::clamp(Dot(q - line[i], d) / Dot(d, d), 0.0, 1.0);
    best = std::min(best, Len(q - (line[i] + d * t)));
  }
  return best;
}

// ---- the library's track-line build, as far as it constrains the host's answers ------------

namespace build {

using Path = std::vector<P>;

// Nodes closer than 4.5 m to the node before are merged (the track only).
void MergeClose(Path& path) {
  constexpr double RADIUS = 4.5;
  for (size_t i = 0; i < path.size(); ++i) {
    size_t j = i + 1;
    while (j < path.size() && Dist2(path[j], path[i]) <= RADIUS * RADIUS) ++j;
    if (j == path.size()) {
      path.resize(i + 1);
      return;
    }
    if (j > i + 1) {
      double a = Len(path[j - 1] - path[i]), b = Len(path[j] - path[i]);
      double t = (RADIUS - a) / (b - a);
      path[i + 1] = path[j - 1] + (path[j] - path[j - 1]) * t;
      path.erase(path.begin() + i + 2, path.begin() + j);
    }
  }
}

void Resample(Path& path, double desired, double largest, bool closed) {
  for (size_t i = 1; i < path.size();) {
    double d2 = Dist2(path[i], path[i - 1]);
    if (d2 < desired * desired) {
      path.erase(path.begin() + i);
    } else if (d2 > largest * largest) {
      path.insert(path.begin() + i, (path[i - 1] + path[i]) * 0.5);
    } else {
      ++i;
    }
  }
  for (size_t j = 1; j + 1 < path.size();) {
    P a = path[j - 1], b = path[j], c = path[j + 1];
    if (Len(c - a) < 1.2 * largest && Dot(Unit(b - a), Unit(c - b)) > std::cos(0.0174)) {
      path.erase(path.begin() + j);
    } else {
      ++j;
    }
  }
  if (closed) {
    while (path.size() > 2 && Dist2(path.back(), path.front()) < desired * desired) path.pop_back();
  } else {
    while (path.size() > 2 && Dist2(path[path.size() - 2], path.back()) < desired * desired)
      path.erase(path.end() - 2);
  }
}

// Segments cross only when each one's end points lie strictly on both sides of the other's
// line; an end point on the line is no crossing.
bool Crosses(P a0, P a1, P b0, P b1, P* point) {
  auto side = [](P p0, P p1, P q) { return Dot(Lateral(Unit(p0 - p1)), q - p0); };
  if (side(a0, a1, b0) * side(a0, a1, b1) >= 0) return false;
  if (side(b0, b1, a0) * side(b0, b1, a1) >= 0) return false;
  P r = a1 - a0, s = b1 - b0;
  double t = ((b0.x - a0.x) * s.z - (b0.z - a0.z) * s.x) / (r.x * s.z - r.z * s.x);
  *point = a0 + r * t;
  return true;
}

// Moves the nearer node of the first crossing segment onto the line; its index, or -1.
int SnapStartFinish(Path& path, bool closed, P a, P b) {
  int n = static_cast<int>(path.size());
  for (int i = closed ? 0 : 1; i < n; ++i) {
    int before = (i + n - 1) % n;
    P point;
    if (!Crosses(path[before], path[i], a, b, &point)) continue;
    int snapped = Dist2(path[before], point) < Dist2(path[i], point) ? before : i;
    path[snapped] = point;
    return snapped;
  }
  return -1;
}

// A point's track longitude (16.16, track segment << 16 plus the fraction) and latitude.
struct Projection {
  uint32_t lon_idx;
  double latitude;
};
Projection Project(P q, const Path& ring) {
  int n = static_cast<int>(ring.size());
  int close = 0;
  for (int i = 1; i < n; ++i)
    if (Dist2(ring[i], q) < Dist2(ring[close], q)) close = i;
  int prev = (close + n - 1) % n, next = (close + 1) % n;
  P s = q - ring[close], r = ring[prev] - ring[close], t = ring[next] - ring[close];
  if (Dot(s, r) > 0) {
    P rh = Unit(r);
    double g = 1 - Dot(s, rh) / Len(r);
    return {static_cast<uint32_t>(g * 65535) + (static_cast<uint32_t>(prev) << 16),
            Dot(s, {-rh.z, rh.x})};
  }
  P th = Unit(t);
  double f = Dot(s, th) / Len(t);
  return {static_cast<uint32_t>(f * 65535) + (static_cast<uint32_t>(close) << 16),
          Dot(s, Lateral(th))};
}

int Nearest(P q, const Path& path) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(path.size()); ++i)
    if (Dist2(path[i], q) < Dist2(path[best], q)) best = i;
  return best;
}

// The track and pit road as the build leaves them: resampled, the track starting at the
// start/finish line, the pit road's node on the line known.
struct Lines {
  Path track, pit;
  int pit_sf = -1;
  bool track_crosses_sf = false;
};

Lines Build(const TrackModel& model) {
  Lines lines;
  for (const CLNode& node : model.Nodes(0)) lines.track.push_back({node.x, node.z});
  for (const CLNode& node : model.Nodes(1)) lines.pit.push_back({node.x, node.z});
  PhysVec2 a, b;
  model.GetSFLine(&a, &b);
  MergeClose(lines.track);
  Resample(lines.track, 3.0, 20.0, true);
  int start = SnapStartFinish(lines.track, true, Of(a), Of(b));
  lines.track_crosses_sf = start >= 0;
  if (start > 0) std::rotate(lines.track.begin(), lines.track.begin() + start, lines.track.end());
  Resample(lines.pit, 3.0, 7.2, false);
  lines.pit_sf = SnapStartFinish(lines.pit, false, Of(a), Of(b));
  return lines;
}

}  // namespace build

// ---- fixtures ---------------------------------------------------------------------------------

struct TrackCase {
  const char* name;
  std::function<bool(TrackModel*, std::string*)> load;
};

void PrintTo(const TrackCase& c, std::ostream* out) { *out << c.name; }

const TrackModel& Loaded(const TrackCase& c) {
  static std::map<std::string, TrackModel> cache;   // generated once per test program
  auto found = cache.find(c.name);
  if (found != cache.end()) return found->second;
  TrackModel& model = cache[c.name];
  std::string error;
  EXPECT_TRUE(c.load(&model, &error)) << error;
  return model;
}

class TrackTest : public ::testing::TestWithParam<TrackCase> {
 protected:
  const TrackModel& track() { return Loaded(GetParam()); }
  P At(double station, double latitude) { return Of(track().GroundPoint(station, latitude)); }
  double Sf() { return track().Params().start_finish_station; }
};

INSTANTIATE_TEST_SUITE_P(
    Tracks, TrackTest,
    ::testing::Values(
        TrackCase{"Oval", [](TrackModel* m, std::string* e) { return m->LoadFile(OVAL_FILE, e); }},
        TrackCase{"Short",
                  [](TrackModel* m, std::string* e) { return m->LoadText(SHORT_TRACK, e); }}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

const TrackModel& Oval() {
  return Loaded(
      TrackCase{"Oval", [](TrackModel* m, std::string* e) { return m->LoadFile(OVAL_FILE, e); }});
}

// ---- the default oval -------------------------------------------------------------------------

TEST(OvalTrack, IsAOneAndAHalfMileCounterClockwiseOvalFifteenMetresWide) {
  const TrackModel& oval = Oval();
  ASSERT_TRUE(oval.IsLoaded());
  EXPECT_NEAR(oval.LapLength(), 2414.0, 1.0);
  const std::vector<CLNode>& nodes = oval.Nodes(0);
  double chords = 0, twice_area = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const CLNode& a = nodes[i];
    const CLNode& b = nodes[(i + 1) % nodes.size()];
    chords += std::hypot(b.x - a.x, b.z - a.z);
    twice_area += a.x * b.z - b.x * a.z;
    EXPECT_FLOAT_EQ(a.width, 15.0f);
  }
  EXPECT_NEAR(chords, 2414.0, 1.0);
  EXPECT_GT(twice_area, 0.0) << "counter-clockwise with x to the right and z up";
  EXPECT_EQ(oval.CountNodes(2), 0) << "one pit road only";
  EXPECT_GE(oval.StallCount(), 48);
}

TEST(OvalTrack, DataFileGivesEveryTrackInformationKeyTheLibraryReads) {
  host::ValueStore& store = host::ValueStore::Instance();
  store.Reset();
  store.SetTrackFile(OVAL_FILE);
  BGValueTableHandle ai = store.TryTrackInfoTable("AI");
  BGValueTableHandle physics = store.TryTrackInfoTable("Physics");
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(physics, nullptr);
  for (const char* key : {"pit_speed", "pit_side", "zone_margin_factor", "pit_over", "can_pit",
                          "laps_per_tank", "power_factor_hp_effect", "pitlane_cnt1", "pit_offset1",
                          "force_lane1_entry", "prohibit_lane0_lon", "pit_turnin"})
    EXPECT_TRUE(store.HasValue(ai, key)) << key;
  EXPECT_TRUE(store.HasValue(physics, "unified_track_type"));
  // The side factor +1 puts the pit road at negative latitudes: the infield, where it runs.
  EXPECT_EQ(store.GetReal(ai, "pit_side"), Oval().PitSide(1));
  EXPECT_GT(Oval().Params().pit.offset, 0.0);
  EXPECT_FLOAT_EQ(Oval().PitSpeed(), 45.0f * 0.44444445f);
  EXPECT_TRUE(store.Errors().empty());
  // The host's current track is generated from the same file.
  const TrackModel* current = host::CurrentTrack();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->LapLength(), Oval().LapLength());
  store.Reset();
}

TEST(OvalTrack, RefusesParametersTheLibraryCouldNotBuild) {
  struct Case {
    const char* what;
    std::function<void(host::TrackParams&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"open loop", [](host::TrackParams& p) { p.sections[0].length -= 1.0; }, "ends"},
      {"clockwise",
       [](host::TrackParams& p) {
         for (auto& s : p.sections) s.angle = -s.angle;
       },
       "counter-clockwise"},
      {"pit road misses the line", [](host::TrackParams& p) { p.pit.entry_station = 20.0; },
       "start/finish"},
      {"pit road starts off the track", [](host::TrackParams& p) { p.pit.track_latitude = 8.0; },
       "track_latitude"},
      {"no room for the pit wall", [](host::TrackParams& p) { p.pit.offset = 15.0; }, "pit wall"},
      {"stalls on the pit entry", [](host::TrackParams& p) { p.stalls.first_station = -400.0; },
       "stalls"},
      {"too many stalls", [](host::TrackParams& p) { p.stalls.count = 65; }, "count"},
      {"ghost line too long", [](host::TrackParams& p) { p.ghost.point_spacing = 0.5; }, "2400"},
      {"turn too tight",
       [](host::TrackParams& p) {
         p.sections[1].radius = 20.0;
         p.sections[3].radius = 20.0;
       },
       "tight"},
  };
  for (const Case& c : cases) {
    host::TrackParams params = Oval().Params();
    c.change(params);
    TrackModel model;
    std::string error;
    EXPECT_FALSE(model.Build(params, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(model.IsLoaded()) << c.what;
  }
  std::string error;
  TrackModel model;
  EXPECT_FALSE(model.LoadText("[AI]\npit_speed = 45.0\n", &error));
  EXPECT_NE(error.find("track: missing table"), std::string::npos) << error;
}

// ---- every track: what the library's build asks of the host's answers -----------------------

TEST_P(TrackTest, StartFinishLineCrossesTheTrackAndThePitRoadOnce) {
  PhysVec2 a, b;
  track().GetSFLine(&a, &b);
  auto crossings = [&](const std::vector<CLNode>& nodes, bool closed) {
    int count = 0;
    P point;
    for (size_t i = closed ? 0 : 1; i < nodes.size(); ++i) {
      const CLNode& p = nodes[(i + nodes.size() - 1) % nodes.size()];
      const CLNode& q = nodes[i];
      count += build::Crosses({p.x, p.z}, {q.x, q.z}, Of(a), Of(b), &point);
    }
    return count;
  };
  EXPECT_EQ(crossings(track().Nodes(0), true), 1);
  EXPECT_EQ(crossings(track().Nodes(1), false), 1);
  build::Lines lines = build::Build(track());
  EXPECT_TRUE(lines.track_crosses_sf);
  ASSERT_GT(lines.pit_sf, 0);
  // Where the pit road crosses it, the pit road runs beside the track at its full offset.
  host::TrackCoordinates at = track().Locate(lines.pit[lines.pit_sf].x, lines.pit[lines.pit_sf].z);
  EXPECT_NEAR(at.latitude, -track().Params().pit.offset, 0.01);
}

TEST_P(TrackTest, PitRoadLeavesAndRejoinsTheTrackAndItsLongitudeNeverStepsBack) {
  build::Lines lines = build::Build(track());
  const build::Path& ring = lines.track;
  const build::Path& pit = lines.pit;
  ASSERT_GT(pit.size(), 10u);
  for (const build::Path* path : {&ring, &pit}) {
    size_t n = path->size();
    for (size_t i = 0; i + (path == &pit ? 1 : 0) < n; ++i)
      EXPECT_GT(Len((*path)[(i + 1) % n] - (*path)[i]), 0.01) << "segment " << i;
  }

  // The fork: the track node near the pit road's first point, one behind it, and not the head.
  P first = pit.front();
  int entry = build::Nearest(first, ring);
  int n = static_cast<int>(ring.size());
  EXPECT_LT(Len(ring[entry] - first), 150.0);
  if (Dot(ring[entry] - first, ring[(entry + 1) % n] - ring[entry]) >= 0)
    entry = (entry + n - 1) % n;
  if (Len(ring[entry] - first) < 4.0) entry = (entry + n - 1) % n;
  EXPECT_NE(entry, 0) << "the pit road must not fork at the start/finish line";
  EXPECT_LT(Len(ring[build::Nearest(pit.back(), ring)] - pit.back()), 150.0);

  double on_track = track().Width() / 2 + ON_TRACK_MARGIN;
  EXPECT_LT(std::fabs(build::Project(pit.front(), ring).latitude), on_track);
  EXPECT_LT(std::fabs(build::Project(pit.back(), ring).latitude), on_track);
  EXPECT_GT(std::fabs(build::Project(pit[pit.size() / 2], ring).latitude), on_track);

  uint32_t previous = 0;
  for (int k = 0; k < static_cast<int>(pit.size()); ++k) {
    // The node on the start/finish line restarts the longitudes at 0.
    uint32_t lon = k == lines.pit_sf ? 0u : build::Project(pit[k], ring).lon_idx;
    if (k != lines.pit_sf) {
      EXPECT_GE(lon, previous) << "pit node " << k << " of " << pit.size() << " steps back";
    }
    previous = lon;
  }
}

TEST_P(TrackTest, PitWallLinesCrossThePitRoadOnceBeforeAndAfterTheLine) {
  build::Lines lines = build::Build(track());
  int crossing[2] = {-1, -1};
  for (int which = 0; which < 2; ++which) {
    PhysVec2 a, b;
    track().GetPitWall(&a, &b, 1, which);
    int count = 0;
    P point;
    for (size_t i = 0; i + 1 < lines.pit.size(); ++i) {
      if (!build::Crosses(lines.pit[i], lines.pit[i + 1], Of(a), Of(b), &point)) continue;
      ++count;
      crossing[which] = static_cast<int>(i);
    }
    EXPECT_EQ(count, 1) << (which ? "exit" : "entry");
  }
  EXPECT_LT(crossing[0], lines.pit_sf);
  EXPECT_GE(crossing[1], lines.pit_sf);
  PhysVec2 a{1, 1}, b{1, 1};
  track().GetPitWall(&a, &b, 2, 0);
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(b.z, 0.0f);
}

TEST_P(TrackTest, EveryCarHasItsOwnStallWithinReachOfThePitRoad) {
  const TrackModel& t = track();
  build::Lines lines = build::Build(t);
  const build::Path& pit = lines.pit;
  std::set<int> stalls;
  for (int car = 0; car < 48; ++car) stalls.insert(t.StallForCar(car));
  EXPECT_EQ(stalls.size(), 48u);
  EXPECT_EQ(*stalls.begin(), 0);
  EXPECT_EQ(t.StallForCar(-1), -1);

  // Stalls and the pace car's place take their longitude from a pit node within 20 m before
  // them; a car stands in its stall on the pit road.
  auto reaches = [&](P loc) {
    for (size_t i = 0; i + 1 < pit.size(); ++i) {
      P tangent = Unit(pit[i + 1] - pit[i]);
      if (Dot(loc - pit[i + 1], tangent) < 0 && Dist2(loc, pit[i]) < 20.0 * 20.0) return true;
    }
    return false;
  };
  double side = t.PitSide(1);
  for (int i = 0; i < t.StallCount(); ++i) {
    PhysVec2 loc, dir;
    t.GetStallLocOr(&loc, &dir, i);
    EXPECT_TRUE(reaches(Of(loc))) << "stall " << i;
    EXPECT_NEAR(Len(Of(dir)), 1.0, 1e-5);
    P car = Of(loc) + Lateral(Of(dir)) * (side * (PIT_OVER + CAR_HALF_WIDTH_ROOM)) -
            Of(dir) * STALL_SETBACK;
    EXPECT_EQ(t.Surface(static_cast<float>(car.x), static_cast<float>(car.z)),
              t.Params().surfaces.pit_road)
        << i;
  }
  PhysVec2 loc, dir;
  int pit_number = 0;
  t.GetPacecarInfo(&loc, &dir, &pit_number);
  EXPECT_EQ(pit_number, 1);
  EXPECT_TRUE(reaches(Of(loc)));

  PhysFrame frame;
  t.PitFrameForCar(&frame, 5);
  t.GetStallLocOr(&loc, &dir, 5);
  EXPECT_FLOAT_EQ(frame.origin.x, loc.x);
  EXPECT_NEAR(frame.m[2][0], dir.x, 1e-5);  // forward row along the stall
  EXPECT_NEAR(frame.m[1][1], 1.0, 1e-5);    // up on the flat pit road
}

TEST_P(TrackTest, BankedTurnsRiseOutwardAndTiltTheirNormalInward) {
  const TrackModel& t = track();
  const host::TrackParams& p = t.Params();
  double half = p.width / 2;
  double turn_middle = p.sections[0].length + p.sections[1].length / 2;
  double straight_middle = p.sections[0].length / 2;
  for (auto [station, banking] : {std::pair{turn_middle, p.sections[1].banking},
                                  std::pair{straight_middle, p.sections[0].banking}}) {
    P inner = At(station, -half + 1), outer = At(station, half - 1);
    double rise = t.Height(outer.x, outer.z) - t.Height(inner.x, inner.z);
    EXPECT_NEAR(rise, (p.width - 2) * std::tan(banking), 0.01) << station;
    P mid = At(station, 0), inward = Unit(At(station, -1) - mid);
    PhysVec3 n = t.Normal(mid.x, mid.z);
    EXPECT_NEAR(std::acos(n.y), banking, 0.2 * DEG) << station;
    EXPECT_GT(n.x * inward.x + n.z * inward.z, 0.0) << "tilted toward the infield at " << station;
    host::TrackCoordinates c = t.Locate(mid.x, mid.z);
    EXPECT_NEAR(c.station, station, 0.01);
    EXPECT_NEAR(c.latitude, 0.0, 0.01);
  }

  // Across the turn: flat infield, apron, banking, and flat ground beyond the outer edge.
  struct Row {
    double latitude;
    int surface;
    double height;
  };
  double edge = p.width * std::tan(p.sections[1].banking);
  const Row rows[] = {{-half - p.apron_width - 20, p.surfaces.infield, 0},
                      {-half - 1, p.surfaces.apron, 0},
                      {-half + 0.5, p.surfaces.track, 0.5 * std::tan(p.sections[1].banking)},
                      {half + 3, p.surfaces.outside, edge}};
  for (const Row& row : rows) {
    P q = At(turn_middle, row.latitude);
    EXPECT_EQ(t.Surface(q.x, q.z), row.surface) << row.latitude;
    EXPECT_NEAR(t.Height(q.x, q.z), row.height, 0.01) << row.latitude;
  }
  P pit = At(Sf(), -p.pit.offset);
  EXPECT_EQ(t.Surface(pit.x, pit.z), p.surfaces.pit_road);
  EXPECT_EQ(t.Height(pit.x, pit.z), 0.0f);

  // The TERRAIN answer carries only the fields asked for; far away there is no ground.
  TerrainQuery request{TERRAIN_QUERY_HEIGHT | TERRAIN_QUERY_NORMAL, 0, static_cast<float>(pit.x),
                       static_cast<float>(pit.z)};
  TerrainResult answer{-7, -7.0f, -7, {-7.0f, -7.0f, -7.0f}};
  ASSERT_TRUE(t.TerrainQuery(&answer, &request));
  EXPECT_EQ(answer.cookie, -7);
  EXPECT_EQ(answer.surface, -7);
  EXPECT_EQ(answer.height, 0.0f);
  EXPECT_NEAR(answer.normal[1], 1.0f, 1e-6);
  request = {TERRAIN_QUERY_COOKIE | TERRAIN_QUERY_SURFACE, 0, static_cast<float>(pit.x),
             static_cast<float>(pit.z)};
  ASSERT_TRUE(t.TerrainQuery(&answer, &request));
  EXPECT_GT(answer.cookie, 0);
  EXPECT_EQ(answer.surface, p.surfaces.pit_road);
  request.x = 5000.0f;
  EXPECT_FALSE(t.TerrainQuery(&answer, &request));
}

// The normal is the height's slope wherever the ground is smooth: on the straight, in the
// turn on either side of the centerline, and where the banking changes along the track; the
// combined answer is the three separate ones.
TEST_P(TrackTest, NormalFollowsTheHeightsSlopeAndTheCombinedAnswerAgrees) {
  const TrackModel& t = track();
  const host::TrackParams& p = t.Params();
  const double h = 0.1;   // m: well above a float position's resolution
  const double transition = p.sections[0].length + p.banking_transition / 4;
  for (double station : {p.sections[0].length / 2, transition, p.sections[0].length + p.sections[1].length / 2}) {
    for (double latitude : {-6.0, 0.0, 6.0}) {
      P q = At(station, latitude);
      const float x = static_cast<float>(q.x), z = static_cast<float>(q.z);
      const double dx = (t.Height(x + h, z) - t.Height(x - h, z)) / (2 * h);
      const double dz = (t.Height(x, z + h) - t.Height(x, z - h)) / (2 * h);
      const double length = std::sqrt(dx * dx + 1 + dz * dz);
      const PhysVec3 n = t.Normal(x, z);
      EXPECT_NEAR(n.x, -dx / length, 5e-4) << station << " " << latitude;
      EXPECT_NEAR(n.y, 1 / length, 5e-4) << station << " " << latitude;
      EXPECT_NEAR(n.z, -dz / length, 5e-4) << station << " " << latitude;
      const TrackModel::Ground g = t.GroundAt(x, z);
      EXPECT_EQ(g.height, t.Height(x, z));
      EXPECT_EQ(g.surface, t.Surface(x, z));
      EXPECT_EQ(g.normal.x, n.x);
      EXPECT_EQ(g.normal.z, n.z);
    }
  }
}

// The nearest-section search tries a hinted section first and rules the others out by a
// bound: over a grid of the whole ground, every hint (and none) locates a point exactly as
// the plain search does, and the ground answer is the same to the bit.
TEST_P(TrackTest, AnyHintLocatesAPointAndAnswersItsGroundAsWithoutOne) {
  const TrackModel& t = track();
  const host::TrackParams& p = t.Params();
  const double reach = p.width / 2 + p.walls.outer_gap + p.ground_margin;
  float low_x = 1e30f, high_x = -1e30f, low_z = 1e30f, high_z = -1e30f;
  for (const CLNode& node : t.Nodes(0)) {
    low_x = std::min(low_x, node.x), high_x = std::max(high_x, node.x);
    low_z = std::min(low_z, node.z), high_z = std::max(high_z, node.z);
  }
  const int sections = static_cast<int>(p.sections.size());
  const int steps = 90;
  int checked = 0, differing = 0;
  std::string first;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps; ++j) {
      const float x = static_cast<float>(low_x - reach + (high_x - low_x + 2 * reach) * i / steps);
      const float z = static_cast<float>(low_z - reach + (high_z - low_z + 2 * reach) * j / steps);
      const host::TrackCoordinates plain = t.Locate(x, z);
      const TrackModel::Ground ground = t.GroundAt(x, z);
      for (int hint = -1; hint <= sections; ++hint) {
        const host::TrackCoordinates c = t.Locate(x, z, hint);
        int written = hint;
        const TrackModel::Ground g = t.GroundAt(x, z, &written);
        const bool same = c.station == plain.station && c.latitude == plain.latitude &&
                          c.section == plain.section && written == plain.section &&
                          g.height == ground.height && g.surface == ground.surface &&
                          g.normal.x == ground.normal.x && g.normal.y == ground.normal.y &&
                          g.normal.z == ground.normal.z && g.height == t.Height(x, z);
        ++checked;
        if (!same && differing++ == 0)
          first = "at " + std::to_string(x) + ", " + std::to_string(z) + " with hint " +
                  std::to_string(hint);
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << checked << ", first " << first;
}

// The oval's answers before its search took hints and its normal the banking's slope: the
// heights to the bit (the same sums), the normals to their last digits (a difference over
// 0.1 m of station then, the banking's own rate now), on the straights, the turns, where the
// banking changes, at the edges of the racing surface, the apron, the pit road and beyond.
TEST(OvalTrack, AnswersTheGroundAsItsEarlierSearchAndDifferencesDid) {
  const TrackModel& t = Oval();
  struct Answer {
    float x, z, height;
    PhysVec3 normal;
    int surface;
  };
  const Answer answers[] = {
      {1.66082136e-05f, -225.050003f, 0x1.4ff4e4p-1, {-0.0f, 0.99619472f, 0.0871557444f}, 0},
      {-149.999985f, -217.550003f, 0x1.397f6ap-22,
       {1.98063255e-09f, 0.998857677f, 0.0477842242f}, 0},
      {50.0000153f, -232.449997f, 0x1.4db778p+0, {-0.0f, 0.99619472f, 0.0871557444f}, 0},
      {130.000015f, -228.050003f, 0x1.d81c94p-1, {-0.00137899281f, 0.996165156f, 0.0874815881f}, 0},
      {187.500015f, -232.550003f, 0x1.0668cep+1, {-0.0224545002f, 0.99742198f, 0.0681554452f}, 5},
      {187.500015f, -217.580002f, 0x1.0cb93ep-8, {-4.47610582e-05f, 0.994075477f, 0.108691961f}, 0},
      {187.500015f, -232.580002f, 0x1.0668cep+1, {-0.0224984381f, 0.999373674f, 0.027314689f}, 5},
      {230.000015f, -230.050003f, 0x1.581abp+1, {-0.0257947706f, 0.977320731f, 0.210187584f}, 0},
      {250.000015f, -225.050003f, 0x1.f08bc4p+0, {-0.0161389057f, 0.968021572f, 0.250347406f}, 0},
      {269.529938f, -219.181625f, 0x1.83fafp-1, {-0.0311150011f, 0.956989467f, 0.288449347f}, 0},
      {311.2677f, -224.334061f, 0x1.70922p+2, {-0.0736174881f, 0.981762052f, 0.175282046f}, 0},
      {365.410553f, -195.530334f, 0x1.0e75f6p+2, {-0.207755074f, 0.913677633f, 0.349329323f}, 0},
      {475.050018f, -0.00771334535f, 0x1.ab6b6ep+1,
       {-0.406736642f, 0.91354543f, 1.39404583e-05f}, 0},
      {484.050018f, -0.00802181009f, 0x1.ab6b66p+2, {-0.0f, 1.0f, -0.0f}, 5},
      {466.050018f, -0.00740488013f, 0x0p+0, {-0.0f, 1.0f, -0.0f}, 5},
      {435.050018f, -0.00634238869f, 0x0p+0, {-0.0f, 1.0f, -0.0f}, 2},
      {535.049988f, -0.00976978056f, 0x1.ab6b66p+2, {-0.0f, 1.0f, -0.0f}, 5},
      {307.911346f, 223.674713f, 0x1.472652p+2, {-0.110116661f, 0.934975326f, -0.337187529f}, 0},
      {250.01593f, 232.050003f, 0x1.e00edcp+1, {-0.0302681532f, 0.967696488f, -0.250294447f}, 0},
      {207.015442f, 226.050003f, 0x1.709b0ep+0, {-0.0154035138f, 0.985837102f, -0.166996792f}, 0},
      {137.015442f, 229.050003f, 0x1.0729fp+0, {-0.00361852627f, 0.996021986f, -0.0890342668f}, 0},
      {-249.984558f, 228.050003f, 0x1.5b893ap+1, {0.022591453f, 0.967908621f, -0.250285f}, 0},
      {-434.978668f, 140.933975f, 0x1.ab6b5ap+2, {0.17286776f, 0.976099432f, -0.131706744f}, 0},
      {-465.032501f, 59.2648201f, 0x1.3970e6p+1, {0.392116576f, 0.91354543f, -0.108070716f}, 0},
      {-361.640228f, -201.14537f, 0x1.62ad32p+2, {0.200033411f, 0.914177299f, 0.352514535f}, 0},
      {-264.457886f, -231.599167f, 0x1.0d049ep+2, {0.0473016948f, 0.960024476f, 0.27589038f}, 0},
      {-239.999985f, -232.050003f, 0x1.b70f26p+1, {0.0307864025f, 0.972680092f, 0.230099156f}, 0},
      {-219.999985f, -218.050003f, 0x1.8e32a2p-4, {0.000986777828f, 0.981617332f, 0.190857157f}, 0},
      {-9.99998379f, -207.050003f, 0x0p+0, {-0.0f, 1.0f, -0.0f}, 7},
      {1.66082136e-05f, -200.050003f, 0x0p+0, {-0.0f, 1.0f, -0.0f}, 7},
      {10.0000162f, -245.050003f, 0x1.4ff4dcp+0, {-0.0f, 1.0f, -0.0f}, 5},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(std::to_string(a.x) + ", " + std::to_string(a.z));
    const TrackModel::Ground g = t.GroundAt(a.x, a.z);
    EXPECT_EQ(g.height, a.height);
    EXPECT_EQ(g.surface, a.surface);
    EXPECT_NEAR(g.normal.x, a.normal.x, 2e-8f);
    EXPECT_NEAR(g.normal.y, a.normal.y, 2e-8f);
    EXPECT_NEAR(g.normal.z, a.normal.z, 2e-8f);
  }
}

TEST_P(TrackTest, WallsEncloseTheTrackAndLeaveThePitRoadClear) {
  const TrackModel& t = track();
  const host::TrackParams& p = t.Params();
  double half = p.width / 2;
  std::vector<P> pit;
  for (const CLNode& node : t.Nodes(1)) pit.push_back({node.x, node.z});
  ASSERT_EQ(t.Walls().size(), 3u);
  for (const host::TrackWall& wall : t.Walls()) {
    EXPECT_GT(wall.height, 0.0f);
    EXPECT_EQ(wall.closed, wall.name == "outer");
    std::vector<P> base;
    for (const PhysVec3& q : wall.base) {
      base.push_back({q.x, q.z});
      host::TrackCoordinates c = t.Locate(q.x, q.z);
      if (wall.name == "outer") {
        EXPECT_GT(c.latitude, half) << wall.name;
      } else {
        EXPECT_LT(c.latitude, -half) << wall.name;
      }
      EXPECT_NEAR(q.y, t.Height(q.x, q.z), 0.01) << wall.name << " stands on the ground";
    }
    if (wall.closed) base.push_back(base.front());
    // Sample the pit road between its nodes too.
    for (size_t i = 0; i + 1 < pit.size(); ++i)
      for (double f : {0.0, 0.5})
        EXPECT_GE(DistanceToPolyline(pit[i] + (pit[i + 1] - pit[i]) * f, base), p.pit.width / 2)
            << wall.name << " touches the pit road at node " << i;
  }
  // The outer wall runs once around: its length is about the lap at its latitude.
  const host::TrackWall& outer = t.Walls()[0];
  double length = 0;
  for (size_t i = 0; i < outer.base.size(); ++i) {
    const PhysVec3& a = outer.base[i];
    const PhysVec3& b = outer.base[(i + 1) % outer.base.size()];
    length += std::hypot(b.x - a.x, b.z - a.z);
  }
  double turns = 0;
  for (const auto& s : p.sections) turns += s.turn ? std::fabs(s.angle) : 0.0;
  EXPECT_NEAR(length, t.LapLength() + turns * (half + p.walls.outer_gap), 1.0);
}

TEST_P(TrackTest, GhostLineIsOneLapAtFeasibleSpeedsWithItsLapTime) {
  const TrackModel& t = track();
  const host::TrackParams::Ghost& g = t.Params().ghost;
  const std::vector<host::GhostLinePoint>& line = t.GhostLine();
  int n = static_cast<int>(line.size());
  ASSERT_GE(n, 16);
  ASSERT_LE(n, TrackModel::GHOST_POINT_CAPACITY);

  std::vector<host::GhostLinePoint> copy(TrackModel::GHOST_POINT_CAPACITY);
  EXPECT_EQ(t.GhostGetLineData(copy.data(), TrackModel::GHOST_POINT_CAPACITY), n);
  EXPECT_EQ(t.GhostGetLineData(copy.data(), 10), 10);
  EXPECT_EQ(t.GhostGetLineData(nullptr, 10), 0);

  // The library keeps a point every 2.5 m or more, at most 1500 of them.
  int kept = 1;
  host::GhostLinePoint last = line[0];
  for (const host::GhostLinePoint& q : line) {
    if (std::hypot(q.position.x - last.position.x, q.position.z - last.position.z) > 2.5)
      ++kept, last = q;
  }
  EXPECT_LE(kept, 1500);

  auto speed = [](const host::GhostLinePoint& q) {
    return std::sqrt(q.velocity.x * q.velocity.x + q.velocity.y * q.velocity.y +
                     q.velocity.z * q.velocity.z);
  };
  P start{line[0].position.x, line[0].position.z};
  EXPECT_NEAR(t.Locate(start.x, start.z).station, Sf(), 0.01)
      << "the lap starts at the start/finish line";

  double lap_time = 0, slowest = 1e9, fastest = 0;
  for (int k = 0; k < n; ++k) {
    const host::GhostLinePoint& q = line[k];
    const host::GhostLinePoint& next = line[(k + 1) % n];
    double v = speed(q), v_next = speed(next);
    slowest = std::min(slowest, v), fastest = std::max(fastest, v);
    EXPECT_GT(v, 0.0);
    EXPECT_LE(v, g.top_speed * (1 + 1e-6));
    EXPECT_NEAR(q.position.y, t.Height(q.position.x, q.position.z), 1e-3)
        << "on the ground at " << k;
    EXPECT_LT(std::fabs(t.Locate(q.position.x, q.position.z).latitude), t.Width() / 2)
        << "on the track at " << k;
    double dx = next.position.x - q.position.x, dy = next.position.y - q.position.y,
           dz = next.position.z - q.position.z;
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    lap_time += d / v;   // each stretch at the speed recorded at its start
    // Speeding up and slowing down within the car's limits.
    double a = (v_next * v_next - v * v) / (2 * d);
    EXPECT_LE(a, g.acceleration * 1.01 + 1e-3) << k;
    EXPECT_GE(a, -g.braking * 1.01 - 1e-3) << k;
    // Cornering within the grip the banking under the line gives.
    P a5{line[(k + n - 5) % n].position.x, line[(k + n - 5) % n].position.z};
    P b5{q.position.x, q.position.z};
    P c5{line[(k + 5) % n].position.x, line[(k + 5) % n].position.z};
    double cross = (b5.x - a5.x) * (c5.z - a5.z) - (b5.z - a5.z) * (c5.x - a5.x);
    double curvature = 2 * std::fabs(cross) / (Len(b5 - a5) * Len(c5 - b5) * Len(c5 - a5));
    double bank = std::acos(t.Normal(q.position.x, q.position.z).y);
    double holding = std::cos(bank) - g.grip * std::sin(bank);
    ASSERT_GT(holding, 0.0);
    double lateral_limit = GRAVITY * (std::sin(bank) + g.grip * std::cos(bank)) / holding;
    EXPECT_LE(v * v * curvature, lateral_limit * 1.02) << "too fast for the turn at " << k;
  }
  EXPECT_NEAR(t.GhostGetLineTime(), lap_time, lap_time * 1e-4);
  EXPECT_LT(slowest, fastest * 0.98) << "slower in the turns than on the straights";
  EXPECT_NEAR(t.GhostGetLineTime(), t.LapLength() / ((slowest + fastest) / 2),
              0.1 * t.GhostGetLineTime());
}

}  // namespace
