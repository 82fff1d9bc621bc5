// The query records through the exports: sizes, defaults, what a failed library returns.
#include <cstring>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class Queries : public RaceFixture {};

template <class Record>
bool AllBytes(const Record& r, unsigned char value) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (p[i] != value) return false;
  return true;
}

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

TEST_F(Queries, CarNumber48IsFatal) {
  StartRunning(1);
  KZPitStopStatus pit;
  PHYS(KZPhysicsGetPitStopStatus)(&pit, 48);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("\"id < MAX_CARS\""));
}

TEST_F(Queries, AFailedLibraryZeroesCarRecordsAndLeavesTheFrameRecord) {
  StartRunning(1);
  PHYS(PhysicsMemInit)(host().MemBlock(), 1024);
  ASSERT_TRUE(Failed());
  KZPhysicsPacket packet;
  std::memset(&packet, 0xAB, sizeof packet);
  PHYS(KZPhysicsGetPacket)(&packet, 1);
  EXPECT_TRUE(AllBytes(packet, 0xAB));
  KZCarPacket car;
  KZCarComponentStatus status;
  KZPitStopStatus pit;
  std::memset(&car, 0xAB, sizeof car);
  std::memset(&status, 0xAB, sizeof status);
  std::memset(&pit, 0xAB, sizeof pit);
  PHYS(KZPhysicsGetCarPacket)(&car, 0);
  PHYS(KZPhysicsGetCarComponentStatus)(&status, 0);
  PHYS(KZPhysicsGetPitStopStatus)(&pit, 0);
  EXPECT_TRUE(AllBytes(car, 0));
  EXPECT_TRUE(AllBytes(status, 0));
  EXPECT_TRUE(AllBytes(pit, 0));
  // With nowhere to write, nothing is written.
  PHYS(KZPhysicsGetCarPacket)(nullptr, 0);
  PHYS(KZPhysicsGetCarComponentStatus)(nullptr, 0);
  PHYS(KZPhysicsGetPitStopStatus)(nullptr, 0);
}

TEST_F(Queries, ANullRecordIsAFailedAssertion) {
  const struct {
    const char* name;
    void (*query)();
  } cases[] = {
      {"car packet", [] { PHYS(KZPhysicsGetCarPacket)(nullptr, 0); }},
      {"component status", [] { PHYS(KZPhysicsGetCarComponentStatus)(nullptr, 0); }},
      {"pit-stop status", [] { PHYS(KZPhysicsGetPitStopStatus)(nullptr, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reload();
    StartRunning(1);
    c.query();
    EXPECT_TRUE(Failed());
    EXPECT_TRUE(host().log.Contains("\"dst != NULL\"")) << host().log.Joined();
  }
}

TEST_F(Queries, CarQueriesWithoutAWorldAreFatal) {
  BeginWithCars(1);
  KZCarPacket car;
  PHYS(KZPhysicsGetCarPacket)(&car, 0);
  EXPECT_TRUE(host().log.Contains("Must call FindCar between PhysTaskBegin/End"));
}

}  // namespace
