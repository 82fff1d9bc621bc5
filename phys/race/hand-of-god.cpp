#include "race/hand-of-god.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgrandom.h"
#include "core/math.h"

namespace {

constexpr int EVENT_COUNT = 100;
constexpr uint8_t EVENT_YELLOW = 1;
constexpr uint8_t EVENT_DNF = 2;
constexpr uint8_t EVENT_CRASH = 4;

constexpr float MAX_WEAR_FACTOR = 4.0f;
constexpr float TICKS_PER_SECOND = 59.94f;
constexpr float SECONDS_PER_MINUTE = 60.0f;
// Both countdown bounds are a tenth of the ticks their figures give.
constexpr int COUNTDOWN_DIVISOR = 10;
constexpr int COUNTDOWN_HELD = -1;
// A chance of an incident on one tick in ten of those its countdown is due.
constexpr int SMITE_DRAW_RANGE = 10;
constexpr int SMITE_DRAW_HIT = 3;

// Spacing of the incident kinds in the table, in entries.
constexpr int YELLOW_LEAST_GAP = 3;
constexpr float YELLOW_SPREAD = 16.0f;   // entries, over the yellow factor
constexpr int DNF_LEAST_GAP = 4;         // i - last > 3
constexpr float DNF_SPREAD = 6.0f;       // one in this over the dnf factor
constexpr int CRASH_LEAST_GAP = 11;      // i - last > 10
constexpr int CRASH_ONE_IN = 10;

class HandOfGod final : public IHandOfGod {
 public:
  HandOfGod(BGValueTable table, float wear_factor, float laps_per_tank, float lap_seconds);

  void Reset(bool disabled, bool yellows_disabled) override;
  void Tick() override;
  void Reschedule() override;
  bool ShouldSmiteCar(bool* yellow, bool* dnf) override;
  void DumpSmitings() override {}

 private:
  void RegenerateEvents(bool first_of_session);
  uint8_t NextEvent();
  int YellowGap();

  bool m_enabled = false;
  bool m_yellows_enabled = false;
  int m_min_countdown = 0;
  int m_max_countdown = 0;   // exclusive
  int m_countdown = COUNTDOWN_HELD;   // ticks to the next opportunity; 0 due; -1 held
  float m_wear_factor = 1.0f;
  uint8_t m_events[EVENT_COUNT] = {};
  int m_event_counter = 0;
  float m_yellow_factor = 1.0f;   // larger: more yellows
  float m_dnf_factor = 1.0f;      // larger: more retirements
};

HandOfGod::HandOfGod(BGValueTable table, float wear_factor, float laps_per_tank,
                     float lap_seconds) {
  m_enabled = false;
  m_wear_factor = Min(wear_factor, MAX_WEAR_FACTOR);
  // The laps of one stint: the tyres' or the fuel's, whichever runs out first.
  const float tire_laps = BGValueTableGetReal(table, "tirewear_25_lap", 20.0f);
  const float run = Min(4.0f * tire_laps / 3.0f, laps_per_tank);
  m_max_countdown =
      static_cast<int>(2.0f * run * lap_seconds * TICKS_PER_SECOND / m_wear_factor) /
      COUNTDOWN_DIVISOR;
  // "min_hog" is in minutes.
  m_min_countdown = static_cast<int>(BGValueTableGetReal(table, "min_hog", 5.0f) *
                                     SECONDS_PER_MINUTE * TICKS_PER_SECOND / m_wear_factor) /
                    COUNTDOWN_DIVISOR;
  // A stint shorter than the least gap (a small tank, a short lap) leaves only the least.
  m_max_countdown = Max(m_max_countdown, m_min_countdown);
  m_countdown = COUNTDOWN_HELD;
  const float dnf = BGValueTableGetReal(table, "dnf_factor", 1.0f);
  const float yellow = BGValueTableGetReal(table, "yellow_factor", 1.0f);
  BG_ASSERT_TEXT(!IS_ZERO(yellow), "!IS_ZERO(yellow)");
  BG_ASSERT_TEXT(!IS_ZERO(dnf), "!IS_ZERO(dnf)");
  m_yellow_factor = yellow;
  m_dnf_factor = dnf;
}

void HandOfGod::Reschedule() {
  if (!m_enabled) return;
  m_countdown = BGRandomRange(RANDOM_STREAM_RACE, m_min_countdown, m_max_countdown);
}

void HandOfGod::Tick() {
  if (m_countdown > 0) --m_countdown;
}

void HandOfGod::Reset(bool disabled, bool yellows_disabled) {
  m_enabled = !disabled;
  m_yellows_enabled = !yellows_disabled;
  Reschedule();
  RegenerateEvents(true);
}

int HandOfGod::YellowGap() {
  return YELLOW_LEAST_GAP + static_cast<int>(BGRandomFloatMean(
                                RANDOM_STREAM_RACE, 0.0f, YELLOW_SPREAD / m_yellow_factor, 1));
}

// The first table of a session delays its first yellow by the wear factor's whole part.
void HandOfGod::RegenerateEvents(bool first_of_session) {
  int last_dnf = -3;
  int last_crash = -10;
  const int base = (first_of_session ? static_cast<int>(m_wear_factor) : 0) - YELLOW_LEAST_GAP;
  int next_yellow = base + YellowGap();
  for (int i = 0; i < EVENT_COUNT; ++i) {
    uint8_t e = 0;
    if (i == next_yellow) {
      e |= EVENT_YELLOW;
      next_yellow = i + YellowGap();
    }
    if (i - last_dnf >= DNF_LEAST_GAP &&
        BGRandomFloat(RANDOM_STREAM_RACE, 0.0f, DNF_SPREAD / m_dnf_factor) < 1.0f) {
      e |= EVENT_DNF;
      last_dnf = i;
    }
    if (i - last_crash >= CRASH_LEAST_GAP && Random(RANDOM_STREAM_RACE, CRASH_ONE_IN) == 0) {
      e |= EVENT_CRASH;
      last_crash = i;
    }
    m_events[i] = e;
  }
  m_event_counter = 0;
}

uint8_t HandOfGod::NextEvent() {
  BG_ASSERT_TEXT(m_event_counter >= 0, "m_event_counter >= 0");
  if (m_event_counter >= EVENT_COUNT) RegenerateEvents(false);
  return m_events[m_event_counter++];
}

bool HandOfGod::ShouldSmiteCar(bool* yellow, bool* dnf) {
  if (!m_enabled || m_countdown != 0) return false;
  if (BGRandomRange(RANDOM_STREAM_RACE, 0, SMITE_DRAW_RANGE) != SMITE_DRAW_HIT) return false;
  m_countdown = COUNTDOWN_HELD;
  const uint8_t e = NextEvent();
  if (e == 0) {
    *dnf = false;
    *yellow = false;
    Reschedule();
    return false;
  }
  // After a yellow the countdown stays held until the green flag reschedules it.
  *yellow = m_yellows_enabled && (e & EVENT_YELLOW) != 0;
  if (!*yellow) Reschedule();
  *dnf = (e & EVENT_DNF) != 0;
  return true;
}

}  // namespace

IHandOfGod* HandOfGodCreate(BGValueTable table, float wear_factor, float laps_per_tank,
                            float lap_seconds) {
  return new ("hand-of-god", NewTag{}) HandOfGod(table, wear_factor, laps_per_tank, lap_seconds);
}
