// The TV cameras of a generated track: where the origins stand along the lap and which cameras
// stand on each, all placed from the track's stations and latitudes (positive toward the
// outside of the loop, negative toward the infield).
#include "host/track/track_tvcams.h"

#include <cmath>

#include "host/track/track_model.h"

namespace host {
namespace {

struct Vec3 {
  double x, y, z;
};

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Unit(Vec3 v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// The rotation of a camera at `from` looking at `at`, level (its x axis horizontal), as the
// library reads a quaternion: the rotation that carries the world axes onto the camera's axes.
void LookRotation(float (&q)[4], Vec3 from, Vec3 at) {
  const Vec3 z = Unit(Sub(at, from));
  const Vec3 x = Unit(Cross({0.0, 1.0, 0.0}, z));
  const Vec3 y = Cross(z, x);
  // The rotation's matrix has the camera's axes as its columns.
  const double m[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
  const double trace = m[0][0] + m[1][1] + m[2][2];
  double w, qx, qy, qz;
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    w = 0.25 * s;
    qx = (m[2][1] - m[1][2]) / s;
    qy = (m[0][2] - m[2][0]) / s;
    qz = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    w = (m[2][1] - m[1][2]) / s;
    qx = 0.25 * s;
    qy = (m[0][1] + m[1][0]) / s;
    qz = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    w = (m[0][2] - m[2][0]) / s;
    qx = (m[0][1] + m[1][0]) / s;
    qy = 0.25 * s;
    qz = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
    w = (m[1][0] - m[0][1]) / s;
    qx = (m[0][2] + m[2][0]) / s;
    qy = (m[1][2] + m[2][1]) / s;
    qz = 0.25 * s;
  }
  q[0] = static_cast<float>(qx);
  q[1] = static_cast<float>(qy);
  q[2] = static_cast<float>(qz);
  q[3] = static_cast<float>(w);
}

class Builder {
 public:
  explicit Builder(const TrackModel& track) : m_track(track) {}

  // A ground point at a station and latitude, `height` m above the ground there.
  Vec3 At(double station, double latitude, double height) const {
    const PhysVec2 p = m_track.GroundPoint(station, latitude);
    return {p.x, m_track.Height(p.x, p.z) + height, p.z};
  }
  // The centerline's point at a station, raised to a car's middle.
  Vec3 TrackPoint(double station) const { return At(station, 0.0, CAR_MIDDLE_HEIGHT); }

  int Origin(double station, double latitude, int group) {
    const PhysVec2 p = m_track.GroundPoint(station, latitude);
    m_out.origins.push_back({p.x, p.z, group});
    return static_cast<int>(m_out.origins.size()) - 1;
  }

  // A camera aimed by the library (kinds 1 to 3): its position and fov; it looks where told.
  TVCamData& Aimed(int origin, int kind, Vec3 position, float fov_degrees) {
    TVCamData cam{};
    cam.origin = origin;
    cam.kind = kind;
    cam.position = {static_cast<float>(position.x), static_cast<float>(position.y),
                    static_cast<float>(position.z)};
    cam.rotation[3] = 1.0f;
    cam.fov = fov_degrees;
    cam.end_position = cam.position;
    cam.end_rotation[3] = 1.0f;
    cam.end_fov = fov_degrees;
    m_out.cameras.push_back(cam);
    return m_out.cameras.back();
  }

  // A camera with its own rotation (kind 0) that dollies from `from` to `to` while turning
  // from the track at one station to the track at the next, as the car drives between them.
  TVCamData& Dolly(int origin, Vec3 from, double station, Vec3 to, double next_station,
                   float fov_degrees, float end_fov_degrees) {
    TVCamData& cam = Aimed(origin, 0, from, fov_degrees);
    LookRotation(cam.rotation, from, TrackPoint(station));
    cam.moving = 1;
    cam.end_position = {static_cast<float>(to.x), static_cast<float>(to.y),
                        static_cast<float>(to.z)};
    LookRotation(cam.end_rotation, to, TrackPoint(next_station));
    cam.end_fov = end_fov_degrees;
    cam.ease = 1;
    return cam;
  }

  TrackTvCameras Take() { return std::move(m_out); }

  static constexpr double CAR_MIDDLE_HEIGHT = 0.6;  // m above the ground

 private:
  const TrackModel& m_track;
  TrackTvCameras m_out;
};

// Pit road 1: cameras on the pit wall, between the apron and the pit road.
constexpr int PIT_ORIGINS = 3;
constexpr double PIT_CAMERA_HEIGHT = 5.0;  // m
constexpr double PIT_ROAD_MARGIN = 10.0;   // m of stall station before the first / after the last
// Infield: beyond the pit road's far edge (or the apron where there is none).
constexpr int INFIELD_ORIGINS = 8;
constexpr double INFIELD_BEYOND = 8.0;  // m beyond the pit road's infield edge
constexpr double INFIELD_HEIGHT = 8.0;  // m
constexpr float INFIELD_FOV = 35.0f;    // deg, the fixed-fov camera
// Above the outer wall: dollies along the grandstand side.
constexpr int OUTSIDE_ORIGINS = 6;
constexpr double OUTSIDE_BEYOND = 12.0;                    // m beyond the outer wall
constexpr double OUTSIDE_HEIGHT = 15.0;                    // m
constexpr double DOLLY_TRAVEL = 0.5;                       // of the way to the next origin
constexpr float DOLLY_FOV = 30.0f, DOLLY_END_FOV = 45.0f;  // deg
// High over the turns: far cameras the library keeps near the car.
constexpr int HIGH_ORIGINS = 4;
constexpr double HIGH_BEYOND = 60.0;  // m beyond the outer wall
constexpr double HIGH_HEIGHT = 40.0;  // m

}  // namespace

TrackTvCameras MakeTrackTvCameras(const TrackModel& track) {
  Builder b(track);
  const TrackParams& p = track.Params();
  const double lap = track.LapLength();
  const double half_width = p.width / 2.0;
  const double sf = p.start_finish_station;
  const double outer_wall = half_width + p.walls.outer_gap;
  const double pit_wall = -(half_width + p.apron_width);
  const double infield = -(p.pit.offset + p.pit.width / 2.0 + INFIELD_BEYOND);

  // Group 0: along the stalls of pit road 1, one camera looking up the pit road, one down it.
  if (track.StallCount() > 0) {
    const double first = sf + p.stalls.first_station - PIT_ROAD_MARGIN;
    const double last =
        sf + p.stalls.first_station + p.stalls.spacing * (track.StallCount() - 1) + PIT_ROAD_MARGIN;
    for (int i = 0; i < PIT_ORIGINS; ++i) {
      const double station = first + (last - first) * i / (PIT_ORIGINS - 1);
      const int origin = b.Origin(station, pit_wall, 0);
      const Vec3 at = b.At(station, pit_wall, PIT_CAMERA_HEIGHT);
      b.Aimed(origin, 2, at, 0.0f).push_in = 1;
      b.Aimed(origin, 1, at, INFIELD_FOV).shake = 1;
    }
  }
  // Group 2: the infield, evenly round the lap.
  for (int i = 0; i < INFIELD_ORIGINS; ++i) {
    const double station = sf + lap * i / INFIELD_ORIGINS;
    const int origin = b.Origin(station, infield, 2);
    const Vec3 at = b.At(station, infield, INFIELD_HEIGHT);
    TVCamData& wide = b.Aimed(origin, 2, at, 0.0f);
    wide.shake = 1;
    wide.push_in = 1;
    b.Aimed(origin, 1, at, INFIELD_FOV).jolt = 1;
  }
  // Group 3: above the outer wall, a dolly and an aimed camera on each origin.
  for (int i = 0; i < OUTSIDE_ORIGINS; ++i) {
    const double station = sf + lap * (i + 0.5) / OUTSIDE_ORIGINS;
    const double next = station + lap / OUTSIDE_ORIGINS;
    const double latitude = outer_wall + OUTSIDE_BEYOND;
    const int origin = b.Origin(station, latitude, 3);
    const Vec3 from = b.At(station, latitude, OUTSIDE_HEIGHT);
    const Vec3 to = b.At(station + (next - station) * DOLLY_TRAVEL, latitude, OUTSIDE_HEIGHT);
    b.Dolly(origin, from, station, to, next, DOLLY_FOV, DOLLY_END_FOV);
    b.Aimed(origin, 2, from, 0.0f).shake = 1;
  }
  // Group 4: high and far over the middle of each half of the turns.
  for (int i = 0; i < HIGH_ORIGINS; ++i) {
    const double station = sf + lap * (i + 0.25) / HIGH_ORIGINS;
    const double latitude = outer_wall + HIGH_BEYOND;
    const int origin = b.Origin(station, latitude, 4);
    b.Aimed(origin, 3, b.At(station, latitude, HIGH_HEIGHT), 0.0f).jolt = 1;
  }
  return b.Take();
}

}  // namespace host
