// The host's side of one race: the creation messages it sends, and the loop that drives the
// library as a game does - per frame KZPhysicsUpdate, KZPhysicsGetPacket and the spotter's
// phrases; per tick, while physics is not paused and no replay plays, begin-tick, section B,
// the rigid-body step and end-tick; while a replay plays, the replay tick instead, paused or
// not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

// Phob type tags and car kinds of the creation messages the host sends.
enum : uint32_t {
  HOST_PHOB_PLAYER_CAR = 0xFEED,
  HOST_PHOB_AI_CAR = 0xA1CA,
  HOST_PHOB_PACE_CAR = 0xACECA,
  HOST_PHOB_NETWORK_CAR = 0xF00D,
  HOST_PHOB_GHOST_CAR = 0x4141,
};
enum : int32_t { HOST_KIND_PLAYER = 80, HOST_KIND_AI = 81, HOST_KIND_NETWORK = 82,
                 HOST_KIND_GHOST = 83, HOST_KIND_PACE = 84 };

constexpr int HOST_MESSAGE_BYTES = 876;

// One car's creation message: 876 bytes, of which the library reads the first 52 (56).
struct CarMessage {
  uint8_t bytes[HOST_MESSAGE_BYTES] = {};
  static CarMessage Make(uint32_t type, int32_t kind, int32_t number, uint32_t flags = 0,
                         int32_t layout_kind = 0);
  void SetU32(int offset, uint32_t v);
  void SetI32(int offset, int32_t v) { SetU32(offset, static_cast<uint32_t>(v)); }
  void SetF32(int offset, float v);
  int32_t GetI32(int offset) const;
};

// The game options record with the words the library reads named.
GameOpts MakeGameOpts(int lap_count = 10, float wear_factor = 1.0f);

class RaceLoop {
 public:
  // The host's rigid-body step between begin-tick and end-tick.
  std::function<void()> rigid_body_step;
  bool replay_playing = false;
  // The car viewport 0's camera follows, set before every frame packet as a game's view does;
  // -1 leaves the library's choice (after every restart: the player's car, else none, which
  // the library does not accept when it fills the packet).
  int camera_focus_car = 0;

  void Begin(const GameOpts& opts, int seed, const char* label = "race", const char* script = "");
  int Create(CarMessage& message);   // PhysicsCreate; returns the id the library gave
  void Start();
  // One frame: the state-machine step, the frame packet and, when physics runs, one tick.
  void Frame();
  void Frames(int count) { for (int i = 0; i < count; ++i) Frame(); }
  void Finish();   // post-race, stop, end

  KZPhysicsPacket packet{};
  // The spotter's phrase ids, in the order the host took them off the library's queue (every
  // frame, all that wait): what a game would play.
  std::vector<int> spotter_phrases;
  int64_t ticks_run = 0;
  int last_end_tick = 0;
};

}  // namespace host
