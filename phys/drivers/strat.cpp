#include "drivers/strat.h"

#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "sim/phystask.h"

namespace {

constexpr float HALF_CAN = 41.69f / 2.0f;        // l
constexpr float FUEL_FLOW = 6.4051003f;          // l/s
constexpr float TWO_TYRES_TIME = 8.5f;           // s at least
constexpr float FOUR_TYRES_TIME = 16.0f;         // s at least
constexpr float TYRE_VALUE = 30.0f;              // the four tyre words of the record
constexpr float MUST_FUEL_LAPS = 1.1f;
constexpr float GREEN_PIT_LAPS = 2.2f;
constexpr int YELLOW_PIT_LAPS = 6;
constexpr float LAST_LAPS = 6.0f;
constexpr float MIN_DELAY = 1.1f;
constexpr float MAX_DELAY = 6.0f;
constexpr int MAX_HALF_CANS = 4;
constexpr int TAG_SIZE = 32;

enum FuelCode : int { FUEL_2_CANS = 2, FUEL_1_5_CANS = 3, FUEL_1_CAN = 4, FUEL_0_5_CANS = 5 };
enum TyreCode : int { TYRES_FOUR = 0, TYRES_TWO = 1, TYRES_NONE = 2 };
enum RepairCode : int { REPAIR = 0, NO_REPAIR = 1 };

const char* FuelText(int code) {
  switch (code) {
    case FUEL_2_CANS: return "2 CANS";
    case FUEL_1_5_CANS: return "1.5 CANS";
    case FUEL_1_CAN: return "1 CAN";
    case FUEL_0_5_CANS: return "0.5 CANS";
    default: return "0 CANS";
  }
}

const char* TyreText(int code) {
  switch (code) {
    case TYRES_FOUR: return "FOUR";
    case TYRES_TWO: return "TWO";
    default: return "NONE";
  }
}

int FuelCodeOfHalfCans(int half_cans) {
  switch (half_cans) {
    case 1: return FUEL_0_5_CANS;
    case 2: return FUEL_1_CAN;
    case 3: return FUEL_1_5_CANS;
    case 4: return FUEL_2_CANS;
    default: BG_ASSERT(0); return FUEL_2_CANS;
  }
}

}  // namespace

void StratRandomDelay(float* out) {
  *out = BGRandomFloat(RANDOM_STREAM_RACE, MIN_DELAY, MAX_DELAY);
}

int StratDecide(float margin, PitTasks* out, const StratStats& stat, const char* reason,
                bool quiet) {
  MemZero(out, sizeof *out);
  out->cross_weight = UnsetFloat();
  for (float& pressure : out->tyre_pressure) pressure = TYRE_VALUE;
  if (stat.race_laps <= 0.0f) return STRAT_NO_STOP;
  char tag[TAG_SIZE] = "";
  if (!quiet) {
    char car[16];
    CarTag(stat.car, car, sizeof car);
    StringCopy(tag, car, sizeof tag);
    StringCat(tag, "-", sizeof tag);
    StringCat(tag, reason, sizeof tag);
  }
  bool must = false;
  bool should = false;
  const float full_tank_laps = stat.fuel_capacity / stat.fuel_per_lap;
  if (full_tank_laps <= stat.race_laps) {
    const float pit_laps =
        stat.under_yellow
            ? static_cast<float>(IntMin(YELLOW_PIT_LAPS, static_cast<int>(stat.race_laps) + 1))
            : GREEN_PIT_LAPS;
    must = stat.fuel_laps < MUST_FUEL_LAPS;
    should = must || pit_laps > stat.fuel_laps || pit_laps > stat.tire_laps;
    if (should) {
      out->pf = FUEL_2_CANS;
      out->tyre_change = TYRES_FOUR;
    }
    out->no_repair = REPAIR;
  } else if (stat.race_laps > stat.fuel_laps) {
    const float pit_laps = stat.race_laps < LAST_LAPS ? margin : MUST_FUEL_LAPS;
    if (stat.fuel_laps < pit_laps || stat.under_yellow) {
      if (!quiet) {
        if (stat.fuel_laps >= pit_laps && stat.under_yellow)
          BGLog("strat[%s]: pitting under yellow with kv's fix", tag);
        BGLog("strat[%s]: (%6.1f fuel laps < %6.1f pit laps), %6.1f race laps remain", tag,
              stat.fuel_laps, pit_laps, stat.race_laps);
      }
      const int half_cans =
          IntClamp(static_cast<int>(stat.fuel_per_lap * (stat.race_laps - stat.fuel_laps + 1.0f) /
                                    HALF_CAN) +
                       1,
                   1, MAX_HALF_CANS);
      BG_ASSERT_TEXT(stat.laptime > .01f, "stat.laptime > .01f");
      const float t_new = stat.race_laps * stat.laptime;
      const float t_worn = t_new / stat.tire_factor;
      const float t_two = (t_new + t_worn) * 0.5f;
      const float t_fuel = static_cast<float>(half_cans) * HALF_CAN / FUEL_FLOW;
      const float no_tyres = t_fuel + t_worn;
      const float two_tyres = Max(TWO_TYRES_TIME, t_fuel) + t_two;
      const float four_tyres = Max(FOUR_TYRES_TIME, t_fuel) + t_new;
      const bool oval = !PhysTaskIsRoadCourse();
      if (no_tyres > four_tyres) {
        out->tyre_change = oval && four_tyres > two_tyres ? TYRES_TWO : TYRES_FOUR;
      } else {
        out->tyre_change = oval && no_tyres > two_tyres ? TYRES_TWO : TYRES_NONE;
      }
      out->pf = FuelCodeOfHalfCans(half_cans);
      out->no_repair = NO_REPAIR;
      must = stat.fuel_laps < MUST_FUEL_LAPS;
      should = true;
    }
  }
  const int answer = must ? STRAT_MUST : should ? STRAT_SHOULD : STRAT_NO_STOP;
  if (!quiet && answer != STRAT_NO_STOP) {
    BGLog("strat[%s]: %s pit (%s | %s | %s)", tag, must ? "MUST" : "SHOULD", FuelText(out->pf),
          TyreText(out->tyre_change), out->no_repair == REPAIR ? "REPAIR" : "NO REPAIR");
  }
  return answer;
}
