// The host's rigid-body notifications: the owner check before anything is read, and nothing
// done once the library has failed.
#include "sim/pxnotify.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/bgpx.h"
#include "support/unit_log.h"

namespace {

// A page that cannot be read: an owner pointer that is dereferenced there crashes the child
// instead of failing the assertion.
void* UnreadablePage() {
  static void* page = mmap(nullptr, static_cast<size_t>(getpagesize()), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page;
}

const PhysVec3 IMPULSE{0.0f, 0.0f, 500.0f};
const PhysVec3 POINT{1.0f, 0.5f, 2.0f};

TEST(PXNotifyDeathTest, AnOwnerMustBeALiveCar) {
  void* foreign = UnreadablePage();
  ASSERT_NE(foreign, MAP_FAILED);
  PXFrame pose{};
  pose.rotation[3] = 1.0f;
  const char* TYPE_CHECK = "\"c == NULL \\|\\| Car::IsCarType\\(c->GetType\\(\\)\\)\"";
  const char* PRESENT = "\"car != NULL\"";

  EXPECT_FATAL(PhysPXNotifyContact(nullptr, &IMPULSE, &POINT, 3, nullptr), PRESENT);
  EXPECT_FATAL(PhysPXNotifyTrigger(nullptr, 1006), PRESENT);
  EXPECT_FATAL(PhysPXUpdatePXObject(nullptr, &pose, &IMPULSE, &POINT), PRESENT);
  // With no race running no pointer is a live car; it is refused unread.
  EXPECT_FATAL(PhysPXNotifyContact(foreign, &IMPULSE, &POINT, 3, nullptr), TYPE_CHECK);
  EXPECT_FATAL(PhysPXNotifyTrigger(foreign, 1006), TYPE_CHECK);
  EXPECT_FATAL(PhysPXUpdatePXObject(foreign, &pose, &IMPULSE, &POINT), TYPE_CHECK);
  // The owner is checked before the other party.
  EXPECT_FATAL(PhysPXNotifyContact(nullptr, &IMPULSE, &POINT, 3, foreign), PRESENT);
}

TEST(PXNotifyDeathTest, AfterAFailureNotificationsAreIgnoredAndTheEngineIsStillRequired) {
  EXPECT_EQ(PhysPXIsRequired(), 1);
  EXPECT_EXIT(
      {
        test_support::InstallRecordingLog();
        GuardedExport([] { BGPanic("first failure"); });
        const size_t logged = test_support::LogLines().size();
        PhysPXNotifyTrigger(nullptr, 1);
        PhysPXNotifyContact(UnreadablePage(), &IMPULSE, &POINT, 0, nullptr);
        const bool ignored = test_support::LogLines().size() == logged;
        _exit(BGIsDLLFailed() && ignored && PhysPXIsRequired() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
