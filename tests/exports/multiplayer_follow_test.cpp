#include <cmath>
#include <cstdio>

#include "support/multi_race.h"

namespace {

using test_support::MultiCar;
using test_support::MultiRaceFixture;

class MultiplayerFollow : public MultiRaceFixture {};

TEST_F(MultiplayerFollow, Explore) {
  constexpr int FRAMES = 9000;
  constexpr int DELAY = 8;
  std::vector<MultiPacket> sent(FRAMES + 1);
  std::vector<int> sent_ok(FRAMES + 1, 0);
  std::vector<KZCarPacket> a_car(FRAMES + 1);
  {
    StartMulti({{MultiCar::COMPUTER}, {MultiCar::NETWORK, 1}}, test_support::RACE_MODE_RACE);
    host::PacketLink from_b(1, 0);
    host::PacketLink to_b(0, DELAY);
    host::ReceiveBuffer gone;
    from_b.AnnounceDeparture(Tick(), gone);
    EXPECT_EQ(Receive(gone), 0);
    for (int f = 0; f < FRAMES; ++f) {
      loop.Frame();
      const int t = Tick();
      if (t > FRAMES) break;
      MultiPacket p{};
      if (PHYS(MultiSendPacket)(&p)) {
        sent[t] = p;
        sent_ok[t] = 1;
        to_b.Send(p, t);
        host::ReceiveBuffer ack;
        to_b.AcknowledgeQueued(ack);
        EXPECT_EQ(Receive(ack), 0);
      }
      a_car[t] = CarPacket(0);
      DeityMessage m{};
      PHYS(DeityGetMessage)(&m);
      if (f % 500 == 0) std::printf("A tick %d flag %d x %.1f z %.1f\n", t, m.flag, a_car[t].body_frame.position[0], a_car[t].body_frame.position[2]);
    }
    ASSERT_FALSE(Failed()) << host().log.Joined();
    EndRace();
  }
  Reload();
  StartMulti({{MultiCar::NETWORK, 0}, {MultiCar::COMPUTER}}, test_support::RACE_MODE_RACE);
  host::PacketLink from_a(0, DELAY);
  host::PacketLink to_a(1, 0);
  for (int f = 0; f < FRAMES; ++f) {
    const int t = Tick();
    for (int s = 0; s <= t && s <= FRAMES; ++s) {}
    if (t - DELAY >= 0 && t - DELAY <= FRAMES && sent_ok[t - DELAY]) {
      host::ReceiveBuffer in;
      from_a.Send(sent[t - DELAY], t - DELAY);
      from_a.DeliverDue(t, in);
      const int r = Receive(in);
      if (r != 0) std::printf("receive %d at %d\n", r, t);
    }
    loop.Frame();
    MultiPacket p{};
    if (PHYS(MultiSendPacket)(&p)) {
      to_a.Send(p, Tick());
      host::ReceiveBuffer ack;
      to_a.AcknowledgeQueued(ack);
      Receive(ack);
    }
    const int now = Tick();
    if (now > FRAMES) break;
    KZCarPacket b0 = CarPacket(0);
    DeityMessage m{};
    PHYS(DeityGetMessage)(&m);
    if (f % 250 == 0) std::printf("B tick %d flag %d dist %.2f x %.1f z %.1f\n", now, m.flag, Distance2D(b0, a_car[now]), b0.body_frame.position[0], b0.body_frame.position[2]);
  }
  ASSERT_FALSE(Failed()) << host().log.Joined();
  std::string log = host().log.Joined();
  std::printf("teleports: %zu\n", log.find("teleporting") );
  EndRace();
}

}  // namespace
