// The physics task's message operations, linked directly.
#include <cstring>
#include <string>

#include "sim/phystask.h"
#include "support/unit_log.h"

namespace {

using test_support::InstallRecordingLog;
using test_support::LogLines;

TEST(PhysTaskMessages, TheReplayHookPrintsTheTextWithinItsLengthField) {
  InstallRecordingLog();
  LogLines().clear();
  // Length 5, two bytes not read, then more text than the length says, and no terminator.
  unsigned char payload[4 + 12];
  payload[0] = 5;
  payload[1] = 0;
  payload[2] = payload[3] = 0xEE;
  std::memcpy(payload + 4, "hello world!", 12);
  EXPECT_EQ(PhysTaskMessageEventHook(payload, 0), 9);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines()[0], "PhysTaskQueueMessage(hello)");
}

TEST(PhysTaskMessages, QueuedMessagesAreLoggedAndTooLongOnesAreFatal) {
  InstallRecordingLog();
  LogLines().clear();
  PhysTaskQueueViewportMessage(2, "pit in %d", 3);
  EXPECT_EQ(LogLines()[0], "PhysTaskQueueViewportMessage(2,pit in 3)");
  std::string long_text(600, 'x');
  EXPECT_FATAL(PhysTaskQueueMessage("%s", long_text.c_str()), "strfunc: buffer overflow");
}

}  // namespace
