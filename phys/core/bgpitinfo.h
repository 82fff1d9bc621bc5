// Bridge to the host's PITINFO module (pit-road and rolling-start facts): the library's copy of
// its callback table, the installers, the wrappers, and the pit-information caches (each car's
// stall, the flag offset, and the pit speed and pit-road sides read from the track's "AI"
// table). Grid placement, pit roads, the AI, race control and the cameras read them here.
#pragma once

#include "core/exportutil.h"

struct Vec2;

BRIDGE_DECLARE_TABLE(PITINFO);

// Each car's stall as the host gave it; a negative entry is not known yet.
class StallForCarCache {
 public:
  static constexpr int CAPACITY = 64;   // car numbers 0..63

  constexpr StallForCarCache() : m_stall{} { Clear(); }
  constexpr void Clear() {
    for (int& stall : m_stall) stall = NO_STALL;
  }
  static constexpr bool IsLegalCarIndex(int car) { return car >= 0 && car < CAPACITY; }
  bool HasValidStallForCar(int car) const;   // asserts the index
  void SetStallForCar(int car, int stall);   // checks only the index
  int GetStallForCar(int car) const;         // asserts the index and a valid stall

 private:
  static constexpr int NO_STALL = -1;
  int m_stall[CAPACITY];
};

extern StallForCarCache g_stall_for_car;
extern float g_flag_offset;   // m; negative: not known yet
extern float g_pit_speed;     // m/s; negative: not known yet
extern float g_pit_side[2];   // pit roads 1 and 2; |side| < 0.1: not known yet

// Wrappers of the host's operations that the library calls.
int PITINFOPitInfoGetStallForCar(int car);
float PITINFOPitInfoGetFlagOffset();   // cached
float PITINFOPitInfoCalcRollingStartLon0(bool long_intro, float value);
bool PITINFOPitInfoDoesPacecarStartOnTrack(bool long_intro);
int PITINFOPitInfoGetStallCount();
void PITINFOPitInfoGetStallLocOr(Vec2* location, Vec2* orientation, int stall);

// The car's stall, asked from the host at most once per car between clears.
int BGPitInfoGetStallForCar(int car);
// The pit-road speed limit, m/s, from the track's "AI" table.
float BGPitInfoGetPitSpeed();
float BGPitInfoGetPitSpeedLimit();
// The side factor of pit road 1 or 2 (0 counts as 1): lateral offsets are multiplied by it.
float BGPitInfoGetPitSide(int pit_number);

// Puts every cache back to "not known".
void BGPitInfoClearCachedData();
// The heap's start calls this to clear the caches.
void BGPitInfoResetCache();
