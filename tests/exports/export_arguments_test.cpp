// Every export against bad arguments and against a failed library, as a host meets them: a
// null pointer or a number outside its range is a failed assertion with its own text (never a
// crash), and once the library has failed every export gives its default answer, logs nothing
// more and calls the host no more.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "host/modules/px.h"
#include "support/export_names.h"
#include "support/race_fixture.h"

namespace {

using test_support::AllBytes;
using test_support::RaceFixture;

// How far a race has come when the export is called.
enum class Stage {
  HEAP,      // tables installed, a heap given
  BEGUN,     // a race begun, car 0 created
  RUNNING,   // started and unpaused: a world with car 0
};

class ExportArguments : public RaceFixture {
 protected:
  void Reach(Stage stage) {
    if (stage == Stage::HEAP) return;
    BeginWithCars(1);
    if (stage == Stage::RUNNING) {
      loop.Start();
      PHYS(PhysicsUnpause)();
      loop.Frames(2);
    }
    ASSERT_FALSE(Failed()) << host().log.Joined();
  }
  bool LoggedFatal(const std::string& text) {
    return Failed() && host().log.Contains("ASSERTION FAILED: ") && host().log.Contains(text);
  }
};

host::CarMessage AICar(int number) {
  return host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, number);
}
void* CarOwner(int id) { return host::PxWorld().Find(id)->owner; }

// ---- Bad arguments ------------------------------------------------------------------------

struct BadArgument {
  const char* what;
  Stage stage;
  void (*call)();
  const char* text;   // what the failed assertion says
};

const BadArgument BAD_ARGUMENTS[] = {
    {"PhysicsBegin: no options", Stage::HEAP,
     [] { PHYS(PhysicsBegin)(nullptr, "race", "", 1); }, "\"opts != NULL\""},
    {"PhysicsBegin: no label", Stage::HEAP,
     [] {
       const GameOpts opts = host::MakeGameOpts();
       PHYS(PhysicsBegin)(&opts, nullptr, "", 1);
     },
     "\"src != NULL\""},
    {"PhysicsBegin: no script", Stage::HEAP,
     [] {
       const GameOpts opts = host::MakeGameOpts();
       PHYS(PhysicsBegin)(&opts, "race", nullptr, 1);
     },
     "\"src != NULL\""},
    {"MultiSendPacket: no race", Stage::HEAP,
     [] {
       MultiPacket packet;
       PHYS(MultiSendPacket)(&packet);
     },
     "\"g_enc != NULL\""},
    {"MultiSendPacket: not a multiplayer race", Stage::RUNNING,
     [] {
       MultiPacket packet;
       PHYS(MultiSendPacket)(&packet);
     },
     "\"g_mrc != NULL\""},
    {"MultiRequestNewSyncPoint: no race", Stage::HEAP, [] { PHYS(MultiRequestNewSyncPoint)(1); },
     "\"g_syncpoint != NULL\""},
    {"MultiNotifySyncPoint: no race", Stage::HEAP, [] { PHYS(MultiNotifySyncPoint)(1); },
     "\"g_syncpoint != NULL\""},
    {"MultiNotifyDisconnection: no race", Stage::HEAP, [] { PHYS(MultiNotifyDisconnection)(); },
     "\"g_dec != NULL\""},
    {"MultiNotifyDisconnection: not a multiplayer race", Stage::RUNNING,
     [] { PHYS(MultiNotifyDisconnection)(); }, "\"g_mrc != NULL\""},
    {"MultiSendPacket: no packet", Stage::RUNNING,
     [] { PHYS(MultiSendPacket)(nullptr); }, "\"packet != NULL\""},
    {"MultiReceivePacket: no buffer", Stage::RUNNING,
     [] {
       MultiSyncData sync;
       PHYS(MultiReceivePacket)(nullptr, &sync);
     },
     "\"buffer != NULL\""},
    {"MultiReceivePacket: no sync record", Stage::RUNNING,
     [] {
       const uint8_t buffer[4] = {};
       PHYS(MultiReceivePacket)(buffer, nullptr);
     },
     "\"sync != NULL\""},
    {"MultiNotifySyncPoint: no sync point agreed", Stage::RUNNING,
     [] { PHYS(MultiNotifySyncPoint)(1); }, "\"g_syncpoint->HasData()\""},
    {"MultiNotifySyncPoint: an id beyond 8 bits", Stage::RUNNING,
     [] { PHYS(MultiNotifySyncPoint)(256); }, "\"(UT(s)&mask) == 0\""},
    {"PhysicsCreate: no message", Stage::BEGUN,
     [] {
       int id = -7;
       PHYS(PhysicsCreate)(nullptr, &id);
     },
     "\"message != NULL\""},
    {"PhysicsCreate: no id", Stage::BEGUN,
     [] {
       host::CarMessage m = AICar(1);
       PHYS(PhysicsCreate)(m.bytes, nullptr);
     },
     "\"out_id != NULL\""},
    {"PhysicsCreateCar: no message", Stage::BEGUN, [] { PHYS(PhysicsCreateCar)(nullptr); },
     "\"message != NULL\""},
    {"PhysicsCreateCar: a size below the header", Stage::BEGUN,
     [] {
       host::CarMessage m = AICar(1);
       m.SetU32(4, 8);
       PHYS(PhysicsCreateCar)(m.bytes);
     },
     "message->size >= sizeof(PhobData)"},
    {"PhysicsRestartNewRaceMode: mode 6", Stage::RUNNING,
     [] { PHYS(PhysicsRestartNewRaceMode)(6, 0); }, "\"0\""},
    {"PhysicsRestartNewRaceMode: restart kind 2", Stage::RUNNING,
     [] { PHYS(PhysicsRestartNewRaceMode)(2, 2); }, "\"0\""},
    {"KZPhysicsGetPacket: no record", Stage::RUNNING, [] { PHYS(KZPhysicsGetPacket)(nullptr, 1); },
     "\"dst\""},
    {"KZPhysicsGetPacket: three viewports", Stage::RUNNING,
     [] {
       KZPhysicsPacket packet;
       PHYS(KZPhysicsGetPacket)(&packet, 3);
     },
     "\"viewport_count <= ARRAY_N(dst->viewport)\""},
    {"KZPhysicsGetCarPacket: no record", Stage::RUNNING, [] { PHYS(KZPhysicsGetCarPacket)(nullptr, 0); },
     "\"dst != NULL\""},
    {"KZPhysicsGetCarComponentStatus: no record", Stage::RUNNING,
     [] { PHYS(KZPhysicsGetCarComponentStatus)(nullptr, 0); }, "\"dst != NULL\""},
    {"KZPhysicsGetPitStopStatus: no record", Stage::RUNNING,
     [] { PHYS(KZPhysicsGetPitStopStatus)(nullptr, 0); }, "\"dst != NULL\""},
    {"KZPhysicsGetCarPacket: before the world", Stage::BEGUN,
     [] {
       KZCarPacket car;
       PHYS(KZPhysicsGetCarPacket)(&car, 0);
     },
     "Must call FindCar between PhysTaskBegin/End"},
    {"KZPhysicsGetCarPacket: car -1", Stage::RUNNING,
     [] {
       KZCarPacket car;
       PHYS(KZPhysicsGetCarPacket)(&car, -1);
     },
     "\"id >= 0\""},
    {"KZPhysicsGetCarComponentStatus: car 48", Stage::RUNNING,
     [] {
       KZCarComponentStatus status;
       PHYS(KZPhysicsGetCarComponentStatus)(&status, 48);
     },
     "\"id < MAX_CARS\""},
    {"KZPhysicsGetPitStopStatus: car 1000", Stage::RUNNING,
     [] {
       KZPitStopStatus pit;
       PHYS(KZPhysicsGetPitStopStatus)(&pit, 1000);
     },
     "\"id < MAX_CARS\""},
    {"ScenarioSetConfig: no configuration", Stage::HEAP, [] { PHYS(ScenarioSetConfig)(nullptr); },
     "\"config != NULL\""},
    {"ScenarioSetCarConfig: car -1", Stage::HEAP,
     [] {
       const PhysScenarioCarConfig car{};
       PHYS(ScenarioSetCarConfig)(-1, &car);
     },
     "\"idx >= 0\""},
    {"ScenarioSetCarConfig: car 48", Stage::HEAP,
     [] {
       const PhysScenarioCarConfig car{};
       PHYS(ScenarioSetCarConfig)(48, &car);
     },
     "\"idx < ARRAY_N(g_car)\""},
    {"ScenarioSetCarConfig: no configuration", Stage::HEAP,
     [] { PHYS(ScenarioSetCarConfig)(0, nullptr); }, "\"config != NULL\""},
    {"PhysPXNotifyContact: no owner", Stage::RUNNING,
     [] {
       const PhysVec3 zero{};
       PHYS(PhysPXNotifyContact)(nullptr, &zero, &zero, 1, nullptr);
     },
     "\"car != NULL\""},
    {"PhysPXNotifyContact: the other is no car", Stage::RUNNING,
     [] {
       const PhysVec3 zero{};
       int not_a_car = 0;
       PHYS(PhysPXNotifyContact)(CarOwner(0), &zero, &zero, 1, &not_a_car);
     },
     "c == NULL || Car::IsCarType(c->GetType())"},
    {"PhysPXNotifyContact: no impulse", Stage::RUNNING,
     [] {
       const PhysVec3 zero{};
       PHYS(PhysPXNotifyContact)(CarOwner(0), nullptr, &zero, 1, nullptr);
     },
     "\"impulse != NULL\""},
    {"PhysPXNotifyContact: no point", Stage::RUNNING,
     [] {
       const PhysVec3 zero{};
       PHYS(PhysPXNotifyContact)(CarOwner(0), &zero, nullptr, 1, nullptr);
     },
     "\"point != NULL\""},
    {"PhysPXNotifyTrigger: no owner", Stage::RUNNING, [] { PHYS(PhysPXNotifyTrigger)(nullptr, 5); },
     "\"car != NULL\""},
    {"PhysPXUpdatePXObject: no owner", Stage::RUNNING,
     [] {
       const PXFrame pose{};
       const PhysVec3 zero{};
       PHYS(PhysPXUpdatePXObject)(nullptr, &pose, &zero, &zero);
     },
     "\"car != NULL\""},
    {"PhysPXUpdatePXObject: no pose", Stage::RUNNING,
     [] {
       const PhysVec3 zero{};
       PHYS(PhysPXUpdatePXObject)(CarOwner(0), nullptr, &zero, &zero);
     },
     "\"pose != NULL\""},
    {"PhysPXUpdatePXObject: no velocity", Stage::RUNNING,
     [] {
       const host::PxBody& body = *host::PxWorld().Find(0);
       PHYS(PhysPXUpdatePXObject)(body.owner, &body.pose, nullptr, &body.angular_velocity);
     },
     "\"velocity != NULL\""},
    {"PhysPXUpdatePXObject: no angular velocity", Stage::RUNNING,
     [] {
       const host::PxBody& body = *host::PxWorld().Find(0);
       PHYS(PhysPXUpdatePXObject)(body.owner, &body.pose, &body.velocity, nullptr);
     },
     "\"angular_velocity != NULL\""},
    {"ILResGetCenterlinePoint: no record", Stage::HEAP,
     [] { PHYS(ILResGetCenterlinePoint)(nullptr, 0); }, "\"out != NULL\""},
    {"CameraSetType: viewport -1", Stage::HEAP, [] { PHYS(CameraSetType)(9, -1, 0); },
     "\"vid >= 0\""},
    {"CameraSetFocusCar: viewport 4", Stage::HEAP, [] { PHYS(CameraSetFocusCar)(0, 4); },
     "\"vid < MAX_VIEWPORTS\""},
    {"CameraSetPitboxCameraFrame: viewport 4", Stage::HEAP,
     [] {
       const PhysFrame frame{};
       PHYS(CameraSetPitboxCameraFrame)(&frame, 1.0f, 4);
     },
     "\"vid < MAX_VIEWPORTS\""},
    {"CameraSetPitboxCameraFrame: no frame", Stage::HEAP,
     [] { PHYS(CameraSetPitboxCameraFrame)(nullptr, 1.0f, 0); }, "\"frame != NULL\""},
    {"CameraGetTVCamInfo: viewport -1", Stage::HEAP,
     [] {
       TVCamInfo info;
       PHYS(CameraGetTVCamInfo)(&info, -1);
     },
     "\"vid >= 0\""},
    {"CameraGetTVCamInfo: no record", Stage::HEAP, [] { PHYS(CameraGetTVCamInfo)(nullptr, 0); },
     "\"info != NULL\""},
    {"CameraGetRaceIntroCamData: no record", Stage::HEAP,
     [] { PHYS(CameraGetRaceIntroCamData)(nullptr); }, "\"data != NULL\""},
    // Car 0 is a computer car: no player index names a player's car.
    {"YF_PlayerCarWillPit: player 0 without a player's car", Stage::RUNNING,
     [] { PHYS(YF_PlayerCarWillPit)(0); }, "g_drivers[driver_idx] != NULL"},
    {"YF_PlayerCarRequestPit: player -1", Stage::RUNNING,
     [] { PHYS(YF_PlayerCarRequestPit)(-1, 1); }, "g_drivers[driver_idx] != NULL"},
    {"KZPhysicsGetPacket: viewport 0 follows car -1", Stage::RUNNING,
     [] {
       PHYS(CameraSetFocusCar)(-1, 0);
       KZPhysicsPacket packet;
       PHYS(KZPhysicsGetPacket)(&packet, 1);
     },
     "\"id >= 0\""},
    {"KZPhysicsGetPacket: viewport 1 follows car 48", Stage::RUNNING,
     [] {
       PHYS(CameraSetFocusCar)(48, 1);
       KZPhysicsPacket packet;
       PHYS(KZPhysicsGetPacket)(&packet, 2);
     },
     "\"id < MAX_CARS\""},
    // Before the start there is no recording to move in.
    {"PhysReplayRewind: no recording", Stage::BEGUN, [] { PHYS(PhysReplayRewind)(); },
     "\"g_queue != NULL\""},
    {"PhysReplayFastForward: no recording", Stage::BEGUN, [] { PHYS(PhysReplayFastForward)(); },
     "\"g_queue != NULL\""},
    {"PhysReplayPause: no recording", Stage::BEGUN, [] { PHYS(PhysReplayPause)(); },
     "\"g_queue != NULL\""},
    {"PhysReplayResume: no recording", Stage::BEGUN, [] { PHYS(PhysReplayResume)(); },
     "\"g_queue != NULL\""},
    {"PhysReplayShuttle: no recording", Stage::BEGUN, [] { PHYS(PhysReplayShuttle)(0.1f); },
     "\"g_queue != NULL\""},
    {"PhysReplayIsAtEnd: no recording", Stage::BEGUN, [] { PHYS(PhysReplayIsAtEnd)(); },
     "\"g_queue != NULL\""},
    {"PhysReplayIsAtEnd: the race still recording", Stage::RUNNING,
     [] { PHYS(PhysReplayIsAtEnd)(); }, "\"m_is_sealed\""},
};

TEST_F(ExportArguments, BadArgumentsAreFailedAssertionsWithTheirTexts) {
  for (const BadArgument& row : BAD_ARGUMENTS) {
    SCOPED_TRACE(row.what);
    Reload();
    Reach(row.stage);
    host().log.Clear();
    row.call();
    EXPECT_TRUE(LoggedFatal(row.text)) << host().log.Joined();
    EXPECT_EQ(host().log.abnormal_terminations, 1);
  }
}

// Outside any guarded export there is no return point: a failed assertion is logged and the
// process stopped.
struct UnguardedBadArgument {
  const char* what;
  void (*call)();
  const char* text;
};

const UnguardedBadArgument UNGUARDED_BAD_ARGUMENTS[] = {
    {"ScenarioAddEvent: no event", [] { PHYS(ScenarioAddEvent)(nullptr); }, "\"event != NULL\""},
    {"UtilStringCopy: no source",
     [] {
       char buffer[16];
       PHYS(UtilStringCopy)(buffer, nullptr, sizeof buffer);
     },
     "\"src != NULL\""},
    {"UtilStringCopy: no destination", [] { PHYS(UtilStringCopy)(nullptr, "abc", 16); },
     "\"dstbuf != NULL\""},
};

void CallAndDie(void (*call)()) {
  host::Host::Instance().log.echo = stderr;
  call();
  std::fprintf(stderr, "returned\n");
  std::exit(0);
}

TEST_F(ExportArguments, BadArgumentsOfUnguardedExportsStopTheProcessWithTheirTexts) {
  for (const UnguardedBadArgument& row : UNGUARDED_BAD_ARGUMENTS) {
    SCOPED_TRACE(row.what);
    EXPECT_EXIT(CallAndDie(row.call), ::testing::KilledBySignal(SIGABRT),
                std::string("ASSERTION FAILED: [^\n]*\n\t") + row.text);
  }
}

// ---- A failed library -------------------------------------------------------------------

// Calls the export on a library that has failed (with a running race of car 0 behind it, and
// paused); true when the answer is the one a failed library gives.
struct FailedAnswer {
  const char* name;
  bool (*answers)();
};

bool Nothing() { return true; }   // a void export: the common checks say it all

const FailedAnswer FAILED_ANSWERS[] = {
    // The race's lifecycle: nothing happens.
    {"PhysicsBegin", [] {
       const GameOpts opts = host::MakeGameOpts();
       PHYS(PhysicsBegin)(&opts, "again", "", 5);
       return Nothing();
     }},
    {"PhysicsCreate", [] {
       host::CarMessage m = AICar(1);
       const host::CarMessage before = m;
       int id = -7;
       PHYS(PhysicsCreate)(m.bytes, &id);
       return id == -7 && std::memcmp(m.bytes, before.bytes, sizeof m.bytes) == 0;
     }},
    {"PhysicsCreateCar", [] {
       host::CarMessage m = AICar(1);
       const host::CarMessage before = m;
       PHYS(PhysicsCreateCar)(m.bytes);
       return std::memcmp(m.bytes, before.bytes, sizeof m.bytes) == 0;   // no id written back
     }},
    {"PhysicsStart", [] { PHYS(PhysicsStart)(); return Nothing(); }},
    {"KZPhysicsUpdate", [] { PHYS(KZPhysicsUpdate)(); return Nothing(); }},
    {"PhysicsPause", [] { PHYS(PhysicsPause)(); return Nothing(); }},
    {"PhysicsUnpause", [] { PHYS(PhysicsUnpause)(); return Nothing(); }},
    {"PhysicsRestart", [] { PHYS(PhysicsRestart)(); return Nothing(); }},
    {"PhysicsRestartNewRaceMode", [] { PHYS(PhysicsRestartNewRaceMode)(2, 0); return Nothing(); }},
    {"PhysicsSetRaceday", [] { PHYS(PhysicsSetRaceday)(1); return Nothing(); }},
    {"PhysicsUpdatePlayerSetups", [] { PHYS(PhysicsUpdatePlayerSetups)(); return Nothing(); }},
    {"PhysicsPostRace", [] { PHYS(PhysicsPostRace)(); return Nothing(); }},
    {"PhysicsStop", [] { PHYS(PhysicsStop)(); return Nothing(); }},
    {"PhysicsEnd", [] { PHYS(PhysicsEnd)(); return Nothing(); }},
    {"PhysicsDoFakeReset", [] { PHYS(PhysicsDoFakeReset)(); return Nothing(); }},
    {"PhysicsStartCSReplay", [] { PHYS(PhysicsStartCSReplay)(); return Nothing(); }},
    {"PhysicsEndCSReplay", [] { PHYS(PhysicsEndCSReplay)(); return Nothing(); }},
    {"PhysicsMemInit", [] {
       PHYS(PhysicsMemInit)(host::Host::Instance().MemBlock(), 1 << 20);
       return Nothing();
     }},
    {"PhysicsMemDestroy", [] { PHYS(PhysicsMemDestroy)(); return Nothing(); }},
    // The tick: nothing happens, the end-tick and the replay step answer tick 0.
    {"PhysTaskPXSectionA_BeginTick", [] { PHYS(PhysTaskPXSectionA_BeginTick)(); return Nothing(); }},
    {"PhysTaskPXSectionB", [] { PHYS(PhysTaskPXSectionB)(); return Nothing(); }},
    {"PhysTaskPXSectionA_EndTick", [] { return PHYS(PhysTaskPXSectionA_EndTick)() == 0; }},
    {"PhysTaskPXUpdateReplay", [] { return PHYS(PhysTaskPXUpdateReplay)() == 0; }},
    {"PhysTaskReloadAISkill", [] { PHYS(PhysTaskReloadAISkill)(2, 0); return Nothing(); }},
    {"PhysTaskNotifyCollisionCallbacksAreComplete",
     [] { PHYS(PhysTaskNotifyCollisionCallbacksAreComplete)(); return Nothing(); }},
    {"PhysTaskNotifyPhysicsUpdateIsComplete",
     [] { PHYS(PhysTaskNotifyPhysicsUpdateIsComplete)(); return Nothing(); }},
    {"PhysTaskSetUnityEnabled", [] { PHYS(PhysTaskSetUnityEnabled)(); return Nothing(); }},
    // The records: the frame record is left as the host passed it, the car records and the
    // centerline point come back zeroed.
    {"KZPhysicsGetPacket", [] {
       KZPhysicsPacket packet;
       std::memset(&packet, 0xAB, sizeof packet);
       PHYS(KZPhysicsGetPacket)(&packet, 1);
       return AllBytes(packet, 0xAB);
     }},
    {"KZPhysicsGetCarPacket", [] {
       KZCarPacket car;
       std::memset(&car, 0xAB, sizeof car);
       PHYS(KZPhysicsGetCarPacket)(&car, 0);
       PHYS(KZPhysicsGetCarPacket)(nullptr, 0);   // nowhere to write: nothing written
       return AllBytes(car, 0);
     }},
    {"KZPhysicsGetCarComponentStatus", [] {
       KZCarComponentStatus status;
       std::memset(&status, 0xAB, sizeof status);
       PHYS(KZPhysicsGetCarComponentStatus)(&status, 0);
       PHYS(KZPhysicsGetCarComponentStatus)(nullptr, 0);
       return AllBytes(status, 0);
     }},
    {"KZPhysicsGetPitStopStatus", [] {
       KZPitStopStatus pit;
       std::memset(&pit, 0xAB, sizeof pit);
       PHYS(KZPhysicsGetPitStopStatus)(&pit, 0);
       PHYS(KZPhysicsGetPitStopStatus)(nullptr, 0);
       return AllBytes(pit, 0);
     }},
    {"ILResGetCenterlinePoint", [] {
       ILResCenterlinePoint point;
       std::memset(&point, 0xAB, sizeof point);
       return PHYS(ILResGetCenterlinePoint)(&point, 0) == 0 && AllBytes(point, 0);
     }},
    // Race control's records come back zeroed, the ahead-behind list with its empty entries;
    // its actions do nothing.
    {"KZPhysicsGetPlaceList", [] {
       KZPlaceList list;
       std::memset(&list, 0xAB, sizeof list);
       PHYS(KZPhysicsGetPlaceList)(&list);
       PHYS(KZPhysicsGetPlaceList)(nullptr);
       return AllBytes(list, 0);
     }},
    {"KZPhysicsGetAheadBehindList", [] {
       KZAheadBehindList list;
       std::memset(&list, 0xAB, sizeof list);
       PHYS(KZPhysicsGetAheadBehindList)(&list, 0);
       PHYS(KZPhysicsGetAheadBehindList)(nullptr, 0);
       for (const KZAheadBehindEntry& entry : list.entry)
         if (entry.place != -1 || entry.car != -1 || entry.gap != -1.0f) return false;
       return true;
     }},
    {"KZPhysicsGetCarStats", [] {
       KZCarStats stats;
       std::memset(&stats, 0xAB, sizeof stats);
       PHYS(KZPhysicsGetCarStats)(&stats, 0);
       PHYS(KZPhysicsGetCarStats)(nullptr, 0);
       return AllBytes(stats, 0);
     }},
    {"KZPhysicsGetRaceSummary", [] {
       KZRaceSummary summary;
       std::memset(&summary, 0xAB, sizeof summary);
       PHYS(KZPhysicsGetRaceSummary)(&summary);
       PHYS(KZPhysicsGetRaceSummary)(nullptr);
       return AllBytes(summary, 0);
     }},
    {"YFGetLeaderboard", [] {
       YFLeaderboard board;
       std::memset(&board, 0xAB, sizeof board);
       PHYS(YFGetLeaderboard)(&board);
       PHYS(YFGetLeaderboard)(nullptr);
       return AllBytes(board, 0);
     }},
    {"YFGetCarStatus", [] {
       YFCarStatus status;
       std::memset(&status, 0xAB, sizeof status);
       PHYS(YFGetCarStatus)(&status, 0);
       PHYS(YFGetCarStatus)(nullptr, 0);
       return AllBytes(status, 0);
     }},
    {"DeityGetMessage", [] {
       DeityMessage message;
       std::memset(&message, 0xAB, sizeof message);
       PHYS(DeityGetMessage)(&message);
       PHYS(DeityGetMessage)(nullptr);
       return AllBytes(message, 0);
     }},
    {"PhysicsForceRaceOver", [] { PHYS(PhysicsForceRaceOver)(); return Nothing(); }},
    {"YFDebugTriggerYellowFlag", [] { PHYS(YFDebugTriggerYellowFlag)(); return Nothing(); }},
    {"DeityCanSkipYellowFlag", [] { return !PHYS(DeityCanSkipYellowFlag)(); }},
    {"DeitySkipYellowFlag", [] { PHYS(DeitySkipYellowFlag)(); return Nothing(); }},
    // Stages and qualifying: nothing changes, the records read zero, QMAdvance says done.
    {"StageConfigure", [] {
       const StageConfig config{2, {5}};
       PHYS(StageConfigure)(&config);
       PHYS(StageConfigure)(nullptr);
       return Nothing();
     }},
    {"StageGetStatus", [] {
       StageStatus status;
       std::memset(&status, 0xAB, sizeof status);
       PHYS(StageGetStatus)(&status);
       PHYS(StageGetStatus)(nullptr);
       return AllBytes(status, 0);
     }},
    {"QMStartQualifySequence", [] { PHYS(QMStartQualifySequence)(); return Nothing(); }},
    {"QMNotifyQualifyStageIsComplete", [] {
       PHYS(QMNotifyQualifyStageIsComplete)(0);
       return Nothing();
     }},
    {"QMAdvance", [] { return PHYS(QMAdvance)() == QM_ADVANCE_DONE; }},
    {"QMIsAnyPlayerParticipatingInCurrentStage", [] {
       return PHYS(QMIsAnyPlayerParticipatingInCurrentStage)() == 0;
     }},
    {"QMGetQualifyResult", [] {
       QMQualifyResult result;
       std::memset(&result, 0xAB, sizeof result);
       PHYS(QMGetQualifyResult)(&result, 0);
       PHYS(QMGetQualifyResult)(nullptr, 0);
       return AllBytes(result, 0);
     }},
    {"QMGetQualifyStatus", [] {
       QMQualifyStatus status;
       std::memset(&status, 0xAB, sizeof status);
       PHYS(QMGetQualifyStatus)(&status);
       PHYS(QMGetQualifyStatus)(nullptr);
       return AllBytes(status, 0);
     }},
    // The host's notifications, scenario and player settings: ignored.
    {"PhysPXNotifyContact", [] {
       const PhysVec3 impulse{1.0f, 0.0f, 0.0f}, point{};
       PHYS(PhysPXNotifyContact)(CarOwner(0), &impulse, &point, 110, nullptr);
       return Nothing();
     }},
    {"PhysPXNotifyTrigger", [] { PHYS(PhysPXNotifyTrigger)(CarOwner(0), 5); return Nothing(); }},
    {"PhysPXUpdatePXObject", [] {
       const host::PxBody& body = *host::PxWorld().Find(0);
       PHYS(PhysPXUpdatePXObject)(body.owner, &body.pose, &body.velocity, &body.angular_velocity);
       return Nothing();
     }},
    {"ScenarioSetConfig", [] {
       const PhysScenarioConfig config{};
       PHYS(ScenarioSetConfig)(&config);
       return Nothing();
     }},
    {"ScenarioSetCarConfig", [] {
       const PhysScenarioCarConfig car{};
       PHYS(ScenarioSetCarConfig)(0, &car);
       return Nothing();
     }},
    {"PitInfoClearCachedData", [] { PHYS(PitInfoClearCachedData)(); return Nothing(); }},
    {"PlayerCarSetLitePhysics", [] { PHYS(PlayerCarSetLitePhysics)(1); return Nothing(); }},
    {"YF_PlayerCarWillPit", [] { return PHYS(YF_PlayerCarWillPit)(0) == 0; }},
    {"YF_PlayerCarRequestPit", [] { PHYS(YF_PlayerCarRequestPit)(0, 1); return Nothing(); }},
    // The computer drivers: the record zeroed, commands ignored, no angry incident.
    {"AIGetDiags", [] {
       AIDiags diags;
       std::memset(&diags, 0xAB, sizeof diags);
       PHYS(AIGetDiags)(&diags, 0);
       PHYS(AIGetDiags)(nullptr, 0);
       return AllBytes(diags, 0);
     }},
    {"AIDebugCommand", [] { PHYS(AIDebugCommand)(0, "wreck", 0); return Nothing(); }},
    {"AISetHatingCar", [] { PHYS(AISetHatingCar)(0, 1); return Nothing(); }},
    {"AIIsAngryIncidentTriggered", [] { return PHYS(AIIsAngryIncidentTriggered)(0) == 0; }},
    // The cameras: settings ignored, records left as passed, the draw queries 0.
    {"CameraSetType", [] { PHYS(CameraSetType)(9, 0, 1); return Nothing(); }},
    {"CameraSetFocusCar", [] { PHYS(CameraSetFocusCar)(0, 0); return Nothing(); }},
    {"CameraSetPitboxCameraFrame", [] {
       const PhysFrame frame{};
       PHYS(CameraSetPitboxCameraFrame)(&frame, 1.0f, 0);
       return Nothing();
     }},
    {"CameraGetTVCamInfo", [] {
       TVCamInfo info;
       std::memset(&info, 0xAB, sizeof info);
       PHYS(CameraGetTVCamInfo)(&info, 0);
       return AllBytes(info, 0xAB);
     }},
    {"CameraGetRaceIntroCamData", [] {
       RaceIntroCamData data;
       std::memset(&data, 0xAB, sizeof data);
       return !PHYS(CameraGetRaceIntroCamData)(&data) && AllBytes(data, 0xAB);
     }},
    {"PhysCameraShouldNotDrawCar", [] { return PHYS(PhysCameraShouldNotDrawCar)() == 0; }},
    {"PhysCameraShouldDrawXRay", [] { return PHYS(PhysCameraShouldDrawXRay)() == 0; }},
    {"PhysCameraShouldDrawDash", [] { return PHYS(PhysCameraShouldDrawDash)() == 0; }},
    {"PhysCameraShouldNotDrawShadow", [] { return PHYS(PhysCameraShouldNotDrawShadow)(1) == 0; }},
    // Replay and ghost lap: no recording to play, no lap to hand back, nothing taken.
    {"PhysReplayPlayBegin", [] { return PHYS(PhysReplayPlayBegin)() == 0; }},
    {"PhysReplayRewind", [] { PHYS(PhysReplayRewind)(); return Nothing(); }},
    {"PhysReplayFastForward", [] { PHYS(PhysReplayFastForward)(); return Nothing(); }},
    {"PhysReplayPause", [] { PHYS(PhysReplayPause)(); return Nothing(); }},
    {"PhysReplayResume", [] { PHYS(PhysReplayResume)(); return Nothing(); }},
    {"PhysReplayShuttle", [] { PHYS(PhysReplayShuttle)(-1.0f); return Nothing(); }},
    {"PhysReplayIsAtEnd", [] { return PHYS(PhysReplayIsAtEnd)() == 0; }},
    {"PhysReplayIsCompletelyHosed", [] { return PHYS(PhysReplayIsCompletelyHosed)() == 1; }},
    {"GhostCarSetInitialGhostData", [] {
       const unsigned char nothing[4] = {};
       PHYS(GhostCarSetInitialGhostData)(nothing, sizeof nothing);   // no "invalid" line either
       return Nothing();
     }},
    {"GhostCarGrabGhostCarData", [] {
       unsigned char buffer[256];
       std::memset(buffer, 0xAB, sizeof buffer);
       return PHYS(GhostCarGrabGhostCarData)(buffer, sizeof buffer) == 0 && AllBytes(buffer, 0xAB);
     }},
    // The spotter: no phrase handed out.
    {"SpotterGrabNextPhrase", [] { return PHYS(SpotterGrabNextPhrase)() == 0; }},
    // Unguarded: they answer as ever, from what they hold.
    {"SpotterGetCheerTimeRemaining", [] { return PHYS(SpotterGetCheerTimeRemaining)() == 0.0f; }},
    {"PhysicsIsDLLFailed", [] { return PHYS(PhysicsIsDLLFailed)() == 1; }},
    {"_PhysicsIsPaused", [] { return PHYS(_PhysicsIsPaused)(); }},
    {"GetRaceMode", [] { return PHYS(GetRaceMode)() == 0; }},
    {"VersionGetNumber", [] { return PHYS(VersionGetNumber)() == 40; }},
    {"VersionGetString", [] { return std::string(PHYS(VersionGetString)()).rfind("(VER=40) ", 0) == 0; }},
    {"PhysPXIsRequired", [] { return PHYS(PhysPXIsRequired)() == 1; }},
    {"PhysicsGetStatePacket", [] { return PHYS(PhysicsGetStatePacket)() == 0; }},
    {"ShimReset", [] { return PHYS(ShimReset)() == 0; }},
    {"UtilDisableWindowsCrashDialog", [] { return PHYS(UtilDisableWindowsCrashDialog)() == 0x8003u; }},
    {"UtilStringCopy", [] {
       char buffer[16] = {};
       PHYS(UtilStringCopy)(buffer, "abc", sizeof buffer);
       return std::strcmp(buffer, "abc") == 0;
     }},
    {"BGRandomSetDeterministic", [] {
       return PHYS(BGRandomSetDeterministic)(1) && !PHYS(BGRandomSetDeterministic)(0);
     }},
    {"ScenarioAddEvent", [] {
       const PhysScenarioEvent event{};
       PHYS(ScenarioAddEvent)(&event);
       return Nothing();
     }},
    {"CarDisableAntiTorque", [] { PHYS(CarDisableAntiTorque)(); return Nothing(); }},
    {"PlayerCarForceAI", [] {
       return PHYS(PlayerCarForceAI)(5) == 1 && PHYS(PlayerCarForceAI)(0) == 0;
     }},
    // Multiplayer: no packet built or read, no sync point, everyone else gone.
    {"MultiSendPacket", [] {
       MultiPacket packet{};
       packet.length = 77;
       return PHYS(MultiSendPacket)(&packet) == 0 && packet.length == 77;
     }},
    {"MultiReceivePacket", [] {
       const uint8_t buffer[4] = {};
       MultiSyncData sync{5, 6};
       return PHYS(MultiReceivePacket)(buffer, &sync) == MULTI_RECEIVE_FAILED && sync.sync_id == 5;
     }},
    {"MultiRequestNewSyncPoint", [] { return PHYS(MultiRequestNewSyncPoint)(9) == -1; }},
    {"MultiNotifySyncPoint", [] { PHYS(MultiNotifySyncPoint)(1); return Nothing(); }},
    {"MultiGetPhysicsTickError", [] { return PHYS(MultiGetPhysicsTickError)() == 0; }},
    {"MultiNotifyDisconnection", [] { PHYS(MultiNotifyDisconnection)(); return Nothing(); }},
    {"MultiIsEveryoneElseDisconnected", [] { return PHYS(MultiIsEveryoneElseDisconnected)(); }},
    // The reliable stream's self-test runs no test on a failed library: nothing is logged.
    {"test_reliable", [] { PHYS(test_reliable)(); return Nothing(); }},
    // Empty exports.
    {"MultiSetHardTimeLimit", [] { PHYS(MultiSetHardTimeLimit)(); return Nothing(); }},
    {"DeityDebugAdjustCar", [] { PHYS(DeityDebugAdjustCar)(); return Nothing(); }},
    {"DeityDebugSetLapCount", [] { PHYS(DeityDebugSetLapCount)(); return Nothing(); }},
    {"YFDebugGetInfo", [] { PHYS(YFDebugGetInfo)(); return Nothing(); }},
    {"YMGetInfo", [] { PHYS(YMGetInfo)(); return Nothing(); }},
    {"ShimUnloadDLL", [] { PHYS(ShimUnloadDLL)(); return Nothing(); }},
};

// A failed assertion outside a guarded export stops the process, failed library or not.
const char* const ENDS_THE_PROCESS[] = {"PhysicsAbortRace"};

TEST_F(ExportArguments, AFailedLibraryAnswersEveryExportWithItsDefaultAndCallsTheHostNoMore) {
  StartRunning(1);
  PHYS(CameraSetType)(10, 0, 0);   // a mounted in-car view: the draw queries would answer 1
  loop.Frames(3);
  PHYS(PhysicsPause)();
  PHYS(KZPhysicsUpdate)();
  PHYS(PhysicsMemInit)(host().MemBlock(), 1024);   // a second heap: fatal
  ASSERT_TRUE(Failed());
  const size_t log_lines = host().log.strings.size();
  for (const FailedAnswer& row : FAILED_ANSWERS) {
    SCOPED_TRACE(row.name);
    const size_t host_calls = host().calls.calls.size();
    const size_t px_calls = host::PxWorld().calls.size();
    EXPECT_TRUE(row.answers());
    EXPECT_EQ(host().calls.calls.size(), host_calls) << "a host call";
    EXPECT_EQ(host::PxWorld().calls.size(), px_calls) << "a rigid-body call";
    EXPECT_EQ(host().log.strings.size(), log_lines) << host().log.Joined();
    EXPECT_TRUE(Failed());
  }
  EXPECT_EQ(host().log.abnormal_terminations, 1);
  for (const char* name : ENDS_THE_PROCESS) {
    SCOPED_TRACE(name);
    using Fn = void (*)();
    const Fn call = lib().Get<Fn>(name);
    ASSERT_NE(call, nullptr);
    EXPECT_EXIT(CallAndDie(call), ::testing::KilledBySignal(SIGABRT), "^$") << "nothing more logged";
  }
}

// Every export but the table installers (their own tests) stands in the table above.
TEST(ExportArgumentTables, CoverEveryDefinedExport) {
  std::set<std::string> tabled(std::begin(ENDS_THE_PROCESS), std::end(ENDS_THE_PROCESS));
  for (const FailedAnswer& row : FAILED_ANSWERS) EXPECT_TRUE(tabled.insert(row.name).second) << row.name;
  for (const std::string& name : test_support::DefinedExportNames()) {
    if (test_support::IsTableInstaller(name) || test_support::IsSlotInstaller(name)) continue;
    EXPECT_TRUE(tabled.erase(name)) << "give " << name << " a row in FAILED_ANSWERS";
  }
  EXPECT_TRUE(tabled.empty()) << *tabled.begin() << " is not an export";
}

}  // namespace
