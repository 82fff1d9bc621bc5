// Qualifying's participants and results: the lists of cars that take part in a round or a
// stage, and the ResultKeeper that ranks every car's best time, the latest round first. Private
// to the qualifying master (qm.cpp) and its sequences (qm-seq.cpp).
#pragma once

#include "core/capacity.h"
#include "core/fptime.h"
#include "core/sarray.h"

struct Participant {
  int car;
  bool is_player;   // a local player's car
  int position;     // the car's place in practice; orders superspeedway runs only
};

using ParticipantList = SimpleArray<Participant, MAX_CARS>;

struct QualifyResult {
  int m_round;           // the qualifying round of the time; -1 none; practice uses 0
  FixedPointTime time;   // 0 for none
  int order;             // place from 0 in the keeper's order
};

// One result per racing car 0 .. n-1, kept in order: results of a later round first, within a
// round the faster first, cars without a result last (ties by car number).
class ResultKeeper {
 public:
  ResultKeeper() : m_r("ResultKeeper/m_r"), m_r_by_order("ResultKeeper/m_r_by_order") {}

  void Reset(int car_count);
  // Stores the time unless the car already has a time of this round that is as fast. A car's
  // results never go back a round ("r >= m_round").
  bool AddResult(int round, int car, FixedPointTime time);
  bool HasResult(int car) const { return m_r[car].m_round >= 0; }
  bool HasResultInRound(int car, int round) const { return m_r[car].m_round == round; }
  int Position(int car) const { return m_r[car].order; }
  const QualifyResult& GetResult(int car) const { return m_r[car]; }
  int CarAtOrder(int order) const;
  int Count() const { return m_r.Count(); }

 private:
  void SortResults();

  SimpleArray<QualifyResult, MAX_CARS> m_r;   // by car number
  SimpleArray<int, MAX_CARS> m_r_by_order;    // car numbers by place
};

// Stable; a comparator that answers both a > b and b >= a is fatal.
void bubble_sort(Participant* elements, int count, int (*compare)(const Participant&,
                                                                   const Participant&));
int CompareByIsPlayer(const Participant& a, const Participant& b);

bool is_car_in_participant_list(const ParticipantList& list, int car);
// Every car 0 .. car_count-1, the cars of other drivers first, player cars last.
void make_generic_participant_list(ParticipantList& out, int car_count, const int* player_cars,
                                   int player_count);
// The best n of the participants by the results (those with a time of the latest round first,
// then the others in the results' order; never a car outside the participants, never more than
// they are), slowest first, player cars last.
void pull_top_n(ParticipantList& out, const ParticipantList& participants,
                const ResultKeeper& results, int n);
