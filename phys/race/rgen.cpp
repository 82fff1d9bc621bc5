#include "race/rgen.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/queue.h"
#include "core/util.h"
#include "race/result-stream.h"
#include "race/rgen-verbose.h"

namespace {

// The logging shim between a car's repeat filter and its generator; off in the running system.
constexpr bool LOG_LOCAL_PROGRESS = false;

// The scoring section whose entry starts a new lap.
constexpr int16_t START_FINISH_SECTION = 0;

class LocalProgressGenerator : public ILocalProgressGenerator {
 public:
  explicit LocalProgressGenerator(int car) : m_car(ExactCast<int8_t>(car)) {}

  int GetCarNumber() const override { return m_car; }

  void NotifyPitIntention(int tick, const PitIntention& intention) override {
    OfficialEvent event = MakeEventAt(tick, OE_PIT_INTENTION);
    event.pit_intention = intention;
    Enqueue(event);
  }

  void NotifyPitStatus(int tick, const PitStatus& status) override {
    OfficialEvent event = MakeEventAt(tick, OE_PIT_STATUS);
    event.pit_status = status;
    Enqueue(event);
  }

  void NotifyIsDNFing(int tick) override {
    if (!m_dnf) m_dnf_tick = tick;
    Enqueue(MakeEventAt(tick, OE_DNF));
    m_dnf = true;
  }

  void NotifyMayhem(int tick, const MayhemReport& report) override {
    OfficialEvent event = MakeEventAt(tick, OE_MAYHEM);
    event.mayhem = report;
    Enqueue(event);
  }

  void NotifySegmentCross(int tick, const SectionCrossingList& crossings) override {
    for (int i = 0; i < crossings.Count(); ++i) {
      const SectionCrossing& crossing = crossings[i];
      if (crossing.section == START_FINISH_SECTION) m_lap = static_cast<uint16_t>(m_lap + 1);
      OfficialEvent event = MakeEvent(FixedPointTime::FromTick(tick, crossing.frac));
      event.type = OE_SEGMENT_CROSS;
      event.lap_segment = LapSegment{m_lap, crossing.section};
      Enqueue(event);
    }
  }

  void NotifyReadyToSYF(int tick, const ReadyToSYF& ready) override {
    OfficialEvent event = MakeEventAt(tick, OE_READY_TO_SYF);
    event.ready_to_syf = ready;
    Enqueue(event);
  }

  void NewRound(int tick, uint8_t round) override {
    m_seq = 0;
    m_round = round;
    StartRound();
    // Official time stopped at `tick` and events from then on were never delivered, a
    // retirement among them; the car tells of it again in the round that replaces them.
    if (m_dnf && m_dnf_tick >= tick) {
      Append(MakeEventAt(tick, OE_DNF));
      m_dnf_tick = tick;
    }
  }

  void Flush(int tick, IOfficialEventGenerator* generator) override {
    OfficialEvent event;
    while (m_queue.Pop(&event)) generator->NewEvent(event);
    Affirmation affirmation;
    affirmation.car = m_car;
    affirmation.seq = m_seq;
    affirmation.tick = tick;
    generator->NewAffirmation(affirmation);
  }

  void SetLap(int lap) override {
    BG_ASSERT(lap >= 0);
    m_lap = ExactCast<uint16_t>(lap);
  }

  void Reset(uint8_t round) override {
    m_lap = 0;
    m_dnf = false;
    m_seq = 0;
    m_round = round;
    StartRound();
  }

 private:
  // Numbered as the next event queued.
  OfficialEvent MakeEvent(FixedPointTime time) const {
    OfficialEvent event;
    event.seq = static_cast<uint16_t>(m_seq + 1);
    event.round = m_round;
    event.car = m_car;
    event.time = time;
    event.type = OE_INVALID;
    return event;
  }

  // A report of the tick's start.
  OfficialEvent MakeEventAt(int tick, uint8_t type) const {
    OfficialEvent event = MakeEvent(FixedPointTime::FromTick(tick, 0.0f));
    event.type = type;
    return event;
  }

  // A retired car tells of nothing but the opening of a round.
  void Enqueue(const OfficialEvent& event) {
    if (m_dnf && event.type != OE_NOP) return;
    Append(event);
  }

  void Append(const OfficialEvent& event) {
    BG_ASSERT(!m_queue.IsFull());
    m_seq = static_cast<uint16_t>(m_seq + 1);
    m_queue.Push(event);
  }

  void StartRound() {
    m_queue.Clear();
    OfficialEvent event = MakeEvent(FixedPointTime::Zero());
    event.type = OE_NOP;
    Enqueue(event);
  }

  int8_t m_car;
  uint16_t m_lap = 0;
  uint8_t m_round = 0;
  uint16_t m_seq = 0;       // the number of the last event queued in the round
  bool m_dnf = false;       // the car reported retiring
  int m_dnf_tick = 0;       // tick of the retirement while m_dnf is set
  Queue<OfficialEvent, LOCAL_PROGRESS_QUEUE_EVENTS + 1> m_queue;
};

// Drops reports that repeat what the car already said.
class RedundantEventInhibitingShim : public ILocalProgressGenerator {
 public:
  explicit RedundantEventInhibitingShim(ILocalProgressGenerator* inner) : m_inner(inner) {
    Forget();
  }
  ~RedundantEventInhibitingShim() override { BGDelete(m_inner); }

  int GetCarNumber() const override { return m_inner->GetCarNumber(); }

  void NotifyPitIntention(int tick, const PitIntention& intention) override {
    if (intention == m_last_intention) return;
    m_last_intention = intention;
    m_inner->NotifyPitIntention(tick, intention);
  }

  // Only the status counts, not the speed it was reported at.
  void NotifyPitStatus(int tick, const PitStatus& status) override {
    if (status.status == m_last_status) return;
    m_last_status = status.status;
    m_inner->NotifyPitStatus(tick, status);
  }

  void NotifyIsDNFing(int tick) override {
    if (m_dnf_forwarded) return;
    m_dnf_forwarded = true;
    m_inner->NotifyIsDNFing(tick);
  }

  void NotifyMayhem(int tick, const MayhemReport& report) override {
    if (tick - m_last_mayhem_tick < MAYHEM_REPEAT_TICKS) return;
    m_last_mayhem_tick = tick;
    m_inner->NotifyMayhem(tick, report);
  }

  void NotifySegmentCross(int tick, const SectionCrossingList& crossings) override {
    m_inner->NotifySegmentCross(tick, crossings);
  }

  void NotifyReadyToSYF(int tick, const ReadyToSYF& ready) override {
    if (ready.state == m_last_ready) return;
    m_last_ready = ready.state;
    m_inner->NotifyReadyToSYF(tick, ready);
  }

  void NewRound(int tick, uint8_t round) override {
    Forget();
    m_inner->NewRound(tick, round);
  }

  void Flush(int tick, IOfficialEventGenerator* generator) override { m_inner->Flush(tick, generator); }
  void SetLap(int lap) override { m_inner->SetLap(lap); }

  void Reset(uint8_t round) override {
    Forget();
    m_inner->Reset(round);
  }

 private:
  void Forget() {
    m_last_intention = PitIntention{};
    m_last_intention.intent = PitIntention::P_UNSTATED;
    m_last_status = PitStatus::S_INVALID;
    m_last_ready = ReadyToSYF::UNSET;
    m_dnf_forwarded = false;
    m_last_mayhem_tick = 0;
  }

  ILocalProgressGenerator* m_inner;   // owned
  PitIntention m_last_intention;
  PitStatus::Status m_last_status;
  ReadyToSYF::State m_last_ready;
  bool m_dnf_forwarded;
  int m_last_mayhem_tick;   // tick of the last mayhem passed on
};

}  // namespace

ILocalProgressGenerator* MakeLocalProgressGenerator(int car, uint8_t round) {
  LocalProgressGenerator* generator =
      new ("LocalProgressGenerator", NewTag{}) LocalProgressGenerator(car);
  generator->Reset(round);
  ILocalProgressGenerator* inner = generator;
  if (LOG_LOCAL_PROGRESS) inner = MakeVerboseShimRGEN(inner);
  return MakeRedundantEventInhibitingShim(inner);
}

ILocalProgressGenerator* MakeRedundantEventInhibitingShim(ILocalProgressGenerator* inner) {
  return new ("inhibitor-rgen-shim", NewTag{}) RedundantEventInhibitingShim(inner);
}
