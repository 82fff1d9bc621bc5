// The replay recorder and player over objects of the test's own: one hook per event type,
// frames every 6 ticks, objects posed between the two frames around the tick, each frame's
// events delivered in order once, with the direction of the moment, the 511-byte event budget,
// and the shuttle turning seconds into whole ticks within the recording.
#include "presentation/physrepl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/util.h"
#include "sim/physics.h"
#include "support/unit_heap.h"
#include "vehicle/phobroot.h"

namespace {

// The module as the next test should find it: no recording, no hooks, not playing, and no
// pause asked for.
void EndReplay() {
  GuardedExport([] {
    PhysReplayEnd();
    PhysReplayBegin();
  });
  PhysicsRequestPause(0);
  PhysicsSetTick(0);
}

int HookA(const void*, int) { return 1; }
int HookB(const void*, int) { return 2; }

class ReplayHookTest : public ::testing::Test {
 protected:
  void SetUp() override { GuardedExport([] { PhysReplayBegin(); }); }
  void TearDown() override { EndReplay(); }

  test_support::UnitHeap heap_;
};

TEST_F(ReplayHookTest, EveryTypeHoldsOneHookUntilRemoved) {
  int installed[REV_MAX] = {};
  int removed_b = -1, removed_a = -1, missing = -1;
  GuardedExport([&] {
    for (int e = 0; e < REV_MAX; ++e)
      installed[e] = PhysReplayInstallEventHook(e, e == 9 ? &HookB : &HookA);
    removed_b = PhysReplayRemoveEventHook(&HookB);
    removed_a = PhysReplayRemoveEventHook(&HookA);   // the first slot holding it
    missing = PhysReplayRemoveEventHook(&HookB);
    // Both freed slots take a hook again.
    PhysReplayInstallEventHook(9, &HookA);
    PhysReplayInstallEventHook(0, &HookB);
  });
  ASSERT_FALSE(BGIsDLLFailed());
  for (int e = 0; e < REV_MAX; ++e) EXPECT_EQ(installed[e], e);
  EXPECT_EQ(removed_b, 9);
  EXPECT_EQ(removed_a, 0);
  EXPECT_EQ(missing, REV_MAX);
}

TEST_F(ReplayHookTest, HookOutsideTheTypesNullOrOnATakenTypeIsFatal) {
  EXPECT_FATAL(PhysReplayInstallEventHook(REV_MAX, &HookA), "e < REV_MAX && e >= 0");
  EXPECT_FATAL(PhysReplayInstallEventHook(-1, &HookA), "e < REV_MAX && e >= 0");
  EXPECT_FATAL(PhysReplayInstallEventHook(3, nullptr), "\"f\"");
  EXPECT_FATAL(PhysReplayRemoveEventHook(nullptr), "\"f\"");
  EXPECT_FATAL({
    PhysReplayInstallEventHook(11, &HookA);
    PhysReplayInstallEventHook(11, &HookB);
  }, "Varnel is too lazy to implement multiple hooks");
}

TEST_F(ReplayHookTest, NewRaceFreesEverySlot) {
  GuardedExport([] {
    PhysReplayInstallEventHook(5, &HookA);
    PhysReplayBegin();
    PhysReplayInstallEventHook(5, &HookB);
  });
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST_F(ReplayHookTest, WithoutARecordingPlayModeComesOnButThereIsNothingToPlay) {
  EXPECT_FATAL(PhysReplayRecordFrame(nullptr, 0), "g_queue != NULL");
  EXPECT_EQ(PhysReplayIsCompletelyHosed(), 1);
  EXPECT_EQ(PhysReplayPlayBegin(), 0);
  EXPECT_TRUE(PhysReplayPlayMode());
  EXPECT_EQ(PhysReplayGetDirection(), REPLAY_PLAY);
  GuardedExport([] { PhysReplayPlayFrame(nullptr, 0); });
  EXPECT_FALSE(BGIsDLLFailed());
}

// ---- Recording and playback ---------------------------------------------------------------

// A dynamic object whose packet is one float; playback blends it.
class FloatPhob : public PhobRoot {
 public:
  bool IsDynamic() const override { return true; }
  size_t GetReplaySize(const void*) const override { return sizeof value; }
  size_t WriteReplay(void* out) const override {
    std::memcpy(out, &value, sizeof value);
    return sizeof value;
  }
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override {
    float va, vb;
    std::memcpy(&va, a, sizeof va);
    std::memcpy(&vb, b, sizeof vb);
    value = Lerp(va, vb, t);
    blend = t;
    *size_a = sizeof va;
    *size_b = sizeof vb;
  }
  float value = 0.0f;
  float blend = -1.0f;
};

// Writes more than it says it does.
class OversizedPhob : public FloatPhob {
 public:
  size_t WriteReplay(void* out) const override { return 2 * FloatPhob::WriteReplay(out); }
};

struct Delivered {
  int type;
  uint8_t tag;      // the payload's first byte
  int direction;
  bool operator==(const Delivered&) const = default;
};
std::vector<Delivered> g_delivered;

template <int TYPE, int SIZE>
int RecordingHook(const void* payload, int direction) {
  g_delivered.push_back({TYPE, *static_cast<const uint8_t*>(payload), direction});
  return SIZE;
}
constexpr int IMPACT = 5, IMPACT_BYTES = 20;
constexpr int REPAIR = 7, REPAIR_BYTES = 2;
constexpr int PHRASE = 11, PHRASE_BYTES = 4;
constexpr int UNHOOKED = 3;

void Queue(int type, int bytes, uint8_t tag) {
  uint8_t payload[IMPACT_BYTES] = {tag};
  PhysReplayQueueEvent(type, payload, bytes);
}

class ReplayPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_delivered.clear();
    GuardedExport([] {
      PhysReplayBegin();
      PhysReplayInstallEventHook(IMPACT, &RecordingHook<IMPACT, IMPACT_BYTES>);
      PhysReplayInstallEventHook(REPAIR, &RecordingHook<REPAIR, REPAIR_BYTES>);
      PhysReplayInstallEventHook(PHRASE, &RecordingHook<PHRASE, PHRASE_BYTES>);
      PhysReplayAllocate();
      PhysReplayRestart();
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  void TearDown() override { EndReplay(); }

  // Ticks from..to, each: the objects' values, the tick's events, then the end-of-tick frame.
  void Record(int from, int to, void (*events)(int tick) = nullptr) {
    for (int tick = from; tick <= to; ++tick) {
      PhysicsSetTick(tick);
      a.value = 2.0f * static_cast<float>(tick);
      b.value = -static_cast<float>(tick);
      GuardedExport([&] {
        if (events) events(tick);
        PhysReplayRecordFrame(list, 3);
      });
    }
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  void SealAndPlay() {
    GuardedExport([] { PhysReplaySeal(); });
    ASSERT_EQ(PhysReplayPlayBegin(), 1);
  }
  void PlayAt(int tick) {
    PhysicsSetTick(tick);
    GuardedExport([&] { PhysReplayPlayFrame(list, 3); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  test_support::UnitHeap heap_{16ull << 20};
  FloatPhob a;
  PhobRoot still;   // not dynamic: neither written nor posed
  FloatPhob b;
  PhobRoot* list[3] = {&a, &still, &b};
};

TEST_F(ReplayPlayTest, FramesFallEverySixTicksFromTheFirstTickAfterARestart) {
  Record(0, 40);
  EXPECT_EQ(PhysReplayFrameCount(), 7);
  EXPECT_EQ(PhysReplayFirstTick(), 0);
  EXPECT_EQ(PhysReplayLastTick(), 36);
  GuardedExport([] { PhysReplayRestart(); });
  EXPECT_EQ(PhysReplayFrameCount(), 0);
  Record(603, 630);
  EXPECT_EQ(PhysReplayFirstTick(), 603);
  EXPECT_EQ(PhysReplayLastTick(), 627);
}

TEST_F(ReplayPlayTest, ObjectsArePosedBetweenTheFramesAroundTheTick) {
  Record(600, 630);
  // Unsealed, nothing plays.
  ASSERT_EQ(PhysReplayPlayBegin(), 1);
  PlayAt(609);
  EXPECT_EQ(a.blend, -1.0f);
  SealAndPlay();
  PlayAt(609);
  EXPECT_FLOAT_EQ(a.blend, 0.5f);
  EXPECT_FLOAT_EQ(a.value, 1218.0f);
  EXPECT_FLOAT_EQ(b.value, -609.0f);
  PlayAt(613);
  EXPECT_FLOAT_EQ(a.blend, 1.0f / 6.0f);
  // The newest frame on its own, also past it.
  for (int tick : {630, 631}) {
    PlayAt(tick);
    EXPECT_EQ(a.blend, 0.0f);
    EXPECT_FLOAT_EQ(a.value, 1260.0f);
  }
  PhysicsSetTick(599);
  EXPECT_FATAL(PhysReplayPlayFrame(list, 3), "\"s >= 0\"");
}

TEST_F(ReplayPlayTest, EachFramesEventsComeBackInOrderOnceWithTheDirectionOfTheMoment) {
  Record(0, 18, [](int tick) {
    if (tick == 0) Queue(REPAIR, REPAIR_BYTES, 1);
    if (tick == 3) Queue(IMPACT, IMPACT_BYTES, 2);
    if (tick == 5) {
      Queue(PHRASE, PHRASE_BYTES, 3);
      Queue(REPAIR, REPAIR_BYTES, 4);
    }
    if (tick == 13) Queue(IMPACT, IMPACT_BYTES, 5);
  });
  SealAndPlay();
  for (int tick = 0; tick <= 18; ++tick) PlayAt(tick);
  // A paused replay poses the same tick again and delivers nothing twice.
  PlayAt(18);
  const std::vector<Delivered> played = {{REPAIR, 1, REPLAY_PLAY},
                                         {IMPACT, 2, REPLAY_PLAY},
                                         {PHRASE, 3, REPLAY_PLAY},
                                         {REPAIR, 4, REPLAY_PLAY},
                                         {IMPACT, 5, REPLAY_PLAY}};
  EXPECT_EQ(g_delivered, played);

  // A jump back lands in the frame of tick 6 and delivers only its events, rewinding.
  g_delivered.clear();
  PhysReplayShuttle(-0.2f);   // 11 ticks back
  EXPECT_EQ(PhysicsGetTick(), 7);
  PlayAt(PhysicsGetTick());
  const std::vector<Delivered> rewound = {{IMPACT, 2, REPLAY_REWIND}, {PHRASE, 3, REPLAY_REWIND},
                                          {REPAIR, 4, REPLAY_REWIND}};
  EXPECT_EQ(g_delivered, rewound);
}

// A new recording's frames lie where the last one's did: its first frame is still new.
TEST_F(ReplayPlayTest, ARestartedRecordingDeliversTheEventsOfItsFirstFrame) {
  Record(0, 0, [](int) { Queue(REPAIR, REPAIR_BYTES, 1); });
  SealAndPlay();
  PlayAt(0);
  GuardedExport([] { PhysReplayRestart(); });
  Record(0, 0, [](int) { Queue(REPAIR, REPAIR_BYTES, 2); });
  ASSERT_EQ(PhysReplayPlayBegin(), 1);
  PlayAt(0);
  const std::vector<Delivered> both = {{REPAIR, 1, REPLAY_PLAY}, {REPAIR, 2, REPLAY_PLAY}};
  EXPECT_EQ(g_delivered, both);
}

TEST_F(ReplayPlayTest, EventsBeyondTheBudgetOfAFrameAreDroppedAndTheFrameIsStillWritten) {
  Record(0, 0, [](int) {
    for (int i = 0; i < 25; ++i)
      Queue(IMPACT, IMPACT_BYTES, static_cast<uint8_t>(i));   // 24 x 21 = 504 fit
    Queue(REPAIR, REPAIR_BYTES, 99);                          // 507 in all
  });
  SealAndPlay();
  PlayAt(0);
  ASSERT_EQ(g_delivered.size(), 25u);
  EXPECT_EQ(g_delivered[23], (Delivered{IMPACT, 23, REPLAY_PLAY}));
  EXPECT_EQ(g_delivered[24], (Delivered{REPAIR, 99, REPLAY_PLAY}));
}

TEST_F(ReplayPlayTest, WhatARecordingCannotHoldIsFatal) {
  // A packet longer than its object says.
  EXPECT_FATAL({
    OversizedPhob bad;
    PhobRoot* one[] = {&bad};
    PhysReplayRecordFrame(one, 1);
  }, "Phob 0 \\(type 0x0\\) inconsistently sized replay pkt: 4 != 8");
  // An event that no hook can walk past.
  Record(0, 0, [](int) { Queue(UNHOOKED, 4, 1); });
  SealAndPlay();
  EXPECT_FATAL(PhysReplayPlayFrame(list, 3), "\\*a == REV_SEPARATOR");
  // Nothing is queued while a replay plays.
  EXPECT_FATAL(Queue(REPAIR, REPAIR_BYTES, 1), "!PhysReplayPlayMode\\(\\)");
}

// ---- Shuttle ------------------------------------------------------------------------------

struct ShuttleCase {
  const char* what;
  std::vector<float> rates;   // s a call
  std::vector<int> ticks;     // the tick after each call
};

TEST_F(ReplayPlayTest, TheShuttleMovesByWholeTicksWithinTheRecording) {
  Record(0, 600);
  SealAndPlay();
  const ShuttleCase cases[] = {
      {"0.005 s a call: the fourth call moves, then every third or fourth",
       {0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f, 0.005f},
       {300, 300, 300, 301, 301, 301, 302, 302, 302, 302, 303}},
      {"-0.05 s: 2 ticks back, the rest kept", {-0.05f, -0.001f}, {298, 297}},
      {"a change of sign drops the rest", {-0.05f, 0.012f, 0.005f}, {298, 298, 299}},
      {"never past either end", {100.0f, 1e30f, -100.0f}, {600, 600, 0}},
  };
  for (const ShuttleCase& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsSetTick(300);
    PhysReplayResume();   // forward again: the rest starts from 0 with the first call
    for (size_t i = 0; i < c.rates.size(); ++i) {
      PhysReplayShuttle(c.rates[i]);
      EXPECT_EQ(PhysicsGetTick(), c.ticks[i]) << "call " << i;
    }
  }
  EXPECT_FALSE(BGIsDLLFailed());
  PhysReplayShuttle(0.0f);
  EXPECT_EQ(PhysReplayGetDirection(), REPLAY_REWIND);
}

}  // namespace
