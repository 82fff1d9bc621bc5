// The driver interfaces: a driver that records nothing adds no bytes to its car's replay
// packet, and no driver the library creates answers QueryFalse.
#include "drivers/driver.h"

#include <gtest/gtest.h>

#include "core/bgrandom.h"
#include "drivers/aicar.h"
#include "drivers/auxdriver.h"
#include "drivers/playcar.h"
#include "multi/multi.h"
#include "support/unit_heap.h"
#include "vehicle/localcar.h"

namespace {

TEST(Driver, ADriverWithNothingToRecordAddsNoReplayBytes) {
  NullDriver driver;
  unsigned char packet[8] = {};
  size_t from_a = 99, from_b = 99;
  driver.ReadReplay(packet, packet, &from_a, &from_b, 0.5f);
  EXPECT_EQ(from_a, 0u);
  EXPECT_EQ(from_b, 0u);
  EXPECT_EQ(driver.GetReplaySize(packet), 0u);
  EXPECT_EQ(driver.WriteReplay(packet), 0u);
}

TEST(Driver, NoDriverOfTheLibraryAnswersQueryFalse) {
  test_support::UnitHeap heap;
  LocalCar* (*const factories[])() = {&AICarCreate, &PlayerCarCreate, &PaceCarCreate,
                                      &MultiCreateNetCar};
  GuardedExport([&] {
    BGRandomInit(1);   // a computer driver draws its pit-laps margin as it is made
    for (auto make : factories) {
      LocalCar* car = make();
      EXPECT_FALSE(car->GetDriver()->QueryFalse());
      BGDelete(car);
    }
  });
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
}

}  // namespace
