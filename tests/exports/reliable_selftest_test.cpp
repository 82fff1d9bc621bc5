// The reliable stream's self-test through the export, as a host runs it after beginning a
// race: 300 messages sent and received in order over its lossy link, each received at least
// the link's delay after it was sent, the writer's largest queue at the end, and a course that
// depends only on the random stream it starts from.
#include <cstdio>
#include <string>
#include <vector>

#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

class ReliableSelfTest : public RaceFixture {
 protected:
  // The log of one run from a race begun with the seed, line ends left out.
  std::vector<std::string> Run(int seed) {
    loop.Begin(host::MakeGameOpts(), seed);
    host().log.Clear();
    PHYS(test_reliable)();
    std::vector<std::string> lines;
    for (const std::string& s : host().log.strings)
      if (s != "\r\n") lines.push_back(s);
    return lines;
  }
};

TEST_F(ReliableSelfTest, EveryMessageArrivesInOrderAfterAtLeastTheLinksDelay) {
  const std::vector<std::string> lines = Run(1234);
  ASSERT_FALSE(Failed());
  ASSERT_FALSE(lines.empty());
  std::vector<int> sent_at(300, -1);
  int sent = 0, received = 0, max_count = -1;
  for (const std::string& line : lines) {
    int step = 0, index = 0, delay = 0;
    if (std::sscanf(line.c_str(), "%d: Recd %d delay %d", &step, &index, &delay) == 3) {
      ASSERT_EQ(index, received) << line;
      ASSERT_GE(sent_at[static_cast<size_t>(index)], 0) << "received before it was sent: " << line;
      EXPECT_EQ(delay, step - sent_at[static_cast<size_t>(index)]) << line;
      EXPECT_GE(delay, 4) << line;
      ++received;
    } else if (std::sscanf(line.c_str(), "%d: Sent %d", &step, &index) == 2) {
      ASSERT_EQ(index, sent) << line;
      sent_at[static_cast<size_t>(index)] = step;
      ++sent;
    } else {
      ASSERT_EQ(std::sscanf(line.c_str(), "max send q count: %d", &max_count), 1) << line;
      EXPECT_EQ(&line, &lines.back()) << "the count comes last";
    }
  }
  EXPECT_EQ(sent, 300);
  EXPECT_EQ(received, 300);
  EXPECT_GT(max_count, 1) << "a link that loses most packets leaves messages waiting";
  EXPECT_EQ(lines[0].substr(3), ": Sent 000") << "steps and indexes in three digits";
}

TEST_F(ReliableSelfTest, TheCourseDependsOnlyOnTheRandomStreamItStartsFrom) {
  const std::vector<std::string> first = Run(77);
  Reload();
  EXPECT_EQ(Run(77), first);
  Reload();
  EXPECT_NE(Run(78), first);
}

}  // namespace
