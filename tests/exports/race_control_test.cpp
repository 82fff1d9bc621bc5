// Race control's exports as a host meets them: the place list and its unused entries, the
// skip-yellow-flag exports that run without the guard
// (they do nothing unless the race director has said the caution may be skipped, never ending
// the process), and race cars that must come first in the car numbers.
#include <cstring>

#include "support/race_fixture.h"

namespace {

using test_support::AllBytes;
using test_support::RaceFixture;
class RaceControlExports : public RaceFixture {};

TEST_F(RaceControlExports, ThePlaceListHoldsTheRaceCarsThenMinusOnes) {
  BeginWithCars(3);
  host::CarMessage pace = host::CarMessage::Make(host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, 3);
  loop.Create(pace);
  loop.Start();
  KZPlaceList list;
  std::memset(&list, 0xAB, sizeof list);
  PHYS(KZPhysicsGetPlaceList)(&list);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(list.count, 3) << "the pace car is no race car";
  for (int place = 0; place < 48; ++place) EXPECT_EQ(list.car[place], place < 3 ? place : -1) << place;
  YFLeaderboard board;
  std::memset(&board, 0xAB, sizeof board);
  PHYS(YFGetLeaderboard)(&board);
  EXPECT_EQ(board.count, 3);
  EXPECT_EQ(board.entry[2].place, 3);
  EXPECT_TRUE(AllBytes(board.entry[3], 0)) << "entries past the count stay zero";
  loop.Finish();
}

// Before a session, in a race whose caution may not be skipped, after a failure and after the
// session: the unguarded exports answer false and do nothing.
TEST_F(RaceControlExports, TheSkipExportsDoNothingUnlessTheCautionMayBeSkipped) {
  EXPECT_FALSE(PHYS(DeityCanSkipYellowFlag)());
  PHYS(DeitySkipYellowFlag)();
  EXPECT_FALSE(Failed());

  StartRunning(2);
  PHYS(PhysicsRestartNewRaceMode)(2, 1);   // a race, under the rolling start's yellow
  PHYS(PhysicsUnpause)();
  loop.Frames(10);
  DeityMessage before;
  PHYS(DeityGetMessage)(&before);
  EXPECT_EQ(before.flag, DEITY_FLAG_YELLOW_ROLLING_START);
  EXPECT_FALSE(PHYS(DeityCanSkipYellowFlag)());
  PHYS(DeitySkipYellowFlag)();
  DeityMessage after;
  PHYS(DeityGetMessage)(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_FALSE(Failed()) << host().log.Joined();

  loop.Finish();
  EXPECT_FALSE(PHYS(DeityCanSkipYellowFlag)());
  PHYS(DeitySkipYellowFlag)();
  EXPECT_FALSE(Failed()) << host().log.Joined();

  Reload();
  StartRunning(2);
  PHYS(PhysicsMemInit)(host().MemBlock(), 1024);   // a second heap: fatal
  ASSERT_TRUE(Failed());
  EXPECT_FALSE(PHYS(DeityCanSkipYellowFlag)());
  PHYS(DeitySkipYellowFlag)();
}

// The race director keeps each race car at the index of its number: a pace car numbered before
// a race car is refused at the start with a message that says so.
TEST_F(RaceControlExports, RaceCarsMustBeNumberedFirst) {
  loop.Begin(host::MakeGameOpts(), 1);
  host::CarMessage pace = host::CarMessage::Make(host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, 0);
  loop.Create(pace);
  host::CarMessage car = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, 1);
  loop.Create(car);
  loop.Start();
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("race cars are numbered 0 .. car_count - 1, before every other car"))
      << host().log.Joined();
}

}  // namespace
