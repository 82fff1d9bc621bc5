// Official events and affirmations: the one form in which what counts for the race result
// travels from the car where it happened to the race director, numbered per car and per round
// and stamped with fixed-point time so that every player's director merges them alike. Plain
// values, copied wherever they go; rounds are 8-bit eras of race control.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/fptime.h"

enum OfficialEventType : uint8_t {
  OE_SEGMENT_CROSS = 0,   // the car crossed into a scoring segment
  OE_PIT_INTENTION = 1,   // whether the car will pit under the yellow flag
  OE_PIT_STATUS = 2,      // the car enters or leaves the pit road
  OE_DNF = 3,             // the car is retiring
  OE_MAYHEM = 4,          // the car caused mayhem (a reason for a caution)
  OE_READY_TO_SYF = 5,    // the car's readiness to skip the yellow flag changed
  OE_DISCONNECTED = 6,    // the car's owner left a multiplayer race; never sent
  OE_NOP = 7,             // opens every round of a car's stream
  OE_INVALID = 8,         // an event under construction; never queued
};

// Rounds: 255 is never a real round; it marks disconnection events.
constexpr uint8_t ROUND_DISCONNECTED = 0xFF;
// The race director's first round.
constexpr uint8_t ROUND_FIRST = 253;
// The sequence number of a disconnection event and of the invalid affirmation.
constexpr uint16_t SEQ_NONE = 0xFFFF;

struct LapSegment {
  uint16_t lap;   // the car's lap count after the crossing
  int16_t seg;    // the scoring segment entered; -1 invalid

  bool IsValid() const { return seg != -1; }
  bool operator==(const LapSegment& other) const { return lap == other.lap && seg == other.seg; }
};

struct PitIntention {
  enum Intent : int32_t { P_UNSTATED = 0, P_PITTING = 1, P_NOT_PITTING = 2 };

  // The codes carry meaning only for P_PITTING.
  Intent intent;
  int32_t fuel;          // fuel code 0..7
  int32_t tires;         // tyre code 0..3
  int32_t damage;        // 1: repair damage
  float stop_seconds;    // s, planned duration of the stop
  int32_t pit_idx;       // 0..3

  bool operator==(const PitIntention& other) const;
};

struct PitStatus {
  enum Status : int32_t { S_ENTER_PIT = 0, S_LEAVE_PIT = 1, S_INVALID = 2 };

  Status status;
  float speed;   // m/s when the car reported the status

  bool IsEntering() const;
  bool operator==(const PitStatus& other) const;
};

struct MayhemReport {
  enum Type : int32_t { AT_SEGMENT = 0, DELAYED = 1 };

  Type type;
  union {
    int16_t seg;           // AT_SEGMENT: the car's scoring segment
    int32_t delay_ticks;   // DELAYED: > 0
  };

  static MayhemReport AtSegment(int16_t seg);
  static MayhemReport Delayed(int32_t delay_ticks);
  bool operator==(const MayhemReport& other) const;
};

struct ReadyToSYF {
  enum State : int32_t { READY = 0, NOT_READY = 1, UNSET = 2 };

  State state;

  bool operator==(const ReadyToSYF& other) const { return state == other.state; }
};

struct OfficialEvent {
  uint16_t seq = 0;          // in the car's stream of the round, from 1; SEQ_NONE when disconnected
  uint8_t round = 0;         // ROUND_DISCONNECTED when disconnected
  int8_t car = 0;            // 0..47
  FixedPointTime time = FixedPointTime::Zero();
  uint8_t type = OE_INVALID;   // OfficialEventType
  union {                      // chosen by type
    LapSegment lap_segment;
    PitIntention pit_intention;
    PitStatus pit_status;
    MayhemReport mayhem;
    ReadyToSYF ready_to_syf;
    uint32_t payload_words[6];
  };

  OfficialEvent() : payload_words{} {}

  bool IsValid() const { return type != OE_INVALID; }
  bool operator==(const OfficialEvent& other) const;
};

static_assert(sizeof(OfficialEvent) == 36 && std::is_trivially_copyable_v<OfficialEvent>);

// A car's statement that its events of the current round up to and including `seq` have all
// been produced by the end of `tick`.
struct Affirmation {
  int8_t car = -1;
  uint16_t seq = SEQ_NONE;
  int32_t tick = 0;

  static Affirmation Invalid() { return Affirmation{}; }
  bool IsValid() const { return seq != SEQ_NONE; }
};

static_assert(sizeof(Affirmation) == 8 && std::is_trivially_copyable_v<Affirmation>);

// True when a comes before b: a round precedes the fifteen rounds that follow it; of two rounds
// 16 or more apart neither comes first.
bool IsRoundABeforeB(uint8_t a, uint8_t b);
// r + 1, skipping 255: 254 -> 0, 255 -> 0.
uint8_t NextRoundNumber(uint8_t r);
OfficialEvent MakeDisconnectedEvent(int car, int tick);

// The text form of an event in every log of official events, for car 3, round 253, number 12
// at tick 1500 and sub-tick 256 crossing into segment 2 on lap 4:
//   c03:r253:s0012:t01500.256: : l004.s2
// Written into the buffer, which is returned.
char* OfficialEventToText(char* buffer, int size, const OfficialEvent& event);
// "%5.5d.%3.3d": whole ticks and sub-ticks, into a buffer of TIME_TEXT_SIZE characters.
constexpr int TIME_TEXT_SIZE = 16;
char* FixedPointTimeToText(char (&buffer)[TIME_TEXT_SIZE], FixedPointTime time);
// "enter-pit" or "leave-pit"; an S_INVALID status is fatal.
const char* PitStatusText(const PitStatus& status);
