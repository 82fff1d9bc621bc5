// The computer cars' pace: each car's skill record (its target lap time and how much a lap may
// vary), built from the chosen AI strength, the track's skill tables and the drivers' ranking,
// and the race-wide catch-up factor that slows the field while the player falls behind. The AI
// manager runs the set-up at its begin and when the host reloads the skill, and the catch-up
// update every 8th tick; the drivers, qualifying and race control read the results.
#pragma once

#include "core/sarray.h"
#include "sim/phystask.h"

// One car's pace. The factor is a speed factor: above 1 is faster than the reference line.
struct AICarSkill {
  float initial_factor;   // from the first ranking pass: the driver's early-race pace
  float factor;           // in use: the late-race pace
  float lap_time;         // s, reference lap time / factor
  float variance_low;     // fraction, negative: the fastest random lap
  float variance_high;    // fraction: the slowest random lap
};

// The car number that selects the default record (the field's mean pace).
constexpr int AI_DEFAULT_SKILL_CAR = 0x3FFFFFFF;

// The skill values of the chosen strength, interpolated between two skill tables.
struct PerSkillVars {
  float speed_factor;         // of the best car
  float skill_range;          // the worst car is this much slower (speed factor)
  float max_adjusted_skill;   // upper bound of the drivers' adjusted speed factor
  float draft_skill_f;        // speed factor gained in a full draft
  float variance;             // fraction of the lap time, best car
  float variance_range;       // added to the variance toward the worst car
};

// The whole set-up for the first n entries: catch-up settings, skill values, the reference
// lap time, every car's record and the start-power values.
void AIInitSkills(const EntryList* entries, int strength, int custom, int n);

// The car's record (the default one for AI_DEFAULT_SKILL_CAR); asserts that the AI manager
// has begun and that the car is one of the real cars.
AICarSkill* AIGetCarSkill(int car);
float AIGetTargetLapTime(int car);   // s
// The target lap time with a fresh random variation (s): for lap-time estimates.
float AIRollLapTime(int car);
float AIRollLapTimeInt(int car);
// A scenario's pace for one car: both factors, and the lap time from them.
void AISetCarSpeedFactor(int car, float factor);
const PerSkillVars& AIGetSkillVars();
float AIGetReferenceLapTime();   // s, of the track's recorded driving line

// "Easy" .. "Hard" for strengths 0..4, "custom(N)" for 5; any other strength "unknown(N)".
const char* AIStrengthDescribe(char* buffer, int size, int strength, int custom);
// The pair of skill tables (0: Easy and Medium, 1: Medium and Hard) and the fraction between
// them; the custom fraction is not clamped. An unknown strength is logged and gives (0, 0).
void AIStrengthToLevel(int strength, int custom, int* level, float* fraction);
PerSkillVars AIBuildSkillVars(int level, float fraction);
// A random rank offset in -a..a whose small draws shrink toward 0.
int AIRandomSkew(int a);

// ---- Ranking ----
// The drivers' ranking from the ranking value file, kept only during the skill set-up.
class DriverRankLoader {
 public:
  static constexpr int NO_RANK = 1000000;
  static constexpr int CAPACITY = 256;

  DriverRankLoader() : m_list("DriverRankLoader/m_list") {}
  // Reads every table with a "number" from the file, with the rank key of the track type.
  void Load();
  // The rank of the first record for the car (its index in the field), NO_RANK without one.
  int GetRank(int car) const;
  int Count() const { return m_list.Count(); }

  struct Record {
    int car_idx;
    int number;
    int rank;
  };

 private:
  SimpleArray<Record, CAPACITY> m_list;
};
// The ranking value file's key for a track type ("speedway_rank" ...); fatal for another type.
const char* DriverRankKey(int track_type);

// ---- Catch-up ----
// Catch-up settings for the strength: rows Easy, Medium and Hard of "catchup.val" blended.
void AICatchupInit(int level, int n, float fraction);
// Inactive, factor 1 (every restart and the manager's begin).
void AICatchupReset();
// Every 8th tick: the factor from the player's gap to the frontmost of the last cars.
void AIUpdateCatchup();
float AIGetCatchupFactor();
bool AICatchupIsActive();
// The places that count toward the compare car (at least 1).
int AICatchupComparePlaces();
