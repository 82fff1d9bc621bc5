// Two players' machines, one after the other in this process: machine A drives car 0 (a
// computer driver) and hears that car 1's owner has left; machine B owns car 1 and has car 0
// as a network car, fed with A's recorded packets through the host's side of the connection
// at the ticks they would arrive. B's copy of car 0 must follow A's car 0.
#include <algorithm>
#include <cmath>
#include <functional>

#include "support/multi_race.h"

namespace {

using test_support::MultiCar;
using test_support::MultiRaceFixture;

constexpr int ENDPOINT_A = 0;
constexpr int ENDPOINT_B = 1;
constexpr int OWNED_BY_A = 0;  // car numbers
constexpr int OWNED_BY_B = 1;
constexpr int RACE_TICKS = 3000;
constexpr int LATENCY_TICKS = 8;
constexpr int32_t PARKED_FLAG = 0x40;

int DriverFlags(int car) {
  KZCarStats stats{};
  PHYS(KZPhysicsGetCarStats)(&stats, car);
  return stats.driver_flags;
}
bool IsGreen() {
  DeityMessage m{};
  PHYS(DeityGetMessage)(&m);
  return m.flag == DEITY_FLAG_GREEN;
}

// What machine A sent and where its car was, by tick.
struct Recording {
  std::vector<MultiPacket> packets;  // length 0: none built at that tick
  std::vector<KZCarPacket> owner_car;
  std::vector<int> departed_car_flags;  // car 1's driver flags on A
  int green_tick = -1;
};

class MultiplayerFollow : public MultiRaceFixture {
 protected:
  // Machine A's race: B's departure announced at once, every packet kept; A's own reliable
  // messages are acknowledged as B, which takes every one of them in order, will.
  Recording RecordMachineA(int ticks) {
    Recording r;
    r.packets.resize(ticks + 1);
    r.owner_car.resize(ticks + 1);
    r.departed_car_flags.resize(ticks + 1);
    StartMulti({{MultiCar::COMPUTER}, {MultiCar::NETWORK, ENDPOINT_B}},
               test_support::RACE_MODE_RACE);
    host::PacketLink from_b(ENDPOINT_B, 0);
    host::PacketLink to_b(ENDPOINT_A, 0);
    host::ReceiveBuffer gone;
    from_b.AnnounceDeparture(Tick(), gone);
    EXPECT_EQ(Receive(gone), MULTI_RECEIVE_ACCEPTED);
    while (Tick() < ticks && !Failed()) {
      loop.Frame();
      const int t = Tick();
      MultiPacket p{};
      if (Send(&p)) {
        r.packets[t] = p;
        to_b.Send(p, t);
        host::ReceiveBuffer ack;
        to_b.AcknowledgeQueued(ack);
        EXPECT_EQ(Receive(ack), MULTI_RECEIVE_ACCEPTED);
      }
      r.owner_car[t] = CarPacket(OWNED_BY_A);
      r.departed_car_flags[t] = DriverFlags(OWNED_BY_B);
      if (r.green_tick < 0 && IsGreen()) r.green_tick = t;
    }
    EXPECT_FALSE(Failed()) << host().log.Joined();
    EndRace();
    return r;
  }

  // Machine B's race, A's packets arriving `latency` ticks after they were built, those for
  // which `deliver` says no lost; at `departure_tick` the host's side announces that A has
  // left; `each` looks at B after every tick. The race is left running.
  void PlayMachineB(const Recording& a, int latency, const std::function<bool(int)>& deliver,
                    const std::function<void(int)>& each, int ticks = RACE_TICKS,
                    int departure_tick = -1) {
    Reload();
    StartMulti({{MultiCar::NETWORK, ENDPOINT_A}, {MultiCar::COMPUTER}},
               test_support::RACE_MODE_RACE);
    host::PacketLink from_a(ENDPOINT_A, latency);
    host::PacketLink to_a(ENDPOINT_B, 0);
    int queued = 0;
    while (Tick() < ticks && !Failed()) {
      const int t = Tick();
      for (; queued <= t && queued < static_cast<int>(a.packets.size()); ++queued)
        if (a.packets[queued].length > 0 && deliver(queued)) from_a.Send(a.packets[queued], queued);
      host::ReceiveBuffer in;
      from_a.DeliverDue(t, in);
      if (t == departure_tick) from_a.AnnounceDeparture(t, in);
      EXPECT_EQ(Receive(in), MULTI_RECEIVE_ACCEPTED);
      loop.Frame();
      MultiPacket p{};
      if (Send(&p)) {
        to_a.Send(p, Tick());
        host::ReceiveBuffer ack;
        to_a.AcknowledgeQueued(ack);
        Receive(ack);
      }
      if (each) each(Tick());
    }
    ASSERT_FALSE(Failed()) << host().log.Joined();
  }
};

TEST_F(MultiplayerFollow, TheRemoteCarFollowsItsOwnersCarAroundTheTrackThroughTheLatency) {
  const Recording a = RecordMachineA(RACE_TICKS);
  ASSERT_GT(a.green_tick, 0);
  ASSERT_LT(a.green_tick, RACE_TICKS / 3);
  float worst = 0.0f;
  float worst_rolling = 0.0f;
  float travelled = 0.0f;
  KZCarPacket last{};
  PlayMachineB(
      a, LATENCY_TICKS, [](int) { return true; },
      [&](int t) {
        const KZCarPacket copy = CarPacket(OWNED_BY_A);
        if (t > a.green_tick) {
          worst = std::max(worst, Distance2D(copy, a.owner_car[t]));
          travelled += Distance2D(copy, last);
        } else if (t > 1) {
          worst_rolling = std::max(worst_rolling, Distance2D(copy, a.owner_car[t]));
        }
        last = copy;
      });
  EXPECT_GT(travelled, 1000.0f) << "racing, not parked";
  EXPECT_LT(worst, 2.0f) << "B's copy keeps to where A's car was at the same tick";
  EXPECT_LT(worst_rolling, 1.0f) << "before the green on race control's slot, as A's car was";
  EXPECT_FALSE(host().log.Contains("teleporting for divergence"));
  EndRace();
}

TEST_F(MultiplayerFollow, WhilePacketsAreLostTheCarKeepsOnAndItConvergesWhenTheyResume) {
  const Recording a = RecordMachineA(RACE_TICKS);
  const int lost_from = a.green_tick + 600;
  const int lost_to = lost_from + 45;  // 0.75 s without a packet
  float worst_during = 0.0f;
  float worst_after = 0.0f;
  PlayMachineB(
      a, LATENCY_TICKS, [&](int t) { return t < lost_from || t >= lost_to; },
      [&](int t) {
        const float d = Distance2D(CarPacket(OWNED_BY_A), a.owner_car[t]);
        if (t >= lost_from && t < lost_to + LATENCY_TICKS) worst_during = std::max(worst_during, d);
        if (t >= lost_to + 300) worst_after = std::max(worst_after, d);
      });
  EXPECT_LT(worst_during, 10.0f) << "extrapolated along its path and the track line";
  EXPECT_LT(worst_after, 2.0f);
  EndRace();
}

TEST_F(MultiplayerFollow,
       AnOwnerWhoLeavesDuringTheRollingStartHasTheCarDrivenUntilTheGreenThenParked) {
  const Recording a = RecordMachineA(RACE_TICKS / 2);
  ASSERT_GT(a.green_tick, 10);
  EXPECT_EQ(a.departed_car_flags[a.green_tick - 5] & PARKED_FLAG, 0);
  EXPECT_EQ(a.departed_car_flags[a.green_tick + 5] & PARKED_FLAG, PARKED_FLAG);
}

TEST_F(MultiplayerFollow, ADepartedPlayersCarIsParkedAndStaysParkedAcrossARestart) {
  const Recording a = RecordMachineA(RACE_TICKS / 2);
  const int leaves_at = a.green_tick + 300;
  const float* v = a.owner_car[leaves_at].velocity;
  ASSERT_GT(std::hypot(v[0], v[1], v[2]), 30.0f) << "the owner leaves at racing speed";
  int parked_at = -1;
  float parked_height = 0.0f;  // m, of the centre of mass where the stall put it
  float rise = 0.0f;
  int moving_until = -1;
  PlayMachineB(
      a, LATENCY_TICKS, [&](int t) { return t < leaves_at; },
      [&](int t) {
        const KZCarPacket p = CarPacket(OWNED_BY_A);
        if (parked_at < 0 && (DriverFlags(OWNED_BY_A) & PARKED_FLAG) != 0) {
          parked_at = t;
          parked_height = p.body_frame.position[1];
        }
        if (parked_at < 0) return;
        rise = std::max(rise, p.body_frame.position[1] - parked_height);
        if (std::hypot(p.velocity[0], p.velocity[1], p.velocity[2]) >= 0.1f) moving_until = t;
      },
      leaves_at + 120, leaves_at);
  EXPECT_EQ(parked_at, leaves_at + 1) << "parked at the first step after the departure";
  // The stall's lift leaves it a little below where its springs hold it, and no higher.
  EXPECT_LT(rise, 0.1f) << "m: it stays on the ground of its stall";
  EXPECT_LT(moving_until, parked_at + 60) << "at rest within a second";
  EXPECT_TRUE(PHYS(MultiIsEveryoneElseDisconnected)());
  EXPECT_GT(Distance2D(CarPacket(OWNED_BY_A), a.owner_car[leaves_at]), 20.0f) << "off the track";
  loop.Frames(600);
  const KZCarPacket parked = CarPacket(OWNED_BY_A);
  EXPECT_LT(std::hypot(parked.velocity[0], parked.velocity[1], parked.velocity[2]), 0.1f)
      << "held at rest";
  EXPECT_GT(Distance2D(parked, a.owner_car[leaves_at]), 20.0f) << "in its stall";

  // A second announcement of the same departure changes nothing.
  host::ReceiveBuffer again;
  again.AddReliable({1, 0, 0});  // a section without messages: nothing after the last
  EXPECT_EQ(Receive(again), MULTI_RECEIVE_ACCEPTED);

  PHYS(PhysicsRestart)();
  int frames = 0;
  while ((PHYS(_PhysicsIsPaused)() || frames == 0) && frames < 400) {
    loop.Frame();
    ++frames;
  }
  while (!IsGreen() && frames < 5000 && !Failed()) {
    loop.Frame();
    ++frames;
  }
  loop.Frames(5);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  EXPECT_TRUE(IsGreen());
  EXPECT_EQ(DriverFlags(OWNED_BY_A) & PARKED_FLAG, PARKED_FLAG) << "parked again after the restart";
  EndRace();
}

}  // namespace
