// The player cars' export: PlayerCarSetLitePhysics moves every player car to the lite model
// and back, and leaves the computer cars alone. The heavy model's tyres turn the body with
// their aligning moments; the lite model sends the rigid body no torque.
#include <string>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

class PlayerCar : public test_support::RaceFixture {
 protected:
  // The torques one tick sends to a car's body.
  static int TorquesOfOneTick(host::RaceLoop& loop, int id) {
    host::PxWorld().calls.clear();
    loop.Frame();
    int torques = 0;
    for (const host::PxCall& call : host::PxWorld().calls)
      torques += call.op == "ApplyTorque" && call.id == id;
    return torques;
  }
};

TEST_F(PlayerCar, SetLitePhysicsSwitchesThePlayersCarsOnly) {
  loop.Begin(host::MakeGameOpts(), 1);
  host::CarMessage player = host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, 0);
  host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 1);
  loop.Create(player);
  loop.Create(ai);
  loop.Start();
  PHYS(PhysicsUnpause)();
  loop.Frames(3);
  const int ai_torques = TorquesOfOneTick(loop, 1);
  EXPECT_GT(TorquesOfOneTick(loop, 0), 0) << "the player's car starts on the heavy model";
  PHYS(PlayerCarSetLitePhysics)(1);
  EXPECT_EQ(TorquesOfOneTick(loop, 0), 0);
  EXPECT_EQ(TorquesOfOneTick(loop, 1), ai_torques);
  PHYS(PlayerCarSetLitePhysics)(0);
  EXPECT_GT(TorquesOfOneTick(loop, 0), 0);
  EXPECT_EQ(TorquesOfOneTick(loop, 1), ai_torques);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
