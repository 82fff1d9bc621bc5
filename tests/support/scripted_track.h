// Unit-test support: a scripted host for the track line. CL answers with a stadium (two
// straights joined by half circles, driven anticlockwise, optionally with a pit road beside
// the bottom straight), PITINFO with no stalls, VF with the "AI" table's pit speed, GHOST with
// a recorded line the test sets. Also the stadium's own geometry by arc length, so that a
// test can drive a point along it.
//
//   test_support::ScriptedTrack& track = test_support::InstallScriptedTrack();
//   track.width = 20;   // before the first build
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bgghost.h"
#include "core/bgpitinfo.h"
#include "host/abi/phys_abi.h"
#include "support/recording_vf.h"
#include "track/bgilres.h"

namespace test_support {

constexpr float STADIUM_PI = 3.14159265f;
constexpr float STADIUM_STRAIGHT = 400.0f;   // m
constexpr float STADIUM_RADIUS = 100.0f;     // m
constexpr float STADIUM_SF_X = 202.0f;       // the start/finish line crosses the bottom straight
constexpr float STADIUM_PIT_Z = -15.0f;      // the pit road's straight, beside the bottom one
constexpr float STADIUM_PIT_START_X = 230.0f;
constexpr float STADIUM_LENGTH = 2 * STADIUM_STRAIGHT + 2 * STADIUM_PI * STADIUM_RADIUS;   // m

struct ScriptedGhostPoint {
  PhysVec3 position;
  PhysVec3 velocity;
};

struct ScriptedTrack {
  float width = 15.0f;        // m, every node
  bool pit_road = false;      // leaves near x = 230, rejoins near x = 390
  std::vector<ScriptedGhostPoint> ghost;
  int ghost_calls = 0;
};

inline ScriptedTrack& ScriptedTrackState() {
  static ScriptedTrack track;
  return track;
}

// The stadium's centerline point and unit direction at arc length s (m) from (0, 0), where
// the bottom straight starts heading +x; any s is taken around the lap.
inline void StadiumAt(float s, PhysVec2* point, PhysVec2* direction) {
  s = std::fmod(s, STADIUM_LENGTH);
  if (s < 0) s += STADIUM_LENGTH;
  const float arc = STADIUM_PI * STADIUM_RADIUS;
  if (s < STADIUM_STRAIGHT) {
    *point = {s, 0};
    *direction = {1, 0};
  } else if (s < STADIUM_STRAIGHT + arc) {
    const float a = -STADIUM_PI / 2 + (s - STADIUM_STRAIGHT) / STADIUM_RADIUS;
    *point = {STADIUM_STRAIGHT + STADIUM_RADIUS * std::cos(a), STADIUM_RADIUS + STADIUM_RADIUS * std::sin(a)};
    *direction = {-std::sin(a), std::cos(a)};
  } else if (s < 2 * STADIUM_STRAIGHT + arc) {
    *point = {STADIUM_STRAIGHT - (s - STADIUM_STRAIGHT - arc), 2 * STADIUM_RADIUS};
    *direction = {-1, 0};
  } else {
    const float a = STADIUM_PI / 2 + (s - 2 * STADIUM_STRAIGHT - arc) / STADIUM_RADIUS;
    *point = {STADIUM_RADIUS * std::cos(a), STADIUM_RADIUS + STADIUM_RADIUS * std::sin(a)};
    *direction = {-std::sin(a), std::cos(a)};
  }
}

// The point `lat` metres to the right of the centerline (the (y, -x) side of its direction)
// at arc length s.
inline PhysVec2 StadiumPoint(float s, float lat = 0.0f) {
  PhysVec2 p, d;
  StadiumAt(s, &p, &d);
  return {p.x + d.z * lat, p.z - d.x * lat};
}

// Track distance (m) from the start/finish line of the centerline point at arc length s.
inline float StadiumTrackDistance(float s) {
  float d = std::fmod(s - STADIUM_SF_X, STADIUM_LENGTH);
  return d < 0 ? d + STADIUM_LENGTH : d;
}

namespace scripted_track_detail {

inline std::vector<CLNode> Nodes(int path) {
  const ScriptedTrack& t = ScriptedTrackState();
  std::vector<CLNode> nodes;
  if (path == 0) {
    // Host nodes 10 m apart on the straights, 32 per half circle.
    for (float x = 0; x < STADIUM_STRAIGHT; x += 10) nodes.push_back({x, 0, t.width});
    const float arc = STADIUM_PI * STADIUM_RADIUS;
    for (int i = 0; i < 32; ++i) {
      const PhysVec2 p = StadiumPoint(STADIUM_STRAIGHT + arc * i / 32);
      nodes.push_back({p.x, p.z, t.width});
    }
    for (float x = STADIUM_STRAIGHT; x > 0; x -= 10) nodes.push_back({x, 2 * STADIUM_RADIUS, t.width});
    for (int i = 0; i < 32; ++i) {
      const PhysVec2 p = StadiumPoint(2 * STADIUM_STRAIGHT + arc + arc * i / 32);
      nodes.push_back({p.x, p.z, t.width});
    }
  } else if (path == 1 && t.pit_road) {
    nodes.push_back({STADIUM_PIT_START_X, -3, 10});
    for (float x = STADIUM_PIT_START_X + 20; x <= 370; x += 10) nodes.push_back({x, STADIUM_PIT_Z, 10});
    nodes.push_back({390, -3, 10});
  }
  return nodes;
}

inline int CountNodes(int path) { return static_cast<int>(Nodes(path).size()); }
inline int GetNodes(CLNode* dst, int path, int count) {
  const std::vector<CLNode> nodes = Nodes(path);
  for (int i = 0; i < count; ++i) dst[i] = nodes[i];
  return count;
}
inline void GetSFLine(PhysVec2* a, PhysVec2* b) {
  *a = {STADIUM_SF_X, -8};
  *b = {STADIUM_SF_X, 10};
}
inline void GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) {
  *location = {300, -18};
  *orientation = {1, 0};
  *pit = 0;
}
// Entry and exit lines across the pit road's straight.
inline void GetPitWall(PhysVec2* a, PhysVec2* b, int, int which) {
  const float x = which == 0 ? STADIUM_PIT_START_X + 32 : 362;
  *a = {x, -25};
  *b = {x, -8};
}
inline int GetStallCount() { return 0; }
inline void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int) {
  *location = {0, 0};
  *orientation = {1, 0};
}
inline int GhostGetLineData(void* points24, int capacity) {
  ScriptedTrack& t = ScriptedTrackState();
  ++t.ghost_calls;
  const int count = std::min(capacity, static_cast<int>(t.ghost.size()));
  if (count > 0) std::memcpy(points24, t.ghost.data(), sizeof(ScriptedGhostPoint) * count);
  return count;
}
inline float GhostGetLineTime() { return 60.0f; }

}  // namespace scripted_track_detail

// What the AI manager's begin reads besides the "AI" table: the three skill tables, the
// catch-up rows and an empty ranking.
inline void AddAISkillValues() {
  for (const char* name : {"AIEasySimCup", "AIMediumSimCup", "AIHardSimCup"})
    FakeVF().track_tables[name] = {{"speed_factor", 1.0f}, {"skill_range", 0.02f}};
  FakeFile& catchup = FakeVF().files["catchup.val"];
  for (const char* row : {"Easy", "Medium", "Hard"})
    catchup.tables.push_back({row, {{"begin_t", 5.0f}, {"effect_t", 20.0f}, {"speed_factor", 0.95f},
                                    {"compare_car_pct", 0.25f}}});
  FakeVF().files["Cup.val"] = FakeFile{};
}

// The value file a track line reads: the "AI" table's pit speed, with the pit-information
// caches emptied; and what the AI manager's begin reads.
inline void InstallTrackLineValues() {
  InstallRecordingVF();
  FakeVF().track_tables["AI"] = {{"pit_speed", 45.0f}};   // mph: 20 m/s
  AddAISkillValues();
  BGPitInfoClearCachedData();
}

// A track line's host tables: CL as given, PITINFO with the two stall answers, and GHOST with
// the scripted recorded line (none unless a test gives one).
inline void InstallTrackLineTables(const CLCallbacks& cl, decltype(PITINFOCallbacks::PitInfoGetStallCount) stall_count,
                                   decltype(PITINFOCallbacks::PitInfoGetStallLocOr) stall_location) {
  namespace d = scripted_track_detail;
  GHOSTCallbacks ghost{sizeof(GHOSTCallbacks), BG_CALLBACKS_VERSION, &d::GhostGetLineData,
                       &d::GhostGetLineTime};
  InstallCallbacks_GHOST(&ghost);
  InstallCallbacks_CL(&cl);
  PITINFOCallbacks pitinfo{};
  pitinfo.size = sizeof pitinfo;
  pitinfo.version = BG_CALLBACKS_VERSION;
  pitinfo.PitInfoGetStallCount = stall_count;
  pitinfo.PitInfoGetStallLocOr = stall_location;
  InstallCallbacks_PITINFO(&pitinfo);
}

// Resets the scripted state and installs VF, CL, PITINFO and GHOST. Call with a heap live.
inline ScriptedTrack& InstallScriptedTrack() {
  namespace d = scripted_track_detail;
  ScriptedTrackState() = ScriptedTrack{};
  InstallTrackLineValues();
  InstallTrackLineTables({sizeof(CLCallbacks), BG_CALLBACKS_VERSION, &d::CountNodes, &d::GetNodes, &d::GetSFLine,
                          &d::GetPacecarInfo, &d::GetPitWall},
                         &d::GetStallCount, &d::GetStallLocOr);
  return ScriptedTrackState();
}

}  // namespace test_support
