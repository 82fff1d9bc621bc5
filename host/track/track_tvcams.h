// The TV cameras of a generated track, as the host's TVCAM module answers them: origins beside
// the track in groups, each with the cameras that stand on it. Made from the track's own
// description (its centerline, width, walls and pit road), so any track file gets a set.
#pragma once

#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

class TrackModel;

struct TrackTvCameras {
  std::vector<TVCamOriginData> origins;  // in delivery order
  std::vector<TVCamData> cameras;        // each names its origin by index
};

// Groups: 0 along pit road 1; 2 on the infield, 3 above the outer wall, 4 high over the turns
// (the three the user cycles through).
TrackTvCameras MakeTrackTvCameras(const TrackModel& track);

}  // namespace host
