// A race recorded and played back through the replay exports, as a host does once the race is
// over: the car posed where it was while recording (exactly at the recorded frames, up to the
// packet's rotation steps, and close between them), rewind, fast forward, shuttle, pause and
// resume, playback stopping at the newest frame, and the recorded events coming back through
// their owners' hooks in their order, each once, an impact repairing the car when rewound over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "presentation/physrepl.h"
#include "sim/physics.h"
#include "support/one_car_race.h"

namespace {

using test_support::OneCarRace;

constexpr int FRAME_TICKS = 6;                      // a frame every 6 ticks from tick 0
constexpr int REV_MESSAGE = 9;
constexpr float FRAME_POSITION_TOLERANCE = 1e-4f;   // m: positions are stored whole
constexpr float FRAME_ROTATION_TOLERANCE = 1e-3f;   // rad: three 16-bit steps over +-2pi
constexpr float BLEND_POSITION_TOLERANCE = 0.1f;    // m: a straight blend across 0.1 s
constexpr float BLEND_ROTATION_TOLERANCE = 0.02f;   // rad

struct Pose {
  PXFrame frame;
  float velocity[3];
};

Pose ReadPose() {
  KZCarPacket packet;
  ::KZPhysicsGetCarPacket(&packet, 0);
  Pose pose;
  pose.frame = packet.body_frame;
  for (int i = 0; i < 3; ++i) pose.velocity[i] = packet.velocity[i];
  return pose;
}

float Distance(const PXFrame& a, const PXFrame& b) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i)
    sum += (a.position[i] - b.position[i]) * (a.position[i] - b.position[i]);
  return std::sqrt(sum);
}

// The angle of the turn from one orientation to the other.
float Angle(const PXFrame& a, const PXFrame& b) {
  float dot = 0.0f;
  for (int i = 0; i < 4; ++i) dot += a.rotation[i] * b.rotation[i];
  return 2.0f * std::acos(std::fmin(1.0f, std::fabs(dot)));
}

class ReplayRace : public OneCarRace {
 protected:
  void SetUp() override {
    StartOneCar();
    // Only a race is recorded to be played: practice never reaches post-race.
    ::PhysicsRestartNewRaceMode(RM_RACE, 0);
    ASSERT_FALSE(Failed()) << test_support::InProcessRace::Log();
    driver.Bind(car);   // the restart gave the car back to its computer driver
    // Each tick's pose as the host sees it once the tick is over.
    race.before_cars = [this] {
      poses[::PhysicsGetTick() - 1] = ReadPose();
      driver.Apply();
    };
    StartEngine();
    driver.controls.throttle = 0.7f;
    driver.controls.steer = 0.25f;
  }
  static bool Failed() { return test_support::InProcessRace::Failed(); }

  void Drive(float seconds) {
    Run(seconds);
    poses[::PhysicsGetTick() - 1] = ReadPose();
  }
  // The newest frame: the last frame tick the recording reached.
  int LastFrameTick() const {
    const int last = poses.rbegin()->first;
    return last - last % FRAME_TICKS;
  }
  // The race over, the replay from its oldest frame, playing forward.
  void PlayFromTheStart() {
    race.PostRace();
    ASSERT_EQ(::PhysReplayPlayBegin(), 1);
    ASSERT_EQ(::PhysReplayIsCompletelyHosed(), 0);
    ::PhysReplayRewind();
    ::PhysReplayResume();
  }
  // One replay frame; the tick the car was posed at (the tick counter moves on unless paused).
  int Play() {
    const int after = race.ReplayTick();
    return ::_PhysicsIsPaused() ? after : after - 1;
  }
  void ExpectPoseOfFrame(int tick) {
    SCOPED_TRACE(testing::Message() << "frame of tick " << tick);
    ASSERT_EQ(tick % FRAME_TICKS, 0);
    const Pose recorded = poses.at(tick);
    const Pose shown = ReadPose();
    EXPECT_LT(Distance(shown.frame, recorded.frame), FRAME_POSITION_TOLERANCE);
    EXPECT_LT(Angle(shown.frame, recorded.frame), FRAME_ROTATION_TOLERANCE);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(shown.velocity[i], recorded.velocity[i]);
  }

  std::map<int, Pose> poses;
};

TEST_F(ReplayRace, PlaybackPosesTheCarWhereItWasWhileRecordingAndStopsAtTheNewestFrame) {
  Drive(5.0f);
  const float moved = Distance(poses.begin()->second.frame, poses.rbegin()->second.frame);
  ASSERT_GT(moved, 20.0f) << "the car must be moving for the poses to tell";
  PlayFromTheStart();
  int frames = 0;
  int between = 0;
  int last_played = -1;
  for (int call = 0; call < 2000; ++call) {
    const int tick = Play();
    if (::_PhysicsIsPaused()) break;   // stopped at the end
    last_played = tick;
    if (tick % FRAME_TICKS == 0) {
      ExpectPoseOfFrame(tick);
      ++frames;
    } else {
      const Pose recorded = poses.at(tick);
      const Pose shown = ReadPose();
      EXPECT_LT(Distance(shown.frame, recorded.frame), BLEND_POSITION_TOLERANCE) << "tick " << tick;
      EXPECT_LT(Angle(shown.frame, recorded.frame), BLEND_ROTATION_TOLERANCE) << "tick " << tick;
      ++between;
    }
  }
  EXPECT_EQ(last_played, LastFrameTick());
  EXPECT_EQ(::PhysicsGetTick(), LastFrameTick() + 1)
      << "paused one tick past the newest frame, showing it";
  ExpectPoseOfFrame(LastFrameTick());
  EXPECT_EQ(frames, LastFrameTick() / FRAME_TICKS + 1);
  EXPECT_EQ(between, LastFrameTick() / FRAME_TICKS * (FRAME_TICKS - 1));
  EXPECT_TRUE(::_PhysicsIsPaused());
  EXPECT_EQ(::PhysReplayIsAtEnd(), 1);
}

TEST_F(ReplayRace, PauseRewindFastForwardAndShuttleMoveThePlaybackWithinTheRecording) {
  Drive(3.0f);
  PlayFromTheStart();
  for (int i = 0; i < 30; ++i) Play();
  ::PhysReplayPause();
  EXPECT_EQ(::PhysReplayIsAtEnd(), 0);
  // Paused: posed at the same tick over and over.
  EXPECT_EQ(Play(), 30);
  EXPECT_EQ(Play(), 30);
  ExpectPoseOfFrame(30);

  ::PhysReplayFastForward();
  EXPECT_EQ(Play(), LastFrameTick());
  ExpectPoseOfFrame(LastFrameTick());
  EXPECT_EQ(::PhysReplayIsAtEnd(), 1);

  ::PhysReplayRewind();
  EXPECT_EQ(Play(), 0);
  ExpectPoseOfFrame(0);
  ::PhysReplayShuttle(-1.0f);   // nothing before the oldest frame
  EXPECT_EQ(Play(), 0);

  // 0.1 s is 5.99 ticks: 5 whole ticks, between two frames.
  ::PhysReplayShuttle(0.1f);
  ::PhysReplayShuttle(0.1f);
  EXPECT_EQ(Play(), 11);
  EXPECT_LT(Distance(ReadPose().frame, poses.at(11).frame), BLEND_POSITION_TOLERANCE);
  ::PhysReplayShuttle(1000.0f);   // never past the newest frame
  EXPECT_EQ(Play(), LastFrameTick());

  // Resumed from a frame before the end: it plays on to the end and stops there.
  ::PhysReplayShuttle(-FRAME_TICKS * 2 * SECONDS_PER_TICK - SECONDS_PER_TICK / 2);
  ::PhysReplayResume();
  EXPECT_EQ(Play(), LastFrameTick() - 2 * FRAME_TICKS);
  ExpectPoseOfFrame(LastFrameTick() - 2 * FRAME_TICKS);
  EXPECT_EQ(::PhysReplayIsAtEnd(), 0);
  for (int i = 0; i < 3 * FRAME_TICKS; ++i) Play();
  EXPECT_EQ(Play(), LastFrameTick() + 1);
  ExpectPoseOfFrame(LastFrameTick());
  EXPECT_EQ(::PhysReplayIsAtEnd(), 1);
}

// The physics task's message event: its text's length, two bytes, the text.
void QueueMessage(const char* text) {
  uint8_t payload[64] = {};
  const uint16_t length = static_cast<uint16_t>(std::strlen(text));
  std::memcpy(payload, &length, sizeof length);
  std::memcpy(payload + 4, text, length);
  PhysReplayQueueEvent(REV_MESSAGE, payload, length + 4);
}

int Logged(const char* text) {
  int n = 0;
  for (const std::string& line : host::Host::Instance().log.Lines()) n += line == text ? 1 : 0;
  return n;
}

size_t Repairs() { return host::Host::Instance().calls.Count("PITTASKS.NotifyDamageRepaired"); }

int FrameOf(int tick) { return (tick + FRAME_TICKS - 1) / FRAME_TICKS * FRAME_TICKS; }

TEST_F(ReplayRace, RecordedEventsComeBackInTheirOrderAndAnImpactRewoundOverRepairsTheCar) {
  Drive(1.0f);
  const int first_message = ::PhysicsGetTick();
  GuardedExport([] { QueueMessage("first"); });
  Drive(0.5f);
  // A hard hit from the side, reported by the host's step.
  Car* hit = FindCar(0);
  const Vector3D& side = hit->GetFrame().rotation.row[0];
  const PhysVec3 impulse{side.x * 12000.0f, side.y * 12000.0f, side.z * 12000.0f};
  const Vector3D& at = hit->GetPosition();
  const PhysVec3 point{at.x, at.y, at.z};
  ::PhysPXNotifyContact(hit, &impulse, &point, 0, nullptr);
  const int impact = ::PhysicsGetTick();
  Drive(0.5f);
  const int second_message = ::PhysicsGetTick();
  GuardedExport([] { QueueMessage("second"); });
  Drive(0.5f);
  ASSERT_FALSE(Failed()) << test_support::InProcessRace::Log();

  PlayFromTheStart();
  // The oldest frame holds the repairs of the start.
  host::Host::Instance().calls.Clear();
  EXPECT_EQ(Play(), 0);
  EXPECT_GE(Repairs(), 1u);
  host::Host::Instance().log.Clear();
  while (Play() < FrameOf(first_message) - 1) {}
  EXPECT_EQ(Logged("PhysTaskQueueMessage(first)"), 0);
  EXPECT_EQ(Play(), FrameOf(first_message));
  EXPECT_EQ(Logged("PhysTaskQueueMessage(first)"), 1);
  // Played forward, an impact is no repair.
  const size_t repairs = Repairs();
  while (Play() < FrameOf(impact)) {}
  EXPECT_EQ(Repairs(), repairs);
  while (Play() < FrameOf(second_message)) {}
  EXPECT_EQ(Logged("PhysTaskQueueMessage(second)"), 1);
  for (int i = 0; i < 100; ++i) Play();
  EXPECT_EQ(::PhysReplayIsAtEnd(), 1);
  EXPECT_EQ(Logged("PhysTaskQueueMessage(first)"), 1) << "each frame's events once";
  EXPECT_EQ(Logged("PhysTaskQueueMessage(second)"), 1);

  // Rewound onto the impact's frame, the car is repaired; onto the first message's, it is
  // shown again.
  ::PhysReplayShuttle(-(::PhysicsGetTick() - FrameOf(impact)) * SECONDS_PER_TICK -
                      SECONDS_PER_TICK / 2);
  EXPECT_EQ(Play(), FrameOf(impact));
  EXPECT_EQ(Repairs(), repairs + 1);
  // (Half a tick is still owed from the last call.)
  ::PhysReplayShuttle(-(FrameOf(impact) - FrameOf(first_message)) * SECONDS_PER_TICK);
  EXPECT_EQ(Play(), FrameOf(first_message));
  EXPECT_EQ(Logged("PhysTaskQueueMessage(first)"), 2);
  EXPECT_EQ(Logged("PhysTaskQueueMessage(second)"), 1);
}

// Before the first frame is written there is nowhere to jump to: the tick counter stays.
TEST(ReplayBeforeTheFirstFrame, AJumpLeavesTheTickWhereItIs) {
  test_support::InProcessRace race;
  race.Start(1);
  ::PhysReplayRewind();
  EXPECT_EQ(::PhysicsGetTick(), 0);
  ::PhysReplayFastForward();
  ::PhysReplayShuttle(-1.0f);
  EXPECT_EQ(::PhysicsGetTick(), 0);
  race.Ticks(1);
  EXPECT_EQ(PhysReplayFrameCount(), 1);
  EXPECT_FALSE(test_support::InProcessRace::Failed()) << test_support::InProcessRace::Log();
}

}  // namespace
