#include "race/oeg-delay.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgrandom.h"
#include "core/capacity.h"
#include "core/sarray.h"
#include "race/result-stream.h"

namespace {

struct DelayedItem {
  enum Kind : int32_t { EVENT = 0, AFFIRMATION = 1 };

  int32_t kind;
  int32_t delay;   // ticks still to wait
  OfficialEvent event;             // EVENT
  Affirmation affirmation;         // AFFIRMATION
};

template <int N>
using DelayList = SimpleArray<DelayedItem, N>;

struct CarDelayList : DelayList<MAX_DELAYED_EVENTS> {
  CarDelayList() : DelayList<MAX_DELAYED_EVENTS>("CarDelayList") {}
};

// Removes element i by moving the last one into its place.
template <int N>
void RemoveUnordered(DelayList<N>& list, int i) {
  const DelayedItem last = list.RemoveLast();
  if (i < list.Count()) list[i] = last;
}

class DelayLossOEG : public IOfficialEventGenerator {
 public:
  explicit DelayLossOEG(IOfficialEventGenerator* inner)
      : m_affirm_stream("DelayLossOEG/m_affirm_stream"), m_inner(inner) {}
  ~DelayLossOEG() override { BGDelete(m_inner); }

  void Reset(uint8_t round) override {
    m_affirm_stream.Clear();
    m_inner->Reset(round);
  }
  void NewEvent(const OfficialEvent& event) override {
    DelayedItem item{DelayedItem::EVENT, DrawDelay(), event, Affirmation::Invalid()};
    BG_ASSERT(event.car >= 0 && event.car < MAX_CARS);
    Enqueue(m_car[event.car], item);
  }
  void NewAffirmation(const Affirmation& affirmation) override {
    DelayedItem item{DelayedItem::AFFIRMATION, DrawDelay(), OfficialEvent(), affirmation};
    Enqueue(m_affirm_stream, item);
  }
  bool Generate(IOfficialEventListener* listener) override {
    Age();
    return m_inner->Generate(listener);
  }
  void NewRound(int tick, uint8_t round) override { m_inner->NewRound(tick, round); }
  void ResumeTime() override { m_inner->ResumeTime(); }

 private:
  static int DrawDelay() {
    return BGRandomRange(RANDOM_STREAM_MISC, DELAY_MIN_TICKS, DELAY_MAX_TICKS);
  }

  template <int N>
  void Enqueue(DelayList<N>& list, const DelayedItem& item) {
    if (item.delay <= 0) {
      Deliver(item);
      return;
    }
    if (!list.CanAdd(1)) {
      Deliver(list[0]);
      RemoveUnordered(list, 0);
      BGLog("rstrm: delayqueue overflow, increase MAX_DELAYED_EVENTS?");
    }
    list.Add(item);
  }

  // Every affirmation waits its own delay; only the head of a car's list ages, so that a car's
  // events leave in order, each counting its delay from the pass its predecessor left in.
  void Age() {
    for (int i = 0; i < m_affirm_stream.Count();) {
      DelayedItem& item = m_affirm_stream[i];
      if (--item.delay > 0) {
        ++i;
        continue;
      }
      Deliver(item);
      RemoveUnordered(m_affirm_stream, i);
    }
    for (CarDelayList& list : m_car) {
      while (list.Count() > 0) {
        if (--list[0].delay > 0) break;
        Deliver(list[0]);
        list.Remove(0);
      }
    }
  }

  void Deliver(const DelayedItem& item) {
    switch (item.kind) {
      case DelayedItem::EVENT: m_inner->NewEvent(item.event); return;
      case DelayedItem::AFFIRMATION: m_inner->NewAffirmation(item.affirmation); return;
    }
    BG_ASSERT(0);
  }

  CarDelayList m_car[MAX_CARS];
  DelayList<MAX_DELAYED_AFFIRMATIONS> m_affirm_stream;
  IOfficialEventGenerator* m_inner;   // owned
};

}  // namespace

IOfficialEventGenerator* MakeDelayLossOEG(IOfficialEventGenerator* inner) {
  return new ("delay-oeg", NewTag{}) DelayLossOEG(inner);
}
