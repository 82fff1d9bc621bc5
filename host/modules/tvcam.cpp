// Host module TVCAM (TV cameras): answers index 0, 1, 2 ... with the scripted records and 0 past
// the last; by default the current track's own cameras.
#include <cstring>

#include "host/host.h"
#include "host/modules/thin_modules.h"
#include "host/track/track_model.h"
#include "host/track/track_tvcams.h"

namespace host {
namespace {

TvcamState g_tvcam;

template <class Record>
int32_t Answer(const char* operation, const std::vector<Record>& records, std::vector<int>& asked,
               void* out, int index) {
  if (Host::Instance().calls.Add("TVCAM", operation)) asked.push_back(index);
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return 0;
  std::memcpy(out, &records[index], sizeof(Record));
  return 1;
}

int32_t GetOrigin(void* record12, int index) {
  return Answer("GetOrigin", g_tvcam.origins, g_tvcam.origins_asked, record12, index);
}

int32_t GetData(void* record92, int index) {
  return Answer("GetData", g_tvcam.cameras, g_tvcam.cameras_asked, record92, index);
}

}  // namespace

std::vector<TvCamOriginRecord> MakeTvCamOrigins(int count) {
  constexpr float ORIGIN_SPACING = 100.0f;   // m along x
  constexpr int GROUPS = 3;
  std::vector<TvCamOriginRecord> origins;
  for (int i = 0; i < count; ++i) origins.push_back({ORIGIN_SPACING * i, 0.0f, i % GROUPS});
  return origins;
}

std::vector<TvCamRecord> MakeTvCams(int count) {
  constexpr float ORIGIN_SPACING = 100.0f;   // m, as the origins
  constexpr float CAMERA_HEIGHT = 10.0f;     // m
  constexpr float CAMERA_SIDE = 30.0f;       // m off the track line
  constexpr float FOV_DEGREES = 40.0f;
  std::vector<TvCamRecord> cameras;
  for (int i = 0; i < count; ++i) {
    TvCamRecord cam{};
    cam.origin = i;
    cam.kind = 0;
    cam.position = {ORIGIN_SPACING * i, CAMERA_HEIGHT, CAMERA_SIDE};
    cam.rotation[3] = 1.0f;
    cam.fov = FOV_DEGREES;
    cam.end_position = cam.position;
    cam.end_rotation[3] = 1.0f;
    cam.end_fov = FOV_DEGREES;
    cameras.push_back(cam);
  }
  return cameras;
}

TvcamState& TvcamModule() { return g_tvcam; }

TVCAMCallbacks MakeTVCAMTable() {
  g_tvcam = TvcamState{};
  if (const TrackModel* track = CurrentTrack()) {
    TrackTvCameras cameras = MakeTrackTvCameras(*track);
    g_tvcam.origins = std::move(cameras.origins);
    g_tvcam.cameras = std::move(cameras.cameras);
  }
  TVCAMCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.GetOrigin = &GetOrigin;
  table.GetData = &GetData;
  return table;
}

}  // namespace host
