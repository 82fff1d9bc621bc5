// A multiplayer race through the exports: this machine's cars and the network cars of other
// players (each owned by an endpoint index), in a session of the multiplayer kind, with the
// host's side of the connection (host/net) moving packets between a recorded sender and the
// library. One library per process, so two players' machines run one after the other: the
// first one's packets are recorded and handed to the second at the ticks they would arrive.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "host/modules/px.h"
#include "host/net/packet_link.h"
#include "support/race_fixture.h"

namespace test_support {

constexpr int MULTI_SESSION_KIND_WORD = 4;
constexpr int MULTI_SESSION_MULTIPLAYER = 3;
constexpr int NET_CAR_OWNER_OFFSET = 52;
constexpr int RACE_MODE_QUALIFY = 1;
constexpr int RACE_MODE_RACE = 2;
// The game options' word of the qualifying format: the track's, every car on track at once.
constexpr int GAMEOPTS_QUALIFY_FORMAT_WORD = 0;
constexpr int QUALIFY_FORMAT_TRACK = 1;

// One car of the race: computer (this machine), player (this machine, no controller input)
// or network (owned by endpoint `owner`).
struct MultiCar {
  enum Kind { COMPUTER, PLAYER, NETWORK } kind;
  int owner = -1;
};

// Car data as another player's library writes it, bit by bit, least significant bit first.
class CarDataWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (m_bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(1u << (m_bits % 8));
      ++m_bits;
    }
  }
  void Float(float v) {
    uint32_t raw;
    std::memcpy(&raw, &v, sizeof raw);
    Bits(raw, 32);
  }
  void Vector(const float (&v)[3]) {
    for (float c : v) Float(c);
  }
  // The header of a packet: its tick, not practice, the wire version, the generation, full.
  void Header(int tick, int generation, bool full = true, int version = 3) {
    Bits(static_cast<uint32_t>(tick) & 0xFFFFu, 16);
    Bits(0, 1);
    Bits(static_cast<uint32_t>(version), 4);
    Bits(static_cast<uint32_t>(generation) & 7u, 3);
    Bits(full ? 1u : 0u, 1);
  }
  // One car: no affirmation, then its state.
  void Car(const float (&pos)[3], const float (&fwd)[3], const float (&vel)[3],
           bool human = false) {
    Bits(0, 1);
    Bits(human ? 1u : 0u, 1);
    Vector(pos);
    Vector(fwd);
    Vector(vel);
  }
  std::vector<uint8_t> bytes;

 private:
  int m_bits = 0;
};

// The generation field of a packet the library built (after the tick, practice and version).
inline int PacketGeneration(const MultiPacket& p) { return (p.bytes[2] >> 5) & 7; }
inline bool PacketIsFull(const MultiPacket& p) { return (p.bytes[3] & 1) != 0; }
inline int PacketTrailerLength(const MultiPacket& p) { return p.bytes[p.length - 1]; }
inline int PacketCarDataLength(const MultiPacket& p) {
  return static_cast<int>(p.length) - 1 - PacketTrailerLength(p);
}

class MultiRaceFixture : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    StepTheWorld();
  }

  // Begins a multiplayer session with the cars numbered from 0, starts it and restarts it in
  // the race mode (practice when negative), unpaused.
  void StartMulti(const std::vector<MultiCar>& cars, int race_mode, int seed = 1234) {
    host::PxWorld().UseRigidWorld(true);  // the default oval's ground and walls
    GameOpts opts = host::MakeGameOpts();
    opts.words[MULTI_SESSION_KIND_WORD] = MULTI_SESSION_MULTIPLAYER;
    opts.words[GAMEOPTS_QUALIFY_FORMAT_WORD] = QUALIFY_FORMAT_TRACK;
    loop.last_end_tick = 0;  // a race before this one may have used the loop
    loop.Begin(opts, seed);
    for (int i = 0; i < static_cast<int>(cars.size()); ++i) {
      host::CarMessage m;
      switch (cars[i].kind) {
        case MultiCar::COMPUTER:
          m = host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, i);
          break;
        case MultiCar::PLAYER:
          m = host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, i);
          break;
        case MultiCar::NETWORK:
          m = host::CarMessage::Make(host::HOST_PHOB_NETWORK_CAR, host::HOST_KIND_NETWORK, i);
          m.SetI32(NET_CAR_OWNER_OFFSET, cars[i].owner);
          break;
      }
      loop.Create(m);
    }
    loop.Start();
    // Qualifying runs in the stages of a sequence the host starts first.
    if (race_mode == RACE_MODE_QUALIFY) PHYS(QMStartQualifySequence)();
    if (race_mode >= 0) PHYS(PhysicsRestartNewRaceMode)(race_mode, 0);
    PHYS(PhysicsUnpause)();
    PHYS(KZPhysicsUpdate)();
  }

  // The library's tick between frames.
  int Tick() const { return loop.last_end_tick; }

  static KZCarPacket CarPacket(int car) {
    KZCarPacket p{};
    PHYS(KZPhysicsGetCarPacket)(&p, car);
    return p;
  }
  static float Distance2D(const KZCarPacket& a, const KZCarPacket& b) {
    const float dx = a.body_frame.position[0] - b.body_frame.position[0];
    const float dz = a.body_frame.position[2] - b.body_frame.position[2];
    return std::sqrt(dx * dx + dz * dz);
  }

  // Builds a packet (the host calls once a frame); 0 when the library built none.
  static int Send(MultiPacket* packet) { return PHYS(MultiSendPacket)(packet); }

  static int Receive(const host::ReceiveBuffer& buffer, MultiSyncData* sync = nullptr) {
    MultiSyncData ignored{};
    return PHYS(MultiReceivePacket)(buffer.Data(), sync != nullptr ? sync : &ignored);
  }
};

}  // namespace test_support
