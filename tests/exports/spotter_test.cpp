// The spotter through the exports on the stand-in host, whose loop takes every queued phrase
// each frame: a one-player race hears the rolling start's countdown and the green flag, each
// message closed by a radio click, whatever number is painted on the player's car; a race of
// two local players hears nothing.
#include <vector>

#include "support/race_fixture.h"

namespace {

constexpr int PHRASE_GREEN_FLAG = 15;
constexpr int PHRASE_GET_SET = 56;
constexpr int PHRASE_GET_READY = 57;
constexpr int FIRST_CLICK = 64, LAST_CLICK = 69;
constexpr int OFFSET_PAINTED_NUMBER = 32;   // of the creation message: the entry's second word

class SpotterExports : public test_support::RaceFixture {
 protected:
  // A race of `players` local players' cars and one computer car, run until the green flag
  // is called, or 2 s past the green flag's time.
  void RunPastGreen(int players, int painted_number) {
    loop.Begin(host::MakeGameOpts(), 1);
    for (int i = 0; i < players; ++i) {
      host::CarMessage player = host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR,
                                                       host::HOST_KIND_PLAYER, i, i);
      player.SetI32(OFFSET_PAINTED_NUMBER, painted_number);
      loop.Create(player);
    }
    host::CarMessage ai =
        host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, players);
    loop.Create(ai);
    loop.Start();
    PHYS(PhysicsRestartNewRaceMode)(2, 1);
    PHYS(PhysicsUnpause)();
    for (int frame = 0; frame < 600 + 120; ++frame) {
      loop.Frame();
      const std::vector<int> said = Messages();
      if (!said.empty() && said.back() == PHRASE_GREEN_FLAG) break;
    }
  }
  std::vector<int> Messages() const {
    std::vector<int> ids;
    for (int id : loop.spotter_phrases)
      if (id < FIRST_CLICK || id > LAST_CLICK) ids.push_back(id);
    return ids;
  }
};

TEST_F(SpotterExports, AOnePlayerRaceHearsTheCountdownAndTheGreenFlag) {
  RunPastGreen(1, 1234567);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_EQ(Messages(), (std::vector<int>{PHRASE_GET_SET, PHRASE_GET_READY, PHRASE_GREEN_FLAG}));
  // A closing click follows every message; an opening click (at most one per 2 s) precedes
  // one.
  const std::vector<int>& all = loop.spotter_phrases;
  ASSERT_FALSE(all.empty());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(all));
    const bool opening = all[i] >= FIRST_CLICK && all[i] < FIRST_CLICK + 3;
    const bool closing = all[i] >= FIRST_CLICK + 3 && all[i] <= LAST_CLICK;
    if (opening || !closing) {
      ASSERT_LT(i + 1, all.size());
    }
    if (opening) {
      EXPECT_TRUE(all[i + 1] < FIRST_CLICK || all[i + 1] > LAST_CLICK);
    }
    if (!opening && !closing) {
      EXPECT_GE(all[i + 1], FIRST_CLICK + 3);
      EXPECT_LE(all[i + 1], LAST_CLICK);
    }
  }
  EXPECT_EQ(PHYS(SpotterGrabNextPhrase)(), 0) << "the loop took them all";
}

TEST_F(SpotterExports, ARaceOfTwoLocalPlayersHearsNothing) {
  RunPastGreen(2, 7);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_TRUE(loop.spotter_phrases.empty());
}

}  // namespace
