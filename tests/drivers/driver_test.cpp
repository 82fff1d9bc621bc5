// The driver interfaces: a driver that records nothing adds no bytes to its car's replay
// packet, and no driver the library creates answers QueryFalse. The controller interfaces
// begin once per race and end once: a second begin or an end without a begin is fatal.
#include "drivers/driver.h"

#include <gtest/gtest.h>

#include "core/bgrandom.h"
#include "drivers/aicar.h"
#include "drivers/auxdriver.h"
#include "drivers/playcar.h"
#include "multi/multi.h"
#include "sim/phystask.h"
#include "support/unit_heap.h"
#include "support/unit_options.h"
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
  test_support::InstallDefaultOptions();
  // The player's car needs its controller to come to life (see the player-car tests).
  LocalCar* (*const factories[])() = {&AICarCreate, &PaceCarCreate, &MultiCreateNetCar};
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

TEST(DriverInterfaces, BeginAndEndPairUp) {
  test_support::InstallRecordingLog();
  test_support::InstallDefaultOptions();
  EXPECT_FATAL(DriverInterfacesEnd(), "\"g_is_module_begun\"");
  EXPECT_FATAL({
    DriverInterfacesBegin();
    DriverInterfacesBegin();
  }, "!g_is_module_begun");
  EXPECT_FATAL(DriverInterfaceGet(0, nullptr), "\"g_is_module_begun\"");
  GuardedExport([] {
    DriverInterfacesBegin();
    DriverInterfacesUpdate(SECONDS_PER_TICK);
    DriverInterfacesClearForces();
    DriverInterfacesEnd();
    DriverInterfacesBegin();
    DriverInterfacesEnd();
  });
  EXPECT_FALSE(BGIsDLLFailed());
}

TEST(DriverInterfaces, IdsOutsideTheLocalPlayersAreFatal) {
  test_support::InstallDefaultOptions();
  EXPECT_FATAL({
    DriverInterfacesBegin();
    DriverInterfaceGet(-1, nullptr);
  }, "\"id >= 0\"");
  EXPECT_FATAL({
    DriverInterfacesBegin();
    DriverInterfaceGet(MAX_DRIVER_INTERFACES, nullptr);
  }, "\"id < MAX_DRIVER_INTERFACES\"");
  EXPECT_FATAL(FreeGearControl(CT_FREE_GEAR_COUNT), "idx >= 0 && idx < CT_FREE_GEAR_COUNT");
}

}  // namespace
