// What racesim does with the stand-in host's records after every tick, shared by the runner and
// the whole-pipeline benchmark: one hash of every body's pose and the watch for a car that broke
// down. (The host modules keep no record of the library's calls while the call record is off,
// as racesim keeps it.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/racesim/field.h"

namespace racesim {

// The library's heap as racesim gives it: the library keeps 10 MiB for itself and records its
// replay in the rest; racesim plays no replay, and a larger heap only costs start-up time as the
// library clears it (this keeps nine minutes of a full field, over an hour of one car).
constexpr uint64_t HEAP_BYTES = 24ull << 20;

// FNV-1a over every body's pose after each tick: one number for the whole race's motion.
struct PoseHash {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* bytes, size_t size);
  void AddBodies();
};

// The rigid world's quick word on the cars after a tick: each car's pose and velocity are its
// body's (the library takes them back after every step), and the world refuses a value that is
// not finite rather than take it.
class WorldWatch {
 public:
  bool BodiesFinite() const;   // every body's pose and velocity
  int NewRefusals();           // values of the library's refused since the last look

 private:
  int m_refused_seen = 0;
};

// What broke down in the last tick, empty when nothing did: the first car whose own record is
// not finite ("car 3 (ai): its position is not a finite number"), else a refusal of the world's.
// The cars' records are read only when the world's word is not good; a body that is not finite
// while every car's record is (the library has put its car back) is no breakdown.
std::string BreakdownAfterTick(WorldWatch& watch, const std::vector<Entry>& field);

}  // namespace racesim
