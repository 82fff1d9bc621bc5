// Host module PITINFO (pit-road and rolling-start facts): answers from a state that is the
// current track's answers, taken when a library is loaded (Host::Load); tests and the runner
// may change it after loading. Without a usable track the state is a stand-in: 48 stalls 8 m
// apart along +x at z = -30 m. Every call is recorded as "PITINFO.<Operation>".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

class TrackModel;

struct PitStallPlace {
  PhysVec2 location;      // m, world x and z
  PhysVec2 orientation;   // unit direction the car faces in the stall
};

struct PitInfoState {
  // Car number -> stall. A car not listed gets stall (number mod the stall count), the track's
  // rule; a negative number, or a track without stalls, gets -1.
  std::map<int, int> stall_for_car;
  float flag_offset = 50.0f;              // m before the end of the track loop where the start is flagged
  bool pacecar_starts_on_track = true;    // answer for the normal introduction
  bool pacecar_starts_on_track_long_intro = true;
  float rolling_start_lon0 = 0.0f;        // m along the track loop
  float rolling_start_time = 0.0f;        // s
  float restart_intercar = 10.0f;         // m between cars at a restart
  float pit_speed = 20.0f;                // m/s (the library reads the track's "AI" table instead)
  float pit_side[2] = {1.0f, 1.0f};       // pit roads 1 and 2 (likewise read from the "AI" table)
  // A car's frame in its stall: a car listed here gets its frame; any other the track's frame
  // of its stall (without a track: the identity, standing on the stall's place at height 0).
  std::map<int, PhysFrame> pit_frame_for_car;
  std::vector<PitStallPlace> stalls;      // the stall count is its size
  std::shared_ptr<const TrackModel> track;   // the track the defaults came from, or null

  // The track's answers; null gives the stand-in.
  static PitInfoState FromTrack(const TrackModel* track);
  static PitInfoState Defaults();   // FromTrack(CurrentTrack())
  int StallForCar(int car) const;
};

// The state the PITINFO module answers from.
PitInfoState& PitInfo();

}  // namespace host
