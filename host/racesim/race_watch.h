// What racesim follows of race control while the race runs: every change of the race flag
// with the library's tick, the cautions, and the running order for the progress line (the
// leader, its lap and the flag). It reads the library's race-control queries after each tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace racesim {

struct FlagChange {
  int tick;   // the library's tick whose end showed the new flag
  int flag;   // DEITY_FLAG_*
};

// "green", "yellow_mayhem", ... for a DEITY_FLAG_* value; "unknown" for any other.
const char* FlagName(int flag);

class RaceWatch {
 public:
  // After every tick; `tick` is the library's tick that just ended.
  void AfterTick(int tick);
  // "leader car 3 on lap 2 of 10, green", from the library's place list and status.
  std::string Progress() const;

  const std::vector<FlagChange>& Flags() const { return m_flags; }
  // Cautions started: changes to a stage or mayhem caution.
  int Cautions() const;
  bool SawGreen() const;

 private:
  std::vector<FlagChange> m_flags;
};

}  // namespace racesim
