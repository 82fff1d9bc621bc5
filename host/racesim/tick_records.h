// What racesim does with the stand-in host's records after every tick, shared by the runner and
// the whole-pipeline benchmark: one hash of every body's pose, and the call records the host
// modules keep for the tests emptied.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The host modules keep a record of every call for the tests; a long race would grow them
// without end, and racesim reads none of them.
void ForgetCallRecords();

}  // namespace racesim
