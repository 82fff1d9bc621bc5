// The TV director (camera type 9): the track's TV cameras from the host, each on an origin
// beside the track; the focus car is shown from a camera of the origin it passed last, with a
// cut at every next origin of its group, never the same camera of an origin twice in a row.
// With fewer than two TV cameras a roving camera stands beside the track ahead of the car.
#include <cmath>
#include <new>

#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/bgterrain.h"
#include "core/bgtvcam.h"
#include "presentation/physcam.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "vehicle/car.h"

SimpleArray<TVCam, MAX_TV_CAMS> g_tv_cams("g_tv_cams");
SimpleArray<TVCamOrigin, MAX_TV_ORIGINS> g_tv_origins("g_tv_origins");
int g_tv_group_count = 3;

namespace {

constexpr int TV_GROUP_PIT_ROAD_1 = 0;
constexpr int TV_GROUP_PIT_ROAD_2 = 1;
constexpr int TV_FIRST_SELECTABLE_GROUP = 2;
constexpr int TV_MIN_GROUP_COUNT = 3;
constexpr uint16_t STATUS_ON_PIT_ROAD_1 = 0x1000;
constexpr uint16_t STATUS_ON_PIT_ROAD_2 = 0x2000;
constexpr float NO_ORIGIN_DISTANCE = 100000.0f;  // m, more than any lap
constexpr float MIN_VELOCITY_DT = 0.001f;        // s

// The roving camera.
constexpr float ROVING_MAX_DISTANCE = 200.0f;  // m from the car before it moves on
constexpr float ROVING_AHEAD_MIN = 120.0f;     // m down the track
constexpr float ROVING_AHEAD_MAX = 200.0f;     // m
constexpr float ROVING_WIDTH_FRACTION = 0.9f;
constexpr float ROVING_SIDE_MIN = 0.1f;  // of that width, from the line
constexpr float ROVING_SIDE_MAX = 0.5f;
constexpr float ROVING_HEIGHT_MIN = 3.0f;  // m along the ground normal
constexpr float ROVING_HEIGHT_MAX = 8.0f;  // m
constexpr int ROVING_MARKER_MIN = 4, ROVING_MARKER_MAX = 10, ROVING_MARKER_SCALE = 60;

Quaternion QuaternionFrom(const float (&q)[4]) { return Quaternion(q[0], q[1], q[2], q[3]); }

int CompareOriginLon(const void* a, const void* b) {
  return CompareFloat(static_cast<const TVCamOrigin*>(a)->lon,
                      static_cast<const TVCamOrigin*>(b)->lon);
}

float WrapForward(float d) { return d < 0.0f ? d + g_cam_track_length : d; }

void CameraTVFallback(ViewportCamera& cam) {
  bool due = cam.current_tv_cam <= 0;
  if (due) {
    cam.current_tv_cam = BGRandomRange(RANDOM_STREAM_CAMERA, ROVING_MARKER_MIN, ROVING_MARKER_MAX) *
                         ROVING_MARKER_SCALE;
  }
  if (DistanceBetween(cam.camera_frame.origin, cam.focus_frame.origin) > ROVING_MAX_DISTANCE)
    due = true;
  if (due) {
    IDeityProxy* proxy = DeityGetCarProxy(cam.focus_car);
    BG_ASSERT_TEXT(proxy != nullptr, "proxy != NULL");
    const CenterLine* tracker = proxy->GetCenterLine();
    float s = tracker->GetDistance() +
              BGRandomFloat(RANDOM_STREAM_CAMERA, ROVING_AHEAD_MIN, ROVING_AHEAD_MAX);
    if (s > g_cam_track_length) s -= g_cam_track_length;
    const ILPos pos = g_cam_centerline->convert_meters_to_ilpos(s);
    Vec2 p = pos.GetPoint();
    const float w = ROVING_WIDTH_FRACTION * pos.LerpSegmentValue(&ILSeg::width);
    Vec2 n;
    Vec2Perp(n, pos.GetTangent());
    const float side =
        BGRandomFloat(RANDOM_STREAM_CAMERA, ROVING_SIDE_MIN * w, ROVING_SIDE_MAX * w);
    Vec2AddScaled(p, p, n, side * -SignOf(tracker->GetLat()));  // the side away from the car
    Vector3D point(p.x, 0.0f, p.y);
    Vector3D normal;
    if (BGTerrainSnapPointNewEx(&point, &normal, nullptr)) {
      Vector3D::AddScaled(
          cam.camera_frame.origin, point, normal,
          BGRandomFloat(RANDOM_STREAM_CAMERA, ROVING_HEIGHT_MIN, ROVING_HEIGHT_MAX));
    }
  }
  cam.look_target = cam.focus_frame.origin;
  CameraAim(cam, -1.0f, -1.0f, -1.0f, 0.0f);
  g_pitbox_frame = cam.camera_frame;
}

}  // namespace

void TVCamOrigin::Set(const TVCamOriginData& src) {
  lon = CameraLonOf(Vector3D(src.x, 0.0f, src.z));
  group = src.group;
  m_cams.Clear();
  m_last_chosen_cam_index = -1;
  if (group >= TV_FIRST_SELECTABLE_GROUP) g_tv_group_count = IntMax(g_tv_group_count, group - 1);
}

TVCam* TVCamOrigin::ChooseCam() {
  const int n = m_cams.Count();
  BG_ASSERT(m_cams.Count() > 0);
  int index;
  if (n == 1) {
    index = 0;
  } else if (m_last_chosen_cam_index < 0) {
    index = Random(RANDOM_STREAM_CAMERA, n);
  } else if (n == 2) {
    index = m_last_chosen_cam_index ^ 1;
  } else {
    index = (m_last_chosen_cam_index + Random(RANDOM_STREAM_CAMERA, n - 1) + 1) % n;
  }
  m_last_chosen_cam_index = index;
  BG_ASSERT(m_last_chosen_cam_index >= 0 && m_last_chosen_cam_index < m_cams.Count());
  return m_cams[index];
}

void TVCam::Set(const TVCamData& src) {
  kind = src.kind;
  moving = src.moving != 0 ? 1 : 0;
  flags = (src.push_in != 0 ? TVCAM_PUSH_IN : 0) | (src.shake != 0 ? TVCAM_SHAKE : 0) |
          (src.jolt != 0 ? TVCAM_JOLT : 0) | (src.ease != 0 ? TVCAM_EASE : 0);
  pos = *AsVector3D(&src.position);
  rot = QuaternionFrom(src.rotation);
  fov = src.fov;
  pos0 = pos;
  rot0 = rot;
  fov0 = fov;
  pos1 = *AsVector3D(&src.end_position);
  rot1 = QuaternionFrom(src.end_rotation);
  fov1 = src.end_fov;
  BG_ASSERT(src.origin >= 0 && src.origin < g_tv_origins.Count());
  g_tv_origins[src.origin].m_cams.Add(this);
}

void TVCam::Interpolate(float x) {
  float a = Clamp(x, 0.0f, 1.0f);
  if (flags & TVCAM_EASE) a = SignedSmoothStep(a);
  fov = Lerp(fov0, fov1, a);
  Vector3D::Lerp(pos, pos0, pos1, a);
  if (kind == 0) QuaternionSlerp(&rot, &rot0, rot1, a);
}

void LoadTVCams() {
  g_tv_cams.Clear();
  g_tv_origins.Clear();
  g_tv_group_count = TV_MIN_GROUP_COUNT;
  TVCamOriginData origin;
  while (TVCAMGetOrigin(&origin, g_tv_origins.Count())) {
    TVCamOrigin* slot = new (&g_tv_origins.Append()) TVCamOrigin();
    slot->Set(origin);
  }
  TVCamData data;
  while (TVCAMGetData(&data, g_tv_cams.Count())) g_tv_cams.Append().Set(data);
  for (int i = 0; i < g_tv_origins.Count(); ++i)
    BG_ASSERT_TEXT(g_tv_origins[i].m_cams.Count() > 0, "m_cams.Count() > 0");
}

void TVCamsBegin() {
  LoadTVCams();
  g_camera_groups[CAMERA_GROUP_TV] = CameraGroup{0, g_tv_group_count, 0};
  // The cameras hang on their origins by pointer and move with them.
  g_tv_origins.Sort(&CompareOriginLon);
}

int FindTVOrigin(const Vector3D& point, int group, float* out_distance) {
  const float lon = CameraLonOf(point);
  int best = -1;
  float best_d = NO_ORIGIN_DISTANCE;
  for (int i = 0; i < g_tv_origins.Count(); ++i) {
    if (group != CG_ANY && g_tv_origins[i].group != group) continue;
    const float d = WrapForward(lon - g_tv_origins[i].lon);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  if (best >= 0) {
    *out_distance = best_d;
    return best;
  }
  BG_ASSERT(group != CG_ANY);
  return FindTVOrigin(point, CG_ANY, out_distance);
}

int NextOriginInGroup(int cur_origin) {
  BG_ASSERT_TEXT(cur_origin >= 0 && cur_origin < g_tv_origins.Count(),
                 "cur_origin >=0 && cur_origin < g_tv_origins.Count()");
  const int count = g_tv_origins.Count();
  const int g = g_tv_origins[cur_origin].group;
  for (int i = (cur_origin + 1) % count; i != cur_origin; i = (i + 1) % count)
    if (g_tv_origins[i].group == g) return i;
  return cur_origin;
}

void QuaternionSlerp(Quaternion* out, Quaternion* q0, const Quaternion& q1, float t) {
  float c = q0->x * q1.x + q0->y * q1.y + q0->z * q1.z + q0->w * q1.w;
  if (c < 0.0f) {
    *q0 = Quaternion(-q0->x, -q0->y, -q0->z, -q0->w);
    c = -c;
  }
  const float s = Sqrt(Max(0.0f, 1.0f - c * c));
  if (Abs(s) < ZERO_TOLERANCE) {
    *out = *q0;
    return;
  }
  const float th = std::atan2(s, c);
  const float a = Sin((1.0f - t) * th) / s;
  const float b = Sin(t * th) / s;
  Quaternion r(q0->x * a + q1.x * b, q0->y * a + q1.y * b, q0->z * a + q1.z * b,
               q0->w * a + q1.w * b);
  const float len_sqr = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  if (!IS_ZERO(len_sqr)) {
    const float inv = 1.0f / Sqrt(len_sqr);
    r = Quaternion(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
  }
  *out = r;
}

void CameraTV(ViewportCamera& cam) {
  const uint16_t status = cam.focus->GetStatusFlags();
  int group;
  if (status & STATUS_ON_PIT_ROAD_1)
    group = TV_GROUP_PIT_ROAD_1;
  else if (status & STATUS_ON_PIT_ROAD_2)
    group = TV_GROUP_PIT_ROAD_2;
  else
    group = g_camera_groups[CAMERA_GROUP_TV].current + TV_FIRST_SELECTABLE_GROUP;
  if (g_tv_cams.Count() < 2) return CameraTVFallback(cam);

  ViewportCamera* cp = &cam;
  float dist = 0.0f;
  cp->current_tv_ori = FindTVOrigin(cam.focus_frame.origin, group, &dist);
  BG_ASSERT(cp->current_tv_ori >= 0);
  const bool new_origin = cam.current_tv_ori != cam.last_tv_ori;
  if (new_origin) {
    cam.last_tv_ori = cam.current_tv_ori;
    cam.current_tv_cam = g_tv_cams.IndexOf(g_tv_origins[cam.current_tv_ori].ChooseCam());
  }
  BG_ASSERT(cp->current_tv_cam >= 0);
  TVCam& tv = g_tv_cams[cam.current_tv_cam];
  if (tv.moving) {
    const int cur_ori = cam.current_tv_ori;
    BG_ASSERT(cur_ori >= 0);
    const int next_origin = NextOriginInGroup(cur_ori);
    BG_ASSERT(next_origin >= 0);
    float fraction = 0.0f;
    if (next_origin != cur_ori) {
      const float span = WrapForward(g_tv_origins[next_origin].lon - g_tv_origins[cur_ori].lon);
      if (!IS_ZERO(span)) fraction = dist / span;
    }
    tv.Interpolate(fraction);
  }
  const bool shot_change = tv.kind != cam.last_tv_kind || new_origin || cam.cut;
  if (shot_change) {
    TERRAINTerrainInvalidateCookie(&cam.terrain_cookie);
    cam.last_tv_kind = tv.kind;
  }
  const Vector3D old_origin = cam.camera_frame.origin;
  cam.camera_frame.origin = tv.pos;
  const int t_ms = static_cast<int>(PhysicsGetElapsedSeconds() * 1000.0f);
  const bool paused = PhysicsIsPaused();
  if (tv.flags & TVCAM_SHAKE) {
    cam.shake.Update(t_ms, paused);
    cam.shake.Apply(&cam.look_target, cam.focus_frame.origin, cam.focus_velocity);
  } else {
    cam.look_target = cam.focus_frame.origin;
  }
  if (tv.flags & TVCAM_PUSH_IN) cam.zoom.Update(t_ms, paused, new_origin);
  switch (tv.kind) {
    case 0: TVCamApplyRotation(cam, tv); break;
    case 1: CameraAim(cam, DegToRad(tv.fov), -1.0f, -1.0f, 0.0f); break;
    case 2: CameraAim(cam, -1.0f, -1.0f, -1.0f, 0.0f); break;
    case 3: CameraAimLimited(cam); break;
    default: BG_ASSERT(0);
  }
  if (shot_change || cam.dt < MIN_VELOCITY_DT) {
    cam.velocity = ZERO_VECTOR;
  } else {
    Vector3D::Sub(cam.velocity, cam.camera_frame.origin, old_origin);
    Vector3D::Scale(cam.velocity, cam.velocity, 1.0f / cam.dt);
  }
  if (tv.flags & TVCAM_PUSH_IN)
    cam.zoom.PushIn(&cam.camera_frame.origin, cam.camera_frame.rotation.row[2], cam.look_target);
  if (tv.flags & TVCAM_JOLT) TVCamJolt(paused, &cam.camera_frame, tv.pos);
}

void TVCamOriginLog(const TVCamOrigin& origin) {
  BGLog("origin ---------");
  BGLog("\tlon %f", origin.lon);
  for (int i = 0; i < origin.m_cams.Count(); ++i) {
    const Vector3D& p = origin.m_cams[i]->pos;
    BGLog("\tcam%d: %f %f %f", i, p.x, p.y, p.z);
  }
}
