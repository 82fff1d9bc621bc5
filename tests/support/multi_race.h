// A multiplayer race through the exports: this machine's cars and the network cars of other
// players (each owned by an endpoint index), in a session of the multiplayer kind, with the
// host's side of the connection (host/net) moving packets between a recorded sender and the
// library. One library per process, so two players' machines run one after the other: the
// first one's packets are recorded and handed to the second at the ticks they would arrive.
#pragma once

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

// One car of the race: computer (this machine), player (this machine, no controller input)
// or network (owned by endpoint `owner`).
struct MultiCar {
  enum Kind { COMPUTER, PLAYER, NETWORK } kind;
  int owner = -1;
};

class MultiRaceFixture : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    loop.rigid_body_step = [] { host::PxWorld().Step(); };
  }

  // Begins a multiplayer session with the cars numbered from 0, starts it and restarts it in
  // the race mode (practice when negative), unpaused.
  void StartMulti(const std::vector<MultiCar>& cars, int race_mode, int seed = 1234) {
    host::PxWorld().UseRigidWorld(true);   // the default oval's ground and walls
    GameOpts opts = host::MakeGameOpts();
    opts.words[MULTI_SESSION_KIND_WORD] = MULTI_SESSION_MULTIPLAYER;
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

  static int Receive(const host::ReceiveBuffer& buffer, MultiSyncData* sync = nullptr) {
    MultiSyncData ignored{};
    return PHYS(MultiReceivePacket)(buffer.Data(), sync != nullptr ? sync : &ignored);
  }
};

}  // namespace test_support
