// What the multiplayer shim takes from the other players: a received official event goes on to
// the merger only when it is one a player's stream of events can hold (a car of the race that
// another player drives and that is still there, a round within reach, the car's next number,
// a time and segment of this race) and the merger has room for it. Everything else is dropped
// with a log line, so that nothing a peer sends can break the merger's or the director's rules.
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "race/official-event.h"

class IResultStreams;

// What this machine knows of the race that another player's events must agree with.
struct RemoteCarRules {
  int scoring_segments = 0;                    // of a lap
  bool (*is_remote_car)(int car) = nullptr;    // the car is driven on another player's machine
};

// The rules of the running race: its track's scoring segments; network cars are remote.
RemoteCarRules RemoteCarRulesOfRace();

class ReceivedEventFilter {
 public:
  ReceivedEventFilter(const IResultStreams* streams, const RemoteCarRules& rules, uint8_t round);

  // This machine's official time entered the round (a reset or a new round).
  void SetRound(uint8_t round) { m_round = round; }
  // A car the merger holds a stream for.
  bool IsRaceCar(int car) const;
  // True when the event may go to the merger; the car's stream then expects the next number.
  bool Accept(const OfficialEvent& event);
  // The car's owner left at the tick: true the first time, when the departure may go to the
  // merger; nothing of the car is taken afterwards.
  bool Depart(int car, int tick);

 private:
  struct CarStream {
    bool departed = false;
    bool heard = false;   // an event of the car was taken
    uint8_t round = 0;    // of the last event taken
    uint16_t seq = 0;
  };

  // Why the event cannot be taken, or null.
  const char* Refusal(const OfficialEvent& event) const;
  bool IsSegmentOfTrack(int seg) const { return seg >= 0 && seg < m_rules.scoring_segments; }

  const IResultStreams* m_streams;
  RemoteCarRules m_rules;
  uint8_t m_round;   // the round of this machine's official time
  CarStream m_car[MAX_CARS];
};
