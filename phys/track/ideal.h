// Ideal-line trackers: an IdealLine follows one moving point along a track-line resource. It
// keeps a bead, the position on the line nearest the point, and from it gives the distance
// along the loop, the latitude, the speeds along and across the line, the scoring-section
// crossings, and positions ahead or behind; it also answers questions about the resource
// (stalls, pit-road ends, forks, the segment at a longitude). A CenterLine is an IdealLine on
// the built centerline ("track.ild") that also counts section crossings and has the three
// lane latitudes. Owners (the physics task, race control's proxies, the cameras, the pit
// roads, the proximity table, the AI's cars) keep their own trackers and move them once per
// tick; trackers only read the resource.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "core/math.h"
#include "core/sarray.h"
#include "track/idealres.h"

// One scoring section entered during an update.
struct SectionCrossing {
  int16_t section;   // the section entered
  float frac;        // 0..1, where within the update's movement its boundary lies
};
constexpr int MAX_SECTION_CROSSINGS = 16;
using SectionCrossingList = SimpleArray<SectionCrossing, MAX_SECTION_CROSSINGS>;

// The scoring section a tracker last recorded. A crossing counts only forwards, by at most
// cnt / 16 sections per update, and only when the car passes the section it last recorded.
struct SectionTracker {
  int16_t cur;   // the section last recorded
  int16_t cnt;   // sections of the track; 0 on a tracker that counts none

  // Moving from section a to section b: true when that counts as a crossing (cur advances).
  bool Cross(int16_t a, int16_t b);
};

// The position on the line nearest `point`, following pit mode pit_mode. Without a start
// position the search begins at the segment nearest the point (walking from start_seg);
// with one it refines from there. A point that the refinement follows for more than
// 10000 m gives a position without a segment. Returns ilpos->ok().
bool IdealLineFindPos(ILPos* ilpos, const ILPos* start, ILSeg* start_seg, const Vec2& point, int pit_mode);

// The segment of `path` whose longitude is nearest lon (the first only within two track
// segments), following next(path) from start; null when there is none.
ILSeg* FindSegByLonIdx(ILSeg* start, int path, LonIdx lon);

class IdealLine {
 public:
  IdealLine();
  ~IdealLine();
  IdealLine(const IdealLine&) = delete;   // a tracker holds a reference on its resource
  IdealLine& operator=(const IdealLine&) = delete;

  // Releases any resource and attaches the one of that name: "track.ild" (any case) is the
  // built centerline, any other name the shared ghost line (the centerline when there is no
  // usable one). Returns whether a resource is loaded. The next SetTarget searches afresh.
  bool Load(const char* resname);

  // ---- Following a point ----
  // Nothing without a line; the first call searches the whole line, later ones refine.
  void SetTarget(const Vec2& point);
  bool FullSearch();
  // Moves the bead to the target within 50 segments; false (bead unchanged) when the target
  // is more than 200 m from the line point or cannot be reached.
  bool LocalRefine();
  void ResetToStart();
  // The per-tick step: follows the point, records the sections entered into dst_cross (when
  // given), refreshes distance, latitude and speeds. Nothing without a line.
  void Update(SectionCrossingList* dst_cross, const Vec2& point);
  // A full search for the current target; speeds start over, no crossing is pending.
  void Resync();

  // ---- Queries that do not move the bead ----
  // pit_mode -1: the tracker's own. A default position without a resource.
  void FindPos(ILPos* out, const Vec2& point, int pit_mode = -1) const;
  void FindPos(ILPos* out, const Vector3D& point, int pit_mode = -1) const;
  // The line `metres` ahead of the bead along the tracker's pit mode; every output optional.
  // Without a bead: point (0, 0) and tangent (0, 1), nothing else. metres must be finite.
  void LookAhead(Vec2* point, Vec2* tangent, float* speed, float metres, ILPos* pos) const;
  // The line `metres` behind the bead along the track's predecessors; the tangent reversed.
  // metres must be finite.
  void LookBehind(Vec2* point, Vec2* tangent, float* speed, float metres, ILPos* pos) const;
  // The track position `metres` along the loop (negative wraps); the head past the end.
  ILPos convert_meters_to_ilpos(float metres) const;
  // Faster than 1 m/s against the line's direction at the bead.
  bool IsGoingBackwards(const Vector3D& velocity) const;
  // The path (0..2) on the given side of the target at the bead's longitude whose line lies
  // beyond the target while the bead's lies short of it; -1 and false when there is none.
  bool FindPathOnSide(const Vec2& side, int* path) const;
  // The segment whose start is nearest the point, along the tracker's pit mode.
  ILSeg* NearestSegment(const Vec2& point) const;
  // The track segment before pit road pit's fork; null when the track has no such fork.
  ILSeg* FindPitFork(int pit) const;

  // ---- Accessors ----
  float GetLat() const { return m_lat; }              // m, target's offset along m_right
  float GetLatSpeed() const { return m_lat_speed; }   // m/s, smoothed
  float GetDistance() const { return m_dist; }        // m along the loop
  float GetLonSpeed() const { return m_lon_speed; }   // m/s along the line
  const Vec2& GetDir() const { return m_dir; }
  const Vec2& GetRight() const { return m_right; }
  const Vec2& GetOffset() const { return m_offset; }  // target - line point
  const Vec2& GetLinePoint() const { return m_line_pt; }
  const Vec2& GetTarget() const { return m_target; }
  const ILPos& GetBead() const { return m_bead; }
  float GetMaxCurvature() const { return m_max_curv; }   // 1/m; -1 without a resource
  IdealLineRes* GetRes() const { return m_res; }
  bool IsLoaded() const { return m_res != nullptr; }
  float GetLoopLength(int mode) const;
  int GetPitMode() const { return m_pit_mode; }
  void SetPitMode(int pit_mode);
  const ILPos& SyncBeadPitMode();
  ILSeg* GetHeadSegment() const { return m_head; }
  const PitStall& GetStall(int stall_idx) const;
  int GetStallCount() const;
  const StallList<MAX_PACECAR_PLACES>& GetPacecarList() const;
  const PitRoadEnds& GetPitRoadEnds(int pit) const;
  int GetPitCount() const;
  // The bead segment's scoring section, and the resource's section count.
  int GetScoringSegment() const;
  int GetScoringSegmentCount() const;
  float GetWidth() const;                  // m, track width at the bead's segment
  float GetLaneLatitude(int cl) const;     // m; lanes 0..LANE_COUNT-1 (CenterLine)

 protected:
  // The lane latitudes of the loaded track, from its head segment's width.
  void CalcLaneLatitudes(float* lanes, int max_n) const;

  ILPos m_bead;                      // the tracked position on the line
  Vec2 m_dir;                        // unit tangent of the line at the bead
  Vec2 m_offset;                     // target - line point
  Vec2 m_line_pt;                    // the line's point at the bead
  Vec2 m_target;                     // the point being followed
  bool m_full_search;                // the next SetTarget searches the whole line
  ILSeg* m_head;                     // the resource's head
  int m_pit_mode;                    // 0 track, 1 or 2 pit road
  float m_loop_len[MAX_PITS + 1];    // m, per pit mode
  float m_max_curv;                  // 1/m, largest on the ring; -1 without a resource
  IdealLineRes* m_res;               // null when none is loaded
  ILSeg* m_last_seg;                 // the bead's segment at the previous update
  Vec2 m_right;                      // lateral axis of m_dir: (m_dir.y, -m_dir.x)
  float m_lat;                       // m, m_right . m_offset
  float m_lat_speed;                 // m/s, smoothed
  float m_dist;                      // m, the bead's distance along the loop
  float m_lon_speed;                 // m/s along the line
  SectionTracker m_section;          // CenterLine only
  float m_lane_lat[LANE_COUNT];      // m, CenterLine only
};

// The tracker on the built centerline, with scoring sections and lanes. Building it builds
// the track line itself when nothing has yet.
class CenterLine : public IdealLine {
 public:
  CenterLine();
};
