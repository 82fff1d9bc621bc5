// Test ends of the official-event chain: a generator that records what a car's progress
// generator flushes into it, and a listener that writes down official time and events as the
// merger hands them over (and can ask to stop time at a tick).
//
//   RecordingListener director;
//   director.stop_at = {100, 103};             // at OnTick(100) ask to stop at 103
//   oeg->Generate(&director);
//   EXPECT_EQ(director.log, (Log{"tick 101", "car 5 seq 2", ...}));
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "race/official-event.h"
#include "race/rd.h"
#include "race/result-stream.h"

namespace test_support {

using Log = std::vector<std::string>;

inline std::string Describe(const OfficialEvent& e) {
  static const char* const TYPE_NAMES[] = {"cross", "intent", "pit",  "dnf",    "mayhem",
                                           "syf",   "gone",   "nop",  "invalid"};
  std::string text = std::string(e.type <= OE_INVALID ? TYPE_NAMES[e.type] : "?") + " car " +
                     std::to_string(e.car) + " seq " + std::to_string(e.seq) + " round " +
                     std::to_string(e.round);
  if (e.type == OE_SEGMENT_CROSS) {
    text += " lap " + std::to_string(e.lap_segment.lap) + " seg " + std::to_string(e.lap_segment.seg);
  }
  return text;
}

class RecordingGenerator : public IOfficialEventGenerator {
 public:
  void Reset(uint8_t) override {}
  void NewEvent(const OfficialEvent& event) override { events.push_back(event); }
  void NewAffirmation(const Affirmation& affirmation) override { affirmations.push_back(affirmation); }
  bool Generate(IOfficialEventListener*) override { return true; }
  void NewRound(int, uint8_t) override {}
  void ResumeTime() override {}

  std::vector<OfficialEvent> events;
  std::vector<Affirmation> affirmations;
};

class RecordingListener : public IOfficialEventListener {
 public:
  TickResult OnTick(int tick) override {
    last_tick = tick;
    ++ticks;
    if (log_ticks) log.push_back("tick " + std::to_string(tick));
    if (tick == stop_at.first) return TickResult::StopAt(stop_at.second);
    return TickResult::Continue();
  }
  void OnEvent(const OfficialEvent& event) override {
    log.push_back(Describe(event));
    events.push_back(event);
  }
  void OnStopTime(int tick) override { log.push_back("stop " + std::to_string(tick)); }

  // Takes what was written down so far.
  Log Take() { return std::exchange(log, {}); }

  bool log_ticks = true;
  std::pair<int, int> stop_at = {-1, -1};   // at OnTick(first) ask to stop at second
  int last_tick = 0;
  long ticks = 0;
  Log log;
  std::vector<OfficialEvent> events;
};

}  // namespace test_support
