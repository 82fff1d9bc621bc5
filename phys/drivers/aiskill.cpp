#include "drivers/aiskill.h"

#include "core/bgghost.h"
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/bgvaluefile.h"
#include "core/strfunc.h"
#include "drivers/ai.h"
#include "race/ndeity.h"
#include "sim/physics.h"

namespace {

constexpr int SKILL_LEVELS = 3;   // Easy, Medium, Hard
const char* const SKILL_TABLES[SKILL_LEVELS] = {"AIEasy", "AIMedium", "AIHard"};
const char* const CATCHUP_ROWS[SKILL_LEVELS] = {"Easy", "Medium", "Hard"};
constexpr const char* SKILL_TABLE_SUFFIX = "Sim";
constexpr const char* SERIES_SUFFIX = "Cup";
constexpr const char* CATCHUP_FILE = "catchup.val";
constexpr int SKILL_TABLE_NAME_SIZE = 128;

// Defaults of the skill tables' keys.
constexpr float DEFAULT_SPEED_FACTOR = 1.0f;
constexpr float DEFAULT_SKILL_RANGE = 0.02f;
constexpr float DEFAULT_MAX_ADJUSTED_SKILL = 1.05f;
constexpr float DEFAULT_DRAFT_SKILL_F = 1.0f;
// Beyond the Hard table the field's spread closes toward this speed factor range.
constexpr float EXTRAPOLATED_SKILL_RANGE = 0.001f;
// Lap-time variation (fractions) of the best car and its growth toward the worst, per level.
constexpr float VARIANCE[SKILL_LEVELS] = {0.004f, 0.004f, 0.002f};
constexpr float VARIANCE_RANGE[SKILL_LEVELS] = {0.001f, 0.001f, 0.0005f};

// The custom strength's scale: value(x) = (x - 85) / 20; 100 is the Hard table.
constexpr float CUSTOM_ZERO = 85.0f;
constexpr float CUSTOM_SPAN = 20.0f;
constexpr float CUSTOM_HARD = 100.0f;
constexpr float CUSTOM_EASY_VALUE = 0.1f;
constexpr int STRENGTH_CUSTOM = 5;

// Rank offsets: the first pass orders the field, the second shuffles it a little again.
constexpr int FIRST_RANK_SKEW = 14;
constexpr int SECOND_RANK_SKEW = 7;

// A catch-up gap at or above this (s) means the player is too far behind to matter.
constexpr float CATCHUP_NO_GAP = 1000.0f;

struct CatchupSettings {
  float begin_t;        // s of gap where the slow-down begins
  float effect_t;       // s over which it reaches its full effect
  float speed_factor;   // the field's speed factor at full effect (at most 1)
  float compare_cars;   // compare_car_pct x the number of real cars
};

struct CatchupState {
  CatchupSettings settings;
  int compare_places;   // places, from the last, that count toward the compare car
  bool active;
  float factor;         // 1 when inactive
};

AICarSkill g_skill[MAX_CARS] = {};
AICarSkill g_default_skill = {};
PerSkillVars g_skill_vars = {};
float g_reference_lap_time = 0.0f;   // s
CatchupState g_catchup = {};

// The track's skill table of that name with the series suffix, else without it.
BGValueTable SkillTable(const char* name) {
  char buffer[SKILL_TABLE_NAME_SIZE];
  StringNPrintf(buffer, sizeof buffer, "%s%s%s", name, SKILL_TABLE_SUFFIX, SERIES_SUFFIX);
  BGValueTable table = BGGameGetTrackInfoTable(buffer, true);
  if (table == nullptr) {
    BGLog("AI: Warning: Track does not have skill table \"%s\"", buffer);
    StringNPrintf(buffer, sizeof buffer, "%s%s", name, SKILL_TABLE_SUFFIX);
    table = BGGameGetTrackInfoTable(buffer, true);
    if (table == nullptr) BGPanic("no ai skill \"%s\" for this track", buffer);
  }
  for (const char* key : {"speed_factor", "skill_range"}) {
    if (!BGValueTableHasValue(table, key))
      BGLog("AI: Warning: table \"%s\" has no element \"%s\"", buffer, key);
  }
  return table;
}

struct SkillTableValues {
  float speed_factor, skill_range, max_adjusted_skill, draft_skill_f;
};

SkillTableValues ReadSkillTable(const char* name) {
  BGValueTable table = SkillTable(name);
  return {BGValueTableGetReal(table, "speed_factor", DEFAULT_SPEED_FACTOR),
          BGValueTableGetReal(table, "skill_range", DEFAULT_SKILL_RANGE),
          BGValueTableGetReal(table, "max_adjusted_skill", DEFAULT_MAX_ADJUSTED_SKILL),
          BGValueTableGetReal(table, "draft_skill_f", DEFAULT_DRAFT_SKILL_F)};
}

struct RankedCar {
  int car_idx;
  int number;
  int rank;
};

int CompareRank(const void* a, const void* b) {
  return CompareInt(static_cast<const RankedCar*>(a)->rank, static_cast<const RankedCar*>(b)->rank);
}

CatchupSettings ReadCatchupRow(BGValueFile file, const char* name, int n) {
  BGValueTable table = BGValueFileMustGetTable(file, name);
  return {BGValueTableMustGetReal(table, "begin_t"), BGValueTableMustGetReal(table, "effect_t"),
          BGValueTableMustGetReal(table, "speed_factor"),
          BGValueTableMustGetReal(table, "compare_car_pct") * static_cast<float>(n)};
}

// s from the player back to the other car: the difference of their time on pit road, and the
// race-control gap between them (whole laps at car 0's lap time); 0 without a gap.
float CatchupGap(int player, int other) {
  const DeityCarInfo* mine = DeityGetCarProxy(player)->GetCarInfo();
  const DeityCarInfo* theirs = DeityGetCarProxy(other)->GetCarInfo();
  float gap =
      mine->pit_time >= 0.0f && theirs->pit_time >= 0.0f ? theirs->pit_time - mine->pit_time : 0.0f;
  DeityGap deity_gap;
  DeityGetGap(deity_gap, player, other);
  switch (deity_gap.kind) {
    case DeityGap::LAPS: return gap + static_cast<float>(deity_gap.laps) * AIRollLapTime(0);
    case DeityGap::TIME: return gap + deity_gap.time.GetSeconds();
    case DeityGap::NONE: return 0.0f;
    default: BG_ASSERT(0); return 0.0f;
  }
}

}  // namespace

// ---- Strength and skill values ----

const char* AIStrengthDescribe(char* buffer, int size, int strength, int custom) {
  static const char* const NAMES[] = {"Easy", "Easy/Intermediate", "Intermediate",
                                      "Intermediate/Hard", "Hard"};
  if (strength >= 0 && strength < ARRAY_N(NAMES)) {
    StringCopy(buffer, NAMES[strength], size);
  } else if (strength == STRENGTH_CUSTOM) {
    StringNPrintf(buffer, size, "custom(%d)", custom);
  } else {
    // The host may hand any number; describing it must not stop the race.
    StringNPrintf(buffer, size, "unknown(%d)", strength);
  }
  return buffer;
}

void AIStrengthToLevel(int strength, int custom, int* level, float* fraction) {
  static const int LEVELS[] = {0, 0, 0, 1, 1};
  static const float FRACTIONS[] = {0.0f, 0.5f, 1.0f, 0.5f, 1.0f};
  if (strength >= 0 && strength < ARRAY_N(LEVELS)) {
    *level = LEVELS[strength];
    *fraction = FRACTIONS[strength];
    return;
  }
  if (strength == STRENGTH_CUSTOM) {
    const auto value = [](float x) { return (x - CUSTOM_ZERO) / CUSTOM_SPAN; };
    const float b = value(CUSTOM_HARD);
    const float c = Lerp(CUSTOM_EASY_VALUE, b, 0.5f);
    const float d = value(static_cast<float>(custom));
    if (c > d) {
      *level = 0;
      *fraction = (d - CUSTOM_EASY_VALUE) / (c - CUSTOM_EASY_VALUE);
    } else {
      *level = 1;
      *fraction = (d - c) / (b - c);
    }
    return;
  }
  BGLog("Unrecognized AI Strength %d", strength);
  *level = 0;
  *fraction = 0.0f;
}

PerSkillVars AIBuildSkillVars(int level, float fraction) {
  BG_ASSERT_TEXT((level & ~1) == 0, "(emh&~1) == 0");
  const SkillTableValues a = ReadSkillTable(SKILL_TABLES[level]);
  const SkillTableValues b = ReadSkillTable(SKILL_TABLES[level + 1]);
  PerSkillVars vars;
  vars.speed_factor = Lerp(a.speed_factor, b.speed_factor, fraction);
  vars.skill_range = Lerp(a.skill_range, b.skill_range, fraction);
  vars.max_adjusted_skill = Lerp(a.max_adjusted_skill, b.max_adjusted_skill, fraction);
  vars.draft_skill_f = Lerp(a.draft_skill_f, b.draft_skill_f, fraction);
  if (fraction > 1.0f)
    vars.skill_range = LerpClamped(b.skill_range, EXTRAPOLATED_SKILL_RANGE, fraction - 1.0f);
  vars.variance = LerpClamped(VARIANCE[level], VARIANCE[level + 1], fraction);
  vars.variance_range = LerpClamped(VARIANCE_RANGE[level], VARIANCE_RANGE[level + 1], fraction);
  return vars;
}

int AIRandomSkew(int a) {
  const int r = BGRandomRange(RANDOM_STREAM_RACE, -a, a);
  const float shrunk = static_cast<float>(r) * static_cast<float>(r) / static_cast<float>(a);
  return r < 0 ? -RoundToInt(shrunk) : RoundToInt(shrunk);
}

// ---- The set-up ----

void AIInitSkills(const EntryList* entries, int strength, int custom, int n) {
  int level = 0;
  float fraction = 0.0f;
  AIStrengthToLevel(strength, custom, &level, &fraction);
  AICatchupInit(level, n, fraction);
  g_skill_vars = AIBuildSkillVars(level, fraction);
  const PerSkillVars& v = g_skill_vars;

  g_reference_lap_time = GHOSTGhostGetLineTime();
  g_default_skill = AICarSkill{v.speed_factor, v.speed_factor,
                               g_reference_lap_time / v.speed_factor, -v.variance, v.variance};
  char description[32];
  BGLog("skill: %f->%f [%s]", v.speed_factor, v.speed_factor - v.skill_range,
        AIStrengthDescribe(description, sizeof description, strength, custom));

  DriverRankLoader ranking;
  ranking.Load();
  SimpleArray<RankedCar, MAX_CARS> order("AIInitSkills/order");
  for (int i = 0; i < n; ++i) {
    const int skew = AIRandomSkew(FIRST_RANK_SKEW);
    order.Add(RankedCar{i, entries->car[i].GetDisplayNumber(), ranking.GetRank(i) + skew});
  }
  // The first order gives the early pace; a second, slightly shuffled one the late pace and
  // the lap-time variation, which grows toward the back of the field.
  order.Sort(&CompareRank);
  const float last = static_cast<float>(IntMax(n - 1, 1));
  for (int j = 0; j < order.Count(); ++j)
    g_skill[order[j].car_idx].initial_factor =
        v.speed_factor - (static_cast<float>(j) / last) * v.skill_range;
  for (int j = 0; j < order.Count(); ++j) order[j].rank += AIRandomSkew(SECOND_RANK_SKEW);
  order.Sort(&CompareRank);
  for (int j = 0; j < order.Count(); ++j) {
    AICarSkill& skill = g_skill[order[j].car_idx];
    const float f = static_cast<float>(j) / last;
    skill.factor = v.speed_factor - f * v.skill_range;
    skill.variance_low = -v.variance - f * v.variance_range;
    skill.variance_high = v.variance + f * v.variance_range;
  }
  for (int i = 0; i < n; ++i) g_skill[i].lap_time = g_reference_lap_time / g_skill[i].factor;

  AIStartPowerInit();
  AIApplyScenarioFactor();
}

AICarSkill* AIGetCarSkill(int car) {
  AIRequireBegun();
  if (car == AI_DEFAULT_SKILL_CAR) return &g_default_skill;
  BG_ASSERT_TEXT(car >= 0 && car < AIGetNumRealCars(), "car >= 0 && car < g_num_real_cars");
  return &g_skill[car];
}

float AIGetTargetLapTime(int car) { return AIGetCarSkill(car)->lap_time; }

float AIRollLapTime(int car) {
  const AICarSkill* skill = AIGetCarSkill(car);
  return skill->lap_time *
         (1.0f + BGRandomFloat(RANDOM_STREAM_RACE, skill->variance_low, skill->variance_high));
}

float AIRollLapTimeInt(int car) { return AIRollLapTime(car); }

void AISetCarSpeedFactor(int car, float factor) {
  BG_ASSERT(car >= 0 && car < MAX_CARS);
  g_skill[car].initial_factor = factor;
  g_skill[car].factor = factor;
  g_skill[car].lap_time = g_reference_lap_time / factor;
}

const PerSkillVars& AIGetSkillVars() { return g_skill_vars; }

float AIGetReferenceLapTime() { return g_reference_lap_time; }

// ---- Ranking ----

const char* DriverRankKey(int track_type) {
  switch (track_type) {
    case TT_SUPERSPEEDWAY: return "super_speedway_rank";
    case TT_ROAD_COURSE: return "road_course_rank";
    case TT_SHORT: return "short_course_rank";
    case TT_INTERMEDIATE: return "speedway_rank";
    default: BG_ASSERT(0); return "";
  }
}

void DriverRankLoader::Load() {
  const char* key = DriverRankKey(PhysTaskGetTrackType());
  char name[SKILL_TABLE_NAME_SIZE];
  StringNPrintf(name, sizeof name, "%s.val", SERIES_SUFFIX);
  BGValueFile file = BGValueFileMustOpen(name);
  for (int index = 0; m_list.CanAdd(1); ++index) {
    BGValueTable table = BGValueFileGetTableByIndex(file, index);
    if (table == nullptr) break;
    if (!BGValueTableHasValue(table, "number")) continue;
    m_list.Add(Record{BGValueTableMustGetInt(table, "car_idx"),
                      BGValueTableMustGetInt(table, "number"), BGValueTableMustGetInt(table, key)});
  }
  BGValueFileForget(file);
}

int DriverRankLoader::GetRank(int car) const {
  for (int i = 0; i < m_list.Count(); ++i)
    if (m_list[i].car_idx == car) return m_list[i].rank;
  return NO_RANK;
}

// ---- Catch-up ----

void AICatchupInit(int level, int n, float fraction) {
  BG_ASSERT_TEXT(ARRAY_N(CATCHUP_ROWS) == SKILL_LEVELS, "ARRAY_N(tab) == max_n");
  BGValueFile file = BGValueFileMustOpen(CATCHUP_FILE);
  const CatchupSettings a = ReadCatchupRow(file, CATCHUP_ROWS[level], n);
  const CatchupSettings b = ReadCatchupRow(file, CATCHUP_ROWS[level + 1], n);
  BGValueFileForget(file);
  CatchupSettings& s = g_catchup.settings;
  s.begin_t = Lerp(a.begin_t, b.begin_t, fraction);
  s.effect_t = Lerp(a.effect_t, b.effect_t, fraction);
  s.speed_factor = Min(Lerp(a.speed_factor, b.speed_factor, fraction), 1.0f);
  s.compare_cars = Lerp(a.compare_cars, b.compare_cars, fraction);
  // With a single real car there is no other car to compare with; one place keeps the walk
  // meaningful instead of clamping into an empty range.
  g_catchup.compare_places = IntMax(1, IntMin(RoundToInt(s.compare_cars), n - 1));
}

void AICatchupReset() {
  g_catchup.active = false;
  g_catchup.factor = 1.0f;
}

void AIUpdateCatchup() {
  AICatchupReset();
  if (PhysicsGetRaceMode() != RM_RACE) return;
  const int player = PhysTaskGetPlayerCar(0);
  if (player < 0 || player >= MAX_CARS) return;
  int compare = -1;
  const int count = DeityGetCarCount();
  for (int k = 0, place = count - 1; k < g_catchup.compare_places && place >= 0; ++k, --place) {
    const int car = DeityGetCarAtPlace(place);
    if (!DeityGetCarProxy(car)->GetCarInfo()->in_pit) compare = car;
  }
  if (compare < 0) return;
  if (DeityGetCarProxy(compare)->GetCarInfo()->place >=
      DeityGetCarProxy(player)->GetCarInfo()->place)
    return;
  const float gap = CatchupGap(player, compare);
  g_catchup.active = gap < CATCHUP_NO_GAP;
  if (!g_catchup.active) return;
  const CatchupSettings& s = g_catchup.settings;
  g_catchup.factor = Remap(s.begin_t, s.begin_t + s.effect_t, 1.0f, s.speed_factor, gap);
}

float AIGetCatchupFactor() { return g_catchup.factor; }
bool AICatchupIsActive() { return g_catchup.active; }
int AICatchupComparePlaces() { return g_catchup.compare_places; }
