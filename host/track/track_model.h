// The stand-in host's track: one parameter table ([track] of a track file) turned by code into
// everything the host modules answer about the track: the centerline nodes, start/finish line,
// pace-car place and pit-wall lines (CL), the stalls (PITINFO), the recorded driving line
// (GHOST), the ground with its banking (TERRAIN) and the walls for the rigid-body world.
// The model is generated once when loaded and never changes; the host modules only read it.
//
// Geometry. The centerline is a chain of straights and circular turns starting at the first
// section, centred on the world origin. Stations are metres along the centerline from the
// start of the first section; "relative" stations are metres from the start/finish line
// (negative before it). Latitudes follow the library's track line: for a direction (x, z) the
// lateral axis is (z, -x), and the latitude is the offset along it. The track is driven
// counter-clockwise as seen with x to the right and z up, so positive latitudes lie toward
// the outside of the loop and the infield lies at negative latitudes; the pit road and its
// stalls are on the infield side, which the library's pit side factor +1 stands for.
//
// The ground: the racing surface (|latitude| <= width / 2) rises toward the outside with the
// banking of its station, its inner edge at height 0; beyond the outer edge the ground stays
// at the outer edge's height; the apron, the pit road and the infield are flat at 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/abi/phys_abi.h"
#include "host/modules/thin_modules.h"

namespace host {

// One piece of the centerline.
struct TrackSectionParams {
  bool turn = false;     // false: a straight
  double length = 0.0;   // m along the centerline (a turn's: radius x |angle|)
  double radius = 0.0;   // m, turns only
  double angle = 0.0;    // rad, turns only; positive turns counter-clockwise (toward the infield)
  double banking = 0.0;  // rad, the surface rises toward the outside
};

// The parameters of a track, in SI units (angles in radians), as read from its file.
struct TrackParams {
  double width = 0.0;                 // m, racing surface edge to edge
  double node_spacing = 0.0;          // m between the centerline nodes given to the library
  double start_finish_station = 0.0;  // m, station of the start/finish line
  double apron_width = 0.0;           // m, flat apron from the inner edge to the inner wall
  double banking_transition = 0.0;    // m over which banking blends between sections
  double ground_margin = 0.0;         // m of ground kept around the track's outline
  std::vector<TrackSectionParams> sections;

  struct PitRoad {
    double offset = 0.0;          // m from the centerline into the infield, along the stalls
    double width = 0.0;           // m, edge to edge
    double entry_station = 0.0;   // relative m where it leaves the track (negative)
    double entry_length = 0.0;    // m of station over which it moves into the infield
    double exit_station = 0.0;    // relative m where it rejoins the track (positive)
    double exit_length = 0.0;     // m of station over which it moves back onto the track
    double track_latitude = 0.0;  // m inside the centerline of its first and last point
    double node_spacing = 0.0;    // m between its nodes
  } pit;

  struct Stalls {
    int count = 0;
    double first_station = 0.0;  // relative m of stall 0
    double spacing = 0.0;        // m between stalls
    double offset = 0.0;         // m from the pit road's centerline into the infield
    double pace_car_gap = 0.0;   // m after the last stall to the pace car's place
  } stalls;

  struct Walls {
    double outer_gap = 0.0;          // m from the outer edge to the outer wall
    double outer_height = 0.0;       // m
    double inner_height = 0.0;       // m, inner wall and pit wall
    double opening_clearance = 0.0;  // m kept between a wall's end and the pit road's edge
    double point_spacing = 0.0;      // m between wall points
  } walls;

  struct Surfaces {  // the host's surface codes
    int track = 0, apron = 0, pit_road = 0, infield = 0, outside = 0;
  } surfaces;

  struct Ghost {
    double point_spacing = 0.0;    // m between recorded points
    double straight_offset = 0.0;  // m latitude of the line on the straights
    double turn_offset = 0.0;      // m latitude of the line at the middle of a turn
    double grip = 0.0;             // tyre friction coefficient, lateral and vertical
    double top_speed = 0.0;        // m/s
    double acceleration = 0.0;     // m/s^2, the most the line speeds up
    double braking = 0.0;          // m/s^2, the most the line slows down
  } ghost;

  struct Race {
    double flag_offset = 0.0;         // m before the end of the loop where the start is flagged
    double rolling_start_lon0 = 0.0;  // m along the loop of the rolling start
    double rolling_start_time = 0.0;  // s
    double restart_intercar = 0.0;    // m between cars at a restart
    bool pacecar_starts_on_track = true;
  } race;

  double pit_speed = 0.0;  // m/s, the "AI" table's pit_speed (0 when the file has none)
};

// A wall for the rigid-body world: a vertical ribbon standing on its base polyline.
struct TrackWall {
  std::string name;            // "outer", "inner" or "pit"
  std::vector<PhysVec3> base;  // m, world; y is the ground height at the wall's foot
  bool closed = false;         // the last point joins the first
  float height = 0.0f;         // m above the base
};

// Where a ground point lies relative to the centerline.
struct TrackCoordinates {
  double station = 0.0;   // m, 0 <= station < lap length
  double latitude = 0.0;  // m, positive toward the outside
  int section = 0;        // index of the nearest section
};

class TrackModel {
 public:
  // The library asks for at most this many recorded points; the ghost line never has more.
  static constexpr int GHOST_POINT_CAPACITY = 2400;

  // Reads the [track] table (and the "AI" table's pit_speed) of a TOML document and generates
  // the track. False, with every problem in *error, when the table is missing or malformed or
  // its parameters do not give a closed counter-clockwise track whose pit road, stalls and
  // walls fit; the model is then left as it was.
  bool LoadFile(const std::string& path, std::string* error);
  bool LoadText(std::string_view toml_text, std::string* error);
  // The same from parameters already read (a test's variation of a file's).
  bool Build(const TrackParams& params, std::string* error);
  bool IsLoaded() const { return m_loaded; }
  const TrackParams& Params() const { return m_params; }

  double LapLength() const { return m_lap_length; }  // m along the centerline
  float Width() const { return static_cast<float>(m_params.width); }

  // ---- CL ----
  int CountNodes(int path) const;                        // path 0 the track, 1 the pit road, 2 none
  int GetNodes(CLNode* dst, int path, int count) const;  // returns the nodes written
  void GetSFLine(PhysVec2* a, PhysVec2* b) const;
  void GetPacecarInfo(PhysVec2* location, PhysVec2* orientation, int* pit) const;
  // pit 1 (the only pit road); which 0 entry, 1 exit. Any other pit gives two zero points.
  void GetPitWall(PhysVec2* a, PhysVec2* b, int pit, int which) const;
  const std::vector<CLNode>& Nodes(int path) const;

  // ---- PITINFO ----
  int StallCount() const { return static_cast<int>(m_stall_location.size()); }
  // A stall outside 0..count-1 gives zero vectors.
  void GetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) const;
  // Car n has stall n; numbers beyond the stalls share them (n mod count); negative: -1.
  int StallForCar(int car) const;
  // The car's stall as a frame standing on the ground, facing the stall's direction.
  void PitFrameForCar(PhysFrame* out, int car) const;
  float PitSpeed() const { return static_cast<float>(m_params.pit_speed); }  // m/s
  // The library's side factor of the pit road: +1, the infield's negative latitudes.
  float PitSide(int /*pit*/) const { return 1.0f; }
  float FlagOffset() const { return static_cast<float>(m_params.race.flag_offset); }
  bool PacecarStartsOnTrack(bool /*long_intro*/) const {
    return m_params.race.pacecar_starts_on_track;
  }
  float RollingStartLon0(bool /*long_intro*/, float /*unused*/) const {
    return static_cast<float>(m_params.race.rolling_start_lon0);
  }
  float RollingStartTime(bool /*long_intro*/) const {
    return static_cast<float>(m_params.race.rolling_start_time);
  }
  float RestartIntercar() const { return static_cast<float>(m_params.race.restart_intercar); }

  // ---- GHOST ----
  // Copies up to capacity 24-byte points of one lap from the start/finish line; returns how many.
  int GhostGetLineData(void* points24, int capacity) const;
  float GhostGetLineTime() const { return m_ghost_lap_time; }  // s
  const std::vector<GhostLinePoint>& GhostLine() const { return m_ghost; }

  // ---- TERRAIN ----
  // Fills the fields the request asks for (the cookie: 1 + the nearest section's index; the
  // request's cookie, an earlier answer's, is only a hint); false where there is no ground,
  // farther than the ground margin from the track's outline.
  bool TerrainQuery(TerrainResult* answer, const ::TerrainQuery* request) const;
  bool HasGround(float x, float z) const;
  float Height(float x, float z) const;     // m, world y of the ground
  PhysVec3 Normal(float x, float z) const;  // unit
  int Surface(float x, float z) const;      // the host's surface code
  // Height, normal and surface together, from one location of the point. A hint is the
  // section of an earlier answer nearby (the answer's own is written back): the answer is the
  // same with any hint or none, only found sooner with a good one.
  struct Ground {
    float height = 0.0f;
    PhysVec3 normal{0.0f, 1.0f, 0.0f};
    int surface = 0;
  };
  Ground GroundAt(float x, float z, int* hint = nullptr) const;
  // The same with any hint (a section index tried first) or none.
  TrackCoordinates Locate(float x, float z, int hint = -1) const;
  // The ground-plane point at a station and latitude (the inverse of Locate).
  PhysVec2 GroundPoint(double station, double latitude) const;

  // ---- the rigid-body world ----
  const std::vector<TrackWall>& Walls() const { return m_walls; }

  // Internal geometry, public for the generator's helpers in the source file.
  struct Point {
    double x = 0.0, z = 0.0;
  };
  struct Section {
    TrackSectionParams shape;
    Point start;           // m, world
    double heading = 0.0;  // rad, direction at the start, atan2(z, x)
    double station = 0.0;  // m at the start
    Point center;          // turns: the circle's centre
    Point direction;       // unit, the direction at the start
    double rise = 0.0;     // tan of the section's own banking, taken once
  };

 private:
  bool Generate(const TrackParams& params, std::string* error);

  struct CenterPoint {
    Point point;
    Point tangent;
  };
  static CenterPoint CenterOn(const Section& section, double along);
  // The nearest point of one section's centerline to a ground point.
  struct Nearest {
    double along = 0.0;     // m from the section's start
    CenterPoint center;
    double distance = 0.0;  // m
  };
  static Nearest NearestOn(const Section& section, Point q);
  static double DistanceBound(const Section& section, Point q);
  CenterPoint CenterAt(double station) const;
  Point Offset(double station, double latitude) const;
  double WrapStation(double station) const;
  double Relative(double station) const;  // to (-lap/2, lap/2] around the start/finish line
  // The section a station lies on; a hint (a section index) is tried first.
  int SectionAt(double station, double* along, int hint = -1) const;
  // The banking at a station (rad) and, with `rate`, how fast it changes along it (rad/m).
  double BankingAt(double station, int hint = -1, double* rate = nullptr) const;
  // Pit road centerline latitude at a station; false where the pit road does not run.
  bool PitLatitude(double station, double* latitude) const;
  double SurfaceHeight(double station, double latitude) const;
  double GroundHeight(double x, double z) const;
  // The nearest centerline point's station, latitude and section; with `tangent`, also the
  // centerline's direction there.
  // The hinted section is tried first.
  TrackCoordinates LocateAt(Point q, Point* tangent = nullptr, int hint = -1) const;
  int SurfaceAt(const TrackCoordinates& c) const;
  // The height and normal at located coordinates, from one evaluation of the banking there.
  void HeightAndNormal(const TrackCoordinates& c, Point tangent, double* height,
                       PhysVec3* normal) const;
  double SolvePitLatitude(double from, double to, double latitude) const;
  void MakeNodes();
  void MakePitRoad();
  void MakeStalls();
  void MakeWalls();
  void MakeGhost();

  bool m_loaded = false;
  TrackParams m_params;
  std::vector<Section> m_sections;
  double m_lap_length = 0.0;                                  // m
  double m_min_x = 0, m_max_x = 0, m_min_z = 0, m_max_z = 0;  // m, the outline with its margin

  std::vector<CLNode> m_nodes[3];  // by path
  PhysVec2 m_sf_line[2] = {};
  PhysVec2 m_pit_wall[2][2] = {};     // [entry, exit][end]
  double m_pit_wall_station[2] = {};  // relative m of the entry and exit pit-wall lines
  double m_opening_station[2] = {};   // relative m where the inner wall ends and resumes
  std::vector<PhysVec2> m_stall_location, m_stall_direction;
  PhysVec2 m_pacecar_location = {}, m_pacecar_direction = {};
  std::vector<GhostLinePoint> m_ghost;
  float m_ghost_lap_time = 0.0f;  // s
  std::vector<TrackWall> m_walls;
};

// The track of the host's current track file (ValueStore's), generated at the first call and
// again whenever the track file changes; null when the file gives no usable track (the reason
// is written to stderr).
const TrackModel* CurrentTrack();

}  // namespace host
