// The spotter: the voice that calls traffic, flags, laps and car problems to the player of a
// single-player race. It owns the phrase table, a short queue of phrase ids that the host pulls
// one at a time and plays from its own recordings, the set of cars side by side with the
// player's car and the memories of what it said. Begun after every object exists, reset at
// every restart, stepped by the player's driver each tick; events come from the cars, the
// wheels, the drivers and race control.
//
// The module's sources by job: spotter.cpp (phrase table, queue, requests, begin and end, the
// phrase export), spotter_update.cpp (the per-tick step and the side-by-side calls),
// spotter_events.cpp (laps, car problems, pitting cars, incidents, the crowd).
#pragma once

#include <cstdint>

#include "core/capacity.h"

class Car;
struct SoundHandle;

// Car problems that SpotterReportCarProblem reports.
enum SpotterCarProblem : int {
  SPOTTER_WHEEL_DAMAGED = 0,   // value: the wheel, 0..3 (LF, RF, LR, RR)
  SPOTTER_TIRE_BLOWN = 1,      // value: the wheel
  SPOTTER_ENGINE = 2,          // value 1 rough running, 0 a worse failure
  SPOTTER_RADIATOR = 3,
  SPOTTER_CLUTCH = 5,
  SPOTTER_BRAKES = 6,          // value: the failure in percent
  SPOTTER_GRILLE_DEBRIS = 7,
  SPOTTER_TIRE_LEAK = 8,       // value: the wheel
  SPOTTER_POWER_STEERING = 9,
  SPOTTER_HOST_PHRASE_1 = 10,  // 10..12 pass phrases 50..52 to the host
  SPOTTER_HOST_PHRASE_2 = 11,
  SPOTTER_HOST_PHRASE_3 = 12,
  SPOTTER_RACE_CONTROL = 13,   // value SPOTTER_RACE_CONTROL_WRONG_WAY, else the black flag
  SPOTTER_GO = 14,
  SPOTTER_SILENT_15 = 15,
  SPOTTER_SILENT_16 = 16,
  SPOTTER_PACE_CAR_LEAVING = 17,
  SPOTTER_PACE_CAR_OUT = 18,
  SPOTTER_WRONG_PIT_LANE = 19,
  SPOTTER_SLOW_DOWN = 20,      // over the pit-road speed limit
  SPOTTER_GO_AGAIN = 21,
  SPOTTER_GET_SET = 22,
};
constexpr int SPOTTER_RACE_CONTROL_BLACK_FLAG = 0;
constexpr int SPOTTER_RACE_CONTROL_WRONG_WAY = 4;

// Phrase ids the library names; the rest are only in the table.
enum SpotterPhraseId : int32_t {
  SP_END = 0,   // ends the table
  SP_CAR_LOW = 1,
  SP_CAR_HIGH = 2,
  SP_THREE_WIDE = 3,
  SP_CLEAR_LOW = 4,
  SP_CLEAR_HIGH = 5,
  SP_CLEAR = 6,
  SP_ALL_CLEAR = 7,
  SP_STILL_THERE = 10,
  SP_STAY_LOW = 11,
  SP_STAY_HIGH = 12,
  SP_HOLD_YOUR_LINE = 13,
  SP_GREEN_FLAG = 15,
  SP_CAUTION_FLAG = 16,
  SP_WRONG_PIT_LANE = 19,
  SP_SLOW_DOWN = 20,
  SP_LOW_FUEL = 21,
  SP_WATCH_TIRES = 22,
  SP_ENGINE_BLOWN = 23,
  SP_RADIATOR = 24,
  SP_TIRE_BLOWN = 25,
  SP_BRAKES = 26,
  SP_CLUTCH = 27,
  SP_GRILLE_DEBRIS = 28,
  SP_POWER_STEERING = 29,
  SP_BEST_LAP_EVER = 30,
  SP_YOUR_BEST_LAP = 31,
  SP_LAST_LAP = 32,
  SP_TWO_TO_GO = 33,
  SP_FIVE_TO_GO = 34,
  SP_TEN_TO_GO = 35,
  SP_TWENTY_TO_GO = 36,
  SP_HALF_WAY = 37,
  SP_WON = 38,
  SP_TOP_FIVE = 39,
  SP_TOP_TEN = 40,
  SP_TOP_TWENTY = 41,
  SP_NEXT_TIME = 42,
  SP_DONE_QUALIFYING = 43,
  SP_QUALIFYING_LAP = 44,
  SP_TOOK_LEAD = 45,     // no sound: for the host
  SP_LOST_LEAD = 46,     // no sound: for the host
  SP_PITTING_CAR = 47,
  SP_LEADER_PITTING = 48,
  SP_CAR_IS_PITTING = 49,
  SP_HOST_PHRASE_1 = 50,
  SP_BLACK_FLAG = 53,
  SP_WRONG_WAY = 54,
  SP_GO_GO = 55,
  SP_GET_SET = 56,
  SP_GET_READY = 57,
  SP_PACE_CAR_LEAVING = 59,
  SP_PACE_CAR_OUT = 60,
  SP_WRECK = 62,
  SP_SPIN = 63,
  SP_PRE_FUZZ = 64,      // 64..66: a radio click before a message
  SP_POST_FUZZ = 67,     // 67..69: a radio click after it
  SP_CAR_BASE = 70,      // 70 + car number: the car's painted number
  SP_TURN_BASE = 114,    // 114 + n: " in turn n + 1" on an oval
};
constexpr int SP_FUZZ_VARIANTS = 3;
constexpr int SP_TURN_PHRASES = 4;       // 114..117
constexpr int SP_MAX = 129;              // slots of the phrase table
constexpr int SPOTTER_QUEUE_SLOTS = 16;

struct SpotterPhrase {
  int32_t id;                // SP_END ends the table
  const char* sounds;        // one name, or the oval's and the road course's names
  const char* text;          // a text starting with '*' is not meant to be shown
  float min_repeat;          // s between two accepted requests
  SoundHandle* sound;        // from the sound layer
  float last_time;           // s of physics time of the last accepted request
};

// ---- Lifecycle and player car ----
void SpotterBegin(int player_count);
void SpotterReset();
void SpotterEnd();
// The player's car the spotter watches (from the player's driver at every activation).
void SpotterSetPlayerCar(Car* car);
void SpotterUpdate();

// ---- Requests and the queue ----
// Queues phrase (after car_phrase, before extra; -1 for none) between radio clicks unless the
// phrase was accepted less than its repeat interval ago; false when refused or unknown.
bool SpotterRequestPhrase(int phrase, int car_phrase, int extra_phrase);
void SpotterQueuePhrase(int id);
bool SpotterHasSound(int id);
// The table entry of an id (the first match), or null.
const SpotterPhrase* SpotterFindPhrase(int id);

// ---- Event calls ----
// message: a SpotterCarProblem; car: the car number (negative: no viewport).
void SpotterReportCarProblem(int message, int value, int car);
// Race control recorded a lap of the player's car; lap_seconds: s.
void SpotterNotifyLap(int lap, float lap_seconds);
// A computer car reached pit road for a stop; the next update decides whether to call it.
void SpotterNotifyCarPitting(int car);
// An incident of a car for the oval incident call (kind 0 a spin, else a wreck).
void SpotterReportMayhem(int car, int kind);
// A replay of the player's car plays.
void SpotterStartCheer();

// ---- Shared by the module's sources ----
// Cars side by side with the player's car, by car number; side 0 low (x <= 0), 1 high.
class SpotterSet {
 public:
  SpotterSet();
  ~SpotterSet();
  SpotterSet(const SpotterSet&) = delete;
  SpotterSet& operator=(const SpotterSet&) = delete;

  bool Contains(int car, float* time = nullptr, int* side = nullptr) const;
  void Add(int car, int side, float time);
  void Remove(int car);
  void SetTime(int car, float time);
  void Clear() { m_count = 0; }
  int Count() const { return m_count; }

 private:
  struct Entry {
    int32_t car;
    float time;   // s, physics time the car was last seen beside
    int32_t side;
  };
  int Find(int car) const;

  int32_t m_count = 0;
  Entry* m_list;
};

// The spotter's state between begin and end; SpotterReset restores the per-race part.
struct SpotterState {
  bool enabled = false;          // the race has exactly one local player
  bool begun = false;
  Car* player = nullptr;
  int32_t player_number = -1;
  float volume = 1.0f;
  bool sound_on = true;
  bool oval = true;
  int32_t queue[SPOTTER_QUEUE_SLOTS] = {};
  int32_t queue_count = 0;
  bool queue_drained = false;    // the host's last grab found the queue empty
  float last_intro = 0.0f;       // s, the last opening click
  bool reset_pending = false;
  SoundHandle* cheer_sound = nullptr;
  SpotterSet* proximity_set = nullptr;

  float quiet_time = 0.0f;       // s, last spoke or last had traffic calls barred
  float proximity_time = 0.0f;   // s, traffic calls last became impossible
  float still_there_interval = 10.0f;   // s
  float alongside_time = 0.0f;   // s beside without a traffic call
  bool side_held[2] = {};        // a clear of that side was held back
  float side_held_time[2] = {};  // s
  bool pitting[MAX_CARS] = {};   // cars reported as pitting
  bool pit_call_pending = false;
  int32_t pitting_car = -1;
  bool leader_pitting = false;
  bool green_memory = false;
  float countdown_memory = 1000.0f;   // s to green at the last update
  bool race_over_memory = false;
  int32_t last_place = 0;
  float cheer_time = 0.0f;       // s of crowd cheering left; keeps falling below 0
  float cheer_ramp = 0.0f;       // 0..1
  float low_fuel = 0.0f;         // l, before the wear factor
  int32_t oval_turns = 4;
  int32_t mayhem_car = -1;       // a report is pending while >= 0
  int32_t mayhem_kind = 0;
  float mayhem_lon = 0.0f;       // m along the track
  float mayhem_due = 0.0f;       // s
  float last_report_time = 0.0f; // s, the last accepted incident report
  float best_lap_memory = 0.0f;  // s
  float record_lap = 1000.0f;    // s, "spotter_time_to_beat"
};
extern SpotterState g_spotter;
extern SpotterPhrase g_phrase_list[SP_MAX];

// True with the given chance in percent (random stream of the spotter).
bool SpotterChance(int percent);
// Cheer for `seconds`, or 7 s when negative.
void SpotterSetCheer(float seconds);
// The turn phrase of a distance along the track (m).
int SpotterTurnPhrase(float lon);
bool SpotterCheckSideBySide(float now);
