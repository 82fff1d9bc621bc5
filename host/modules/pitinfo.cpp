// Host module PITINFO (pit-road facts), answering from PitInfo().
#include "host/modules/pitinfo.h"

#include <cstdio>

#include "host/host.h"
#include "host/track/track_model.h"

namespace host {
namespace {

// The stand-in's stalls, used only when no track is usable.
constexpr int STAND_IN_STALL_COUNT = 48;
constexpr float STAND_IN_STALL_SPACING = 8.0f;   // m
constexpr float STAND_IN_STALL_Z = -30.0f;       // m

void Record(const char* operation) { Host::Instance().calls.Add("PITINFO", operation); }

float PitInfoCalcRollingStartTime(bool) {
  Record("PitInfoCalcRollingStartTime");
  return PitInfo().rolling_start_time;
}

int PitInfoGetStallForCar(int car) {
  Record("PitInfoGetStallForCar");
  return PitInfo().StallForCar(car);
}

float PitInfoGetRestartIntercar() {
  Record("PitInfoGetRestartIntercar");
  return PitInfo().restart_intercar;
}

float PitInfoGetPitSpeed() {
  Record("PitInfoGetPitSpeed");
  return PitInfo().pit_speed;
}

float PitInfoGetPitSide(int pit) {
  Record("PitInfoGetPitSide");
  return pit == 2 ? PitInfo().pit_side[1] : PitInfo().pit_side[0];
}

float PitInfoCalcRollingStartLon0(bool, float) {
  Record("PitInfoCalcRollingStartLon0");
  return PitInfo().rolling_start_lon0;
}

float PitInfoGetFlagOffset() {
  Record("PitInfoGetFlagOffset");
  return PitInfo().flag_offset;
}

bool PitInfoDoesPacecarStartOnTrack(bool long_intro) {
  Record("PitInfoDoesPacecarStartOnTrack");
  return long_intro ? PitInfo().pacecar_starts_on_track_long_intro : PitInfo().pacecar_starts_on_track;
}

void PitInfoGetPitFrameForCar(PhysFrame* out, int car) {
  Record("PitInfoGetPitFrameForCar");
  if (!out) return;
  const PitInfoState& state = PitInfo();
  auto scripted = state.pit_frame_for_car.find(car);
  if (scripted != state.pit_frame_for_car.end()) {
    *out = scripted->second;
    return;
  }
  // The track numbers its stalls as its cars, so asking it for "car" s gives stall s's frame.
  int stall = state.StallForCar(car);
  if (state.track) {
    state.track->PitFrameForCar(out, stall);
    return;
  }
  *out = PhysFrame{};
  out->m[0][0] = out->m[1][1] = out->m[2][2] = 1.0f;
  if (stall >= 0 && static_cast<size_t>(stall) < state.stalls.size())
    out->origin = {state.stalls[stall].location.x, 0.0f, state.stalls[stall].location.z};
}

void PitInfoGetStallLocOr(PhysVec2* location, PhysVec2* orientation, int stall) {
  Record("PitInfoGetStallLocOr");
  const std::vector<PitStallPlace>& stalls = PitInfo().stalls;
  PitStallPlace place{};
  if (stall >= 0 && static_cast<size_t>(stall) < stalls.size()) {
    place = stalls[stall];
  } else {
    std::fprintf(stderr, "pitinfo: no stall %d (the track has %zu)\n", stall, stalls.size());
  }
  if (location) *location = place.location;
  if (orientation) *orientation = place.orientation;
}

int PitInfoGetStallCount() {
  Record("PitInfoGetStallCount");
  return static_cast<int>(PitInfo().stalls.size());
}

}  // namespace

PitInfoState PitInfoState::FromTrack(const TrackModel* track) {
  PitInfoState state;
  if (!track) {
    for (int i = 0; i < STAND_IN_STALL_COUNT; ++i)
      state.stalls.push_back(
          {{STAND_IN_STALL_SPACING * static_cast<float>(i), STAND_IN_STALL_Z}, {1.0f, 0.0f}});
    return state;
  }
  state.track = std::make_shared<const TrackModel>(*track);
  state.flag_offset = track->FlagOffset();
  state.pacecar_starts_on_track = track->PacecarStartsOnTrack(false);
  state.pacecar_starts_on_track_long_intro = track->PacecarStartsOnTrack(true);
  state.rolling_start_lon0 = track->RollingStartLon0(false, -1.0f);
  state.rolling_start_time = track->RollingStartTime(false);
  state.restart_intercar = track->RestartIntercar();
  state.pit_speed = track->PitSpeed();
  state.pit_side[0] = track->PitSide(1);
  state.pit_side[1] = track->PitSide(2);
  for (int i = 0; i < track->StallCount(); ++i) {
    PitStallPlace place{};
    track->GetStallLocOr(&place.location, &place.orientation, i);
    state.stalls.push_back(place);
  }
  return state;
}

PitInfoState PitInfoState::Defaults() { return FromTrack(CurrentTrack()); }

int PitInfoState::StallForCar(int car) const {
  auto scripted = stall_for_car.find(car);
  if (scripted != stall_for_car.end()) return scripted->second;
  if (car < 0 || stalls.empty()) return -1;
  return car % static_cast<int>(stalls.size());
}

PitInfoState& PitInfo() {
  static PitInfoState state;
  return state;
}

PITINFOCallbacks MakePITINFOTable() {
  PitInfo() = PitInfoState::Defaults();
  return PITINFOCallbacks{sizeof(PITINFOCallbacks), BG_CALLBACKS_VERSION,
                          &PitInfoCalcRollingStartTime, &PitInfoGetStallForCar,
                          &PitInfoGetRestartIntercar, &PitInfoGetPitSpeed, &PitInfoGetPitSide,
                          &PitInfoCalcRollingStartLon0, &PitInfoGetFlagOffset,
                          &PitInfoDoesPacecarStartOnTrack, &PitInfoGetPitFrameForCar,
                          &PitInfoGetStallLocOr, &PitInfoGetStallCount};
}

}  // namespace host
