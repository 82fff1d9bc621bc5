// Host module PITINFO (pit-road facts), answering from PitInfo().
#include "host/modules/pitinfo.h"

#include <cstdio>

#include "host/host.h"

namespace host {
namespace {

constexpr int DEFAULT_STALL_COUNT = 48;
constexpr float DEFAULT_STALL_SPACING = 8.0f;   // m
constexpr float DEFAULT_STALL_Z = -30.0f;       // m

void Record(const char* operation) { Host::Instance().calls.Add("PITINFO", operation); }

float PitInfoCalcRollingStartTime(bool) {
  Record("PitInfoCalcRollingStartTime");
  return PitInfo().rolling_start_time;
}

int PitInfoGetStallForCar(int car) {
  Record("PitInfoGetStallForCar");
  auto it = PitInfo().stall_for_car.find(car);
  return it != PitInfo().stall_for_car.end() ? it->second : car;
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

void PitInfoGetPitFrameForCar(PhysFrame* out, int) {
  Record("PitInfoGetPitFrameForCar");
  if (out) *out = PitInfo().pit_frame;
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

PitInfoState PitInfoState::Defaults() {
  PitInfoState state;
  for (int i = 0; i < DEFAULT_STALL_COUNT; ++i)
    state.stalls.push_back({{DEFAULT_STALL_SPACING * static_cast<float>(i), DEFAULT_STALL_Z}, {1.0f, 0.0f}});
  state.pit_frame.m[0][0] = state.pit_frame.m[1][1] = state.pit_frame.m[2][2] = 1.0f;
  return state;
}

PitInfoState& PitInfo() {
  static PitInfoState state = PitInfoState::Defaults();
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
