#include "race/received-events.h"

#include "core/bglog.h"
#include "race/result-stream.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "vehicle/car.h"

namespace {

constexpr int EVENT_TEXT_SIZE = 128;

bool IsNetworkCar(int car) {
  const Car* c = FindCar(car);
  return c != nullptr && c->GetEntry().kind == NETWORK_CAR;
}

}  // namespace

RemoteCarRules RemoteCarRulesOfRace() {
  RemoteCarRules rules;
  rules.scoring_segments = PhysTaskGetUtilityCenterLine()->GetScoringSegmentCount();
  rules.is_remote_car = &IsNetworkCar;
  return rules;
}

ReceivedEventFilter::ReceivedEventFilter(const IResultStreams* streams, const RemoteCarRules& rules,
                                         uint8_t round)
    : m_streams(streams), m_rules(rules), m_round(round) {}

bool ReceivedEventFilter::IsRaceCar(int car) const {
  return car >= 0 && car < m_streams->GetStreamCount() && car < MAX_CARS;
}

bool ReceivedEventFilter::Accept(const OfficialEvent& event) {
  if (const char* refusal = Refusal(event)) {
    char text[EVENT_TEXT_SIZE];
    BGLog("multi: received event dropped, %s: %s", refusal,
          OfficialEventToText(text, sizeof text, event));
    return false;
  }
  CarStream& stream = m_car[event.car];
  stream.heard = true;
  stream.round = event.round;
  stream.seq = event.seq;
  return true;
}

bool ReceivedEventFilter::Depart(int car, int tick) {
  if (!IsRaceCar(car) || !m_rules.is_remote_car(car) || tick < 0 || tick > MAX_TICK ||
      m_car[car].departed) {
    BGLog("multi: departure of car %d at tick %d dropped", car, tick);
    return false;
  }
  if (!m_streams->HasRoomFor(car)) {
    BGLog("multi: departure of car %d at tick %d dropped, its stream is full", car, tick);
    return false;
  }
  m_car[car].departed = true;
  return true;
}

// A player numbers a car's events 1, 2, 3 ... in each round, opens every round with number 1
// and sends them in order over a stream that loses nothing: anything else did not come from
// one. The merger keeps only rounds from its own up to the fifteen after it.
const char* ReceivedEventFilter::Refusal(const OfficialEvent& e) const {
  if (!IsRaceCar(e.car)) return "no such car";
  if (!m_rules.is_remote_car(e.car)) return "a car of this machine";
  const CarStream& stream = m_car[e.car];
  if (stream.departed) return "its owner has left";
  if (e.round != m_round && !IsRoundABeforeB(m_round, e.round)) return "round out of reach";
  const bool same_round = stream.heard && e.round == stream.round;
  if (stream.heard && !same_round && !IsRoundABeforeB(stream.round, e.round))
    return "round gone back";
  const uint16_t expected = same_round ? static_cast<uint16_t>(stream.seq + 1) : 1;
  if (e.seq != expected) return "out of sequence";
  if (e.time.GetRaw() < 0) return "time before the race";
  if (e.type == OE_SEGMENT_CROSS && !IsSegmentOfTrack(e.lap_segment.seg)) return "no such segment";
  if (e.type == OE_MAYHEM && e.mayhem.type == MayhemReport::AT_SEGMENT &&
      !IsSegmentOfTrack(e.mayhem.seg))
    return "no such segment";
  if (!m_streams->HasRoomFor(e.car)) return "its stream is full";
  return nullptr;
}
