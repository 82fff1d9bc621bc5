#include "host/racesim/field.h"

#include <cstring>

namespace racesim {

bool IsPaceCar(const Entry& entry) { return std::strcmp(entry.kind, "pace") == 0; }

namespace {

// The car kinds of the creation message's entry, as the library names them.
constexpr int KIND_STOCK = 0;
constexpr int KIND_PACE_CAR = 1;
constexpr const char* KIND_NAMES[] = {"stock", "pacecar"};

}  // namespace

std::vector<Entry> MakeField(const Options& options) {
  std::vector<Entry> field;
  for (int number = 0; number < options.cars; ++number)
    field.push_back({number, number == 0 && options.kind == "player" ? "player" : "ai"});
  if (options.pace_car) field.push_back({options.cars, "pace"});
  return field;
}

host::CarMessage MessageFor(const Entry& entry) {
  if (std::strcmp(entry.kind, "player") == 0)
    return host::CarMessage::Make(host::HOST_PHOB_PLAYER_CAR, host::HOST_KIND_PLAYER, entry.number);
  if (IsPaceCar(entry))
    return host::CarMessage::Make(host::HOST_PHOB_PACE_CAR, host::HOST_KIND_PACE, entry.number,
                                  0, KIND_PACE_CAR);
  return host::CarMessage::Make(host::HOST_PHOB_AI_CAR, host::HOST_KIND_AI, entry.number, 0,
                                KIND_STOCK);
}

const char* CarKindName(const Entry& entry) {
  return KIND_NAMES[IsPaceCar(entry) ? KIND_PACE_CAR : KIND_STOCK];
}

std::string CountOf(size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace racesim
