// Host module CL (the track's centerline): answers from a copy of the current track's
// centerline nodes, start/finish line, pace-car place and pit-wall lines, taken when a library
// is loaded (Host::Load). Tests change the copy after loading and before the library asks (the
// library reads it once, when it builds its track line at physics start). Every call is
// recorded as "CL.<Operation>".
#pragma once

#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

class TrackModel;

struct ClState {
  std::vector<CLNode> nodes[3];   // by path: 0 the track, 1 pit road 1, 2 pit road 2
  PhysVec2 sf_line[2] = {};       // m, the start/finish line's end points
  PhysVec2 pacecar_location = {};
  PhysVec2 pacecar_orientation = {};
  int pacecar_pit = 0;            // 0: not on a pit road
  PhysVec2 pit_wall[2][2][2] = {};   // [pit road - 1][0 entry, 1 exit][end]

  // The track's answers; without a usable track every path is empty and every line zero.
  static ClState FromTrack(const TrackModel* track);
  static ClState Defaults();   // FromTrack(CurrentTrack())
};

// The state the CL module answers from.
ClState& Cl();

}  // namespace host
