// A race's life through the exports: creation messages, start, pause, ticks, restarts,
// post-race, stop and end, as the stand-in host drives them.
#include <cstring>
#include <string>

#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class Lifecycle : public RaceFixture {
 protected:
  bool LoggedFatal(const std::string& text) {
    return Failed() && host().log.Contains("ASSERTION FAILED: ") && host().log.Contains(text);
  }
  bool LoggedPanic(const std::string& text) {
    return Failed() && host().log.Contains("BGPanic: " + text);
  }
};

TEST_F(Lifecycle, CreationIdsAdvanceBy876AndAreWrittenBack) {
  loop.Begin(host::MakeGameOpts(), 1);
  int expected[] = {0, 876, 1752};
  for (int i = 0; i < 3; ++i) {
    host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, i);
    EXPECT_EQ(loop.Create(m), expected[i]);
    EXPECT_EQ(m.GetI32(8), expected[i]);   // the id field of the host's own buffer
  }
  // A 52-byte car message is legal and still advances the id by the type's size.
  host::CarMessage short_message = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 3);
  short_message.SetU32(4, 52);
  EXPECT_EQ(loop.Create(short_message), 2628);
  loop.Start();
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(Lifecycle, BadCreationMessagesAreFatal) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t size;
    const char* text;
  } cases[] = {
      {"unknown type", 0x5752434B, 876, "Can't find message size for type WRCK"},
      {"size below the header", 0xA1CA, 0, "message->size >= sizeof(PhobData)"},
      // Stored back to back, such a message would misalign every message after it.
      {"size not a whole number of fields", 0xA1CA, 874, "message->size % 4 == 0"},
      {"odd size", 0xA1CA, 53, "message->size % 4 == 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reload();
    loop.Begin(host::MakeGameOpts(), 1);
    host::CarMessage m = host::CarMessage::Make(c.type, host::HOST_KIND_AI, 0);
    m.SetU32(4, c.size);
    loop.Create(m);
    EXPECT_TRUE(host().log.Contains(c.text)) << host().log.Joined();
    EXPECT_TRUE(Failed());
  }
}

TEST_F(Lifecycle, ACarMessageShorterThanACarRecordIsFatalAtStart) {
  loop.Begin(host::MakeGameOpts(), 1);
  host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  m.SetU32(4, 40);   // ends before the car's entry and number
  loop.Create(m);
  EXPECT_FALSE(Failed());
  loop.Start();
  EXPECT_TRUE(LoggedFatal("data->size >= sizeof(CarData)")) << host().log.Joined();
}

TEST_F(Lifecycle, TheStreamHolds58MessagesAndRefusesThe59th) {
  BeginWithCars(58, 1);
  EXPECT_FALSE(Failed());
  host::CarMessage m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 58);
  int id = -7;
  PHYS(PhysicsCreate)(m.bytes, &id);
  EXPECT_TRUE(LoggedFatal("m_cnt+add_cnt <= GAType::SAMax()")) << host().log.Joined();
  EXPECT_TRUE(host().log.Contains("g_init_stream"));
}

TEST_F(Lifecycle, UpdateBeforeStartIsAnUnknownState) {
  BeginWithCars(1);
  PHYS(KZPhysicsUpdate)();
  EXPECT_TRUE(LoggedPanic("Unknown physics state: 0")) << host().log.Joined();
}

// With no car 0 there is no car at all (cars are numbered from 0 in stream order); the
// proximity table, built first, refuses the empty field before the multiplayer check would.
TEST_F(Lifecycle, AWorldWithoutCarZeroIsFatalAtStart) {
  loop.Begin(host::MakeGameOpts(), 1);
  loop.Start();
  EXPECT_TRUE(LoggedFatal("objs > 0") || LoggedFatal("any_cars_have_been_created()"))
      << host().log.Joined();
}

TEST_F(Lifecycle, PhysicsStaysPausedUntilTheUnpauseIsApplied) {
  BeginWithCars(2);
  loop.Start();
  EXPECT_FALSE(Failed()) << host().log.Joined();
  EXPECT_TRUE(PHYS(_PhysicsIsPaused)());
  PHYS(PhysicsUnpause)();
  EXPECT_TRUE(PHYS(_PhysicsIsPaused)());   // a request, applied by the next step
  PHYS(KZPhysicsUpdate)();
  EXPECT_FALSE(PHYS(_PhysicsIsPaused)());
  // A pause and an unpause before the step: the last request wins, the pause never happens.
  PHYS(PhysicsPause)();
  PHYS(PhysicsUnpause)();
  PHYS(KZPhysicsUpdate)();
  EXPECT_FALSE(PHYS(_PhysicsIsPaused)());
}

TEST_F(Lifecycle, ABeginTickWhilePausedIsFatal) {
  BeginWithCars(1);
  loop.Start();
  PHYS(PhysTaskPXSectionA_BeginTick)();
  EXPECT_TRUE(LoggedFatal("!PhysicsIsPaused()")) << host().log.Joined();
  EXPECT_EQ(PHYS(PhysTaskPXSectionA_EndTick)(), 0);   // failed: the default
}

TEST_F(Lifecycle, EndTickCountsTicks) {
  StartRunning(3);
  for (int i = 1; i <= 5; ++i) {
    loop.Frame();
    EXPECT_EQ(loop.last_end_tick, i);
  }
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(Lifecycle, AFadedRestartCompletesAfterTheDocumentedSteps) {
  StartRunning(2);
  // Let the start's fade-in finish: three packets of hold, then 45 ticks to full level.
  loop.Frames(60);
  for (int i = 0; i < 20; ++i) loop.Frame();
  int ticks_before = loop.last_end_tick;
  ASSERT_GT(ticks_before, 0);
  size_t resets_before = host().calls.Count("RECORD.RecordReset");
  PHYS(PhysicsRestart)();
  // The pause applies at the first step; then 150 paused steps reach full level, and the
  // seventh packet at full level lets the next step restart and unpause.
  int frames = 0;
  while (PHYS(_PhysicsIsPaused)() || frames == 0) {
    loop.Frame();
    ++frames;
    ASSERT_LT(frames, 400);
  }
  EXPECT_EQ(frames, 158);
  EXPECT_EQ(host().calls.Count("RECORD.RecordReset"), resets_before + 1);
  EXPECT_LE(loop.last_end_tick, 1);   // the tick counter started again
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// A faded restart still on its way when the host changes the state itself: the host's call is
// done, the fade's restart never runs, and the race runs on unpaused.
TEST_F(Lifecycle, AStateChangeCancelsAPendingFadedRestart) {
  enum Change { STOP, POST_RACE, NEW_MODE };
  struct Case {
    const char* name;
    int race_mode;   // of a new-mode restart before the fade
    int frames;      // into the fade-out; after 157 the next step would restart
    Change change;
    size_t resets;   // restarts the change itself runs
  } cases[] = {
      {"stop as the fade completes", 0, 157, STOP, 0},
      {"post-race of a race as the fade completes", 2, 157, POST_RACE, 0},
      {"post-race of practice as the fade completes", 0, 157, POST_RACE, 0},
      {"new race mode halfway through the fade", 0, 80, NEW_MODE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reload();
    StartRunning(2);
    PHYS(PhysicsRestartNewRaceMode)(c.race_mode, 1);
    loop.Frames(80);   // the start's fade-in is over
    PHYS(PhysicsRestart)();
    loop.Frames(c.frames);
    ASSERT_TRUE(PHYS(_PhysicsIsPaused)());
    const size_t resets = host().calls.Count("RECORD.RecordReset");
    switch (c.change) {
      case STOP: PHYS(PhysicsStop)(); break;
      case POST_RACE: PHYS(PhysicsPostRace)(); break;
      case NEW_MODE: PHYS(PhysicsRestartNewRaceMode)(2, 1); break;
    }
    EXPECT_EQ(host().calls.Count("RECORD.RecordReset"), resets + c.resets);
    if (c.change == STOP) {
      PHYS(PhysicsEnd)();
    } else {
      const int ticks = loop.ticks_run;
      loop.Frames(200);
      EXPECT_EQ(host().calls.Count("RECORD.RecordReset"), resets + c.resets);
      EXPECT_EQ(loop.ticks_run, ticks + 200) << "runs unpaused";
    }
    EXPECT_FALSE(Failed()) << host().log.Joined();
  }
}

TEST_F(Lifecycle, ARestartDuringAFadeIsIgnoredWithALogLine) {
  BeginWithCars(1);
  loop.Start();
  PHYS(PhysicsRestart)();
  EXPECT_TRUE(host().log.Contains("physics: phys-fader was active, and someone tried to restart, ignoring"));
  EXPECT_FALSE(Failed());
}

TEST_F(Lifecycle, NewRaceModeRestartsAndRecordSuppression) {
  StartRunning(2);
  PHYS(PhysicsRestartNewRaceMode)(3, 0);   // long intro: a race
  EXPECT_EQ(PHYS(GetRaceMode)(), 2);
  EXPECT_TRUE(host().log.Contains("---- PhysicsRestartNewRaceMode(VRM_RACE_LONG_INTRO,PHYSRESTART_CONTINUE) @ race ----"));
  size_t resets = host().calls.Count("RECORD.RecordReset");
  PHYS(PhysicsRestartNewRaceMode)(4, 1);   // sleepy practice: records suppressed
  EXPECT_EQ(PHYS(GetRaceMode)(), 0);
  EXPECT_EQ(host().calls.Count("RECORD.RecordReset"), resets);
  PHYS(PhysicsRestartNewRaceMode)(2, 1);   // a new mode lifts the suppression
  EXPECT_EQ(host().calls.Count("RECORD.RecordReset"), resets + 1);
  EXPECT_FALSE(Failed()) << host().log.Joined();
  PHYS(PhysicsRestartNewRaceMode)(6, 0);
  EXPECT_TRUE(LoggedFatal("\"0\""));
}

TEST_F(Lifecycle, ASecondPostRaceInARaceIsFatal) {
  StartRunning(2);
  PHYS(PhysicsRestartNewRaceMode)(2, 1);
  loop.Frames(3);
  PHYS(PhysicsPostRace)();
  EXPECT_FALSE(Failed()) << host().log.Joined();
  PHYS(PhysicsPostRace)();
  EXPECT_TRUE(LoggedFatal("PPR: physics state was 6")) << host().log.Joined();
}

TEST_F(Lifecycle, StopsOutOfOrderAreCleanFailures) {
  struct Case {
    const char* name;
    bool start;
    int stops;
    bool post_race_after;
  } cases[] = {
      {"stop before start", false, 1, false},
      {"second stop", true, 2, false},
      {"post-race after stop", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reload();
    BeginWithCars(1);
    if (c.start) loop.Start();
    for (int i = 0; i < c.stops; ++i) PHYS(PhysicsStop)();
    if (c.post_race_after) PHYS(PhysicsPostRace)();
    EXPECT_TRUE(LoggedFatal("g_phob_list != NULL") || LoggedFatal("PhysTaskWorldExists()"))
        << host().log.Joined();
  }
}

TEST_F(Lifecycle, EndWithoutStopIsFatal) {
  StartRunning(1);
  PHYS(PhysicsEnd)();
  EXPECT_TRUE(LoggedFatal("g_physics_state == PHYSICS_DONE"));
}

TEST_F(Lifecycle, RacesInARowLeaveNothingAllocated) {
  for (int race = 0; race < 3; ++race) {
    SCOPED_TRACE(race);
    BeginWithCars(4, 100 + race);
    loop.Start();
    PHYS(PhysicsUnpause)();
    loop.Frames(200);
    PHYS(PhysicsPause)();
    loop.Frames(2);
    PHYS(PhysicsUnpause)();
    loop.Frames(2);
    PHYS(PhysicsRestartNewRaceMode)(2, 1);
    loop.Frames(50);
    loop.Finish();
    ASSERT_FALSE(Failed()) << host().log.Joined();
  }
  host().log.Clear();
  PHYS(PhysicsMemDestroy)();
  EXPECT_FALSE(host().log.Contains("outstanding")) << host().log.Joined();
  EXPECT_FALSE(Failed());
}

// PhysicsCreateCar is PhysicsCreate without the out-parameter: the id goes into the message.
TEST_F(Lifecycle, CreateCarCreatesAsCreateDoesAndWritesTheIdIntoTheMessage) {
  loop.Begin(host::MakeGameOpts(), 1);
  host::CarMessage first = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  first.SetI32(8, -7);
  PHYS(PhysicsCreateCar)(first.bytes);
  EXPECT_EQ(first.GetI32(8), 0);
  host::CarMessage second = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 1);
  EXPECT_EQ(loop.Create(second), 876);
  loop.Start();
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(host().calls.Count("PX.CreateCar"), 2u);
}

}  // namespace
