// The player's car through the exports on the stand-in host: from the green flag it drives
// from the host's controller and sends the controller its forces; PlayerCarForceAI hands it to
// the computer and back; PlayerCarSetLitePhysics moves every player car to the lite model and
// back, and leaves the computer cars alone (the heavy model's tyres turn the body with their
// aligning moments; the lite model sends the rigid body no torque).
#include <cmath>
#include <string>

#include "host/modules/px.h"
#include "host/modules/thin_modules.h"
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

class PlayerCarDriving : public test_support::RaceFixture {
 protected:
  static constexpr int CT_DIGITAL_THROTTLE = 10;
  static constexpr int32_t DRIVER_FLAGS_PLAYER = 0x20;

  // A race of the player's car 0 and a computer car on the host's rigid world, run to one frame
  // past its green flag.
  void StartToGreen() {
    RaceOnTheRigidWorld();
    loop.Begin(host::MakeGameOpts(), 1);
    host::CarMessage player =
        host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, 0);
    host::CarMessage ai = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 1);
    loop.Create(player);
    loop.Create(ai);
    loop.Start();
    PHYS(PhysicsRestartNewRaceMode)(2, 1);
    PHYS(PhysicsUnpause)();
    for (int frame = 0; frame < 600 && Message().flag != DEITY_FLAG_GREEN; ++frame) loop.Frame();
    ASSERT_EQ(Message().flag, DEITY_FLAG_GREEN) << host().log.Joined();
    loop.Frame();
  }
  DeityMessage Message() {
    DeityMessage message{};
    PHYS(DeityGetMessage)(&message);
    return message;
  }
  int32_t DriverFlags() {
    KZCarStats stats{};
    PHYS(KZPhysicsGetCarStats)(&stats, 0);
    return stats.driver_flags;
  }
  KZCarPacket Packet() {
    KZCarPacket packet{};
    PHYS(KZPhysicsGetCarPacket)(&packet, 0);
    return packet;
  }
  static float Speed(const KZCarPacket& packet) {
    const float* v = packet.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
};

TEST_F(PlayerCarDriving, TheControllerDrivesTheCarAndGetsItsForces) {
  host::OptModule().controller_bool["force_feedback"] = true;
  StartToGreen();
  EXPECT_EQ(DriverFlags(), DRIVER_FLAGS_PLAYER);
  const float start_speed = Speed(Packet());
  host::ControlState::Control& throttle =
      host::ControlModule().controls[{0, CT_DIGITAL_THROTTLE}];
  throttle.digital = throttle.pressed = true;
  loop.Frames(180);
  const KZCarPacket after = Packet();
  EXPECT_GT(Speed(after), start_speed + 5.0f);
  EXPECT_GT(after.throttle, 0.99f) << "the engine's throttle, smoothed";

  // The next tick sends what the player's driver set, with the car's speed and draft now.
  host::ControlModule().forces.clear();
  loop.Frame();
  const std::vector<host::ControlState::ForceOutput>& forces = host::ControlModule().forces;
  ASSERT_EQ(forces.size(), 2u);
  EXPECT_EQ(forces[0].operation, "ControlSetForceFeedback");
  EXPECT_EQ(forces[0].controller, 0);
  ASSERT_EQ(forces[0].values.size(), 3u);
  EXPECT_NEAR(forces[0].values[2], Speed(after), 1e-3f);
  EXPECT_EQ(forces[1].operation, "ControlSetRumbleForce");
  ASSERT_EQ(forces[1].values.size(), 6u);
  EXPECT_EQ(forces[1].values[4], after.draft_factor);
  EXPECT_NEAR(forces[1].values[5], Speed(after), 1e-3f);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// The computer drives from the tick after the request, with the controller's forces off, and
// the player from the tick after it is withdrawn.
TEST_F(PlayerCarDriving, ForceAIHandsTheCarToTheComputerAndBack) {
  host::OptModule().controller_bool["force_feedback"] = true;
  StartToGreen();
  EXPECT_EQ(PHYS(PlayerCarForceAI)(5), 1);
  loop.Frame();
  EXPECT_EQ(DriverFlags() & DRIVER_FLAGS_PLAYER, 0);
  host::ControlModule().forces.clear();
  loop.Frames(10);
  for (const host::ControlState::ForceOutput& force : host::ControlModule().forces)
    EXPECT_EQ(force.operation, "ControlClearForces");
  EXPECT_EQ(PHYS(PlayerCarForceAI)(0), 0);
  loop.Frame();
  EXPECT_EQ(DriverFlags(), DRIVER_FLAGS_PLAYER);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
