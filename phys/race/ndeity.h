// Race control as the rest of the library sees it: the facade over the one race-control view
// (g_deity_view), and each car's proxy, its own link to race control. The physics task
// creates the view before any car exists; every car registers in car-number order and keeps
// the proxy it gets; the tick sections and the restart sequence drive the view; drivers,
// cameras, pit roads and the host's queries ask here about flags, laps, places and gaps.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "host/abi/phys_abi.h"
#include "race/deity-events.h"
#include "race/rd.h"

class Car;
class CenterLine;
struct PitStall;

// A car's race record; the first two words are its lap and its place.
struct DeityCarInfo {
  int32_t lap;                 // the last lap event's lap + 1
  int32_t place;               // 1-based
  int32_t finish_place;        // 1-based; 0 until finished
  float cross_time;            // s, official time of the last line crossing
  float last_lap_time;         // s
  float best_lap_time;         // s; 0 until the first lap
  float mean_lap_time;         // s
  int32_t laps_led;
  int32_t start_place;         // rolling_start_pos + 1
  int32_t rolling_start_pos;   // 0-based slot of the rolling start
  uint8_t finished;
  uint8_t finished_stage;
  float stage_time;            // s
  uint8_t in_pit;
  uint8_t pit_open;
  uint16_t black_flag_mask;    // penalty bits
  float pit_time;              // s on pit road
};

// A driver's statement of its pit intention under the yellow flag.
enum : int {
  YFP_UNSTATED = 0,
  YFP_PITTING = 1,
  YFP_NOT_PITTING = 2,
};

// Operations in the order of the interface's slots (the destructor last). The notifications
// of a car race control does not score here (a network car, a non-race car) are dropped, but
// the pit-road status still counts its time on pit road.
class IDeityProxy {
 public:
  virtual int GetCarNumber() const = 0;
  virtual const DeityCarInfo* GetCarInfo() const = 0;
  // The proxy's own follower of the track line, advanced every tick to the car's position.
  virtual CenterLine* GetCenterLine() = 0;
  virtual const PitStall& GetPitStall() const = 0;
  // 15 s of pit-stop time for each penalty bit (1, 2 and 4) that is set.
  virtual float GetPenaltySeconds() const = 0;
  virtual void NotifyIsDNFing(int tick) = 0;
  // Mayhem at the car's present scoring segment.
  virtual void NotifyMayhem(int tick) = 0;
  // Mayhem that brings a caution delay_ticks (> 0) later.
  virtual void NotifyMayhemDelayed(int tick, int delay_ticks) = 0;
  // yfp: YFP_*; request: the pit service asked for (YFP_PITTING only).
  virtual void NotifyPitIntention(int tick, int yfp, const PitTasks* request) = 0;
  // speed: m/s as the car enters or leaves the pit road.
  virtual void NotifyPitStatus(int tick, float speed, bool entering) = 0;
  virtual void NotifyReadyToSYF(int tick, bool ready) = 0;
  // Replay playback: the shown lap and place.
  virtual void SetLapAndPlace(uint16_t lap, uint8_t place) = 0;
  // Puts a stuck car back onto the track at its line position.
  virtual void ResetCarOnTrack() = 0;
  virtual ~IDeityProxy() = default;
};

// ---- Lifecycle and tick ----
void DeityCreate();
IDeityProxy* DeityAddCar(Car* car);
void DeityBegin();
void DeityDestroy();
void DeityBeginTick();
void DeityUpdateCars(int tick);
void DeityEndTick();
void DeityPreReset();
void DeityResetAfterCars();
void DeityFakeResults();
void DeityNotifyRaceMode(int race_mode);

// ---- Queries ----
// The race cars (kinds 80 to 82) registered.
int DeityGetCarCount();
IDeityProxy* DeityGetCarProxy(int car);
IDeityProxy* DeityGetProxyForCar(int car);
bool DeityIsRollingStart();
bool DeityIsYellowFlag();
bool DeityIsGreenFlag();
float DeityGetSecondsToGreenFlag();
float DeityGetSecondsToSkipYellowFlag();
float DeityGetGreenFlagSeconds();
bool DeityIsTimeExpired();
int DeityGetRaceLaps();
int DeityGetLeaderLap();
int DeityGetCarAtPlace(int place);
// The car's 0-based rolling-start slot from its race record; a car race control has not
// registered yet (its placement while it is created) starts from its car number.
int DeityGetRollingStartPos(int car);
void DeityGetGap(DeityGap& out, int car_a, int car_b);
// Laps: minus the laps; time: the seconds; none: 0.
float DeityGapToSeconds(const DeityGap& gap);
// 0 outside a race; else the gap to the car at place 0 in seconds.
float DeityGetGapToLeader(int race_mode, int car);
bool DeityResetCar(Car* car);
// out: lateral offset (m, x) and track distance (m, y) of the rolling-start slot at time 0.
void DeityGetRollingStartSlot(Vec2& out, int slot);

// What a car is told to do while the field follows the pace car.
enum : int {
  YT_OBEY_ACC = 0,           // obey the acceleration only
  YT_OBEY_LAT_AND_ACC = 1,   // obey the lateral position and the acceleration
};
// speed: m/s along the track line; lateral: m; acceleration: m/s^2.
int DeityGetRollingStartTarget(int car, float speed, float& lateral, float& acceleration);

// ---- For the race-control exports ----
struct DeityRaceStatus;
struct DeityLeaderboardEntry;
const DeityRaceStatus& DeityGetStatus();
void DeityGetLeaderboardEntry(DeityLeaderboardEntry& out, int car);
void DeityForceRaceOver();
// The race director has said that the present caution may be skipped (false without a view).
bool DeityCanSkipYellowFlagNow();
// Lays the rolling restart out and skips the rest of the caution; only when it may.
void DeitySkipYellowFlagNow();

// The green flag of a skipped caution's rolling restart, after official time's stop.
constexpr int SKIP_YELLOW_GREEN_TICKS = 599;
