// The phrase table, the queue the host pulls from, the request every call goes through (repeat
// intervals, radio clicks), the spotter's begin and end, its replay hook and the phrase export.
#include "presentation/spotter.h"

#include <cstring>
#include <new>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgrandom.h"
#include "core/bgvaluefile.h"
#include "core/exportutil.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "presentation/physrepl.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "vehicle/car.h"

SpotterState g_spotter;

// Filled at load; SpotterBegin appends one phrase per car after the last static one and
// SpotterEnd takes them off again.
SpotterPhrase g_phrase_list[SP_MAX] = {
    {1, "carlo.sfx carleft.sfx", "Car low", 3.0f, nullptr, 1000.0f},
    {2, "carhi.sfx carrt.sfx", "Car high", 3.0f, nullptr, 1000.0f},
    {3, "3wide.sfx", "*Three wide", 1.5f, nullptr, 1000.0f},
    {4, "clrlo.sfx clrleft.sfx", "Clear low", 2.0f, nullptr, 1000.0f},
    {5, "clrhi.sfx clrrt.sfx", "Clear high", 2.0f, nullptr, 1000.0f},
    {6, "clrclr.sfx", "Clear", 1.2f, nullptr, 1000.0f},
    {7, "clrall.sfx", "All clear", 2.5f, nullptr, 1000.0f},
    {10, "stilther.sfx", "Still there", 0.0f, nullptr, 1000.0f},
    {11, "staylo.sfx stayleft.sfx", "Stay low", 0.0f, nullptr, 1000.0f},
    {12, "stayhi.sfx stayrt.sfx", "Stay high", 0.0f, nullptr, 1000.0f},
    {13, "holdline.sfx", "Hold your line", 0.0f, nullptr, 1000.0f},
    {14, "watchit.sfx", "*Watch it!", 0.0f, nullptr, 1000.0f},
    {8, "xcarlo.sfx", "* is low", 0.0f, nullptr, 1000.0f},
    {9, "xcarhi.sfx", "* is high", 0.0f, nullptr, 1000.0f},
    {15, "grnflag.sfx", "Green flag!", 0.0f, nullptr, 1000.0f},
    {16, "yelflag.sfx", "Caution flag!", 0.0f, nullptr, 1000.0f},
    {18, "clrpitln.sfx", "Clear of pitlane", 0.0f, nullptr, 1000.0f},
    {19, "wrongpit.sfx", "*Wrong pitlane", 30.0f, nullptr, 1000.0f},
    {20, "slowdown.sfx", "*Slow down!", 0.0f, nullptr, 1000.0f},
    {21, "lowfuel.sfx", "You're low on fuel!", 35.0f, nullptr, 1000.0f},
    {22, "wtchtirs.sfx", "Watch your tires!", 40.0f, nullptr, 1000.0f},
    {25, "tireblwn.sfx", "You blew a tire!", 10.0f, nullptr, 1000.0f},
    {23, "blewengn.sfx", "You've blown your engine!", 0.0f, nullptr, 1000.0f},
    {24, "rdtrdmg.sfx", "Radiator damaged", 0.0f, nullptr, 1000.0f},
    {26, "brkbrake.sfx", "Brake damage", 0.0f, nullptr, 1000.0f},
    {27, "brkcltch.sfx", "Clutch failure", 0.0f, nullptr, 1000.0f},
    {28, "brkradtr.sfx", "Debris on grille", 0.0f, nullptr, 1000.0f},
    {29, "brksteer.sfx", "Power steering failure", 0.0f, nullptr, 1000.0f},
    {30, "recrdlap.sfx", "That was the best lap ever!", 0.0f, nullptr, 1000.0f},
    {31, "bestlap.sfx", "That was your best lap!", 0.0f, nullptr, 1000.0f},
    {32, "lastlap.sfx", "Last lap!", 0.0f, nullptr, 1000.0f},
    {33, "2togo.sfx", "Two to go!", 0.0f, nullptr, 1000.0f},
    {34, "5togo.sfx", "Five to go!", 0.0f, nullptr, 1000.0f},
    {35, "10togo.sfx", "Ten to go!", 0.0f, nullptr, 1000.0f},
    {36, "20togo.sfx", "Twenty to go!", 0.0f, nullptr, 1000.0f},
    {37, "halfway.sfx", "Half way!", 0.0f, nullptr, 1000.0f},
    {38, "won.sfx", "You won", 0.0f, nullptr, 1000.0f},
    {39, "$top5.sfx", "Top five", 0.0f, nullptr, 1000.0f},
    {40, "$top10.sfx", "Top ten", 0.0f, nullptr, 1000.0f},
    {41, "$top20.sfx", "Top twenty", 0.0f, nullptr, 1000.0f},
    {42, "top43.sfx", "Maybe next time", 0.0f, nullptr, 1000.0f},
    {44, "quallap.sfx", "This is the one that counts", 0.0f, nullptr, 1000.0f},
    {43, "donequal.sfx", "Let's see where we place on the grid!", 0.0f, nullptr, 1000.0f},
    {45, nullptr, "", 0.0f, nullptr, 1000.0f},
    {46, nullptr, "", 0.0f, nullptr, 1000.0f},
    {47, "pitcar.sfx", "Pitting car ahead!", 20.0f, nullptr, 1000.0f},
    {49, "xpitcar.sfx", " is pitting!", 20.0f, nullptr, 1000.0f},
    {48, "ldrpitng.sfx", "Leader is pitting", 20.0f, nullptr, 1000.0f},
    {50, nullptr, "", 0.0f, nullptr, 1000.0f},
    {51, nullptr, "", 0.0f, nullptr, 1000.0f},
    {52, nullptr, "", 0.0f, nullptr, 1000.0f},
    {53, "blackflg.sfx", "", 0.0f, nullptr, 1000.0f},
    {54, "wrongway.sfx", "Wrong way", 100.0f, nullptr, 1000.0f},
    {55, "gogo.sfx", "Go, go", 0.0f, nullptr, 1000.0f},
    {56, "getset.sfx", "*Get set", 10.0f, nullptr, 1000.0f},
    {57, "getready.sfx", "*Get ready", 10.0f, nullptr, 1000.0f},
    {58, nullptr, "", 0.0f, nullptr, 1000.0f},
    {59, "pcleave.sfx", "Pacecar leaving track", 0.0f, nullptr, 1000.0f},
    {60, "pcout.sfx", "Pacecar's out", 0.0f, nullptr, 1000.0f},
    {61, "xhascrsh.sfx", " has crashed", 10.0f, nullptr, 1000.0f},
    {63, "aspin.sfx", "There's a spin ", 12.0f, nullptr, 1000.0f},
    {62, "awreck.sfx", "There's a wreck ", 12.0f, nullptr, 1000.0f},
    {114, "turn1.sfx", " in turn 1", 0.0f, nullptr, 1000.0f},
    {115, "turn2.sfx", " in turn 2", 0.0f, nullptr, 1000.0f},
    {116, "turn3.sfx", " in turn 3", 0.0f, nullptr, 1000.0f},
    {117, "turn4.sfx", " in turn 4", 0.0f, nullptr, 1000.0f},
    {64, "prefuz1.sfx", "*[Pre-spotter fuzz 1]", 0.0f, nullptr, 1000.0f},
    {65, "prefuz2.sfx", "*[Pre-spotter fuzz 2]", 0.0f, nullptr, 1000.0f},
    {66, "prefuz3.sfx", "*[Pre-spotter fuzz 3]", 0.0f, nullptr, 1000.0f},
    {67, "postfuz1.sfx", "*[Post-spotter fuzz 1]", 0.0f, nullptr, 1000.0f},
    {68, "postfuz2.sfx", "*[Post-spotter fuzz 2]", 0.0f, nullptr, 1000.0f},
    {69, "postfuz3.sfx", "*[Post-spotter fuzz 3]", 0.0f, nullptr, 1000.0f},
    {SP_END, nullptr, nullptr, 0.0f, nullptr, 0.0f},
};

namespace {

// The replay event of a spotter phrase: its 4-byte phrase id.
constexpr int REV_SPOTTER_PHRASE = 11;
constexpr int SPOTTER_PHRASE_PAYLOAD_BYTES = 4;
constexpr int REPLAY_FORWARD = 0;

constexpr float INTRO_SPACING = 2.0f;           // s between two opening clicks
constexpr float TANK_SIZE = 83.38f;             // l, the fuel a lap's use is measured against
constexpr float LOW_FUEL_LAPS = 2.0f;
constexpr float LOW_FUEL_WITHOUT_AI = 5.685f;   // l
constexpr int DEFAULT_OVAL_TURNS = 4;
constexpr float DEFAULT_RECORD_LAP = 1000.0f;   // s
constexpr float MIN_AUDIBLE_VOLUME = 0.05f;
constexpr int PHRASE_VOICES = 8;
constexpr int CROWD_VOICES = 6;
// Room for "car%d.sfx" of any int, which the creation message gives.
constexpr int CAR_PHRASE_NAME_BYTES = 24;
constexpr int SOUND_NAME_BYTES = 64;

char g_car_phrase_name[MAX_CARS][CAR_PHRASE_NAME_BYTES];
int g_orig_last_phrase_slot = -1;   // the static table's end entry while car phrases follow

int FirstEndSlot() {
  int slot = 0;
  while (slot < SP_MAX && g_phrase_list[slot].id != SP_END) ++slot;
  return slot;
}

// Appends one phrase per car from the first end entry: the car's painted number.
void AppendCarPhrases() {
  int next_slot = FirstEndSlot();
  g_orig_last_phrase_slot = next_slot;
  for (int car = 0; car < MAX_CARS; ++car) {
    const Car* c = FindCar(car);
    if (c == nullptr) break;
    char* name = g_car_phrase_name[car];
    const int32_t painted = c->GetEntry().GetDisplayNumber();
    if (painted > 0)
      StringNPrintf(name, CAR_PHRASE_NAME_BYTES, "car%d.sfx", painted);
    else
      name[0] = '\0';
    BG_ASSERT_TEXT(next_slot + 1 < SP_MAX, "next_slot+1 < SP_MAX");
    g_phrase_list[next_slot++] = {SP_CAR_BASE + car, name, name, 0.0f, nullptr, -10.0f};
  }
  BG_ASSERT(next_slot < SP_MAX);
  g_phrase_list[next_slot] = SpotterPhrase{};
}

// The recording of a phrase for this track: the first name on ovals, the second (when there
// is one) on road courses; a leading '$' is not part of the name.
void ChooseSoundName(char* out, const char* sounds, bool road_course) {
  const char* space = std::strchr(sounds, ' ');
  const char* begin = sounds;
  const char* end = space != nullptr ? space : sounds + StringLength(sounds);
  if (road_course && space != nullptr) {
    begin = space + 1;
    end = begin + StringLength(begin);
  }
  if (*begin == '$') ++begin;
  int length = static_cast<int>(end - begin);
  if (length > SOUND_NAME_BYTES - 1) length = SOUND_NAME_BYTES - 1;
  std::memcpy(out, begin, static_cast<size_t>(length));
  out[length] = '\0';
}

void LoadSounds() {
  const bool road_course = PhysTaskIsRoadCourse();
  for (SpotterPhrase* p = g_phrase_list; p < g_phrase_list + SP_MAX && p->id != SP_END; ++p) {
    if (p->sounds == nullptr || p->sounds[0] == '\0') continue;
    char name[SOUND_NAME_BYTES];
    ChooseSoundName(name, p->sounds, road_course);
    // A real sound layer would set the handle's volume to g_spotter.volume here.
    p->sound = SoundLoad(name, PHRASE_VOICES);
  }
  g_spotter.cheer_sound = SoundLoad("cheer.sfx", CROWD_VOICES);
}

float TrackReal(const char* key, float default_value) {
  BGValueTable table = PhysTaskGetTrackTable();
  return table != nullptr ? BGValueTableGetReal(table, key, default_value) : default_value;
}

// The track file's number of oval turns; a value no int holds reads as the default.
int32_t TrackTurns() {
  const float turns = TrackReal("spotter_num_turns", static_cast<float>(DEFAULT_OVAL_TURNS));
  constexpr float MAX_TURNS = 1000.0f;
  if (!(turns > -MAX_TURNS && turns < MAX_TURNS)) return DEFAULT_OVAL_TURNS;
  return static_cast<int32_t>(turns);
}

int SpotterReplayHook(const void* payload, int direction) {
  int32_t id;
  std::memcpy(&id, payload, sizeof id);
  if (direction == REPLAY_FORWARD) SpotterRequestPhrase(id, -1, -1);
  return SPOTTER_PHRASE_PAYLOAD_BYTES;
}

}  // namespace

// ---- SpotterSet ----

SpotterSet::SpotterSet()
    : m_list(static_cast<Entry*>(must_alloc(sizeof(Entry) * MAX_CARS, "SpotterSet:list"))) {}

SpotterSet::~SpotterSet() { BGMemFree(m_list); }

int SpotterSet::Find(int car) const {
  for (int i = 0; i < m_count; ++i)
    if (m_list[i].car == car) return i;
  return -1;
}

bool SpotterSet::Contains(int car, float* time, int* side) const {
  const int i = Find(car);
  if (i < 0) return false;
  if (time != nullptr) *time = m_list[i].time;
  if (side != nullptr) *side = m_list[i].side;
  return true;
}

void SpotterSet::Add(int car, int side, float time) {
  BG_ASSERT_TEXT(!Contains(car), "!Contains(x)");
  BG_ASSERT(m_count < MAX_CARS);
  m_list[m_count++] = {car, time, side};
}

void SpotterSet::Remove(int car) {
  const int i = Find(car);
  BG_ASSERT(i >= 0);
  m_list[i] = m_list[--m_count];
}

void SpotterSet::SetTime(int car, float time) {
  const int i = Find(car);
  BG_ASSERT(i >= 0);
  m_list[i].time = time;
}

// ---- Phrases and the queue ----

const SpotterPhrase* SpotterFindPhrase(int id) {
  for (const SpotterPhrase* p = g_phrase_list; p < g_phrase_list + SP_MAX && p->id != SP_END; ++p)
    if (p->id == id) return p;
  return nullptr;
}

bool SpotterHasSound(int id) {
  const SpotterPhrase* p = SpotterFindPhrase(id);
  return p != nullptr && p->sound != nullptr;
}

void SpotterQueuePhrase(int id) {
  if (!g_spotter.enabled) return;
  if (g_spotter.queue_count > SPOTTER_QUEUE_SLOTS - 1) {
    BGLog("spotter: too many phrases");
    g_spotter.queue_count = 0;
    return;
  }
  g_spotter.queue[g_spotter.queue_count++] = id;
}

bool SpotterRequestPhrase(int phrase, int car_phrase, int extra_phrase) {
  if (car_phrase >= 0 && !SpotterHasSound(car_phrase)) car_phrase = -1;
  // The side calls name no car.
  if (car_phrase >= 0 && (phrase == SP_CAR_LOW || phrase == SP_CAR_HIGH ||
                          phrase == SP_CLEAR_LOW || phrase == SP_CLEAR_HIGH))
    car_phrase = -1;
  SpotterPhrase* p = const_cast<SpotterPhrase*>(SpotterFindPhrase(phrase));
  if (p == nullptr) return false;
  const float now = PhysicsGetElapsedSeconds();
  if (now - p->last_time < p->min_repeat) return false;
  p->last_time = now;
  if (g_spotter.queue_count == 0 && now - g_spotter.last_intro >= INTRO_SPACING) {
    SpotterQueuePhrase(SP_PRE_FUZZ + BGRandomRange(RANDOM_STREAM_MISC, 0, SP_FUZZ_VARIANTS));
    g_spotter.last_intro = now;
  }
  if (car_phrase >= 0) SpotterQueuePhrase(car_phrase);
  SpotterQueuePhrase(phrase);
  if (extra_phrase >= 0) SpotterQueuePhrase(extra_phrase);
  SpotterQueuePhrase(SP_POST_FUZZ + BGRandomRange(RANDOM_STREAM_MISC, 0, SP_FUZZ_VARIANTS));
  return true;
}

// ---- Lifecycle ----

void SpotterBegin(int player_count) {
  PhysReplayInstallEventHook(REV_SPOTTER_PHRASE, &SpotterReplayHook);
  g_spotter.begun = true;
  g_spotter.player = nullptr;
  g_spotter.player_number = -1;
  g_spotter.quiet_time = 0.0f;
  g_spotter.still_there_interval = 10.0f;
  g_spotter.volume = 1.0f;
  g_spotter.last_intro = 0.0f;
  const float per_lap = AIFuelPerLap(TANK_SIZE);
  g_spotter.low_fuel = per_lap < 0.0f ? LOW_FUEL_WITHOUT_AI : LOW_FUEL_LAPS * per_lap;
  g_spotter.oval_turns = TrackTurns();
  g_spotter.green_memory = false;
  g_spotter.oval = !PhysTaskIsRoadCourse();
  g_spotter.enabled = player_count == 1;
  g_spotter.sound_on = g_spotter.volume > MIN_AUDIBLE_VOLUME;
  if (!g_spotter.enabled) return;
  AppendCarPhrases();
  LoadSounds();
  g_spotter.reset_pending = true;
  g_spotter.proximity_set = new ("proximity_set", NewTag{}) SpotterSet();
  g_spotter.record_lap = TrackReal("spotter_time_to_beat", DEFAULT_RECORD_LAP);
}

void SpotterEnd() {
  SafeDelete(g_spotter.proximity_set);
  g_spotter.begun = false;
  PhysReplayRemoveEventHook(&SpotterReplayHook);
  if (!g_spotter.enabled) return;
  // The sound layer hands out no handles, so there is nothing to release.
  g_spotter.cheer_sound = nullptr;
  for (SpotterPhrase& p : g_phrase_list) p.sound = nullptr;
  BG_ASSERT(g_orig_last_phrase_slot >= 0);
  BG_ASSERT_TEXT(g_orig_last_phrase_slot < ARRAY_N(g_phrase_list),
                 "g_orig_last_phrase_slot < ARRAY_N(phrase_list)");
  g_phrase_list[g_orig_last_phrase_slot] = SpotterPhrase{};
  g_orig_last_phrase_slot = -1;
  g_spotter.enabled = false;
}

void SpotterSetPlayerCar(Car* car) {
  g_spotter.player = car;
  g_spotter.player_number = car != nullptr ? car->GetNumber() : -1;
}

// ---- Exports ----

PHYS_EXPORT int SpotterGrabNextPhrase() {
  return GuardedExport(0, [] {
    g_spotter.queue_drained = g_spotter.queue_count == 0;
    if (g_spotter.queue_count == 0) return 0;
    const int id = g_spotter.queue[0];
    --g_spotter.queue_count;
    std::memmove(g_spotter.queue, g_spotter.queue + 1,
                 sizeof(g_spotter.queue[0]) * static_cast<size_t>(g_spotter.queue_count));
    return id;
  });
}
