// The ghost car: a car that never collides and stays parked at the start of the track line,
// holding the ghost lap the host handed in (the ghost file, kept by this module from
// GhostCarSetInitialGhostData until the ghost car or the race is closed) and handing it back
// on request. The library records no lap of its own. At most one ghost car exists.
#pragma once

#include "core/sarray.h"
#include "host/abi/phys_abi.h"
#include "vehicle/car.h"

constexpr int GHOST_MAX_FRAMES = 2400;

class GhostCar : public Car {
 public:
  GhostCar();
  void Init(const PhobData* data) override;
  ~GhostCar() override;
  void Reset() override;
  void UpdateFrame() override;
  void PostTick() override;
  size_t GetReplaySize(const void* record) const override;
  void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) override;
  size_t WriteReplay(void* out) const override;
  bool IsCollidable() const override { return false; }

  // Writes the lap as a ghost file: its size, or 0 without a lap or room for the whole file.
  uint64_t WriteGhostFile(void* out, uint64_t size) const;

 private:
  using Frames = SimpleArray<CarReplayPacket, GHOST_MAX_FRAMES>;

  void GhostReset();

  Frame m_park_frame;         // where the ghost waits, on the ground at the track line's start
  int32_t m_ghosted_car = 0;  // 0..63: the car the lap belongs to
  GhostData m_gd = {};
  Frames* m_replay_frames = nullptr;
  uint8_t m_gc_status = 0;    // 2 bits, carried in byte 42 of the ghost's replay packets
  uint8_t m_prev_gc_status = 0;
};

// Creator of the phob type PHOB_TYPE_GHOST_CAR: a new, not yet initialised ghost car.
GhostCar* CreateGhostCarPhob();
// Keeps a copy of a valid ghost file in place of the one kept before (the body of
// GhostCarSetInitialGhostData).
void GhostCarSetInitialGhost(const void* data, uint64_t size);
// Frees the ghost file kept from the host.
void GhostCarFreeInitialGhost();
