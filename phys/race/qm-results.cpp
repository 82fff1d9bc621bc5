#include "race/qm-results.h"

#include "core/bglog.h"
#include "core/util.h"

namespace {

int CompareResultRefs(const void* a, const void* b) {
  const QualifyResult* ra = *static_cast<const QualifyResult* const*>(a);
  const QualifyResult* rb = *static_cast<const QualifyResult* const*>(b);
  // A later round first; no result (-1) after every real round.
  if (ra->m_round != rb->m_round) return ra->m_round > rb->m_round ? -1 : 1;
  const int by_time = CompareInt(ra->time.GetRaw(), rb->time.GetRaw());
  if (by_time != 0) return by_time;
  // Equal keys by car number, so that every machine agrees on the order.
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace

void ResultKeeper::Reset(int car_count) {
  m_r.Clear();
  m_r_by_order.Clear();
  for (int car = 0; car < car_count; ++car) {
    m_r.Add(QualifyResult{-1, FixedPointTime::Zero(), car});
    m_r_by_order.Add(car);
  }
  SortResults();
}

bool ResultKeeper::AddResult(int round, int car, FixedPointTime time) {
  QualifyResult& r = m_r[car];
  BG_ASSERT_TEXT(round >= r.m_round, "r >= m_round");
  if (r.m_round == round && r.time.GetRaw() != 0 && !(time.GetRaw() < r.time.GetRaw()))
    return false;
  r.m_round = round;
  r.time = time;
  SortResults();
  return true;
}

int ResultKeeper::CarAtOrder(int order) const {
  BG_ASSERT_TEXT(order >= 0 && order < m_r_by_order.Count(),
                 "order >= 0 && order < m_r_by_order.Count()");
  return m_r_by_order[order];
}

void ResultKeeper::SortResults() {
  SimpleArray<const QualifyResult*, MAX_CARS> sorted("ResultKeeper::SortResults/sorted");
  for (int car = 0; car < m_r.Count(); ++car) sorted.Add(&m_r[car]);
  sorted.Sort(&CompareResultRefs);
  for (int place = 0; place < sorted.Count(); ++place) {
    const int car = static_cast<int>(sorted[place] - m_r.Data());
    m_r_by_order[place] = car;
    m_r[car].order = place;
  }
}

int CompareByIsPlayer(const Participant& a, const Participant& b) {
  return CompareInt(a.is_player ? 1 : 0, b.is_player ? 1 : 0);
}

void bubble_sort(Participant* elements, int count,
                 int (*compare)(const Participant&, const Participant&)) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      Participant& a = elements[i];
      Participant& b = elements[i + 1];
      if (compare(a, b) <= 0) continue;
      if (compare(b, a) >= 0) BGPanic("bubble_sort: degenerate sort function used.");
      const Participant kept = a;
      a = b;
      b = kept;
      swapped = true;
    }
  }
}

bool is_car_in_participant_list(const ParticipantList& list, int car) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].car == car) return true;
  return false;
}

void make_generic_participant_list(ParticipantList& out, int car_count, const int* player_cars,
                                   int player_count) {
  out.Clear();
  for (int car = 0; car < car_count; ++car) {
    bool player = false;
    for (int i = 0; i < player_count; ++i) player = player || player_cars[i] == car;
    out.Add(Participant{car, player, 0});
  }
  bubble_sort(out.Data(), out.Count(), &CompareByIsPlayer);
}

void pull_top_n(ParticipantList& out, const ParticipantList& participants,
                const ResultKeeper& results, int n) {
  BG_ASSERT_TEXT(n > 0, "n > 0");
  // The keeper ranks every car of the weekend, those left out of the round too, so the cut
  // walks its whole order and takes the round's own cars only: those with a time of the round,
  // fastest first, then the round's others as the keeper ranks them (an earlier round's time,
  // then none, by car number).
  out.Clear();
  for (int place = 0; place < results.Count() && out.Count() < n; ++place) {
    const int car = results.CarAtOrder(place);
    for (int i = 0; i < participants.Count(); ++i) {
      if (participants[i].car != car) continue;
      out.Add(participants[i]);
      break;
    }
  }
  // Slowest first.
  for (int a = 0, b = out.Count() - 1; a < b; ++a, --b) {
    const Participant kept = out[a];
    out[a] = out[b];
    out[b] = kept;
  }
  bubble_sort(out.Data(), out.Count(), &CompareByIsPlayer);
}
