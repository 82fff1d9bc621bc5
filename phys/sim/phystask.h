// The physics task: owner of the world. Holds the creation stream the host fills between
// PhysicsBegin and PhysicsStart, builds every physics object from it, keeps the car table,
// runs the restart sequence and the three tick sections, and tears the world down.
#pragma once

#include <cstdint>

#include "core/bgvaluefile.h"
#include "core/capacity.h"
#include "core/fptime.h"
#include "core/math.h"

class PhobRoot;
class Car;
class CenterLine;
class IdealLine;

constexpr int INIT_STREAM_BYTES = 51200;
constexpr int PHOB_MESSAGE_SIZE = 876;

// Phob type tags of the creation messages.
enum : uint32_t {
  PHOB_TYPE_END = 0,
  PHOB_TYPE_BADCAB = 0xBADCAB,
  PHOB_TYPE_GHOST_CAR = 0x4141,
  PHOB_TYPE_PLAYER_CAR = 0xFEED,
  PHOB_TYPE_AI_CAR = 0xA1CA,
  PHOB_TYPE_PACE_CAR = 0xACECA,
  PHOB_TYPE_NETWORK_CAR = 0xF00D,
  PHOB_TYPE_WRECK = 0x5752434B,
};

enum CarKind : int32_t {
  PLAYER_CAR = 80,
  AI_CAR = 81,
  NETWORK_CAR = 82,
  GHOST_CAR = 83,
  PACE_CAR = 84,
};

inline bool IsRaceCarKind(int32_t kind) { return kind >= PLAYER_CAR && kind <= NETWORK_CAR; }

// The creation records, each beginning with the one before it (little-endian, no gaps).
struct PhobData {
  uint32_t type;
  uint32_t size;   // of the whole message
  int32_t id;
};

struct PhobDynoData : PhobData {
  float mass;          // lb
  float mx, my, mz;    // lb*ft^2, principal moments about x, y, z
};

struct CarEntry {
  int32_t kind;             // CarKind
  int32_t display_number;
  int32_t layout_kind;      // 0 stock, 1 pace car
  uint32_t flags;           // bits 0-1 local player index; bit 2 read by the aids and drivers
  int32_t unused;

  static constexpr uint32_t FLAG_PLAYER_INDEX_MASK = 3;
  static constexpr uint32_t FLAG_BIT_2 = 4;

  int32_t GetKind() const { return kind; }
  // The number painted on the car; 0 or less when none.
  int32_t GetDisplayNumber() const { return display_number; }
  bool HasFlagBit2() const { return (flags & FLAG_BIT_2) != 0; }
  // The local player (0..3) of a player car; -1 for every other kind.
  int GetPlayerIndex() const {
    return kind == PLAYER_CAR ? static_cast<int>(flags & FLAG_PLAYER_INDEX_MASK) : -1;
  }
};

struct CarData : PhobDynoData {
  CarEntry entry;
  int32_t number;           // 0..47
};

struct NetCarData : CarData {
  int32_t owner;            // endpoint index of the remote player driving the car
};

static_assert(sizeof(PhobData) == 12 && sizeof(PhobDynoData) == 28 && sizeof(CarEntry) == 20);
// The records derive from one another, so offsetof does not apply; all fields are 4 bytes wide
// and the sizes pin the layout: entry at 28, number at 48, owner at 52.
static_assert(sizeof(CarData) == 52);
static_assert(sizeof(NetCarData) == 56);

struct EntryList {
  CarEntry car[MAX_CARS];
  int32_t num_cars;
};

enum TrackType : int32_t {
  TT_SUPERSPEEDWAY = 0,
  TT_ROAD_COURSE = 1,
  TT_SHORT = 2,
  TT_INTERMEDIATE = 3,
  TT_COUNT = 4,
};
const char* TrackTypeName(int track_type);

// ---- Creation stream (host side of the world) ----
void PhysTaskInitStreamBegin();   // PhysicsBegin: new, empty stream; ids from 0
void PhysTaskInitStreamEnd();     // PhysicsEnd: frees the stream
void PhysicsCreateBody(PhobData* message, int* out_id);   // the body of PhysicsCreate
void PhysicsAppendToInitStream(const PhobData* message);
void PhysTaskAppendEndMessage();  // PhysicsStart
const uint8_t* PhysTaskInitStreamData();
int PhobMessageSize(uint32_t type);
void FourCC(uint32_t type, char (&out)[5]);

void BuildEntryList(EntryList* list, const uint8_t* stream);
const EntryList* PhysTaskGetEntryList();

// ---- The world ----
void PhysTaskBegin(const uint8_t* stream);
void PhysTaskRestart();
void PhysTaskEnterPostRace();
void PhysTaskPostRacePhobs();
void PhysTaskEnd();
void PhysTaskRestartAtTick(int tick);
void PhysTaskSyncToPX();
int PhysTaskGetRestartCount();
bool PhysTaskWorldExists();

void PhysTaskRegisterCar(Car* car, int number);
Car* FindCar(int number);
int PhysTaskGetPlayerCar(int viewport);
int PhysTaskCountPlayerCars();
void PhysTaskGetPhobs(PhobRoot*** out_list, int* out_count);
// True when p is a car of this world (a registered, live car); no pointer is dereferenced.
bool PhysTaskIsLiveCar(const void* p);

char* CarTag(int number, char* buffer, int size);
char CarKindLetter(int kind);

BGValueTable PhysTaskGetTrackTable();   // the track's "Physics" table
TrackType PhysTaskGetTrackType();
bool PhysTaskIsRoadCourse();
CenterLine* PhysTaskGetUtilityCenterLine();
void PhysTaskInvalidateTerrainCookies();

void PhysTaskQueueMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PhysTaskQueueViewportMessage(int viewport, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int PhysTaskMessageEventHook(const void* payload, int direction);

// ---- Ticks ----
void PhysTaskBeginTick();
void PhysTaskSectionB();
void PhysTaskEndTick();
void PhysTaskSyncCarsToPX();
void PhysTaskUpdate();
int PhysTaskReplayStep();   // PhysTaskPXUpdateReplay's body; returns the tick
void PhysTaskReloadAISkillBody(int strength, int custom);

// The lap order of the race cars, larger progress first, for the drafting pass.
struct LapOrderEntry {
  int car;
  IdealLine* line;
  float progress;   // m along the loop, refreshed before each sort
};
void LapOrderSorterInit(int count);
void LapOrderSorterUpdate();
int LapOrderSorterCount();
int LapOrderSorterGetCar(int position);
void PhysTaskDraftPass();

// ---- Query records ----
// The viewport's two nearest race cars ahead of the focus car (3 to 200 m ahead, closing at
// most at 0.4 x the focus car's speed along the track), from the focus car's proximity pairs
// in distance order; -1 where there is none. `entries` gives the cars' kinds.
void SetAheadCars(KZViewportInfo& viewport, int focus, const EntryList& entries);
