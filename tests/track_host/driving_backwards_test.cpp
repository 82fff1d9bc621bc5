// The driving-backwards script the host gives PhysicsBegin, as every car runs it: fed with the
// car's speed along its race-control line while it races under the race's rules, its verdict
// the car's wrong-way condition, and its second flag the player's car-packet status bit.
#include <gtest/gtest.h>

#include "support/player_race.h"
#include "track/ideal.h"

namespace {

using test_support::InProcessRace;

constexpr uint32_t STATUS_WRONG_WAY_REGISTER = 16;

uint32_t PacketStatus(int car) {
  KZCarPacket packet{};
  ::KZPhysicsGetCarPacket(&packet, car);
  return packet.status;
}

class WrongWay : public test_support::PlayerRace {
 protected:
  // The player's car and a computer car on the track, every detector running the script.
  void StartWithScript(const char* script) {
    InProcessRace::Options options;
    options.cars = 2;
    options.ground = InProcessRace::Ground::TRACK;
    options.wrong_way_script = script;
    StartRace(options);
  }
};

// "Backwards" at any forward speed along the line, so a fed car says so; the second flag on
// the first run. A computer car is not fed and its detector keeps its zeros.
TEST_F(WrongWay, TheScriptJudgesThePlayersCarFromItsSpeedAlongTheLine) {
  StartWithScript("v0>c1?v1=c1,A?v2=c1");
  ASSERT_GT(car->GetProxy()->GetCenterLine()->GetLonSpeed(), 1.0f);
  race.Tick();
  EXPECT_TRUE(car->GetCondition() & CAR_CONDITION_WRONG_WAY);
  EXPECT_EQ(PacketStatus(0) & STATUS_WRONG_WAY_REGISTER, STATUS_WRONG_WAY_REGISTER);
  const Car* computer = FindCar(1);
  EXPECT_GT(computer->GetProxy()->GetCenterLine()->GetLonSpeed(), 1.0f);
  EXPECT_FALSE(computer->GetCondition() & CAR_CONDITION_WRONG_WAY);
}

// A script that does not compile runs nothing; no script, nothing either.
TEST_F(WrongWay, AScriptWithAnErrorNeverFires) {
  StartWithScript("v0>c1?v1=c1,A?v2=c1,v0<c0");
  ASSERT_GT(car->GetProxy()->GetCenterLine()->GetLonSpeed(), 1.0f);
  Run(1.0f);
  for (int number = 0; number < 2; ++number)
    EXPECT_FALSE(FindCar(number)->GetCondition() & CAR_CONDITION_WRONG_WAY) << number;
  EXPECT_EQ(PacketStatus(0) & STATUS_WRONG_WAY_REGISTER, 0u);
}

}  // namespace
