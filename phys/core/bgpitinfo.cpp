#include "core/bgpitinfo.h"

#include <cstring>

#include "core/bgvaluefile.h"
#include "core/math.h"

BRIDGE_DEFINE_TABLE(PITINFO)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoCalcRollingStartTime)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetStallForCar)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetRestartIntercar)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetPitSpeed)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetPitSide)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoCalcRollingStartLon0)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetFlagOffset)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoDoesPacecarStartOnTrack)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetPitFrameForCar)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetStallLocOr)
BRIDGE_DEFINE_SLOT_INSTALLER(PITINFO, PitInfoGetStallCount)

static_assert(sizeof(Vec2) == sizeof(PhysVec2), "the host fills a Vec2 as its PhysVec2");

namespace {

constexpr float NO_FLAG_OFFSET = -1.0f;
constexpr float NO_PIT_SPEED = -1.0f;
constexpr float NO_PIT_SIDE = 0.0f;
constexpr float PIT_SIDE_KNOWN = 0.1f;        // a cached side at least this large is an answer
constexpr float DEFAULT_PIT_SIDE = 1.0f;      // a track without the key

bool PitSideKnown(float side) { return side >= PIT_SIDE_KNOWN || side <= -PIT_SIDE_KNOWN; }

}  // namespace

constinit StallForCarCache g_stall_for_car;
float g_flag_offset = NO_FLAG_OFFSET;
float g_pit_speed = NO_PIT_SPEED;
float g_pit_side[2] = {NO_PIT_SIDE, NO_PIT_SIDE};

// ---- Stall cache -------------------------------------------------------------------------

bool StallForCarCache::HasValidStallForCar(int car) const {
  BG_ASSERT(IsLegalCarIndex(car));
  return m_stall[car] >= 0;
}

void StallForCarCache::SetStallForCar(int car, int stall) {
  BG_ASSERT(IsLegalCarIndex(car));
  m_stall[car] = stall;
}

int StallForCarCache::GetStallForCar(int car) const {
  BG_ASSERT(IsLegalCarIndex(car));
  BG_ASSERT(HasValidStallForCar(car));
  return m_stall[car];
}

// ---- Wrappers ----------------------------------------------------------------------------

int PITINFOPitInfoGetStallForCar(int car) { return BRIDGE_CALL(PITINFO, PitInfoGetStallForCar, car); }

float PITINFOPitInfoGetFlagOffset() {
  if (g_flag_offset < 0.0f) g_flag_offset = BRIDGE_CALL_FLOAT(PITINFO, PitInfoGetFlagOffset);
  return g_flag_offset;
}

float PITINFOPitInfoCalcRollingStartLon0(bool long_intro, float value) {
  return BRIDGE_CALL_FLOAT(PITINFO, PitInfoCalcRollingStartLon0, long_intro, value);
}

bool PITINFOPitInfoDoesPacecarStartOnTrack(bool long_intro) {
  return BRIDGE_CALL(PITINFO, PitInfoDoesPacecarStartOnTrack, long_intro);
}

int PITINFOPitInfoGetStallCount() { return BRIDGE_CALL(PITINFO, PitInfoGetStallCount); }

void PITINFOPitInfoGetStallLocOr(Vec2* location, Vec2* orientation, int stall) {
  PhysVec2 host_location, host_orientation;
  BRIDGE_CALL(PITINFO, PitInfoGetStallLocOr, &host_location, &host_orientation, stall);
  std::memcpy(location, &host_location, sizeof host_location);
  std::memcpy(orientation, &host_orientation, sizeof host_orientation);
}

// ---- Cached facts ------------------------------------------------------------------------

int BGPitInfoGetStallForCar(int car) {
  if (!g_stall_for_car.HasValidStallForCar(car))
    g_stall_for_car.SetStallForCar(car, PITINFOPitInfoGetStallForCar(car));
  return g_stall_for_car.GetStallForCar(car);
}

float BGPitInfoGetPitSpeed() {
  if (g_pit_speed < 0.0f) {
    BGValueTable ai = BGGameGetTrackInfoTable("AI", false);
    g_pit_speed = BGValueTableMustGetReal(ai, "pit_speed") * METRES_PER_SEC_PER_MPH;   // mph -> m/s
  }
  return g_pit_speed;
}

float BGPitInfoGetPitSpeedLimit() { return BGPitInfoGetPitSpeed(); }

float BGPitInfoGetPitSide(int pit_number) {
  if (pit_number == 0) pit_number = 1;
  BG_ASSERT(pit_number == 1 || pit_number == 2);
  float& side = g_pit_side[pit_number - 1];
  if (!PitSideKnown(side)) {
    BGValueTable ai = BGGameGetTrackInfoTable("AI", false);
    side = BGValueTableGetReal(ai, pit_number == 1 ? "pit_side" : "pit_side_2", DEFAULT_PIT_SIDE);
  }
  return side;
}

void BGPitInfoClearCachedData() {
  g_stall_for_car.Clear();
  g_flag_offset = NO_FLAG_OFFSET;
  g_pit_speed = NO_PIT_SPEED;
  g_pit_side[0] = g_pit_side[1] = NO_PIT_SIDE;
}

void BGPitInfoResetCache() { BGPitInfoClearCachedData(); }

PHYS_EXPORT void PitInfoClearCachedData(void) {
  GuardedExport([] { BGPitInfoClearCachedData(); });
}
