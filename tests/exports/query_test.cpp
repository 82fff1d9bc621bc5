// The query records through the exports: sizes and what they hold (bad arguments and a failed
// library: export_arguments_test).
#include <cstring>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::AllBytes;
using test_support::RaceFixture;
class Queries : public RaceFixture {};

TEST_F(Queries, TheFramePacketReportsTickAndClocksAndFillsTheViewportsAsked) {
  StartRunning(2);
  loop.Frames(10);
  KZPhysicsPacket packet;
  std::memset(&packet, 0xAB, sizeof packet);
  PHYS(KZPhysicsGetPacket)(&packet, 0);
  EXPECT_EQ(packet.tick, loop.last_end_tick);
  EXPECT_EQ(packet.seconds_to_green, 0.0f);
  EXPECT_EQ(packet.seconds_to_skip_yellow, 60.0f);
  EXPECT_TRUE(AllBytes(packet.viewport, 0));
  PHYS(KZPhysicsGetPacket)(&packet, 3);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("viewport_count <= ARRAY_N(dst->viewport)"));
}

TEST_F(Queries, CarRecordsComeFromTheCarAndItsHostBody) {
  StartRunning(2);
  loop.Frames(3);
  KZCarPacket car;
  PHYS(KZPhysicsGetCarPacket)(&car, 1);
  const host::PxBody* body = host::PxWorld().Find(1);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::memcmp(car.body_frame.position, body->pose.position, sizeof body->pose.position), 0);
  EXPECT_EQ(car.body_frame.reserved, 0);
  EXPECT_EQ(car.solidity, 1.0f);
  KZCarComponentStatus status;
  PHYS(KZPhysicsGetCarComponentStatus)(&status, 1);
  for (const KZTyreStatus& tyre : status.tyre) EXPECT_NEAR(tyre.tread, 1.0f, 0.01f);   // new tyres
  // A number without a car leaves the record zeroed.
  std::memset(&car, 0xAB, sizeof car);
  PHYS(KZPhysicsGetCarPacket)(&car, 5);
  EXPECT_TRUE(AllBytes(car, 0));
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
