#include "sim/phystask.h"

#include <cstdarg>
#include <cstring>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpx.h"
#include "core/bgrandom.h"
#include "core/bgrecord.h"
#include "core/bgscenario.h"
#include "core/bgterrain.h"
#include "core/bgvaluefile.h"
#include "core/exportutil.h"
#include "core/pgfx.h"
#include "core/sarray.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "drivers/driving-backwards.h"
#include "drivers/auxdriver.h"
#include "drivers/playcar.h"
#include "multi/multi.h"
#include "presentation/ghostcar.h"
#include "presentation/physcam.h"
#include "presentation/physrepl.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/ideal.h"
#include "track/placer.h"
#include "track/prox.h"
#include "vehicle/car.h"
#include "vehicle/tire.h"
#include "vehicle/wheel.h"

namespace {

using InitStream = SimpleArray<uint8_t, INIT_STREAM_BYTES>;

// One row of the phob type table: the message size of the type and the creator of its object.
struct PhobType {
  uint32_t type;
  uint32_t message_size;
  PhobRoot* (*create)();
};

const PhobType g_phob_types[] = {
    {PHOB_TYPE_BADCAB, PHOB_MESSAGE_SIZE, nullptr},
    {PHOB_TYPE_GHOST_CAR, PHOB_MESSAGE_SIZE, [] { return static_cast<PhobRoot*>(CreateGhostCarPhob()); }},
    {PHOB_TYPE_PLAYER_CAR, PHOB_MESSAGE_SIZE, [] { return static_cast<PhobRoot*>(PlayerCarCreate()); }},
    {PHOB_TYPE_AI_CAR, PHOB_MESSAGE_SIZE, [] { return static_cast<PhobRoot*>(AICarCreate()); }},
    {PHOB_TYPE_PACE_CAR, PHOB_MESSAGE_SIZE, [] { return static_cast<PhobRoot*>(PaceCarCreate()); }},
    {PHOB_TYPE_NETWORK_CAR, PHOB_MESSAGE_SIZE, [] { return static_cast<PhobRoot*>(MultiCreateNetCar()); }},
    {PHOB_TYPE_END, 0, nullptr},
};

// Replay event carrying a text for the player.
constexpr int REV_MESSAGE = 9;
constexpr int MESSAGE_BUFFER_SIZE = 512;
constexpr int DRAFT_NEIGHBOURS_PLUS_ONE = 6;

InitStream* g_init_stream = nullptr;
int g_next_phob_id = 0;
EntryList g_entry_list = {};
PhobRoot** g_phob_list = nullptr;
int g_num_phobs = 0;
Car* g_cars_by_number[MAX_CARS] = {};
int g_player_car[MAX_VIEWPORTS] = {-1, -1, -1, -1};

uint32_t g_restart_seeds[2] = {};   // A: stream 1 (car physics), B: stream 0 (race and AI)
CenterLine* g_utility_center_line = nullptr;
BGValueTable g_physics_table = nullptr;
TrackType g_track_type = TT_SUPERSPEEDWAY;
int g_restart_count = 0;
int g_replay_refresh_index = 0;

class LapOrderSorter {
 public:
  LapOrderSorter() : m_list("LapOrderSorter/m_list") {}
  SimpleArray<LapOrderEntry, MAX_CARS> m_list;
};
LapOrderSorter g_lap_order_sorter;

// Walks the creation stream message by message; the end message (type 0) stops it.
struct InitStreamReader {
  const uint8_t* first;
  int offset;

  const PhobData* First() {
    offset = 0;
    return Next();
  }
  const PhobData* Next() {
    const PhobData* message = reinterpret_cast<const PhobData*>(first + offset);
    if (message->type == PHOB_TYPE_END) return nullptr;
    // Every stored message was checked on its way in; a size below the header would never
    // advance, so it is refused rather than read again.
    BG_ASSERT(message->size >= sizeof(PhobData));
    offset += static_cast<int>(message->size);
    return message;
  }
};

const PhobType* FindPhobType(uint32_t type) {
  for (const PhobType* p = g_phob_types; p->type != PHOB_TYPE_END; ++p)
    if (p->type == type) return p;
  return nullptr;
}

uint32_t CaptureSeed(uint32_t* out) {
  *out = BGRandomNextSeed();
  return *out;
}

PhobRoot* CreatePhob(const PhobData* message) {
  const PhobType* p = FindPhobType(message->type);
  BG_ASSERT(p);
  BG_ASSERT_TEXT(p->create != nullptr, "p->create != NULL");
  PhobRoot* root = p->create();
  BG_ASSERT(root);
  root->Init(message);
  return root;
}

void RegisterPhob(PhobRoot* root) {
  BG_ASSERT(g_num_phobs < MAX_PHOBS);
  g_phob_list[g_num_phobs++] = root;
  if (root->IsDynamic()) PhysReplayNotifyPhobCreated(root);
}

void CreatePhobsFromStream(const uint8_t* stream) {
  InitStreamReader reader{stream, 0};
  for (const PhobData* message = reader.First(); message; message = reader.Next())
    RegisterPhob(CreatePhob(message));
}

void RequireWorld() { BG_ASSERT_TEXT(g_phob_list != nullptr, "g_phob_list != NULL"); }

void PhysTaskPostStep() {
  for (int i = 0; i < g_num_phobs; ++i) {
    PhobRoot* p = g_phob_list[i];
    if (p && p->IsDynamic()) p->UpdateFrame();
  }
  CarPostStepAll();
  PhysReplayRecordFrame(g_phob_list, g_num_phobs);
  PhysTaskDraftPass();
}

void EndTickPhobs() {
  for (int i = 0; i < g_num_phobs; ++i) {
    PhobRoot* pp = g_phob_list[i];
    BG_ASSERT_TEXT(pp != nullptr, "pp != NULL");
    pp->PostTick();
  }
}

void ReplayRefreshOne() {
  if (g_replay_refresh_index >= g_num_phobs) g_replay_refresh_index = 0;
  if (g_replay_refresh_index < g_num_phobs) {
    PhobRoot* p = g_phob_list[g_replay_refresh_index];
    if (p && p->IsDynamic())
      if (Car* car = AsCar(p)) car->RenormalizeIfNoPX();
    ++g_replay_refresh_index;
  }
}

int CompareProgress(const void* a, const void* b) {
  // Larger progress first.
  return CompareFloatReverse(static_cast<const LapOrderEntry*>(a)->progress,
                             static_cast<const LapOrderEntry*>(b)->progress);
}

void VLogQueued(const char* label_format, int viewport, bool with_viewport, const char* format,
                va_list args) {
  char text[MESSAGE_BUFFER_SIZE];
  StringVPrintf(text, sizeof text, format, args);
  if (with_viewport) {
    BGLog(label_format, viewport, text);
  } else {
    BGLog(label_format, text);
  }
}

}  // namespace

const char* TrackTypeName(int track_type) {
  switch (track_type) {
    case TT_SUPERSPEEDWAY: return "TT_SUPERSPEEDWAY";
    case TT_ROAD_COURSE: return "TT_ROAD_COURSE";
    case TT_SHORT: return "TT_SHORT";
    case TT_INTERMEDIATE: return "TT_INTERMEDIATE";
    default: return "<>";
  }
}

// ---- Creation stream ----

void PhysTaskInitStreamBegin() {
  g_next_phob_id = 0;
  g_init_stream = new ("mstream", NewTag{}) InitStream("g_init_stream");
}

void PhysTaskInitStreamEnd() {
  if (g_init_stream) BGDelete(g_init_stream);
  g_init_stream = nullptr;
}

void PhysicsAppendToInitStream(const PhobData* message) {
  BG_ASSERT_TEXT(g_init_stream != nullptr, "g_init_stream != NULL");
  int size = IntFromSize(message->size);
  uint8_t* dst = g_init_stream->AppendN(size);
  MemCopy(dst, message, static_cast<uint64_t>(size));
}

void PhysicsCreateBody(PhobData* message, int* out_id) {
  BG_ASSERT_TEXT(message != nullptr, "message != NULL");
  BG_ASSERT_TEXT(out_id != nullptr, "out_id != NULL");
  // A message shorter than its own header could not be walked: refuse it here.
  BG_ASSERT(message->size >= sizeof(PhobData));
  // Messages lie back to back and are read in place as records of 4-byte fields: a size that
  // is not a whole number of fields would misalign every message after it.
  BG_ASSERT_TEXT(message->size % sizeof(uint32_t) == 0, "message->size % 4 == 0");
  *out_id = g_next_phob_id;
  message->id = g_next_phob_id;
  PhysicsAppendToInitStream(message);
  g_next_phob_id += PhobMessageSize(message->type);
}

void PhysTaskAppendEndMessage() {
  PhobData end = {PHOB_TYPE_END, sizeof(PhobData), 0};
  PhysicsAppendToInitStream(&end);
}

const uint8_t* PhysTaskInitStreamData() {
  BG_ASSERT_TEXT(g_init_stream != nullptr, "g_init_stream != NULL");
  return g_init_stream->Data();
}

void FourCC(uint32_t type, char (&out)[5]) {
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((type >> shift) & 0xFF);
    if (c == 0) break;
    out[n++] = c;
  }
  out[n] = '\0';
}

int PhobMessageSize(uint32_t type) {
  const PhobType* p = FindPhobType(type);
  if (!p) {
    char name[5];
    FourCC(type, name);
    BGPanic("Can't find message size for type %s", name);
  }
  return static_cast<int>(p->message_size);
}

void BuildEntryList(EntryList* cl, const uint8_t* stream) {
  MemSet(cl, 0, sizeof *cl);
  InitStreamReader reader{stream, 0};
  for (const PhobData* data = reader.First(); data; data = reader.Next()) {
    if (!Car::IsCarType(data->type)) continue;
    BG_ASSERT(cl->num_cars < ARRAY_N(cl->car));
    // The entry lies at bytes 28..47: a car message must hold a whole car record.
    BG_ASSERT(data->size >= sizeof(CarData));
    MemCopy(&cl->car[cl->num_cars], &static_cast<const CarData*>(data)->entry, sizeof(CarEntry));
    ++cl->num_cars;
  }
}

const EntryList* PhysTaskGetEntryList() { return &g_entry_list; }

// ---- Cars of the world ----

void PhysTaskRegisterCar(Car* car, int id) {
  BG_ASSERT(id >= 0);
  BG_ASSERT(id < MAX_CARS);
  g_cars_by_number[id] = car;
  const CarEntry& entry = car->GetEntry();
  int player_idx = entry.GetPlayerIndex();
  if (player_idx >= 0) {
    BG_ASSERT(player_idx < ARRAY_N(g_player_car));
    g_player_car[player_idx] = id;
  }
}

Car* FindCar(int id) {
  BGAssertMsg(g_phob_list != nullptr, "Must call FindCar between PhysTaskBegin/End");
  BG_ASSERT(id >= 0);
  BG_ASSERT(id < MAX_CARS);
  return g_cars_by_number[id];
}

bool PhysTaskIsLiveCar(const void* p) {
  if (!p || !g_phob_list) return false;
  for (Car* car : g_cars_by_number)
    if (car == p) return true;
  return false;
}

bool PhysTaskWorldExists() { return g_phob_list != nullptr; }

int PhysTaskGetPlayerCar(int vid) {
  if (vid < 0) vid = 0;
  BG_ASSERT(vid >= 0);
  BG_ASSERT(vid < ARRAY_N(g_player_car));
  return g_player_car[vid];
}

int PhysTaskCountPlayerCars() {
  int n = 0;
  while (n < MAX_VIEWPORTS && g_player_car[n] != -1) ++n;
  return n;
}

void PhysTaskGetPhobs(PhobRoot*** out_list, int* out_count) {
  *out_list = g_phob_list;
  *out_count = g_num_phobs;
}

char CarKindLetter(int kind) {
  switch (kind) {
    case PLAYER_CAR: return 'P';
    case AI_CAR: return 'A';
    case NETWORK_CAR: return 'N';
    default: return 'X';
  }
}

char* CarTag(int number, char* buffer, int size) {
  if (number < 0 || number >= g_entry_list.num_cars) {
    StringCopy(buffer, "!BAD", size);
    return buffer;
  }
  int kind = g_entry_list.car[number].kind;
  char letter = CarKindLetter(kind);
  if (IsRaceCarKind(kind)) {
    StringNPrintf(buffer, size, "%c%.3d", letter, number);
  } else if (kind == GHOST_CAR) {
    StringNPrintf(buffer, size, "%cGST", letter);
  } else if (kind == PACE_CAR) {
    StringNPrintf(buffer, size, "%cPCE", letter);
  } else {
    StringNPrintf(buffer, size, "%cUNK", letter);
  }
  return buffer;
}

// ---- The world's life ----

void PhysTaskBegin(const uint8_t* stream) {
  CaptureSeed(&g_restart_seeds[0]);
  CaptureSeed(&g_restart_seeds[1]);
  ScenarioSortEvents();
  g_utility_center_line = new ("util_centerline", NewTag{}) CenterLine();
  BGRandomSeed(RANDOM_STREAM_PHYSICS, g_restart_seeds[0]);
  BGRandomSeed(RANDOM_STREAM_RACE, g_restart_seeds[1]);
  g_physics_table = BGGameGetTrackInfoTable("Physics", false);
  BGValueTableDump(g_physics_table);
  int tt = BGValueTableMustGetInt(g_physics_table, "unified_track_type");
  BG_ASSERT(tt >= 0 && tt < TT_COUNT);
  g_track_type = static_cast<TrackType>(tt);
  for (int& slot : g_player_car) slot = -1;
  BuildEntryList(&g_entry_list, stream);
  AIBegin(&g_entry_list, PhysicsGetGameOpts());
  g_replay_refresh_index = 0;
  PhysReplayBegin();
  TireModuleBegin();
  PlacerBegin();
  CarModuleBegin();
  DeityCreate();
  g_phob_list = static_cast<PhobRoot**>(must_alloc(sizeof(PhobRoot*) * MAX_PHOBS, "phob_list"));
  for (Car*& car : g_cars_by_number) car = nullptr;
  g_num_phobs = 0;
  CreatePhobsFromStream(stream);
  SpotterBegin(PhysTaskCountPlayerCars());
  PhysReplayAllocate();
  MultiBegin();
  g_restart_count = 0;
  PhysCameraBegin();
  DeityBegin();
  LapOrderSorterInit(DeityGetCarCount());
  PhysReplayInstallEventHook(REV_MESSAGE, &PhysTaskMessageEventHook);
  BGRandomSeed(RANDOM_STREAM_PHYSICS, g_restart_seeds[0]);
  BGRandomSeed(RANDOM_STREAM_RACE, g_restart_seeds[1]);
  PhysTaskRestart();
}

void PhysTaskRestart() {
  RequireWorld();
  g_replay_refresh_index = 0;
  CaptureSeed(&g_restart_seeds[0]);
  CaptureSeed(&g_restart_seeds[1]);
  BGRandomSeed(RANDOM_STREAM_PHYSICS, g_restart_seeds[0]);
  BGRandomSeed(RANDOM_STREAM_RACE, g_restart_seeds[1]);
  PhysicsSetTick(0);
  PhysReplayRestart();
  SpotterReset();
  AIRestart();
  ScenarioRestart();
  DeityPreReset();
  RECORDRecordReset();
  for (int i = 0; i < g_num_phobs; ++i) g_phob_list[i]->Reset();
  DeityResetAfterCars();
  PhysCameraReset(&PhysTaskGetPlayerCar);
  g_restart_count += 1;
  AIStartRace();
  MultiRestart();
  PhysTaskSyncCarsToPX();
}

void PhysTaskEnterPostRace() {
  RequireWorld();
  DeityFakeResults();
  PhysReplaySeal();
}

void PhysTaskPostRacePhobs() {
  // After the world is gone there is nothing to finish; no stale object is walked.
  RequireWorld();
  for (int i = 0; i < g_num_phobs; ++i) g_phob_list[i]->PostRace();
}

void PhysTaskEnd() {
  RequireWorld();
  PhysReplayRemoveEventHook(&PhysTaskMessageEventHook);
  PhysCameraEnd();
  for (int i = 0; i < g_num_phobs; ++i) {
    BGDelete(g_phob_list[i]);
    g_phob_list[i] = nullptr;
  }
  BGMemFree(g_phob_list);
  g_phob_list = nullptr;
  g_num_phobs = 0;
  SpotterEnd();
  DeityDestroy();
  TireModuleEnd();
  PlacerEnd();
  CarModuleEnd();
  PhysReplayEnd();
  MultiEnd();
  AIEnd();
  g_physics_table = nullptr;
  BGDelete(g_utility_center_line);
  g_utility_center_line = nullptr;
}

void PhysTaskRestartAtTick(int tick) {
  g_restart_count += 1;
  PhysicsSetTick(tick);
}

void PhysTaskSyncToPX() { PhysTaskSyncCarsToPX(); }

int PhysTaskGetRestartCount() { return g_restart_count; }

BGValueTable PhysTaskGetTrackTable() { return g_physics_table; }
TrackType PhysTaskGetTrackType() { return g_track_type; }
bool PhysTaskIsRoadCourse() { return g_track_type == TT_ROAD_COURSE; }

CenterLine* PhysTaskGetUtilityCenterLine() {
  BG_ASSERT(g_utility_center_line);
  return g_utility_center_line;
}

void PhysTaskInvalidateTerrainCookies() {
  for (int i = 0; i < g_num_phobs; ++i)
    if (g_phob_list[i]) TERRAINTerrainInvalidateCookie(g_phob_list[i]->GetTerrainCookie());
  PhysCameraInvalidateTerrainCookies();
}

void PhysTaskQueueMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLogQueued("PhysTaskQueueMessage(%s)", 0, false, format, args);
  va_end(args);
}

void PhysTaskQueueViewportMessage(int viewport, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLogQueued("PhysTaskQueueViewportMessage(%d,%s)", viewport, true, format, args);
  va_end(args);
}

int PhysTaskMessageEventHook(const void* payload, int direction) {
  (void)direction;
  const uint8_t* bytes = static_cast<const uint8_t*>(payload);
  uint16_t length;
  std::memcpy(&length, bytes, sizeof length);
  // The text is printed within its length field, terminated or not.
  char text[MESSAGE_BUFFER_SIZE];
  int n = length < MESSAGE_BUFFER_SIZE - 1 ? length : MESSAGE_BUFFER_SIZE - 1;
  std::memcpy(text, bytes + 4, static_cast<size_t>(n));
  text[n] = '\0';
  PhysTaskQueueMessage("%s", text);
  return length + 4;
}

// ---- Ticks ----

void PhysTaskBeginTick() {
  RequireWorld();
  ScenarioUpdate(PhysicsGetElapsedSeconds());
  DeityBeginTick();
  AIUpdate();
  DriverInterfacesUpdate(SECONDS_PER_TICK);
}

void PhysTaskSectionB() {
  RequireWorld();
  BG_ASSERT(!PhysReplayPlayMode());
  CarStepAll();
  PhysTaskSyncCarsToPX();
}

void PhysTaskSyncCarsToPX() {
  for (int number = 0; number < MAX_CARS; ++number) {
    Car* car = g_cars_by_number[number];
    if (!car) break;
    car->SyncToPX();
  }
}

void PhysTaskEndTick() {
  RequireWorld();
  PhysTaskPostStep();
  EndTickPhobs();
  DeityEndTick();
  PhysicsSetTick(PhysicsGetTick() + 1);
}

void PhysTaskDraftPass() {
  LapOrderSorterUpdate();
  int count = LapOrderSorterCount();
  int n = IntMin(DRAFT_NEIGHBOURS_PLUS_ONE, count);
  for (int number = 0; number < count; ++number) CarDraftBegin(FindCar(number));
  for (int i = 0; i < count; ++i) {
    Car* car = FindCar(LapOrderSorterGetCar(i));
    if (!car->IsCollidable()) continue;
    for (int k = n - 1; k >= 1; --k) {
      Car* other = FindCar(LapOrderSorterGetCar((i + k) % count));
      if (other->IsCollidable()) CarDraftPair(other, car);
    }
  }
  for (int number = 0; number < count; ++number) CarDraftEnd(FindCar(number));
}

void PhysTaskUpdate() {
  if (!PhysicsIsPaused() && AIFrameParity()) GFXClear();
}

int PhysTaskReplayStep() {
  RequireWorld();
  bool paused = PhysicsIsPaused();
  AIUpdateReplay();
  ReplayRefreshOne();
  DriverInterfacesClearForces();
  BG_ASSERT(PhysReplayPlayMode());
  PhysReplayPlayFrame(g_phob_list, g_num_phobs);
  EndTickPhobs();
  if (!paused) PhysicsSetTick(PhysicsGetTick() + 1);
  return PhysicsGetTick();
}

void PhysTaskReloadAISkillBody(int strength, int custom) {
  PhysicsSetAISkill(strength, custom);
  AIReloadSkill(&g_entry_list, strength, custom);
}

// ---- Lap order ----

void LapOrderSorterInit(int count) {
  SimpleArray<LapOrderEntry, MAX_CARS>& list = g_lap_order_sorter.m_list;
  list.Clear();
  for (int i = 0; i < count; ++i) {
    IdealLine* line = DeityGetCarProxy(i)->GetCenterLine();
    list.Add(LapOrderEntry{i, line, 0.0f});
  }
}

void LapOrderSorterUpdate() {
  SimpleArray<LapOrderEntry, MAX_CARS>& list = g_lap_order_sorter.m_list;
  for (int i = 0; i < list.Count(); ++i) list[i].progress = list[i].line->GetDistance();
  list.Sort(&CompareProgress);
}

int LapOrderSorterCount() { return g_lap_order_sorter.m_list.Count(); }
int LapOrderSorterGetCar(int position) { return g_lap_order_sorter.m_list[position].car; }

// ---- Tick exports ----

PHYS_EXPORT void PhysTaskPXSectionA_BeginTick(void) {
  GuardedExport([] { PhysTaskBeginTick(); });
}

PHYS_EXPORT void PhysTaskPXSectionB(void) {
  GuardedExport([] { PhysTaskSectionB(); });
}

PHYS_EXPORT int PhysTaskPXSectionA_EndTick(void) {
  return GuardedExport(0, [] {
    PhysTaskEndTick();
    return PhysicsGetTick();
  });
}

PHYS_EXPORT int PhysTaskPXUpdateReplay(void) {
  return GuardedExport(0, [] { return PhysTaskReplayStep(); });
}

PHYS_EXPORT void PhysTaskReloadAISkill(int strength, int custom) {
  GuardedExport([&] { PhysTaskReloadAISkillBody(strength, custom); });
}

PHYS_EXPORT void PhysTaskNotifyCollisionCallbacksAreComplete(void) {
  GuardedExport([] {});
}

PHYS_EXPORT void PhysTaskNotifyPhysicsUpdateIsComplete(void) {
  GuardedExport([] {});
}

PHYS_EXPORT void PhysTaskSetUnityEnabled(void) {}

// ---- Query records for the host ----

namespace {

constexpr float MIN_AHEAD_GAP = 3.0f;       // m
constexpr float MAX_AHEAD_GAP = 200.0f;     // m
// A car ahead counts when the closing speed is at most this share of the focus car's speed.
constexpr float AHEAD_CLOSING_FRACTION = 0.4f;

// Bits of KZWheelInfo::flags.
constexpr uint32_t KZ_WHEEL_SKID = 1;
constexpr uint32_t KZ_WHEEL_HARD_SKID = 2;
constexpr uint32_t KZ_WHEEL_ON_GROUND = 4;
constexpr float HALF_TURN = 3.1415927f;            // rad: the right-side wheels face outward
// The engine damage state the car packet reports as damaged; 4 counts as overheated.
constexpr int ENGINE_DAMAGE_REPORTED = 3;

void CopyVector(float (&dst)[3], const Vector3D& v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
}

struct AheadCandidate {
  float gap;     // m ahead of the focus car
  int32_t car;
};

int CompareAheadCandidates(const void* a, const void* b) {
  return CompareFloat(static_cast<const AheadCandidate*>(a)->gap, static_cast<const AheadCandidate*>(b)->gap);
}

}  // namespace

void SetAheadCars(KZViewportInfo& viewport, int focus, const EntryList& entries) {
  viewport.ahead[0] = -1;
  viewport.ahead[1] = -1;
  if (!g_proxer || focus < 0 || focus >= g_proxer->GetObjectCount()) return;
  Proxer& proxer = *g_proxer;
  const float limit = AHEAD_CLOSING_FRACTION * proxer.GetObjVel(focus).y;
  SimpleArray<AheadCandidate, MAX_CARS> contender("set_ahead_cars/contender");
  // Nearest first: past the largest gap nothing further can be ahead within it.
  for (int n = 0; n < proxer.GetObjectCount(); ++n) {
    const ProxerDelta* pair = proxer.GetNearestPair(focus, n);
    if (pair == nullptr) break;
    const float gap = pair->GetLonGap(focus);
    const int other = pair->GetOther(focus);
    if (!IsRaceCarKind(entries.car[other].kind)) continue;
    if (gap < MIN_AHEAD_GAP) continue;
    if (gap > MAX_AHEAD_GAP) break;
    if (Abs(pair->GetRawDv().y) > limit) continue;
    contender.Add(AheadCandidate{gap, other});
  }
  contender.Sort(&CompareAheadCandidates);
  if (contender.Count() > 0) viewport.ahead[0] = contender[0].car;
  if (contender.Count() > 1) viewport.ahead[1] = contender[1].car;
}

namespace {

void FillViewport(KZViewportInfo& out, int viewport) {
  CameraOutput camera = {};
  PhysCameraUpdateViewport(&camera, viewport);
  CopyVector(reinterpret_cast<float(&)[3]>(out.position), camera.frame.origin);
  CopyVector(reinterpret_cast<float(&)[3]>(out.z_axis), camera.frame.rotation.row[2]);
  CopyVector(reinterpret_cast<float(&)[3]>(out.y_axis), camera.frame.rotation.row[1]);
  CopyVector(reinterpret_cast<float(&)[3]>(out.focus_velocity), camera.velocity);
  out.fov = camera.fov;
  out.focus_car = camera.focus_car;
  out.camera_type = camera.type;
  SetAheadCars(out, camera.focus_car, g_entry_list);
}

// The wheel's pose: at its centre in the car model's frame, turned by its camber, then its
// steer (the right-side wheels face the other way), then its spin (mirrored on the right).
void FillWheelPose(PXFrame& out, const Car& car, const Wheel& wheel, bool right_side) {
  Vector3D centre;
  wheel.GetModelPosition(&centre);
  centre.y += wheel.GetRadius();
  Frame pose;
  pose.rotation = car.GetModelFrame().rotation;
  Frame::TransformPoint(pose.origin, centre, car.GetModelFrame());
  Matrix3 turn;
  Matrix3::SetRotationZ(turn, wheel.GetCamberAngle());
  Matrix3::Multiply(pose.rotation, turn, pose.rotation);
  Matrix3::SetRotationY(turn, wheel.GetSteerAngle() + (right_side ? HALF_TURN : 0.0f));
  Matrix3::Multiply(pose.rotation, turn, pose.rotation);
  Matrix3::SetRotationX(turn, wheel.GetSpinAngle() * (right_side ? -1.0f : 1.0f));
  Matrix3::Multiply(pose.rotation, turn, pose.rotation);
  PXFrameFromFrame(out, pose);
}

uint32_t WheelInfoFlags(const Wheel& wheel) {
  uint32_t flags = 0;
  if (wheel.GetFlags() & WHEEL_EFFECT_HARD_SKID) flags |= KZ_WHEEL_HARD_SKID;
  if (wheel.GetFlags() & WHEEL_EFFECT_SKID) flags |= KZ_WHEEL_SKID;
  if (wheel.IsOnGround()) flags |= KZ_WHEEL_ON_GROUND;
  return flags;
}

uint32_t CarStatusFlags(const Car& car) {
  uint32_t status = 0;
  if (car.IsEngineDead()) status |= KZ_CAR_ENGINE_DEAD;
  if (car.IsEngineStalled()) status |= KZ_CAR_STARTER;
  if (car.GetEngineDamageState() == ENGINE_DAMAGE_REPORTED) {
    status |= KZ_CAR_ENGINE_DAMAGE_3;
  } else if (car.IsEngineOverheating()) {
    status |= KZ_CAR_ENGINE_OVERHEATING;
  }
  const IDrivingBackwardsDetector* wrong_way = car.GetDrivingBackwardsDetector();
  if (car.GetType() == PHOB_TYPE_PLAYER_CAR && wrong_way != nullptr && wrong_way->IsRegister2Set()) {
    status |= KZ_CAR_WRONG_WAY_REGISTER;
  }
  return status;
}

void FillCarPacket(KZCarPacket& out, Car& car) {
  PXFrameFromFrame(out.model_frame, car.GetModelFrame());
  PXFrameFromFrame(out.body_frame, car.GetFrame());
  const Wheel* wheels = car.GetWheels();
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = wheels[i];
    KZWheelInfo& info = out.wheel[i];
    FillWheelPose(info.pose, car, wheel, wheel.GetSide() > 0.0f);
    info.skid = wheel.GetSkid();
    info.spin = wheel.GetSpin();
    info.flags = WheelInfoFlags(wheel);
    info.surface = wheel.GetSurface();
  }
  out.engine_rpm = car.GetEngineRPM();
  out.forward_speed = car.GetForwardSpeed();
  out.throttle = car.GetThrottle();
  out.steer = car.GetSteer();
  out.gear = car.GetGear();
  out.status = CarStatusFlags(car);
  out.lap = -1;
  out.place = -1;
  if (car.GetProxy() && IsRaceCarKind(car.GetEntry().kind)) {
    const DeityCarInfo* info = car.GetProxy()->GetCarInfo();
    out.lap = info->lap;
    out.place = info->place;
  }
  out.solidity = car.GetSolidity();
  out.draft_factor = car.GetDraftFactor();
  CopyVector(out.velocity, car.GetVelocity());
}

void FillComponentStatus(KZCarComponentStatus& out, Car& car) {
  out.oil_temperature = KelvinToFahrenheit(car.GetOilTemperature());
  out.water_temperature = KelvinToFahrenheit(car.GetWaterTemperature());
  out.fuel = car.GetFuel();
  out.fuel_laps = car.GetFuelLaps();
  car.GetComponentStatus(out.component, ARRAY_N(out.component));
  const Wheel* wheels = car.GetWheels();
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = wheels[i];
    KZTyreStatus& tyre = out.tyre[i];
    float tread = wheel.GetAverageTread();
    if (wheel.IsTireBlown() || wheel.IsDamaged() || wheel.IsDetached()) tread = 0.0f;
    tyre.tread = Max(0.0f, tread);
    float kelvin[TREAD_ZONES];
    wheel.GetTreadTemperatures(&kelvin[0], &kelvin[1], &kelvin[2]);
    for (int zone = 0; zone < TREAD_ZONES; ++zone) tyre.temperature[zone] = KelvinToFahrenheit(kelvin[zone]);
  }
}

void FillPitStopStatus(KZPitStopStatus& out, const Car& car) {
  out.phase = car.GetPitStopPhase();
  out.total_time = car.GetPitStopTotalTime();
  out.elapsed_time = car.GetPitStopTotalTime() - car.GetPitStopTimeLeft();
}

}  // namespace

PHYS_EXPORT void KZPhysicsGetPacket(KZPhysicsPacket* dst, int viewport_count) {
  GuardedExport([&] {
    MemSet(dst, 0, sizeof *dst);
    BG_ASSERT(viewport_count <= ARRAY_N(dst->viewport));
    dst->tick = PhysicsGetTick();
    dst->seconds_to_green = DeityGetSecondsToGreenFlag();
    dst->seconds_to_skip_yellow = DeityGetSecondsToSkipYellowFlag();
    for (int v = 0; v < viewport_count; ++v) FillViewport(dst->viewport[v], v);
    g_phys_fader.OnPacket();
    BGLogTick();
  });
}

namespace {

// A car record: zeroed before the guard, so that a failed library still hands back zeros;
// then filled from the car, when there is one. A null record is refused inside the guard.
template <class Record, class Fill>
void FillCarRecord(Record* dst, int number, Fill fill) {
  if (dst != nullptr) std::memset(dst, 0, sizeof *dst);
  GuardedExport([&] {
    BG_ASSERT_TEXT(dst != nullptr, "dst != NULL");
    if (Car* car = FindCar(number)) fill(*dst, *car);
  });
}

}  // namespace

PHYS_EXPORT void KZPhysicsGetCarPacket(KZCarPacket* dst, int number) {
  FillCarRecord(dst, number, FillCarPacket);
}

PHYS_EXPORT void KZPhysicsGetCarComponentStatus(KZCarComponentStatus* dst, int number) {
  FillCarRecord(dst, number, FillComponentStatus);
}

PHYS_EXPORT void KZPhysicsGetPitStopStatus(KZPitStopStatus* dst, int number) {
  FillCarRecord(dst, number, FillPitStopStatus);
}
