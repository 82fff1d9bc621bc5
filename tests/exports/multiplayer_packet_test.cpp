// The multiplayer packet through the exports: what the library builds for the host to send
// (cadence, layout, the sync-point request in its trailer), what it makes of hostile buffers
// handed in as received (each refused or dropped, never a failed assertion), and the sync
// points with the tick error the host paces its ticks by.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/multi_race.h"

namespace {

using test_support::CarDataWriter;
using test_support::MultiCar;
using test_support::MultiRaceFixture;

constexpr int REMOTE_ENDPOINT = 2;
constexpr int REMOTE_CAR = 1;
const std::vector<MultiCar> ONE_EACH = {{MultiCar::COMPUTER}, {MultiCar::NETWORK, REMOTE_ENDPOINT}};

// LSB-first bits of a packet's car data.
uint32_t BitsAt(const MultiPacket& p, int first, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i)
    if ((p.bytes[(first + i) / 8] >> ((first + i) % 8)) & 1) v |= 1u << i;
  return v;
}
float FloatAt(const MultiPacket& p, int first) {
  const uint32_t raw = BitsAt(p, first, 32);
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

class MultiplayerPacket : public MultiRaceFixture {};

TEST_F(MultiplayerPacket, APacketIsFullEverySecondTickAndASecondCallInTheWindowCarriesNoStates) {
  StartMulti(ONE_EACH, test_support::RACE_MODE_QUALIFY);
  MultiPacket p{};
  ASSERT_EQ(Send(&p), 1) << "the first call after the start builds a packet";
  EXPECT_TRUE(test_support::PacketIsFull(p));
  std::string built;
  for (int frame = 0; frame < 4; ++frame) {
    loop.Frame();
    built += Send(&p) ? (test_support::PacketIsFull(p) ? 'F' : 'p') : '.';
  }
  EXPECT_EQ(built, ".F.F");
  // A full packet of one local car: 25 header bits, the affirmation (1 or 17), 289 of state.
  const bool affirmed = BitsAt(p, 25, 1) != 0;
  const int state_at = 25 + (affirmed ? 17 : 1);
  EXPECT_EQ(test_support::PacketCarDataLength(p), (state_at + 289 + 7) / 8);
  EXPECT_EQ(static_cast<int>(BitsAt(p, 0, 16)), Tick());
  EXPECT_EQ(BitsAt(p, 16, 1), 0u) << "not practice";
  EXPECT_EQ(BitsAt(p, 17, 4), 3u) << "the wire version";
  const KZCarPacket car = CarPacket(0);
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(FloatAt(p, state_at + 1 + 32 * axis), car.body_frame.position[axis], 0.05f);
  // Trailer: no sync request, the reliable section's end byte and the acknowledgement.
  const int trailer = test_support::PacketTrailerLength(p);
  const uint8_t* t = p.bytes + test_support::PacketCarDataLength(p);
  EXPECT_GE(trailer, 3);
  EXPECT_EQ(t[0], 0) << "no sync-point request";

  loop.Frame();
  MultiPacket again{};
  again.length = 1234;
  EXPECT_EQ(Send(&again), 0);
  EXPECT_EQ(again.length, 1234u) << "untouched";
  ASSERT_EQ(Send(&again), 1) << "the second call in the window";
  EXPECT_FALSE(test_support::PacketIsFull(again));
  EXPECT_EQ(test_support::PacketCarDataLength(again), affirmed ? 6 : 4);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

TEST_F(MultiplayerPacket, InPracticeTheCarDataIsTheTickAndThePracticeBit) {
  StartMulti(ONE_EACH, -1);
  loop.Frames(3);
  MultiPacket p{};
  ASSERT_EQ(Send(&p), 1);
  EXPECT_EQ(test_support::PacketCarDataLength(p), 3);
  EXPECT_EQ(BitsAt(p, 16, 1), 1u);
}

// ---- Hostile buffers ----------------------------------------------------------------------

struct Race {
  int tick;
  int generation;
  float remote_pos[3];  // where the remote car stands now
};

// A state for the remote car 85 m from where it stands: taken, it ends in a teleport.
std::vector<uint8_t> FarState(const Race& race, int tick_offset = 0, int generation_offset = 0,
                              int version = 3) {
  CarDataWriter w;
  w.Header(race.tick + tick_offset, race.generation + generation_offset, true, version);
  const float pos[3] = {race.remote_pos[0] + 85.0f, race.remote_pos[1], race.remote_pos[2]};
  w.Car(pos, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
  return w.bytes;
}
std::vector<uint8_t> StateWith(const Race& race, const float (&pos)[3], const float (&fwd)[3],
                               const float (&vel)[3]) {
  CarDataWriter w;
  w.Header(race.tick, race.generation);
  w.Car(pos, fwd, vel);
  return w.bytes;
}
// A reliable section holding one message, the first this machine's reader expects.
std::vector<uint8_t> FirstReliable(const std::vector<uint8_t>& message) {
  std::vector<uint8_t> s = {1, 1, static_cast<uint8_t>(message.size())};
  for (uint8_t byte : message) s.push_back(byte);
  s.push_back(0);  // end of the section
  s.push_back(1);  // acknowledgement: nothing of this machine's received yet
  return s;
}

struct HostileCase {
  const char* what;
  std::function<void(const Race&, host::ReceiveBuffer&)> build;
  int result;
  bool taken;      // the state reaches the remote car (the control case)
  int frames = 3;  // run after the buffer, for the state to show
};

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

const HostileCase HOSTILE_CASES[] = {
    {"a well-formed far state (the control)",
     [](const Race& r, host::ReceiveBuffer& b) { b.AddCarData(REMOTE_ENDPOINT, FarState(r)); },
     MULTI_RECEIVE_ACCEPTED, true},
    {"an empty buffer", [](const Race&, host::ReceiveBuffer&) {}, MULTI_RECEIVE_ACCEPTED, false},
    {"a type byte alone", [](const Race&, host::ReceiveBuffer& b) { b.AddRaw({REMOTE_ENDPOINT}); },
     MULTI_RECEIVE_REFUSED, false},
    {"a two-byte length without its second byte",
     [](const Race&, host::ReceiveBuffer& b) {
       b.AddRaw({REMOTE_ENDPOINT, 0x81});
     },
     MULTI_RECEIVE_REFUSED, false},
    {"a payload that runs past the buffer",
     [](const Race&, host::ReceiveBuffer& b) {
       b.AddRaw({REMOTE_ENDPOINT, 40, 1, 2, 3});
     },
     MULTI_RECEIVE_REFUSED, false},
    {"the largest two-byte length on a short reliable section",
     [](const Race&, host::ReceiveBuffer& b) {
       b.AddRaw({MULTI_SUBPACKET_RELIABLE, 0xFF, 0xFF, 0});
     },
     MULTI_RECEIVE_REFUSED, false},
    {"a far state after a sub-packet that runs past the buffer",
     [](const Race& r, host::ReceiveBuffer& b) {
       std::vector<uint8_t> state = FarState(r);
       std::vector<uint8_t> raw = {REMOTE_ENDPOINT, static_cast<uint8_t>(state.size() + 1)};
       for (uint8_t byte : state) raw.push_back(byte);
       b.AddRaw(raw);
     },
     MULTI_RECEIVE_REFUSED, false},
    {"car data cut inside its header",
     [](const Race& r, host::ReceiveBuffer& b) {
       std::vector<uint8_t> state = FarState(r);
       state.resize(2);
       b.AddCarData(REMOTE_ENDPOINT, state);
     },
     MULTI_RECEIVE_REFUSED, false},
    {"car data cut inside the car's state",
     [](const Race& r, host::ReceiveBuffer& b) {
       std::vector<uint8_t> state = FarState(r);
       state.resize(20);
       b.AddCarData(REMOTE_ENDPOINT, state);
     },
     MULTI_RECEIVE_REFUSED, false},
    {"car data of wire version 2",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.AddCarData(REMOTE_ENDPOINT, FarState(r, 0, 0, 2));
     },
     MULTI_RECEIVE_REFUSED, false},
    {"car data from an endpoint without cars here",
     [](const Race& r, host::ReceiveBuffer& b) { b.AddCarData(7, FarState(r)); },
     MULTI_RECEIVE_ACCEPTED, false},
    {"car data of another start of the race",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.AddCarData(REMOTE_ENDPOINT, FarState(r, 0, 1));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a replayed state 40 ticks old",
     [](const Race& r, host::ReceiveBuffer& b) { b.AddCarData(REMOTE_ENDPOINT, FarState(r, -40)); },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a state 40 ticks ahead of this machine, which would be taken when its tick comes",
     [](const Race& r, host::ReceiveBuffer& b) { b.AddCarData(REMOTE_ENDPOINT, FarState(r, 40)); },
     MULTI_RECEIVE_ACCEPTED, false, 50},
    {"a position that is not a number",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.AddCarData(REMOTE_ENDPOINT,
                    StateWith(r, {NOT_A_NUMBER, 0.0f, 0.0f}, {0, 0, 1}, {0, 0, 0}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a position far outside the world",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.AddCarData(REMOTE_ENDPOINT, StateWith(r, {1e30f, 0.0f, 0.0f}, {0, 0, 1}, {0, 0, 0}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a forward axis of no length",
     [](const Race& r, host::ReceiveBuffer& b) {
       const float pos[3] = {r.remote_pos[0] + 85.0f, r.remote_pos[1], r.remote_pos[2]};
       b.AddCarData(REMOTE_ENDPOINT, StateWith(r, pos, {0, 0, 0}, {0, 0, 0}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a speed no car reaches",
     [](const Race& r, host::ReceiveBuffer& b) {
       const float pos[3] = {r.remote_pos[0] + 85.0f, r.remote_pos[1], r.remote_pos[2]};
       b.AddCarData(REMOTE_ENDPOINT, StateWith(r, pos, {0, 0, 1}, {0, 0, 1e6f}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a sync reply cut short",
     [](const Race&, host::ReceiveBuffer& b) {
       b.Add(MULTI_SUBPACKET_SYNC_REPLY, {1, 2, 3, 4, 5});
     },
     MULTI_RECEIVE_REFUSED, false},
    {"an ignored value cut short",
     [](const Race&, host::ReceiveBuffer& b) {
       b.Add(MULTI_SUBPACKET_IGNORED, {1, 2});
     },
     MULTI_RECEIVE_REFUSED, false},
    {"sub-packet type 251", [](const Race&, host::ReceiveBuffer& b) { b.Add(251, {}); },
     MULTI_RECEIVE_REFUSED, false},
    {"sub-packet type 254", [](const Race&, host::ReceiveBuffer& b) { b.Add(254, {1}); },
     MULTI_RECEIVE_REFUSED, false},
    {"sub-packet type 255, then a far state",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.Add(255, {});
       b.AddCarData(REMOTE_ENDPOINT, FarState(r));
     },
     MULTI_RECEIVE_REFUSED, false},
    {"a reliable section of noise",
     [](const Race&, host::ReceiveBuffer& b) {
       b.AddReliable({1, 1, 200, 9, 9});
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a departure message cut short",
     [](const Race&, host::ReceiveBuffer& b) {
       b.AddReliable(FirstReliable({0xFF, REMOTE_ENDPOINT}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
    {"a departure of an endpoint without cars here",
     [](const Race& r, host::ReceiveBuffer& b) {
       b.AddReliable(FirstReliable(
           {0xFF, 9, static_cast<uint8_t>(r.tick), static_cast<uint8_t>(r.tick >> 8)}));
     },
     MULTI_RECEIVE_ACCEPTED, false},
};

TEST_F(MultiplayerPacket, HostileBuffersAreRefusedOrDroppedWithoutAFailedAssertion) {
  for (const HostileCase& c : HOSTILE_CASES) {
    SCOPED_TRACE(c.what);
    Reload();
    StartMulti(ONE_EACH, test_support::RACE_MODE_QUALIFY);
    loop.Frames(5);
    MultiPacket sent{};
    Send(&sent);
    Race race{Tick(), test_support::PacketGeneration(sent), {}};
    const KZCarPacket before = CarPacket(REMOTE_CAR);
    std::memcpy(race.remote_pos, before.body_frame.position, sizeof race.remote_pos);
    host::ReceiveBuffer buffer;
    c.build(race, buffer);
    MultiSyncData sync{7, 7};
    EXPECT_EQ(Receive(buffer, &sync), c.result);
    if (c.result == MULTI_RECEIVE_ACCEPTED) {
      EXPECT_EQ(sync.sync_id, -1) << "no sync point agreed";
    } else {
      EXPECT_EQ(sync.sync_id, 7) << "the record is not written on a refusal";
    }
    loop.Frames(c.frames);
    ASSERT_FALSE(Failed()) << host().log.Joined();
    EXPECT_EQ(host().log.Contains("teleporting for divergence"), c.taken);
    const float moved = Distance2D(before, CarPacket(REMOTE_CAR));
    if (c.taken) {
      EXPECT_NEAR(moved, 85.0f, 2.0f) << "at the received position";
    } else {
      EXPECT_LT(moved, 1.0f);
    }
    EXPECT_FALSE(PHYS(MultiIsEveryoneElseDisconnected)());
    KZCarStats stats{};
    PHYS(KZPhysicsGetCarStats)(&stats, REMOTE_CAR);
    EXPECT_EQ(stats.driver_flags & 0x40, 0) << "not parked";
    EndRace();
  }
}

}  // namespace

TEST_F(MultiplayerPacket, OutsideARaceWhatArrivesIsReadAndNothingDone) {
  host::ReceiveBuffer buffer;
  buffer.AddCarData(REMOTE_ENDPOINT, FarState(Race{0, 0, {0, 0, 0}}));
  buffer.AddSyncReply(6000, 1, 5000);
  buffer.AddReliable(FirstReliable({0xFF, REMOTE_ENDPOINT, 0, 0}));
  MultiSyncData sync{};
  EXPECT_EQ(Receive(buffer, &sync), MULTI_RECEIVE_ACCEPTED);
  EXPECT_EQ(sync.sync_id, -1);
  EXPECT_FALSE(PHYS(MultiIsEveryoneElseDisconnected)()) << "nobody to have left";
  EXPECT_EQ(PHYS(MultiGetPhysicsTickError)(), 0);
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// The connection itself lost: every other player has left, every network car is parked, and
// nobody's car data is read any more.
TEST_F(MultiplayerPacket, WhenTheConnectionIsLostEveryoneElseHasLeftAndTheirCarsAreParked) {
  StartMulti({{MultiCar::COMPUTER}, {MultiCar::NETWORK, REMOTE_ENDPOINT}, {MultiCar::NETWORK, 4}},
             test_support::RACE_MODE_QUALIFY);
  loop.Frames(3);
  EXPECT_FALSE(PHYS(MultiIsEveryoneElseDisconnected)());
  PHYS(MultiNotifyDisconnection)();
  EXPECT_TRUE(PHYS(MultiIsEveryoneElseDisconnected)());
  loop.Frames(2);
  for (int car : {1, 2}) {
    KZCarStats stats{};
    PHYS(KZPhysicsGetCarStats)(&stats, car);
    EXPECT_EQ(stats.driver_flags & 0x40, 0x40) << car;
  }
  MultiPacket sent{};
  Send(&sent);
  host::ReceiveBuffer late;
  late.AddCarData(REMOTE_ENDPOINT,
                  FarState(Race{Tick(), test_support::PacketGeneration(sent), {0, 0, 0}}));
  EXPECT_EQ(Receive(late), MULTI_RECEIVE_ACCEPTED);
  loop.Frames(3);
  EXPECT_FALSE(host().log.Contains("teleporting for divergence"));
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

// ---- Sync points ----------------------------------------------------------------------------

namespace {

// The host's clock milliseconds after the agreed value that read as `ticks` whole ticks.
uint32_t MsecForTicks(int ticks) {
  return static_cast<uint32_t>(std::ceil(static_cast<float>(ticks) / 0.05994f));
}

TEST_F(MultiplayerPacket, ASyncPointTheHostAgreesOnGivesTheTickErrorAveragedOverSixtyReplies) {
  StartMulti(ONE_EACH, test_support::RACE_MODE_QUALIFY);
  constexpr uint32_t AGREED = 5000;  // the host's clock, ms
  ASSERT_EQ(PHYS(MultiRequestNewSyncPoint)(1234), 1);
  loop.Frame();
  MultiPacket p{};
  ASSERT_EQ(Send(&p), 1);
  host::PacketLink link(REMOTE_ENDPOINT, 0);
  ASSERT_TRUE(link.Send(p, Tick()));
  ASSERT_TRUE(link.HasSyncRequest()) << "the request rides in the trailer";
  EXPECT_EQ(link.SyncId(), 1);
  EXPECT_EQ(link.SyncValue(), 1234u);

  MultiSyncData sync{};
  host::ReceiveBuffer other;
  other.AddSyncReply(AGREED + 100, 2, AGREED);
  EXPECT_EQ(Receive(other, &sync), MULTI_RECEIVE_ACCEPTED);
  EXPECT_EQ(sync.sync_id, -1) << "a reply for another request";
  host::ReceiveBuffer reply;
  reply.AddSyncReply(AGREED + 100, 1, AGREED);
  EXPECT_EQ(Receive(reply, &sync), MULTI_RECEIVE_ACCEPTED);
  EXPECT_EQ(sync.sync_id, 1);
  EXPECT_EQ(sync.data, AGREED);

  // The agreed moment; then one clock reply per tick, this machine 2 ticks ahead of the clock.
  PHYS(MultiNotifySyncPoint)(1);
  const int sync_tick = Tick();
  constexpr int AHEAD = 2;
  auto reply_now = [&] {
    const int ticks = Tick() - sync_tick;
    host::ReceiveBuffer b;
    b.AddSyncReply(AGREED + MsecForTicks(ticks - AHEAD), 1, AGREED);
    ASSERT_EQ(Receive(b), MULTI_RECEIVE_ACCEPTED);
  };
  for (int i = 0; i < 3; ++i) loop.Frame();
  reply_now();  // the first reply only starts the sampling
  for (int i = 0; i < 59; ++i) {
    loop.Frame();
    reply_now();
  }
  EXPECT_EQ(PHYS(MultiGetPhysicsTickError)(), 0) << "59 samples";
  loop.Frame();
  reply_now();
  EXPECT_EQ(PHYS(MultiGetPhysicsTickError)(), AHEAD);
  EXPECT_EQ(PHYS(MultiGetPhysicsTickError)(), 0) << "the next average needs 60 new samples";

  // A new request discards the agreed data until its own reply; ids wrap after 255.
  EXPECT_EQ(PHYS(MultiRequestNewSyncPoint)(1), 2);
  EXPECT_EQ(Receive(host::ReceiveBuffer(), &sync), MULTI_RECEIVE_ACCEPTED);
  EXPECT_EQ(sync.sync_id, -1);
  int id = 0;
  for (int i = 0; i < 254; ++i) id = PHYS(MultiRequestNewSyncPoint)(1);
  EXPECT_EQ(id, 0) << "the 256th request";
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
