// The two memory exports as the host sees them: the heap's lifetime and its failures.
#include <regex>
#include <string>
#include <vector>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;
class MemoryTest : public HostFixture {};

constexpr uint64_t HEAP_BYTES = 1u << 20;

TEST_F(MemoryTest, SecondInitIsFatalAndFailsTheLibrary) {
  host().InstallAll();
  host().MemInit(HEAP_BYTES);
  ASSERT_FALSE(Failed());
  host().log.Clear();

  PHYS(PhysicsMemInit)(host().MemBlock(), HEAP_BYTES);
  const std::vector<std::string>& sent = host().log.strings;
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "===================================\r\n");
  EXPECT_EQ(sent[1], "ASSERTION FAILED: ");
  EXPECT_TRUE(std::regex_match(sent[2], std::regex("\\([0-9]+/bgmem\\)\r\n\t\"g_heap == NULL\""))) << sent[2];
  EXPECT_EQ(sent[3], "\r\n===================================\r\n");
  EXPECT_EQ(host().log.abnormal_terminations, 1);
  EXPECT_TRUE(Failed());

  // Failed for good: the memory exports do nothing, the unguarded ones still answer.
  host().log.Clear();
  PHYS(PhysicsMemDestroy)();
  PHYS(PhysicsMemInit)(host().MemBlock(), HEAP_BYTES);
  EXPECT_TRUE(host().log.strings.empty());
  EXPECT_EQ(host().log.abnormal_terminations, 0);
  EXPECT_EQ(PHYS(VersionGetNumber)(), 40);
}

TEST_F(MemoryTest, DestroyWithNothingAllocatedLogsNothing) {
  host().InstallAll();
  host().MemInit(HEAP_BYTES);
  host().log.Clear();
  PHYS(PhysicsMemDestroy)();
  EXPECT_TRUE(host().log.strings.empty());
  // The storage takes a fresh heap over the same block.
  PHYS(PhysicsMemInit)(host().MemBlock(), HEAP_BYTES);
  PHYS(PhysicsMemDestroy)();
  EXPECT_TRUE(host().log.strings.empty());
  EXPECT_FALSE(Failed());
}

TEST_F(MemoryTest, DestroyWithoutHeapIsFatal) {
  host().InstallAll();
  PHYS(PhysicsMemDestroy)();
  ASSERT_EQ(host().log.strings.size(), 4u);
  EXPECT_TRUE(std::regex_match(host().log.strings[2], std::regex("\\([0-9]+/bgmem\\)\r\n\t\"g_heap != NULL\"")));
  EXPECT_EQ(host().log.abnormal_terminations, 1);
  EXPECT_TRUE(Failed());
}

TEST_F(MemoryTest, NullAndTinyBlocksAreAccepted) {
  host().InstallAll();
  host().MemInit(HEAP_BYTES);
  PHYS(PhysicsMemDestroy)();
  const struct {
    void* block;
    uint64_t size;
  } cases[] = {{nullptr, HEAP_BYTES}, {host().MemBlock(), 0}, {host().MemBlock(), 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    PHYS(PhysicsMemInit)(c.block, c.size);
    PHYS(PhysicsMemDestroy)();
  }
  EXPECT_TRUE(host().log.strings.empty());
  EXPECT_FALSE(Failed());
}

}  // namespace
