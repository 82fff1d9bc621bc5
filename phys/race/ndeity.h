// Race control as the rest of the library sees it: the facade over the one race director's
// view (g_deity_view), and each car's proxy, its own link to race control. The physics task
// creates the view before any car exists; every car registers in car-number order and keeps
// the proxy it gets; the tick sections and the restart sequence drive the view.
#pragma once

#include <cstdint>

#include "core/math.h"

class Car;
class CenterLine;

enum RaceFlag : int32_t {
  RF_YELLOW_ROLLING_START = 0,
  RF_YELLOW_STAGE = 1,
  RF_YELLOW_MAYHEM = 2,
  RF_YELLOW_END_OF_RACE = 3,
  RF_GREEN = 4,
};

// A car's race record; the first two words are its lap and its place.
struct DeityCarInfo {
  int32_t lap;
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
  uint16_t black_flag_mask;
  float pit_time;              // s on pit road
};

class IDeityProxy {
 public:
  virtual ~IDeityProxy() = default;
  virtual const DeityCarInfo* GetCarInfo() const = 0;
  // The proxy's own follower of the track line, advanced every tick to the car's position.
  virtual CenterLine* GetCenterLine() = 0;
  virtual float GetPenaltySeconds() const = 0;
  virtual void SetLapAndPlace(uint16_t lap, uint8_t place) = 0;
  virtual void ResetCarOnTrack() = 0;
};

// The race director's status that the facade's queries read.
struct DeityStatus {
  RaceFlag flag;
  int32_t gf_tick;        // tick of the green flag
  int32_t syf_tick;       // tick at which a stage or mayhem caution may be skipped
  bool time_expired;
};

// The race director as the facade drives it; one view per race, owning one proxy per car.
class IDeityView {
 public:
  virtual ~IDeityView() = default;
  // Registers the car (car numbers 0, 1, 2 ... without gaps) and returns its proxy.
  virtual IDeityProxy* AddCar(Car* car) = 0;
  virtual void Begin() = 0;
  virtual IDeityProxy* GetCarProxy(int car) = 0;
  virtual void BeginTick() = 0;
  virtual void UpdateCars(int tick) = 0;
  virtual void EndTick() = 0;
  // The merged official events reach the race director.
  virtual void DeliverEvents() = 0;
  // Every local race car's events of the tick, then its affirmation, into the generator chain.
  virtual void FlushCars(int tick) = 0;
  virtual void PreReset() = 0;
  virtual void ResetAfterCars() = 0;
  virtual void FakeResults() = 0;
  virtual void NotifyRaceMode(int race_mode) = 0;
  virtual const DeityStatus& GetStatus() const = 0;
};

void DeityCreate();
IDeityProxy* DeityAddCar(Car* car);
void DeityBegin();
void DeityDestroy();
// The race cars (kinds 80 to 82) registered.
int DeityGetCarCount();
IDeityProxy* DeityGetCarProxy(int car);
void DeityResetCar(Car* car);
void DeityBeginTick();
void DeityUpdateCars(int tick);
// The end of the tick: every car's events flushed for this tick and delivered.
void DeityEndTick();
void DeityPreReset();
void DeityResetAfterCars();
void DeityFakeResults();
bool DeityIsYellowFlag();
bool DeityIsTimeExpired();
void DeityNotifyRaceMode(int race_mode);
float DeityGetSecondsToGreenFlag();
float DeityGetSecondsToSkipYellowFlag();
// out: lateral offset (m, x) and track distance (m, y) of the rolling-start slot at time 0.
void DeityGetRollingStartSlot(Vec2& out, int slot);
// The car's 0-based rolling-start slot from its race record; a car race control has not
// registered yet (its placement while it is created) starts from its car number.
int DeityGetRollingStartPos(int car);
bool QMIsSingleCarStageFor(int car);

// ---- The rolling-start layout ----
// The rolling-start layout: where each pace-line slot lies as the field follows the pace car
// toward the green flag. Two lanes of slots, even slots on lane 0 and odd ones on lane 2, rows
// one car length plus a gap apart, the whole field advancing at pit speed to reach the green-
// flag longitude at the green time. Laid out by race control from the utility centerline, the
// pit speed, the host's flag offset and the track's "AI" table; read by grid placement.

class IdealLine;
// The car length the slots are spaced by (m).
constexpr float ROLLING_START_CAR_LENGTH = 5.334f;

struct RollingStart {
  float m_pace_speed;   // m/s, the pit speed limit
  float m_lon0;         // m along the loop: slot 0 at the green flag
  float m_green_time;   // s from the layout clock's start to the green flag
  float m_lat_even;     // m, lateral offset of even slots (lane 0)
  float m_lat_odd;      // m, lateral offset of odd slots (lane 2)
  float m_car_length;   // m
  float m_intercar;     // m, gap between rows
  float m_odd_offset;   // m, added to the distance of odd slots (negative: further back)
  bool m_valid;         // false until laid out

  // Fills every field from the track and its tables, green time = green_seconds.
  void Layout(const IdealLine& utility_line, float green_seconds);
  // {lateral (m, x), track distance (m, y)} of the slot t seconds after the layout clock
  // started. No wrap at the track's length is applied. Fatal before the first layout.
  Vec2 GetSlotPosition(int slot, float t) const;
};
