#include "host/racesim/race_watch.h"

#include "host/abi/phys_abi.h"
#include "host/host.h"

namespace racesim {

namespace {

// Laps of a session that only its time limit ends: no lap count is worth showing.
constexpr int32_t UNLIMITED_LAPS = 1000000;

host::Library& Lib() { return host::Host::Instance().Lib(); }

}  // namespace

const char* FlagName(int flag) {
  switch (flag) {
    case DEITY_FLAG_YELLOW_ROLLING_START: return "yellow_rolling_start";
    case DEITY_FLAG_YELLOW_STAGE: return "yellow_stage";
    case DEITY_FLAG_YELLOW_MAYHEM: return "yellow_mayhem";
    case DEITY_FLAG_YELLOW_END_OF_RACE: return "yellow_end_of_race";
    case DEITY_FLAG_GREEN: return "green";
    default: return "unknown";
  }
}

void RaceWatch::AfterTick(int tick) {
  DeityMessage message{};
  PHYS_CALL(Lib(), DeityGetMessage)(&message);
  if (m_flags.empty() || m_flags.back().flag != message.flag) m_flags.push_back({tick, message.flag});
}

int RaceWatch::Cautions() const {
  int count = 0;
  for (const FlagChange& change : m_flags)
    count += change.flag == DEITY_FLAG_YELLOW_STAGE || change.flag == DEITY_FLAG_YELLOW_MAYHEM;
  return count;
}

bool RaceWatch::SawGreen() const {
  for (const FlagChange& change : m_flags)
    if (change.flag == DEITY_FLAG_GREEN) return true;
  return false;
}

std::string RaceWatch::Progress() const {
  KZPlaceList places{};
  PHYS_CALL(Lib(), KZPhysicsGetPlaceList)(&places);
  DeityMessage message{};
  PHYS_CALL(Lib(), DeityGetMessage)(&message);
  std::string text;
  if (places.count > 0) {
    KZCarStats leader{};
    PHYS_CALL(Lib(), KZPhysicsGetCarStats)(&leader, places.car[0]);
    const bool counted = message.laps > 0 && message.laps < UNLIMITED_LAPS;
    text = "leader car " + std::to_string(places.car[0]);
    if (counted && leader.lap > message.laps) {
      text += " finished, ";
    } else {
      text += " on lap " + std::to_string(leader.lap);
      if (counted) text += " of " + std::to_string(message.laps);
      text += ", ";
    }
  }
  return text + FlagName(message.flag);
}

}  // namespace racesim
