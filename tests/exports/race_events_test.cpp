// A race ticked through the exports as a host does, with race control turning every computer
// car's progress into official events each tick and merging them for the race director: a
// full field and the pace car from a rolling start, across a faded restart and a race-mode
// restart (each a new round of race control), without a fatal error on the way.
#include <cmath>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

class RaceEvents : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    RaceOnTheRigidWorld();   // the default oval's ground and walls
  }
};

TEST_F(RaceEvents, AFullFieldRacesThroughRestartsWithOfficialEventsFlowing) {
  constexpr int RACE_CARS = 43;
  BeginWithCars(RACE_CARS, 77);
  // The pace car has no stream of official events: its number lies beyond the race cars'.
  host::CarMessage pace = host::CarMessage::Make(host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, RACE_CARS);
  loop.Create(pace);
  loop.Start();
  PHYS(PhysicsRestartNewRaceMode)(2, 1);   // a race: the field on its rolling-start slots
  PHYS(PhysicsUnpause)();
  KZCarPacket start;
  PHYS(KZPhysicsGetCarPacket)(&start, 0);

  loop.Frames(600);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  KZCarPacket later;
  PHYS(KZPhysicsGetCarPacket)(&later, 0);
  const float moved = std::hypot(later.body_frame.position[0] - start.body_frame.position[0],
                                 later.body_frame.position[2] - start.body_frame.position[2]);
  EXPECT_GT(moved, 50.0f) << "the leader rolls on along the track, crossing scoring sections";

  PHYS(PhysicsRestart)();
  int frames = 0;
  while (PHYS(_PhysicsIsPaused)() || frames == 0) {
    loop.Frame();
    ASSERT_LT(++frames, 400);
  }
  loop.Frames(300);
  PHYS(PhysicsRestartNewRaceMode)(2, 0);
  loop.Frames(300);
  EXPECT_FALSE(Failed()) << host().log.Joined();
  EXPECT_GT(loop.last_end_tick, 250);
  loop.Finish();
  EXPECT_FALSE(Failed()) << host().log.Joined();
  // The logging and delaying shims are switched off.
  for (const char* line : {"DEO: ", "OEL: ", "OEG: ", "RGEN(", "rstrm: delayqueue"})
    EXPECT_FALSE(host().log.Contains(line)) << line;
}

// Session 3: the chain holds the multiplayer shim, which takes the race's segment count and
// tells the other player's network car from this machine's cars. Nothing comes from the other
// player here, so official time waits for its car; the race runs on.
TEST_F(RaceEvents, AMultiplayerRaceRunsWithTheMultiplayerShimInItsChain) {
  constexpr int SESSION_KIND_WORD = 4;
  constexpr int SESSION_MULTIPLAYER = 3;
  GameOpts opts = host::MakeGameOpts();
  opts.words[SESSION_KIND_WORD] = SESSION_MULTIPLAYER;
  loop.Begin(opts, 77);
  host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 0);
  loop.Create(ai);
  host::CarMessage remote =
      host::CarMessage::Make(host::HOST_PHOB_NETWORK_CAR, host::HOST_KIND_NETWORK, 1);
  constexpr int OWNER_OFFSET = 52;
  remote.SetI32(OWNER_OFFSET, 2);
  loop.Create(remote);
  loop.Start();
  PHYS(PhysicsRestartNewRaceMode)(2, 0);
  PHYS(PhysicsUnpause)();
  loop.Frames(300);
  EXPECT_FALSE(Failed()) << host().log.Joined();
  loop.Finish();
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
