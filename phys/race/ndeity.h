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
  int32_t place;   // 1-based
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
int DeityGetRollingStartPos(int car);
bool QMIsSingleCarStageFor(int car);
