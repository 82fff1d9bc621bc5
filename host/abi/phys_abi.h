/* The one boundary between libphys.so and its host: the callback-table layouts of the fifteen
 * host modules, the records that cross the boundary, and the exported entry points.
 * Both the library and the stand-in host include this header and nothing else of each other.
 * Layouts are fixed to the byte (little-endian, 64-bit pointers). */
#ifndef PHYS_ABI_H
#define PHYS_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BG_CALLBACKS_VERSION 10001u

/* Plain records of the boundary. Truth values of the host modules are one byte (bool),
 * except where a signature says int32_t. */
typedef struct PhysVec2 { float x, z; } PhysVec2;            /* a point on the ground plane */
typedef struct PhysVec3 { float x, y, z; } PhysVec3;
typedef struct PhysFrame { float m[3][3]; PhysVec3 origin; } PhysFrame; /* rows: local axes */

typedef struct PXFrame {
  float position[3];
  int32_t reserved;    /* 0 in every record the library builds */
  float rotation[4];   /* quaternion x, y, z, w */
} PXFrame;

typedef struct TerrainQuery {
  int32_t flags;       /* TERRAIN_QUERY_* */
  int32_t cookie;
  float x, z;
} TerrainQuery;

typedef struct TerrainResult {
  int32_t cookie;
  float height;
  int32_t surface;
  float normal[3];
} TerrainResult;

enum {
  TERRAIN_QUERY_COOKIE = 1,
  TERRAIN_QUERY_HEIGHT = 2,
  TERRAIN_QUERY_SURFACE = 4,
  TERRAIN_QUERY_NORMAL = 8
};

typedef struct PitTasks {
  int32_t pf;               /* fuel code 0..6 */
  int32_t tyre_change;      /* 0 all four, 1 right side, other none */
  int32_t no_repair;
  float cross_weight;
  float tyre_pressure[4];   /* psi, LF RF LR RR */
  float front_spoiler;
  float stop_time;          /* s; > 1 fixes the stop's length */
} PitTasks;

typedef struct CLNode { float x, z, width; } CLNode;

typedef struct GameOpts { int32_t words[13]; } GameOpts;   /* 52 bytes; readers name the words */

/* Scenario records (the library keeps its own copies). */
typedef struct PhysScenarioConfig {
  int32_t flags;          /* live when non-zero */
  float speed_factor;     /* computer drivers' speed factor at each race (re)start */
  int32_t value_offset;   /* added to each car record's value at placement */
} PhysScenarioConfig;

typedef struct PhysScenarioCarConfig {
  int32_t place_mode;     /* 1 pit stall, otherwise position */
  PhysVec3 position;      /* m, x and z used */
  int32_t line_mode;      /* 0 center line, 1 own AI line, else none */
  PhysVec3 direction;     /* x and z used when no line */
  int32_t speed_mode;     /* 0 the AI line's speed, otherwise speed */
  float speed;            /* m/s */
  int32_t value;
} PhysScenarioCarConfig;

typedef struct PhysScenarioEvent {
  float time;             /* s of race clock since the last (re)start */
  int32_t car;            /* car number */
  int32_t type;           /* 0 none, 1 blow tyre, 2 push, 3 AI pit, 4 AI speed, 5 tyre wear, 6 fuel */
  float value;
} PhysScenarioEvent;

/* Opaque handles of the host's value files and tables. */
typedef void* BGValueFileHandle;
typedef void* BGValueTableHandle;
typedef void* ControlHandle;

/* ---- Callback tables: size = 8 + 8 x slots, version BG_CALLBACKS_VERSION. ---- */

typedef struct CARDATACallbacks {
  uint32_t size, version;
  void (*WorldGetSetupByCarNumber)(float* setup49, int car);
  void (*WorldGetUpgradesByCarNumber)(float* upgrades18, int car);
} CARDATACallbacks;

typedef struct CLCallbacks {
  uint32_t size, version;
  int (*CLCountNodes)(int path);
  int (*CLGetNodes)(CLNode* dst, int path, int count);
  void (*CLGetSFLine)(PhysVec2* a, PhysVec2* b);
  void (*CLGetPacecarInfo)(PhysVec2* location, PhysVec2* orientation, int* pit);
  void (*CLGetPitWall)(PhysVec2* a, PhysVec2* b, int pit, int which);
} CLCallbacks;

typedef struct CONTROLCallbacks {
  uint32_t size, version;
  ControlHandle (*ControlGet)(int control, int controller);
  float (*ControlReadAnalog)(ControlHandle control);
  bool (*ControlIsDigital)(ControlHandle control);
  bool (*ControlReadDigital)(ControlHandle control);
  bool (*ControlExists)(ControlHandle control);
  void (*ControlSetRumbleForce)(int controller, float a, float b, float c, float d, float e, float f);
  void (*ControlSetForceFeedback)(int controller, float a, float b, float c);
  void (*ControlClearForces)(int controller);
} CONTROLCallbacks;

typedef struct EVENTCallbacks {
  uint32_t size, version;
  void (*EventSend)(int event);
  void (*EventSendViewport)(int viewport, int event);
} EVENTCallbacks;

typedef struct GFXCallbacks {
  uint32_t size, version;
  void (*AddTriangle)(uint32_t colour, const PhysVec3* a, const PhysVec3* b, const PhysVec3* c);
  void (*AddSphere)(uint32_t colour, const PhysVec3* centre, float radius);
  void (*Clear)(void);
} GFXCallbacks;

typedef struct GHOSTCallbacks {
  uint32_t size, version;
  int (*GhostGetLineData)(void* points24, int capacity);
  float (*GhostGetLineTime)(void);
} GHOSTCallbacks;

typedef struct LOGCallbacks {
  uint32_t size, version;
  void (*LogString)(const char* text);
  void (*AbnormallyTerminate)(void);
} LOGCallbacks;

typedef struct OPTCallbacks {
  uint32_t size, version;
  float (*OptionsGetControllerReal)(int controller, const char* key, float def);
  bool (*OptionsGetControllerBool)(int controller, const char* key, bool def);
  bool (*OptionsGetPlayerBool)(int player, const char* key, bool def);
  bool (*OptionsGetGameBool)(const char* key, bool def);
} OPTCallbacks;

typedef struct PITINFOCallbacks {
  uint32_t size, version;
  float (*PitInfoCalcRollingStartTime)(bool flag);
  int (*PitInfoGetStallForCar)(int car);
  float (*PitInfoGetRestartIntercar)(void);
  float (*PitInfoGetPitSpeed)(void);
  float (*PitInfoGetPitSide)(int pit);
  float (*PitInfoCalcRollingStartLon0)(bool long_intro, float value);
  float (*PitInfoGetFlagOffset)(void);
  bool (*PitInfoDoesPacecarStartOnTrack)(bool long_intro);
  void (*PitInfoGetPitFrameForCar)(PhysFrame* out, int car);
  void (*PitInfoGetStallLocOr)(PhysVec2* location, PhysVec2* orientation, int stall);
  int (*PitInfoGetStallCount)(void);
} PITINFOCallbacks;

typedef struct PITTASKSCallbacks {
  uint32_t size, version;
  void (*PitTasksGet)(PitTasks* out, int player);
  void (*PitTasksNotifyFinished)(int player);
  void (*PitTasksNotifyInit)(const PitTasks* state, int player);
  void (*PitPhobEnterPitLane)(int car);
  void (*PitPhobLeavePitLane)(int car);
  void (*PitPhobNearStall)(int car);
  void (*PitPhobStart)(int car, int tyre_work, float stop_time);
  void (*NotifyDamageRepaired)(int car);
} PITTASKSCallbacks;

typedef struct PXCallbacks {
  uint32_t size, version;
  int (*CreateCar)(const PXFrame* pose, float mass, const PhysVec3* inertia,
                   const PhysVec3* model_offset, void* owner);
  void (*CreateGhostCar)(const PXFrame* pose, const PhysVec3* model_offset);
  void (*SetFrame)(int id, const PXFrame* pose);
  void (*SetModelOffset)(int id, const PhysVec3* model_offset);
  void (*SetVelocity)(int id, const PhysVec3* velocity);
  void (*SetAV)(int id, const PhysVec3* angular_velocity);
  void (*SetMass)(int id, float mass);
  void (*SetCollisionEnabled)(int id, int mask);
  void (*ApplyForce)(int id, const PhysVec3* force, const PhysVec3* point);
  void (*ApplyImpulse)(int id, const PhysVec3* impulse, const PhysVec3* point);
  void (*ApplyTorque)(int id, const PhysVec3* torque);
  void (*StartNextTick)(void);
  void (*Wait)(void);
  void (*DoPhysicsCollisionCallbacks)(void);
  void (*UpdatePXObjectState)(void);
} PXCallbacks;

typedef struct RECORDCallbacks {
  uint32_t size, version;
  void (*RecordReset)(void);
  void (*RecordNewLap)(int car, int lap, float lap_time, int place, int32_t flag);
  void (*RecordRaceOver)(int car, int laps_down, int laps_led, float finish_time, int place,
                         int32_t flag);
  void (*RecordSetDamageReport)(const float* report4, int player);
  float (*RecordGetBestLapTime)(int which);
} RECORDCallbacks;

typedef struct TERRAINCallbacks {
  uint32_t size, version;
  void (*TerrainInvalidateCookie)(int* cookie);
  bool (*TerrainQuery)(TerrainResult* answer, const TerrainQuery* request);
  bool (*TerrainGetSphereIntersection)(void* answer32, const void* request20);
} TERRAINCallbacks;

typedef struct TVCAMCallbacks {
  uint32_t size, version;
  int32_t (*GetOrigin)(void* record12, int index);
  int32_t (*GetData)(void* record92, int index);
} TVCAMCallbacks;

typedef struct VFCallbacks {
  uint32_t size, version;
  BGValueFileHandle (*ValueFileTry)(const char* name);
  void (*ValueFileForget)(BGValueFileHandle file);
  BGValueTableHandle (*ValueFileTryTable)(BGValueFileHandle file, const char* name);
  BGValueTableHandle (*ValueFileTryTableByIndex)(BGValueFileHandle file, int index);
  void (*ValueTableGetName)(char* dst, uint64_t size, BGValueTableHandle table);
  bool (*ValueTableHasValue)(BGValueTableHandle table, const char* key);
  float (*ValueTableGetReal)(BGValueTableHandle table, const char* key);
  float (*ValueTableGetScale)(BGValueTableHandle table, const char* key, float position);
  int (*ValueTableGetInt)(BGValueTableHandle table, const char* key);
  void (*ValueTableGetVector3D)(PhysVec3* out, BGValueTableHandle table, const char* key);
  bool (*ValueTableGetBool)(BGValueTableHandle table, const char* key);
  void (*ValueTableGetString)(char* dst, uint64_t size, BGValueTableHandle table, const char* key);
  BGValueTableHandle (*ValueTableTryTrackInfoTable)(const char* name);
  void (*ValueTableDump)(BGValueTableHandle table);
} VFCallbacks;

/* The fifteen modules, for code that walks them all. */
#define PHYS_HOST_MODULES(X) \
  X(CARDATA) X(CL) X(CONTROL) X(EVENT) X(GFX) X(GHOST) X(LOG) X(OPT) X(PITINFO) \
  X(PITTASKS) X(PX) X(RECORD) X(TERRAIN) X(TVCAM) X(VF)

/* Every slot of every module, in slot order: X(MODULE, Operation). */
#define PHYS_HOST_SLOTS(X) \
  X(CARDATA, WorldGetSetupByCarNumber) X(CARDATA, WorldGetUpgradesByCarNumber) \
  X(CL, CLCountNodes) X(CL, CLGetNodes) X(CL, CLGetSFLine) X(CL, CLGetPacecarInfo) X(CL, CLGetPitWall) \
  X(CONTROL, ControlGet) X(CONTROL, ControlReadAnalog) X(CONTROL, ControlIsDigital) X(CONTROL, ControlReadDigital) X(CONTROL, ControlExists) X(CONTROL, ControlSetRumbleForce) X(CONTROL, ControlSetForceFeedback) X(CONTROL, ControlClearForces) \
  X(EVENT, EventSend) X(EVENT, EventSendViewport) \
  X(GFX, AddTriangle) X(GFX, AddSphere) X(GFX, Clear) \
  X(GHOST, GhostGetLineData) X(GHOST, GhostGetLineTime) \
  X(LOG, LogString) X(LOG, AbnormallyTerminate) \
  X(OPT, OptionsGetControllerReal) X(OPT, OptionsGetControllerBool) X(OPT, OptionsGetPlayerBool) X(OPT, OptionsGetGameBool) \
  X(PITINFO, PitInfoCalcRollingStartTime) X(PITINFO, PitInfoGetStallForCar) X(PITINFO, PitInfoGetRestartIntercar) X(PITINFO, PitInfoGetPitSpeed) X(PITINFO, PitInfoGetPitSide) X(PITINFO, PitInfoCalcRollingStartLon0) X(PITINFO, PitInfoGetFlagOffset) X(PITINFO, PitInfoDoesPacecarStartOnTrack) X(PITINFO, PitInfoGetPitFrameForCar) X(PITINFO, PitInfoGetStallLocOr) X(PITINFO, PitInfoGetStallCount) \
  X(PITTASKS, PitTasksGet) X(PITTASKS, PitTasksNotifyFinished) X(PITTASKS, PitTasksNotifyInit) X(PITTASKS, PitPhobEnterPitLane) X(PITTASKS, PitPhobLeavePitLane) X(PITTASKS, PitPhobNearStall) X(PITTASKS, PitPhobStart) X(PITTASKS, NotifyDamageRepaired) \
  X(PX, CreateCar) X(PX, CreateGhostCar) X(PX, SetFrame) X(PX, SetModelOffset) X(PX, SetVelocity) X(PX, SetAV) X(PX, SetMass) X(PX, SetCollisionEnabled) X(PX, ApplyForce) X(PX, ApplyImpulse) X(PX, ApplyTorque) X(PX, StartNextTick) X(PX, Wait) X(PX, DoPhysicsCollisionCallbacks) X(PX, UpdatePXObjectState) \
  X(RECORD, RecordReset) X(RECORD, RecordNewLap) X(RECORD, RecordRaceOver) X(RECORD, RecordSetDamageReport) X(RECORD, RecordGetBestLapTime) \
  X(TERRAIN, TerrainInvalidateCookie) X(TERRAIN, TerrainQuery) X(TERRAIN, TerrainGetSphereIntersection) \
  X(TVCAM, GetOrigin) X(TVCAM, GetData) \
  X(VF, ValueFileTry) X(VF, ValueFileForget) X(VF, ValueFileTryTable) X(VF, ValueFileTryTableByIndex) X(VF, ValueTableGetName) X(VF, ValueTableHasValue) X(VF, ValueTableGetReal) X(VF, ValueTableGetScale) X(VF, ValueTableGetInt) X(VF, ValueTableGetVector3D) X(VF, ValueTableGetBool) X(VF, ValueTableGetString) X(VF, ValueTableTryTrackInfoTable) X(VF, ValueTableDump)

/* ---- Exported entry points (all extern "C"). ---- */

#define PHYS_DECLARE_INSTALLER(MOD) const MOD##Callbacks* InstallCallbacks_##MOD(const MOD##Callbacks* pStruct);
PHYS_HOST_MODULES(PHYS_DECLARE_INSTALLER)
#undef PHYS_DECLARE_INSTALLER

#ifdef __cplusplus
/* The single-slot installers: BG<MODULE>Install<Operation>Fn stores one slot, returns it. */
#define PHYS_DECLARE_SLOT_INSTALLER(MOD, OP) \
  decltype(MOD##Callbacks::OP) BG##MOD##Install##OP##Fn(decltype(MOD##Callbacks::OP) fn);
PHYS_HOST_SLOTS(PHYS_DECLARE_SLOT_INSTALLER)
#undef PHYS_DECLARE_SLOT_INSTALLER
#endif

int PhysicsIsDLLFailed(void);
void PhysicsMemInit(void* block, uint64_t size);
void PhysicsMemDestroy(void);

unsigned UtilDisableWindowsCrashDialog(void);
void UtilStringCopy(char* dst, const char* src, size_t size);
const char* VersionGetString(void);
int VersionGetNumber(void);


/* ---- Query records the host reads (fixed layouts, no gaps). ---- */

typedef struct KZViewportInfo {
  float position[3];        /* camera origin, world m */
  float z_axis[3];          /* the camera's local z axis, world */
  float y_axis[3];          /* the camera's local y axis, world */
  float focus_velocity[3];  /* m/s, world */
  float fov;                /* rad */
  int32_t focus_car;
  int32_t camera_type;      /* 0..23 */
  int32_t ahead[2];         /* nearest and second nearest race car ahead, or -1 */
} KZViewportInfo;

typedef struct KZPhysicsPacket {
  int32_t tick;
  float seconds_to_green;
  float seconds_to_skip_yellow;
  KZViewportInfo viewport[2];
} KZPhysicsPacket;

typedef struct KZWheelInfo {
  PXFrame pose;
  float skid;
  float spin;               /* rad/s */
  uint32_t flags;           /* 2, 1: the wheel's flag bits; 4 on the ground */
  int32_t surface;
} KZWheelInfo;

typedef struct KZCarPacket {
  PXFrame model_frame;
  PXFrame body_frame;
  float velocity[3];        /* m/s, world */
  KZWheelInfo wheel[4];     /* LF, RF, LR, RR */
  float engine_rpm;
  float forward_speed;      /* m/s */
  float throttle;
  float steer;
  int32_t gear;
  uint32_t status;          /* KZ_CAR_* */
  int32_t lap;              /* -1 unless a race car with a proxy */
  int32_t place;
  float solidity;
  float draft_factor;
} KZCarPacket;

enum {
  KZ_CAR_ENGINE_OVERHEATING = 1,
  KZ_CAR_ENGINE_DAMAGE_3 = 2,
  KZ_CAR_STARTER = 4,
  KZ_CAR_ENGINE_DEAD = 8,
  KZ_CAR_WRONG_WAY_REGISTER = 16
};

typedef struct KZTyreStatus {
  float tread;              /* left, 0..1 */
  float temperature[3];     /* degrees F per tread zone */
} KZTyreStatus;

typedef struct KZCarComponentStatus {
  float oil_temperature;    /* degrees F */
  float water_temperature;  /* degrees F */
  float fuel;
  float fuel_laps;
  float component[10];
  KZTyreStatus tyre[4];
} KZCarComponentStatus;

typedef struct KZPitStopStatus {
  int32_t phase;            /* 0 none, 1 stop time, 2 repair time, 3 final */
  float total_time;         /* s */
  float elapsed_time;       /* s */
} KZPitStopStatus;

/* ---- Race control: results and state (guarded unless said otherwise). Every query clears
 * its record first, so a failed library hands back zeros (the ahead-behind list: its -1
 * entries). Places are 1-based where a record holds a place, car numbers 0..47. ---- */

enum {
  DEITY_FLAG_YELLOW_ROLLING_START = 0,   /* the field follows the pace car to a rolling start */
  DEITY_FLAG_YELLOW_STAGE = 1,           /* a stage is over: its caution */
  DEITY_FLAG_YELLOW_MAYHEM = 2,          /* a caution for an incident */
  DEITY_FLAG_YELLOW_END_OF_RACE = 3,     /* the race is over under yellow */
  DEITY_FLAG_GREEN = 4
};

typedef struct KZPlaceList {
  int32_t count;                 /* race cars */
  int32_t car[48];               /* car at each place from the first; -1 past the count */
} KZPlaceList;

typedef struct KZAheadBehindEntry {
  int32_t place;                 /* 1-based; -1 for an empty entry */
  int32_t car;                   /* -1 for an empty entry */
  float gap;                     /* s from the focus car; minus the laps when laps apart */
} KZAheadBehindEntry;

typedef struct KZAheadBehindList {
  KZAheadBehindEntry entry[5];   /* the focus car's neighbourhood in place order */
} KZAheadBehindList;

typedef struct KZCarStats {
  int32_t lap;
  int32_t place;                 /* 1-based */
  float best_lap_time;           /* s; 0 before the first lap */
  float last_lap_time;           /* s */
  float gap_to_leader;           /* s; minus the laps when laps down; 0 outside a race */
  int32_t pit_open;              /* 0 or 1 */
  int32_t driver_flags;          /* the local driver's flag word, else 0 */
  int32_t finished_stage;        /* 0 or 1 */
  float stage_time;              /* s */
} KZCarStats;

typedef struct KZRaceSummaryCar {
  int32_t car;                   /* -1 when none */
  int32_t start_place;
  int32_t finish_place;
} KZRaceSummaryCar;

typedef struct KZRaceSummary {
  KZRaceSummaryCar gainer;       /* biggest gainer of places */
  KZRaceSummaryCar loser;        /* biggest loser */
  int32_t fastest_lap_car;       /* -1 when nobody ran a lap */
  float fastest_lap;             /* s; 6039 when nobody ran a lap */
  int32_t most_laps_led_car;     /* -1 when nobody led a lap */
  int32_t most_laps_led;
} KZRaceSummary;

typedef struct YFLeaderboardEntry {
  int32_t car;
  int32_t place;                 /* 1-based */
  int32_t laps_behind;           /* the leader; 0 outside a race */
  int32_t pitting;               /* 0 or 1: the car says it will pit under the yellow flag */
  int32_t place_change;          /* over the last skipped caution */
  int32_t syf_code;              /* last skipped caution: 0 pitted, 1 did not pit, 2 free pass,
                                    3 waved around */
} YFLeaderboardEntry;

typedef struct YFLeaderboard {
  int32_t count;                 /* race cars */
  YFLeaderboardEntry entry[48];  /* by place; zero past the count */
} YFLeaderboard;

typedef struct YFCarStatus {
  int32_t laps_to_go;
  int32_t fuel_laps;             /* laps the fuel lasts; INT32_MAX for a car that uses none */
  float repair_time;             /* s */
  float tread[4];                /* average tread of each wheel, LF RF LR RR */
} YFCarStatus;

typedef struct DeityMessage {
  int32_t laps;                  /* of the session */
  float session_time_left;       /* s */
  float hard_time_left;          /* s */
  int32_t flag;                  /* DEITY_FLAG_* */
  int32_t has_gwc_extension_occurred;   /* 0 or 1 */
} DeityMessage;

void PhysicsForceRaceOver(void);
void KZPhysicsGetPlaceList(KZPlaceList* list);
void KZPhysicsGetAheadBehindList(KZAheadBehindList* list, int viewport);
void KZPhysicsGetCarStats(KZCarStats* stats, int car);
void KZPhysicsGetRaceSummary(KZRaceSummary* summary);
void YFGetLeaderboard(YFLeaderboard* board);
void YFGetCarStatus(YFCarStatus* status, int car);
void DeityGetMessage(DeityMessage* message);
/* Unguarded: the present caution may be skipped; skip it (nothing unless it may). */
bool DeityCanSkipYellowFlag(void);
void DeitySkipYellowFlag(void);
/* A caution for car 0, 30 ticks from now (with the flag rules that give cautions). */
void YFDebugTriggerYellowFlag(void);

/* ---- Race stages (guarded): the laps at which a race's stages end, and where it stands ---- */

enum { STAGE_MAX_COUNT = 8 };

typedef struct StageConfig {
  int32_t stage_count;           /* 0 (no stages) .. 8; a count outside is taken as the nearest */
  int32_t end_lap[8];            /* leader's lap count at which stage i ends; the last stage's
                                    entry is not used: it ends with the race */
} StageConfig;

enum {
  STAGE_STATE_RUNNING = 0,       /* the stage runs */
  STAGE_STATE_CAUTION_DUE = 1,   /* the leader reached its end: the stage caution is due */
  STAGE_STATE_OVER = 2           /* over, its caution out: waiting for the green flag */
};

typedef struct StageStatus {
  int32_t state;                 /* STAGE_STATE_* */
  int32_t cur_stage;             /* from 0 */
  int32_t cur_stage_start_lap;   /* leader's lap at the stage's green flag */
  int32_t cur_stage_end_lap;     /* race laps + 1 for the last stage */
  int32_t force_stage_yellow_tick;   /* in state 1: the stage caution's latest tick */
  StageConfig config;            /* in force: lengthened stages included */
} StageStatus;

/* In force at once; every reset of a race starts again from the stages given last. */
void StageConfigure(const StageConfig* config);
void StageGetStatus(StageStatus* status);

/* ---- Qualifying (guarded): the sequence of rounds and stages of a weekend's qualifying ---- */

typedef struct QMQualifyResult {
  int32_t has_result;            /* 0 or 1 */
  int32_t place;                 /* 1-based, among all race cars */
  int32_t round;                 /* of the result; -1 when none */
  float time;                    /* s; 0 when none */
} QMQualifyResult;

enum {
  QM_STATUS_IDLE = 0,            /* no qualifying under way */
  QM_STATUS_ACTIVE = 1,          /* a stage is current */
  QM_STATUS_DONE = 2             /* the sequence is over */
};

typedef struct QMQualifyStatus {
  int32_t state;                 /* QM_STATUS_*; the fields after `timed` only when active */
  int32_t timed;                 /* 1: the stages run for a time, not for laps */
  int32_t round;                 /* current round, from 0 */
  int32_t round_count;
  int32_t next_cut;              /* cars that go on to the next round; 0 in the last */
  float cutoff_time;             /* s: the last car that goes on, once it has a time this round */
  int32_t stage_laps;            /* 1000000 when timed */
  float stage_time;              /* s: the stage's time limit */
} QMQualifyStatus;

/* QMAdvance's answers. */
enum { QM_ADVANCE_NEXT_STAGE = 0, QM_ADVANCE_NEXT_ROUND = 1, QM_ADVANCE_DONE = 2 };

void QMStartQualifySequence(void);
/* restart != 0: the current stage is to be run again, its times undone. */
void QMNotifyQualifyStageIsComplete(int restart);
int QMAdvance(void);
int QMIsAnyPlayerParticipatingInCurrentStage(void);
void QMGetQualifyResult(QMQualifyResult* result, int car);
void QMGetQualifyStatus(QMQualifyStatus* status);

/* ---- Cameras (guarded; a viewport is 0..3) ---- */

/* The TV camera a viewport shows. */
typedef struct TVCamInfo {
  int32_t camera;           /* index of the TV camera in the order the host delivered them */
  int32_t has_rotation;     /* 1 when it shows its stored rotation (a camera of kind 0) */
  PXFrame frame;            /* the viewport camera's pose */
  float fov;                /* rad */
} TVCamInfo;

/* Race-introduction camera data; all -1 when there is none. */
typedef struct RaceIntroCamData {
  int32_t a;
  int32_t b;
  float c;                  /* >= 0 when the record holds data */
} RaceIntroCamData;

/* Host module TVCAM's records, asked with index 0, 1, 2 ... until the host answers 0. */
typedef struct TVCamOriginData {
  float x, z;               /* m, world: a point beside the track */
  int32_t group;            /* 0 and 1 for cars on pit road 1 and 2; 2 up selectable */
} TVCamOriginData;

typedef struct TVCamData {
  int32_t origin;           /* index of its origin, in delivery order */
  int32_t kind;             /* 0 stored rotation, 1 aimed with its fov, 2 aimed, 3 aimed near */
  PhysVec3 position;        /* m, world */
  float rotation[4];        /* quaternion x, y, z, w (kind 0) */
  float fov;                /* degrees */
  int32_t moving;           /* non-zero: moves toward the end set as the car nears the next origin */
  PhysVec3 end_position;    /* m, world */
  float end_rotation[4];
  float end_fov;            /* degrees */
  int32_t push_in, shake, jolt, ease;   /* non-zero switches the effect on */
} TVCamData;

/* type 0..23 (any other reads as 4); user != 0: the user chose it (cycles in-car groups). */
void CameraSetType(int type, int viewport, int user);
void CameraSetFocusCar(int car, int viewport);
/* The pit-stall camera's frame in the stall's coordinates, and its fov (rad). */
void CameraSetPitboxCameraFrame(const PhysFrame* frame, float fov, int viewport);
void CameraGetTVCamInfo(TVCamInfo* info, int viewport);
bool CameraGetRaceIntroCamData(RaceIntroCamData* data);
/* Viewport 0's in-car view: what the host leaves out of the picture (0 for other views). */
int PhysCameraShouldNotDrawCar(void);
int PhysCameraShouldDrawXRay(void);
int PhysCameraShouldDrawDash(void);
int PhysCameraShouldNotDrawShadow(int pass);   /* 1 for pass 1 */

/* The spotter's next phrase id for the host to play, taken off its queue; 0 when the queue is
 * empty (guarded). */
int SpotterGrabNextPhrase(void);
/* s of crowd cheering left; below 0 when none runs (unguarded). */
float SpotterGetCheerTimeRemaining(void);

void KZPhysicsGetPacket(KZPhysicsPacket* packet, int viewport_count);
void KZPhysicsGetCarPacket(KZCarPacket* packet, int car);
void KZPhysicsGetCarComponentStatus(KZCarComponentStatus* status, int car);
void KZPhysicsGetPitStopStatus(KZPitStopStatus* status, int car);

/* ---- Lifecycle ---- */

void PhysicsBegin(const GameOpts* opts, const char* label, const char* script, int seed);
void PhysicsCreate(void* message, int* out_id);
void PhysicsCreateCar(void* message);
void PhysicsStart(void);
void KZPhysicsUpdate(void);
void PhysicsPause(void);
void PhysicsUnpause(void);
bool _PhysicsIsPaused(void);
void PhysicsRestart(void);
void PhysicsRestartNewRaceMode(int mode, int kind);
void PhysicsSetRaceday(int flag);
void PhysicsUpdatePlayerSetups(void);
void PhysicsPostRace(void);
void PhysicsStop(void);
void PhysicsEnd(void);
int GetRaceMode(void);

void PhysTaskPXSectionA_BeginTick(void);
void PhysTaskPXSectionB(void);
int PhysTaskPXSectionA_EndTick(void);
int PhysTaskPXUpdateReplay(void);
void PhysTaskReloadAISkill(int strength, int custom);

/* Exports that do nothing (or, for the last two, fail): */
void MultiSetHardTimeLimit(void);
void DeityDebugAdjustCar(void);
void DeityDebugSetLapCount(void);
void YFDebugGetInfo(void);
void YMGetInfo(void);
void PhysTaskSetUnityEnabled(void);
void ShimUnloadDLL(void);
void PhysicsStartCSReplay(void);
void PhysicsEndCSReplay(void);
void PhysTaskNotifyCollisionCallbacksAreComplete(void);
void PhysTaskNotifyPhysicsUpdateIsComplete(void);
int ShimReset(void);
int PhysicsGetStatePacket(void);
int PhysPXIsRequired(void);
void PhysicsDoFakeReset(void);
void PhysicsAbortRace(void);

/* Multiplayer. The library fills and reads packet buffers; the host moves them. A sent
 * packet: its length, then car data and trailer within MULTI_PACKET_BODY_BYTES and one byte
 * that gives the trailer's length. A received buffer: its length, then typed sub-packets
 * (type byte, a length of one byte, or two when the first's top bit is set, the payload). */
#define MULTI_PACKET_BODY_BYTES 1400
#define MULTI_PACKET_MAX_BYTES (MULTI_PACKET_BODY_BYTES + 1)
typedef struct MultiPacket {
  uint32_t length;
  uint8_t bytes[MULTI_PACKET_MAX_BYTES];
} MultiPacket;
/* The received buffer's sub-packet types beside a player's car data (0..249, the type being
 * the sender's endpoint index); a departed player arrives as the reliable message 0xFF, the
 * endpoint index and the low 16 bits of the departure tick. */
enum {
  MULTI_SUBPACKET_RELIABLE = 250,
  MULTI_SUBPACKET_SYNC_REPLY = 252,   /* host ms clock (4), sync id (1), agreed value (4) */
  MULTI_SUBPACKET_IGNORED = 253,      /* a 32-bit value */
};
/* MultiReceivePacket's results. */
enum {
  MULTI_RECEIVE_ACCEPTED = 0,
  MULTI_RECEIVE_REFUSED = 1,          /* the rest of the buffer was not read */
  MULTI_RECEIVE_FAILED = 2,           /* the library has failed */
  MULTI_RECEIVE_OVERFLOWED = 3,       /* the reliable writer refused a message */
};
/* The agreed sync point: {-1, 0} when there is none. */
typedef struct MultiSyncData {
  int32_t sync_id;
  uint32_t data;
} MultiSyncData;
/* 1 when a packet was built into `packet`, else 0 (the packet untouched). */
int MultiSendPacket(MultiPacket* packet);
/* `buffer`: a 32-bit length, then that many bytes of sub-packets. */
int MultiReceivePacket(const void* buffer, MultiSyncData* sync);
int MultiRequestNewSyncPoint(uint32_t value);
void MultiNotifySyncPoint(int sync_id);
int MultiGetPhysicsTickError(void);
void MultiNotifyDisconnection(void);
bool MultiIsEveryoneElseDisconnected(void);

/* Multiplayer (unguarded): the reliable stream's self-test over a simulated link that loses
 * most packets; it reports every message sent and received through the log. */
void test_reliable(void);

/* Pit information: forgets every cached stall, the flag offset, pit speed and pit sides. */
void PitInfoClearCachedData(void);

/* Random-number streams (unguarded): deterministic mode = (flag != 0) from the next seeding. */
bool BGRandomSetDeterministic(int flag);

/* Scenario: the configuration (guarded; clears the events), a car's start record (guarded,
 * idx 0..47) and a timed event (unguarded). */
void ScenarioSetConfig(const PhysScenarioConfig* config);
void ScenarioSetCarConfig(int idx, const PhysScenarioCarConfig* config);
void ScenarioAddEvent(const PhysScenarioEvent* event);

/* Rigid-body notifications from the host's step (guarded). owner and other are the pointers
 * CreateCar was given (other may be null: a contact with the world); PhysPXIsRequired above. */
void PhysPXNotifyContact(void* owner, const PhysVec3* impulse, const PhysVec3* point, int code,
                         void* other);
void PhysPXNotifyTrigger(void* owner, int trigger_id);
void PhysPXUpdatePXObject(void* owner, const PXFrame* pose, const PhysVec3* velocity,
                          const PhysVec3* angular_velocity);

/* Player cars. PlayerCarSetLitePhysics (guarded): on != 0 runs every player car on the lite
 * model, 0 on the heavy one. PlayerCarForceAI (unguarded): on != 0 hands every player car to
 * the computer from the next tick, 0 gives them back; returns 0 or 1. The pit exports (guarded)
 * address the player cars by their creation order (player 0, 1 ...; another index is a failed
 * assertion): YF_PlayerCarWillPit 1 while the computer drives the car to a pit stop it has
 * chosen, else 0; YF_PlayerCarRequestPit request 1 asks for a stop with the player's pit
 * service, 3 and 4 say the car is ready or not ready to skip the caution, any other value
 * withdraws the request and states that intention. */
void PlayerCarSetLitePhysics(int on);
int PlayerCarForceAI(int on);
int YF_PlayerCarWillPit(int player);
void YF_PlayerCarRequestPit(int player, int request);

/* Computer drivers (guarded), each found by its car number (0..47; another finds none).
 * AIGetDiags zeroes the record, then fills it from the car's computer driver while that driver
 * drives: the targets, controls and decisions of its last frame and the cars it examined.
 * AIDebugCommand runs a named command (letter case ignored): "speed_factor" (argument / 100),
 * "drive_backwards", "pit_disable", "pit_enable", "dnf", "pit" (an argument above 1 fixes the
 * stop's length, s), "disable", "wreck". AISetHatingCar makes the driver treat target as its
 * enemy. AIIsAngryIncidentTriggered: 1 when the driver has had its incident with the player
 * (a crash after touching, or three contacts each 300 ticks apart), else 0. */
typedef struct AIDiagsNeighbour {
  int32_t car;
  float dlat, dlon;              /* m, its offset from the car, across and along the track */
  float dlat_speed, dlon_speed;  /* m/s, its speed relative to the car */
} AIDiagsNeighbour;

typedef struct AIDiags {
  PhysVec2 target_axis;          /* lateral axis at the target */
  float line_offset;             /* m added across the line target (wander plus push) */
  PhysVec2 line_point;           /* m, world: the line target before that offset */
  PhysVec2 avoid_point;          /* m, world: the steering point after the traffic avoidance */
  PhysVec2 lockin_point;         /* m, world: ... and after the contact lock-in */
  int32_t reserved0;
  uint64_t reasons;              /* one bit per decision of the frame */
  PhysVec2 prox_pos;             /* m: across and along the track */
  PhysVec2 prox_vel;             /* m/s: across and along the track */
  float steer;                   /* -1..1 sent */
  float applied_steer;           /* -1..1 the car applies */
  float brake;                   /* 0..1 sent */
  float throttle;                /* 0..1 sent */
  float skill;                   /* skill speed factor used */
  float road_width;              /* m at the car */
  int32_t contact_car;           /* -1 when none */
  int32_t neighbour_count;       /* 0..8 */
  int32_t hated_car;             /* -1 when none */
  AIDiagsNeighbour neighbour[8];
  int32_t reserved1;
} AIDiags;

void AIGetDiags(AIDiags* record, int car);
void AIDebugCommand(int car, const char* command, int argument);
void AISetHatingCar(int car, int target);
int AIIsAngryIncidentTriggered(int car);

/* Track line (guarded): entry `index` of the track's segment list, the ring in driving order
 * from the start/finish line and then the pit roads' fork copies. 1 when filled; 0 with a
 * zeroed record when there is no built line, the index is outside the list, or the library
 * has failed. */
typedef struct ILResCenterlinePoint {
  PhysVec2 point;      /* m */
  PhysVec2 tangent;    /* unit direction of the line */
  float curvature;     /* 1/m, unsigned */
  float width;         /* m */
} ILResCenterlinePoint;
int ILResGetCenterlinePoint(ILResCenterlinePoint* out, int index);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(PhysVec2) == 8 && sizeof(PhysVec3) == 12 && sizeof(PhysFrame) == 48, "vectors");
static_assert(sizeof(PXFrame) == 32 && offsetof(PXFrame, reserved) == 12 && offsetof(PXFrame, rotation) == 16, "PXFrame");
static_assert(sizeof(TerrainQuery) == 16 && offsetof(TerrainQuery, x) == 8, "TerrainQuery");
static_assert(sizeof(TerrainResult) == 24 && offsetof(TerrainResult, surface) == 8 &&
              offsetof(TerrainResult, normal) == 12, "TerrainResult");
static_assert(sizeof(PitTasks) == 40 && offsetof(PitTasks, cross_weight) == 12 &&
              offsetof(PitTasks, tyre_pressure) == 16 && offsetof(PitTasks, front_spoiler) == 32 &&
              offsetof(PitTasks, stop_time) == 36, "PitTasks");
static_assert(sizeof(CLNode) == 12, "CLNode");
static_assert(sizeof(GameOpts) == 52, "GameOpts");
static_assert(sizeof(bool) == 1, "truth values cross the boundary as one byte");
static_assert(sizeof(CARDATACallbacks) == 24 && sizeof(CLCallbacks) == 48 &&
              sizeof(CONTROLCallbacks) == 72 && sizeof(EVENTCallbacks) == 24 &&
              sizeof(GFXCallbacks) == 32 && sizeof(GHOSTCallbacks) == 24 &&
              sizeof(LOGCallbacks) == 24 && sizeof(OPTCallbacks) == 40 &&
              sizeof(PITINFOCallbacks) == 96 && sizeof(PITTASKSCallbacks) == 72 &&
              sizeof(PXCallbacks) == 128 && sizeof(RECORDCallbacks) == 48 &&
              sizeof(TERRAINCallbacks) == 32 && sizeof(TVCAMCallbacks) == 24 &&
              sizeof(VFCallbacks) == 120, "callback-table sizes");
static_assert(offsetof(VFCallbacks, ValueFileTry) == 8 && offsetof(VFCallbacks, ValueTableDump) == 112,
              "VF slot offsets");
static_assert(offsetof(PXCallbacks, CreateCar) == 8 && offsetof(PXCallbacks, UpdatePXObjectState) == 120,
              "PX slot offsets");
static_assert(sizeof(PhysScenarioConfig) == 12 && sizeof(PhysScenarioCarConfig) == 44 &&
              offsetof(PhysScenarioCarConfig, direction) == 20 &&
              offsetof(PhysScenarioCarConfig, value) == 40 && sizeof(PhysScenarioEvent) == 16,
              "scenario records");
static_assert(sizeof(KZViewportInfo) == 68 && sizeof(KZPhysicsPacket) == 148 &&
              offsetof(KZPhysicsPacket, viewport) == 12, "KZPhysicsPacket");
static_assert(sizeof(KZWheelInfo) == 48 && sizeof(KZCarPacket) == 308 &&
              offsetof(KZCarPacket, wheel) == 76 && offsetof(KZCarPacket, engine_rpm) == 268 &&
              offsetof(KZCarPacket, status) == 288 && offsetof(KZCarPacket, draft_factor) == 304,
              "KZCarPacket");
static_assert(sizeof(KZCarComponentStatus) == 120 && offsetof(KZCarComponentStatus, tyre) == 56,
              "KZCarComponentStatus");
static_assert(sizeof(KZPitStopStatus) == 12, "KZPitStopStatus");
static_assert(sizeof(TVCamInfo) == 44 && offsetof(TVCamInfo, frame) == 8 &&
              offsetof(TVCamInfo, fov) == 40, "TVCamInfo");
static_assert(sizeof(RaceIntroCamData) == 12, "RaceIntroCamData");
static_assert(sizeof(TVCamOriginData) == 12 && offsetof(TVCamOriginData, group) == 8,
              "TVCamOriginData");
static_assert(sizeof(TVCamData) == 92 && offsetof(TVCamData, position) == 8 &&
              offsetof(TVCamData, rotation) == 20 && offsetof(TVCamData, fov) == 36 &&
              offsetof(TVCamData, moving) == 40 && offsetof(TVCamData, end_position) == 44 &&
              offsetof(TVCamData, end_rotation) == 56 && offsetof(TVCamData, end_fov) == 72 &&
              offsetof(TVCamData, push_in) == 76 && offsetof(TVCamData, ease) == 88, "TVCamData");
static_assert(sizeof(KZPlaceList) == 196 && offsetof(KZPlaceList, car) == 4, "KZPlaceList");
static_assert(sizeof(KZAheadBehindEntry) == 12 && sizeof(KZAheadBehindList) == 60 &&
              offsetof(KZAheadBehindEntry, gap) == 8, "KZAheadBehindList");
static_assert(sizeof(KZCarStats) == 36 && offsetof(KZCarStats, gap_to_leader) == 16 &&
              offsetof(KZCarStats, driver_flags) == 24 && offsetof(KZCarStats, stage_time) == 32,
              "KZCarStats");
static_assert(sizeof(KZRaceSummary) == 40 && offsetof(KZRaceSummary, loser) == 12 &&
              offsetof(KZRaceSummary, fastest_lap_car) == 24 && offsetof(KZRaceSummary, fastest_lap) == 28 &&
              offsetof(KZRaceSummary, most_laps_led_car) == 32 && offsetof(KZRaceSummary, most_laps_led) == 36,
              "KZRaceSummary");
static_assert(sizeof(YFLeaderboardEntry) == 24 && sizeof(YFLeaderboard) == 1156 &&
              offsetof(YFLeaderboard, entry) == 4 && offsetof(YFLeaderboardEntry, pitting) == 12 &&
              offsetof(YFLeaderboardEntry, syf_code) == 20, "YFLeaderboard");
static_assert(sizeof(YFCarStatus) == 28 && offsetof(YFCarStatus, repair_time) == 8 &&
              offsetof(YFCarStatus, tread) == 12, "YFCarStatus");
static_assert(sizeof(DeityMessage) == 20 && offsetof(DeityMessage, flag) == 12 &&
              offsetof(DeityMessage, has_gwc_extension_occurred) == 16, "DeityMessage");
static_assert(sizeof(AIDiagsNeighbour) == 20 && sizeof(AIDiags) == 264 &&
              offsetof(AIDiags, line_offset) == 8 && offsetof(AIDiags, lockin_point) == 28 &&
              offsetof(AIDiags, reasons) == 40 && offsetof(AIDiags, steer) == 64 &&
              offsetof(AIDiags, road_width) == 84 && offsetof(AIDiags, hated_car) == 96 &&
              offsetof(AIDiags, neighbour) == 100 && offsetof(AIDiags, reserved1) == 260,
              "AIDiags");
static_assert(sizeof(StageConfig) == 36 && sizeof(StageStatus) == 56 &&
                  offsetof(StageStatus, config) == 20, "the stage records");
static_assert(sizeof(QMQualifyResult) == 16 && sizeof(QMQualifyStatus) == 32 &&
                  offsetof(QMQualifyStatus, stage_time) == 28, "the qualifying records");
static_assert(sizeof(MultiSyncData) == 8 && offsetof(MultiPacket, bytes) == 4 &&
              sizeof(MultiPacket) >= 4 + MULTI_PACKET_MAX_BYTES, "MultiSyncData, MultiPacket");
static_assert(sizeof(ILResCenterlinePoint) == 24 && offsetof(ILResCenterlinePoint, tangent) == 8 &&
              offsetof(ILResCenterlinePoint, curvature) == 16 && offsetof(ILResCenterlinePoint, width) == 20,
              "ILResCenterlinePoint");
#endif

/* ---- Car: replay record and drafting ---- */

#ifdef __cplusplus
extern "C" {
#endif

/* The recorded state of one car in every replay frame and in the ghost lap (68 bytes; a car
 * driven by a driver object follows it with the driver's bytes). Quantised fields store
 * trunc(0.5 + the value mapped onto 0..max) and clamp to the ends of their range. */
typedef struct CarReplayPacket {
  PhysVec3 position;        /* m, origin of the car's frame */
  PhysVec3 velocity;        /* m/s, world */
  uint16_t rotation[3];     /* rotation vector (axis x angle), each over -2pi..2pi rad */
  uint16_t engine_rpm;      /* -2000..12000 rpm */
  uint16_t status;          /* the car's status flags */
  uint8_t steer;            /* -1.2..1.2 */
  uint8_t throttle;         /* the engine's smoothed throttle, 0..1 */
  uint8_t brake;            /* the brake pedal, 0..1 */
  int8_t gear;              /* the shown gear: -1 reverse, 0 neutral, 1.. */
  uint8_t solidity;         /* 0..1 */
  uint8_t place;            /* race control's place, low byte */
  uint16_t lap;             /* race control's lap, low 16 bits */
  uint8_t unused[2];        /* zero */
  uint8_t wheel[4][6];      /* each wheel's 6-byte state, LF, RF, LR, RR */
} CarReplayPacket;

/* Contacts between cars keep their full spin from now on (unguarded; no way back). */
void CarDisableAntiTorque(void);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(CarReplayPacket) == 68 && offsetof(CarReplayPacket, velocity) == 12 &&
              offsetof(CarReplayPacket, rotation) == 24 && offsetof(CarReplayPacket, engine_rpm) == 30 &&
              offsetof(CarReplayPacket, status) == 32 && offsetof(CarReplayPacket, steer) == 34 &&
              offsetof(CarReplayPacket, gear) == 37 && offsetof(CarReplayPacket, place) == 39 &&
              offsetof(CarReplayPacket, lap) == 40 && offsetof(CarReplayPacket, wheel) == 44,
              "CarReplayPacket");
#endif

/* ---- Replay playback and the ghost lap ---- */

#ifdef __cplusplus
extern "C" {
#endif

/* Replay (guarded). While a replay plays the host calls PhysTaskPXUpdateReplay once a frame,
 * paused or not, instead of the three tick sections; the tick counter is the playback
 * position. Play needs a recording sealed at post-race; every export here but the first and
 * the last needs a recording at all. */
int PhysReplayPlayBegin(void);          /* 1 when a recording exists (play mode on either way) */
void PhysReplayRewind(void);            /* to the oldest frame, playing on backwards */
void PhysReplayFastForward(void);       /* to the newest frame */
void PhysReplayPause(void);             /* takes effect at the next KZPhysicsUpdate */
void PhysReplayResume(void);            /* forward again, unpaused at the next KZPhysicsUpdate */
void PhysReplayShuttle(float rate);     /* s of replay per call; > 0 forward, else backward */
int PhysReplayIsAtEnd(void);            /* 1 at or past the newest frame */
int PhysReplayIsCompletelyHosed(void);  /* 1 when there is no recording (or the library failed) */

/* The ghost lap the host keeps, as one self-contained record of bytes: a 96-byte header, then
 * frame_count 68-byte frames (each a CarReplayPacket, one every 6 ticks of the lap, oldest
 * first); little-endian, packed. Times are fixed-point ticks: 1/512 of a tick each. */
#define GHOST_FILE_MAGIC 0x6763667Au
#define GHOST_FILE_VERSION 3u
#define GHOST_FILE_HEADER_SIZE 96u
#define GHOST_FILE_FRAME_SIZE 68u

typedef struct GhostData {
  CarReplayPacket packet;   /* the car at the lap's end */
  int32_t start_fixed_t;    /* lap start past the tick of the lap's first frame (0 <= ticks < 6) */
  int32_t stop_fixed_t;     /* lap end past the tick of the lap's last frame */
  int32_t laptime;          /* lap end minus lap start; a lap only when > 0 */
} GhostData;

typedef struct GhostFileHeader {
  uint32_t magic;           /* GHOST_FILE_MAGIC */
  uint32_t version;         /* GHOST_FILE_VERSION */
  uint32_t header_size;     /* GHOST_FILE_HEADER_SIZE */
  GhostData data;
  int32_t frame_count;      /* >= 0; the frames follow the header */
} GhostFileHeader;

/* Keeps a copy of the ghost file for the ghost car of the races to come (guarded): taken when
 * the header is whole and right and size is exactly the header and its frames; otherwise
 * logged as invalid and the copy kept before stays. Hand it in before PhysicsStart. */
void GhostCarSetInitialGhostData(const void* data, size_t size);
/* Writes the ghost car's lap as a ghost file into buffer (guarded): its size in bytes, or 0
 * (nothing written) without a ghost car or a lap, or when size is too small. */
uint64_t GhostCarGrabGhostCarData(void* buffer, size_t size);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(GhostData) == 80 && offsetof(GhostData, start_fixed_t) == 68 &&
              offsetof(GhostData, stop_fixed_t) == 72 && offsetof(GhostData, laptime) == 76,
              "GhostData");
static_assert(sizeof(GhostFileHeader) == GHOST_FILE_HEADER_SIZE &&
              offsetof(GhostFileHeader, data) == 12 && offsetof(GhostFileHeader, frame_count) == 92,
              "GhostFileHeader");
static_assert(sizeof(CarReplayPacket) == GHOST_FILE_FRAME_SIZE, "ghost frames are replay packets");
#endif

#endif /* PHYS_ABI_H */
