// The cars racesim asks the library for: one entry per car, with the creation message the host
// sends for it and the car kind (the folder of value files under cars/) the library loads.
#pragma once

#include <string>
#include <vector>

#include "host/race_loop.h"
#include "host/racesim/options.h"

namespace racesim {

struct Entry {
  int number;         // the car's number in the field, 0 up
  const char* kind;   // "ai", "player", "pace"
};

bool IsPaceCar(const Entry& entry);

// The race cars in number order, then the pace car when asked for.
std::vector<Entry> MakeField(const Options& options);
host::CarMessage MessageFor(const Entry& entry);
// The library's name of the entry's car kind: its value files are cars/<name>/.
const char* CarKindName(const Entry& entry);
// "1 car", "12 cars".
std::string CountOf(size_t count, const char* thing);

}  // namespace racesim
