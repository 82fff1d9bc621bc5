#include "race/result-stream.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/capacity.h"
#include "core/queue.h"
#include "core/sarray.h"
#include "core/util.h"
#include "race/event-encoding.h"
#include "race/oeg-delay.h"
#include "race/oeg-multi.h"
#include "race/oeg-verbose.h"
#include "race/rd.h"
#include "sim/physics.h"

namespace {

// Shims kept for looking into the chain; off in the running system.
constexpr bool LOG_OFFICIAL_EVENT_GENERATOR = false;
constexpr bool DELAY_OFFICIAL_EVENTS = false;

using MergeBuffer = SimpleArray<OfficialEvent, MAX_CARS * RESULT_STREAM_EVENTS>;

// One car's stream: its events waiting for official time, and how far the car has affirmed.
class ResultStream {
 public:
  enum : uint8_t {
    F_DISCONNECTED = 1,   // the car's owner left
    F_DNF = 2,            // the car retired in this round
  };

  void Init(int car, uint8_t round) {
    m_local_round = round;
    m_remote_round = round;
    m_aff = Affirmation::Invalid();
    m_queue.Clear();
    m_car = car;
    m_deadcar_flags = 0;
  }

  // An event of this round that arrives while official time stands still is counted but not
  // kept (`time_stopped`).
  void AddEvent(const OfficialEvent& evt, bool time_stopped) {
    BG_ASSERT(evt.IsValid());
    if (!Wants(evt)) return;
    if (!time_stopped || !IsOfThisRound(evt)) Push(evt);
    // An event also affirms its own number and tick.
    m_aff.seq = evt.seq;
    m_aff.tick = evt.time.GetTicks();
    if (evt.type != OE_DISCONNECTED) {
      if (evt.round != m_local_round) {
        BG_ASSERT_TEXT(IsRoundABeforeB(m_local_round, evt.round),
                       "IsRoundABeforeB(m_local_round,evt.round)");
      }
      m_remote_round = evt.round;
    }
    if (evt.type == OE_DNF) m_deadcar_flags |= F_DNF;
    if (evt.type == OE_DISCONNECTED) m_deadcar_flags |= F_DISCONNECTED;
  }

  bool HasRoom() const { return !m_queue.IsFull(); }

  bool IsOfThisRound(const OfficialEvent& evt) const {
    return evt.type != OE_DISCONNECTED && evt.round == m_local_round;
  }

  // Taken only when the car tells of exactly the events received; an affirmation ahead of its
  // events is dropped, and the events carry time forward when they come.
  void NewAffirmation(const Affirmation& affirmation) {
    if (affirmation.seq == m_aff.seq) m_aff = affirmation;
  }

  // How far official time may advance as far as this car is concerned.
  int32_t GetAffirmationTick() const {
    if (m_deadcar_flags != 0) return MAX_TICK;   // a retired or departed car holds nothing back
    if (!m_aff.IsValid()) return 0;
    if (m_local_round == m_remote_round) return m_aff.tick;
    BG_ASSERT_TEXT(IsRoundABeforeB(m_local_round, m_remote_round),
                   "IsRoundABeforeB(m_local_round,m_remote_round)");
    return MAX_TICK;   // the car is already in a later round
  }

  // Moves the queued events of this round stamped before tick `before` into `out`, oldest first.
  void TakeEventsBefore(MergeBuffer& out, int32_t before) {
    while (const OfficialEvent* e = m_queue.PeekHead(0)) {
      if (e->type != OE_DISCONNECTED && e->round != m_local_round) {
        BG_ASSERT_TEXT(IsRoundABeforeB(m_local_round, e->round),
                       "IsRoundABeforeB(m_local_round,e->round)");
        break;   // it waits for its round
      }
      if (e->time.GetTicks() >= before) break;
      out.Add(*e);
      OfficialEvent taken;
      m_queue.Pop(&taken);
    }
  }

  void NextRound(int tick, uint8_t round) {
    m_deadcar_flags &= static_cast<uint8_t>(~F_DNF);
    DiscardRound();
    BG_ASSERT_TEXT(IsRoundABeforeB(m_local_round, round), "IsRoundABeforeB(m_local_round,r)");
    m_local_round = round;
    // The departed car is announced again in the new round, unless its announcement of that
    // very tick still waits (two equal events cannot be put in order) or the stream is full of
    // what the car's player sent for later rounds (the director keeps the departure anyway).
    const OfficialEvent departed = MakeDisconnectedEvent(m_car, tick);
    if ((m_deadcar_flags & F_DISCONNECTED) != 0 && !m_queue.Contains(departed) && HasRoom())
      Push(departed);
    m_aff = Affirmation::Invalid();
    AffirmQueuedEventsOfThisRound();
  }

 private:
  bool Wants(const OfficialEvent& evt) const {
    if (evt.type == OE_DISCONNECTED) return true;
    if (IsRoundABeforeB(evt.round, m_local_round)) return false;
    if (m_deadcar_flags == 0) return true;
    BG_ASSERT_TEXT((m_deadcar_flags & F_DISCONNECTED) == 0, "(m_deadcar_flags&F_DISCONNECTED) == 0");
    // Retired in this round: nothing more of it counts, but a later round starts afresh and
    // its events wait for it.
    return IsRoundABeforeB(m_local_round, evt.round);
  }

  // A stream that lost its oldest event would leave the car's numbering with a gap that no
  // affirmation can close; holding this many means official time has been held up for long.
  void Push(const OfficialEvent& evt) {
    if (m_queue.IsFull()) {
      BGPanic("ResultStream: car %d has %d official events waiting; the oldest would be lost",
              m_car, RESULT_STREAM_EVENTS);
    }
    m_queue.Push(evt);
  }

  void DiscardRound() {
    OfficialEvent dropped;
    while (const OfficialEvent* e = m_queue.PeekHead(0)) {
      if (e->round != m_local_round) break;
      m_queue.Pop(&dropped);
    }
  }

  // The events that arrived for this round before this machine entered it count as received:
  // they affirm their own numbers and ticks (and a retirement among them) as they would have
  // on arrival, so that the car's next affirmation can match them.
  void AffirmQueuedEventsOfThisRound() {
    for (int i = 0; const OfficialEvent* e = m_queue.PeekHead(i); ++i) {
      if (e->type == OE_DISCONNECTED || e->round != m_local_round) continue;
      m_aff.seq = e->seq;
      m_aff.tick = e->time.GetTicks();
      if (e->type == OE_DNF) m_deadcar_flags |= F_DNF;
    }
  }

  uint8_t m_local_round;    // the round this machine's director is in
  uint8_t m_remote_round;   // the round of the newest event received from the car
  Affirmation m_aff;
  Queue<OfficialEvent, RESULT_STREAM_EVENTS + 1> m_queue;
  int m_car;
  uint8_t m_deadcar_flags;
};

// Official order: time, then number, then car. Two events never tie.
int OfficialEventCompare(const void* pa, const void* pb) {
  const OfficialEvent& a = *static_cast<const OfficialEvent*>(pa);
  const OfficialEvent& b = *static_cast<const OfficialEvent*>(pb);
  int c = CompareInt(a.time.GetRaw(), b.time.GetRaw());
  if (c == 0) c = CompareInt(a.seq, b.seq);
  if (c == 0) c = CompareInt(a.car, b.car);
  BG_ASSERT(c != 0);
  return c;
}

class OfficialEventGenerator : public IOfficialEventGenerator, public IResultStreams {
 public:
  OfficialEventGenerator(int car_count, uint8_t round)
      : m_cars("OfficialEventGenerator/m_cars"), m_tmp("OfficialEventGenerator/m_tmp") {
    for (int car = 0; car < car_count; ++car) m_cars.Append().Init(car, round);
  }

  void Reset(uint8_t round) override {
    for (int i = 0; i < m_cars.Count(); ++i) m_cars[i].NextRound(0, round);
    m_tmp.Clear();
    m_last_notify_tick = 0;
    m_stop_tick = -1;
    m_time_stopped = false;
  }

  // While official time stands still, the events of the present round can never be handed on:
  // time runs again only with the skip that opens the next round and drops them. Keeping them
  // would only fill the car's queue for as long as the caution is left to run; they still
  // count for the car's affirmations.
  void NewEvent(const OfficialEvent& event) override {
    m_cars[event.car].AddEvent(event, m_time_stopped);
  }

  void NewAffirmation(const Affirmation& affirmation) override {
    m_cars[affirmation.car].NewAffirmation(affirmation);
  }

  bool Generate(IOfficialEventListener* listener) override {
    if (m_time_stopped) return true;
    m_tmp.Clear();
    const int32_t until = EarliestAffirmationTick();
    for (int i = 0; i < m_cars.Count(); ++i) m_cars[i].TakeEventsBefore(m_tmp, until);
    m_tmp.Sort(OfficialEventCompare);
    for (int i = 0; i < m_tmp.Count(); ++i) {
      const OfficialEvent& event = m_tmp[i];
      // What is left of the buffer after a stop has left its queues: it is dropped.
      if (!AdvanceTo(listener, event.time.GetTicks())) return false;
      listener->OnEvent(event);
    }
    return AdvanceTo(listener, until);
  }

  void NewRound(int tick, uint8_t round) override {
    for (int i = 0; i < m_cars.Count(); ++i) m_cars[i].NextRound(tick, round);
  }

  void ResumeTime() override { m_time_stopped = false; }

  // ---- IResultStreams ----
  int GetStreamCount() const override { return m_cars.Count(); }
  bool HasRoomFor(int car) const override { return m_cars[car].HasRoom(); }

 private:
  // The smallest tick every car has affirmed. When no car holds official time (every car
  // retired or departed, or none races) it is the present tick: official time never runs
  // ahead of the race.
  int32_t EarliestAffirmationTick() const {
    int32_t earliest = MAX_TICK;
    for (int i = 0; i < m_cars.Count(); ++i) earliest = IntMin(earliest, m_cars[i].GetAffirmationTick());
    if (earliest == MAX_TICK) earliest = IntMin(earliest, PhysicsGetTick());
    return earliest;
  }

  // Notifies every tick up to `target`; false when official time stopped on the way.
  bool AdvanceTo(IOfficialEventListener* listener, int32_t target) {
    while (m_last_notify_tick < target) {
      ++m_last_notify_tick;
      const TickResult result = listener->OnTick(m_last_notify_tick);
      if (result.kind == TickResult::STOP_TIME) {
        BG_ASSERT_TEXT(result.tick >= m_last_notify_tick, "tr.tick >= m_last_notify_tick");
        m_stop_tick = result.tick;
      }
      if (m_last_notify_tick == m_stop_tick) {
        listener->OnStopTime(m_stop_tick);
        m_stop_tick = -1;
        m_time_stopped = true;
        return false;
      }
    }
    return true;
  }

  SimpleArray<ResultStream, MAX_CARS> m_cars;   // element i is the stream of car i
  MergeBuffer m_tmp;                            // the events of one Generate call
  int32_t m_last_notify_tick = 0;               // the last tick handed to OnTick
  int32_t m_stop_tick = -1;                     // where official time is to stop; -1 none
  bool m_time_stopped = false;
};

}  // namespace

IOfficialEventGenerator* MakeOfficialEventMerger(int car_count, uint8_t round) {
  return new ("OfficialEventGenerator", NewTag{}) OfficialEventGenerator(car_count, round);
}

IOfficialEventGenerator* MakeOfficialEventChain(int car_count, uint8_t round,
                                                const OfficialEventChainShims& shims) {
  OfficialEventGenerator* merger =
      new ("OfficialEventGenerator", NewTag{}) OfficialEventGenerator(car_count, round);
  IOfficialEventGenerator* chain = merger;
  if (shims.log_generator) chain = MakeVerboseShimOEG(chain);
  if (shims.multiplayer != nullptr)
    chain = MakeMultiShimOEG(chain, merger, *shims.multiplayer, round);
  chain = MakeEncodingTestingShimOEG(chain);
  if (shims.delay) chain = MakeDelayLossOEG(chain);
  return chain;
}

IOfficialEventGenerator* MakeOfficialEventGenerator(int car_count, bool multiplayer,
                                                    uint8_t round) {
  OfficialEventChainShims shims;
  shims.log_generator = LOG_OFFICIAL_EVENT_GENERATOR;
  shims.delay = DELAY_OFFICIAL_EVENTS;
  RemoteCarRules rules;
  if (multiplayer) {
    rules = RemoteCarRulesOfRace();
    shims.multiplayer = &rules;
  }
  return MakeOfficialEventChain(car_count, round, shims);
}
