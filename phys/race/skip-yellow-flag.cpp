// The restart order: lead-lap cars that stayed out, in track order; lead-lap cars that pitted,
// by pit pass and then by stop time with half a second of handicap per place in the pit queue;
// lapped cars that stayed out, then lapped pitters likewise; the free-pass car; the cars waved
// around.
#include "race/skip-yellow-flag.h"

#include "core/bglog.h"

namespace {

// Handicap per place in the queue at the pit road, s.
constexpr float PIT_QUEUE_SECONDS = 0.5f;
// Pit roads a pit pass is made for.
constexpr int PIT_PASSES = 3;

struct SYFCar {
  SYFInputCar input;
  int lap_crossings;
  bool lead_lap;
  bool free_pass;
  bool wave_around;
  float pit_key;
  int index;

  bool IsPitting() const { return input.pit.intent == PitIntention::P_PITTING; }
  // 0 lead lap, 1 lapped, 2 free pass, 3 waved around.
  int RestartClass() const {
    if (lead_lap) return 0;
    if (free_pass) return 2;
    if (wave_around) return 3;
    return 1;
  }
};

using SYFList = SimpleArray<SYFCar*, DEITY_MAX_CARS>;

int CompareTrackOrder(const void* a, const void* b) {
  return CompareSegmentEvents((*static_cast<SYFCar* const*>(a))->input.sort_evt,
                              (*static_cast<SYFCar* const*>(b))->input.sort_evt);
}

int ComparePitKey(const void* a, const void* b) {
  return CompareFloat((*static_cast<SYFCar* const*>(a))->pit_key,
                      (*static_cast<SYFCar* const*>(b))->pit_key);
}

int CompareRestart(const void* a, const void* b) {
  const SYFCar& ca = **static_cast<SYFCar* const*>(a);
  const SYFCar& cb = **static_cast<SYFCar* const*>(b);
  if (ca.RestartClass() != cb.RestartClass()) return CompareInt(ca.RestartClass(), cb.RestartClass());
  return CompareInt(ca.index, cb.index);
}

// Moves the records `take` says to the end of the list, keeping their order.
template <class Take>
void MoveToEnd(SYFList& list, Take take) {
  SYFList kept("SkipYellowFlag/kept");
  SYFList taken("SkipYellowFlag/taken");
  for (int i = 0; i < list.Count(); ++i) (take(*list[i]) ? taken : kept).Add(list[i]);
  list = kept;
  for (int i = 0; i < taken.Count(); ++i) list.Add(taken[i]);
}

// Three passes, one per pit road: the pitters that `belongs` picks leave the list in list
// order and come back at its end in the order they leave the pit road.
template <class Belongs>
void QueuePitters(SYFList& list, Belongs belongs) {
  for (int pit = 0; pit < PIT_PASSES; ++pit) {
    SYFList kept("SkipYellowFlag/kept");
    SYFList pitters("syf/pit_cars/pitters");
    for (int i = 0; i < list.Count(); ++i) {
      SYFCar& c = *list[i];
      if (belongs(c) && c.IsPitting() && c.input.pit.pit_idx == pit) {
        pitters.Add(&c);
        c.pit_key = PIT_QUEUE_SECONDS * static_cast<float>(pitters.Count()) + c.input.pit.stop_seconds;
      } else {
        kept.Add(&c);
      }
    }
    pitters.Sort(&ComparePitKey);
    list = kept;
    for (int i = 0; i < pitters.Count(); ++i) list.Add(pitters[i]);
  }
}

void CreditEveryCar(SYFList& list) {
  for (int i = 0; i < list.Count(); ++i) list[i]->lap_crossings += 1;
}

}  // namespace

void SkipYellowFlag(SYFOutput& out, const SYFInput& in) {
  out.Clear();
  SimpleArray<SYFCar, DEITY_MAX_CARS> cars("SkipYellowFlag/cars");
  SYFList list("SkipYellowFlag/sorted");
  for (int i = 0; i < in.Count(); ++i) {
    SYFCar& c = cars.Append();
    c = SYFCar{in[i], 0, false, false, false, 0.0f, 0};
    list.Add(&c);
  }
  if (list.Count() == 0) return;
  list.Sort(&CompareTrackOrder);

  const SegmentEvent& leader = list[0]->input.sort_evt;
  for (int i = 0; i < list.Count(); ++i)
    list[i]->lead_lap = i == 0 || LapsAhead(leader, list[i]->input.sort_evt) == 0;
  for (int i = 0; i < list.Count(); ++i) {
    SYFCar& c = *list[i];
    if (c.input.in_pit || c.lead_lap) continue;
    c.free_pass = true;
    break;
  }

  // Laps already run under the caution count against the laps still to credit.
  int min_deficit = 0;
  for (int i = 0; i < list.Count(); ++i) {
    SYFCar& c = *list[i];
    BG_ASSERT_TEXT(c.input.last_evt.IsValid(), "c->input.last_evt.IsValid()");
    BG_ASSERT_TEXT(c.input.sort_evt.IsValid(), "c->input.sort_evt.IsValid()");
    BG_ASSERT_TEXT(c.input.last_evt.seg.lap >= c.input.sort_evt.seg.lap,
                   "c->input.last_evt.seg.lap >= c->input.sort_evt.seg.lap");
    const int extra_laps = c.input.last_evt.seg.lap - c.input.sort_evt.seg.lap;
    BG_ASSERT(extra_laps >= 0);
    c.lap_crossings = -extra_laps;
    // A car frozen ahead of the leader on the lap crosses the line once more before the restart.
    if (i > 0 && IsAheadOnLap(c.input.sort_evt, leader)) c.lap_crossings += 1;
  }
  for (int i = 0; i < list.Count(); ++i)
    if (list[i]->lap_crossings < min_deficit) min_deficit = list[i]->lap_crossings;
  BG_ASSERT(min_deficit <= 0);
  for (int i = 0; i < list.Count(); ++i) {
    list[i]->lap_crossings -= min_deficit;
    BG_ASSERT_TEXT(list[i]->lap_crossings >= 0, "c->lap_crossings >= 0");
  }

  MoveToEnd(list, [](SYFCar& c) {
    if (c.free_pass) c.lap_crossings += 1;
    return c.free_pass;
  });
  QueuePitters(list, [](const SYFCar& c) { return c.lead_lap; });
  CreditEveryCar(list);

  bool every_leader_pits = true;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i]->lead_lap && !list[i]->IsPitting()) every_leader_pits = false;
  if (every_leader_pits) {
    for (int i = 0; i < list.Count(); ++i) {
      SYFCar& c = *list[i];
      c.wave_around = !c.lead_lap && !c.free_pass && !c.IsPitting();
    }
  }
  MoveToEnd(list, [](SYFCar& c) {
    if (c.wave_around) c.lap_crossings += 1;
    return c.wave_around;
  });
  QueuePitters(list, [](const SYFCar& c) { return !c.lead_lap; });
  CreditEveryCar(list);

  for (int i = 0; i < list.Count(); ++i) list[i]->index = i;
  list.Sort(&CompareRestart);
  for (int i = 0; i < list.Count(); ++i) {
    const SYFCar& c = *list[i];
    out.Add(SYFOutputCar{c.input.car, c.lap_crossings, c.free_pass, c.wave_around});
  }
}
