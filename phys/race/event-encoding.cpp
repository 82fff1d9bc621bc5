#include "race/event-encoding.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "race/result-stream.h"

namespace {

constexpr int EVENT_TEXT_SIZE = 256;

// A signed field as the bit writer sees it: a negative value has bits above any width and is
// refused.
uint32_t Field(int32_t v) { return static_cast<uint32_t>(v); }

// The fields of received bits, each counted before it is read: once one is missing, every
// later field reads 0 and Ok() stays false.
class FieldReader {
 public:
  explicit FieldReader(ReadStream& rs) : m_rs(rs) {}

  uint32_t Bits(unsigned bit_count) { return Has(bit_count) ? m_rs.ReadBits(bit_count) : 0; }
  template <class T>
  T Value() {
    return Has(sizeof(T) * ACC_BITS) ? m_rs.Read<T>() : T{};
  }
  bool Ok() const { return m_ok; }

 private:
  bool Has(unsigned bit_count) {
    m_ok = m_ok && m_rs.BitsLeft() >= bit_count;
    return m_ok;
  }

  ReadStream& m_rs;
  bool m_ok = true;
};

void EncodePitIntention(WriteStream& ws, const PitIntention& p) {
  ws.WriteBits(Field(p.intent), PIT_INTENT_BITS, "encode:PIT_INTENT_BITS");
  if (p.intent != PitIntention::P_PITTING) return;
  ws.WriteBits(Field(p.fuel), FUEL_BITS, "encode:FUEL_BITS");
  ws.WriteBits(Field(p.tires), TIRES_BITS, "encode:TIRES_BITS");
  ws.WriteBits(Field(p.damage), DAMAGE_BITS, "encode:DAMAGE_BITS");
  ws.Write<float>(p.stop_seconds);
  ws.WriteBits(Field(p.pit_idx), PIT_IDX_BITS, "encode:PIT_IDX_BITS");
}

void EncodeMayhem(WriteStream& ws, const MayhemReport& m) {
  switch (m.type) {
    case MayhemReport::AT_SEGMENT:
      ws.WriteBits(MayhemReport::AT_SEGMENT, MAYHEM_TYPE_BITS, "encode:MAYHEM_TYPE_BITS");
      ws.WriteBits(Field(m.seg), SCORE_SEGMENT_BITS, "encode:SCORE_SEGMENT_BITS");
      return;
    case MayhemReport::DELAYED:
      ws.WriteBits(MayhemReport::DELAYED, MAYHEM_TYPE_BITS, "encode:MAYHEM_TYPE_BITS");
      ws.WriteBits(Field(m.delay_ticks), MAYHEM_DELAY_TICKS_BITS, "encode:MAYHEM_DELAY_TICKS_BITS");
      return;
  }
  BG_ASSERT_TEXT(false, "0");
}

// Each decoder refuses the values no player sends.
bool DecodePitIntention(FieldReader& in, PitIntention& p) {
  const uint32_t intent = in.Bits(PIT_INTENT_BITS);
  if (intent > PitIntention::P_NOT_PITTING) return false;
  p.intent = static_cast<PitIntention::Intent>(intent);
  if (p.intent != PitIntention::P_PITTING) return true;
  p.fuel = static_cast<int32_t>(in.Bits(FUEL_BITS));
  p.tires = static_cast<int32_t>(in.Bits(TIRES_BITS));
  p.damage = static_cast<int32_t>(in.Bits(DAMAGE_BITS));
  p.stop_seconds = in.Value<float>();
  p.pit_idx = static_cast<int32_t>(in.Bits(PIT_IDX_BITS));
  return true;
}

bool DecodePitStatus(FieldReader& in, PitStatus& p) {
  const uint32_t status = in.Bits(PIT_STATUS_BITS);
  if (status >= PitStatus::S_INVALID) return false;
  p.status = static_cast<PitStatus::Status>(status);
  p.speed = in.Value<float>();
  return true;
}

bool DecodeMayhem(FieldReader& in, MayhemReport& m) {
  if (in.Bits(MAYHEM_TYPE_BITS) == MayhemReport::AT_SEGMENT) {
    m.type = MayhemReport::AT_SEGMENT;
    m.seg = static_cast<int16_t>(in.Bits(SCORE_SEGMENT_BITS));
    return true;
  }
  m.type = MayhemReport::DELAYED;
  m.delay_ticks = static_cast<int32_t>(in.Bits(MAYHEM_DELAY_TICKS_BITS));
  return m.delay_ticks > 0;
}

bool DecodePayload(FieldReader& in, OfficialEvent& e) {
  switch (e.type) {
    case OE_SEGMENT_CROSS:
      e.lap_segment.lap = static_cast<uint16_t>(in.Bits(LAP_BITS));
      e.lap_segment.seg = static_cast<int16_t>(in.Bits(SCORE_SEGMENT_BITS));
      return true;
    case OE_PIT_INTENTION: return DecodePitIntention(in, e.pit_intention);
    case OE_PIT_STATUS: return DecodePitStatus(in, e.pit_status);
    case OE_DNF:
    case OE_NOP: return true;
    case OE_MAYHEM: return DecodeMayhem(in, e.mayhem);
    case OE_READY_TO_SYF: {
      const uint32_t state = in.Bits(READY_TO_SYF_BITS);
      e.ready_to_syf.state = static_cast<ReadyToSYF::State>(state);
      return state < ReadyToSYF::UNSET;
    }
    default: return false;   // a disconnection is never sent; 8 and above are no types
  }
}

class EncodingTestingShimOEG : public IOfficialEventGenerator {
 public:
  explicit EncodingTestingShimOEG(IOfficialEventGenerator* inner) : m_inner(inner) {}
  ~EncodingTestingShimOEG() override { BGDelete(m_inner); }

  void Reset(uint8_t round) override { m_inner->Reset(round); }
  void NewEvent(const OfficialEvent& event) override {
    OfficialEventTestEncoding(event);
    m_inner->NewEvent(event);
  }
  void NewAffirmation(const Affirmation& affirmation) override {
    m_inner->NewAffirmation(affirmation);
  }
  bool Generate(IOfficialEventListener* listener) override { return m_inner->Generate(listener); }
  void NewRound(int tick, uint8_t round) override { m_inner->NewRound(tick, round); }
  void ResumeTime() override { m_inner->ResumeTime(); }

 private:
  IOfficialEventGenerator* m_inner;   // owned
};

}  // namespace

void OfficialEventEncode(WriteStream& ws, const OfficialEvent& event) {
  ws.Write<uint8_t>(event.round);
  ws.Write<uint16_t>(event.seq);
  ws.WriteBits(Field(event.car), CAR_BITS, "encode:CAR_BITS");
  ws.Write<int32_t>(event.time.GetRaw());
  ws.WriteBits(event.type, TYPE_BITS, "encode:TYPE_BITS");
  switch (event.type) {
    case OE_SEGMENT_CROSS:
      BG_ASSERT_TEXT(event.lap_segment.IsValid(), "src.IsValid()");
      ws.WriteBits(event.lap_segment.lap, LAP_BITS, "encode:LAP_BITS");
      ws.WriteBits(Field(event.lap_segment.seg), SCORE_SEGMENT_BITS, "encode:SCORE_SEGMENT_BITS");
      break;
    case OE_PIT_INTENTION: EncodePitIntention(ws, event.pit_intention); break;
    case OE_PIT_STATUS:
      ws.WriteBits(Field(event.pit_status.status), PIT_STATUS_BITS, "encode:PIT_STATUS_BITS");
      ws.Write<float>(event.pit_status.speed);
      break;
    case OE_DNF:
    case OE_NOP: break;
    case OE_MAYHEM: EncodeMayhem(ws, event.mayhem); break;
    case OE_READY_TO_SYF:
      ws.WriteBits(Field(event.ready_to_syf.state), READY_TO_SYF_BITS, "encode:READY_TO_SYF_BITS");
      break;
    default: BG_ASSERT_TEXT(false, "0"); break;
  }
}

bool OfficialEventDecode(ReadStream& rs, OfficialEvent* out) {
  FieldReader in(rs);
  OfficialEvent e;
  e.round = in.Value<uint8_t>();
  e.seq = in.Value<uint16_t>();
  e.car = static_cast<int8_t>(in.Bits(CAR_BITS));
  e.time = FixedPointTime::FromRaw(in.Value<int32_t>());
  e.type = static_cast<uint8_t>(in.Bits(TYPE_BITS));
  const bool known = in.Ok() && DecodePayload(in, e);
  *out = e;
  return known && in.Ok() && e.round != ROUND_DISCONNECTED;
}

AffirmationEncoder::AffirmationEncoder() : m_pool("AffirmationEncoder/m_pool") { Reset(); }

void AffirmationEncoder::Store(const Affirmation& affirmation) {
  BG_ASSERT_TEXT(IsValidCar(affirmation.car), "IsValidCar(idx)");
  Affirmation*& slot = m_by_car[affirmation.car];
  if (slot == nullptr) slot = &m_pool.Append();
  *slot = affirmation;
}

void AffirmationEncoder::Reset() {
  m_pool.Clear();
  for (Affirmation*& slot : m_by_car) slot = nullptr;
}

void AffirmationEncoder::Encode(int packet_tick, int car, WriteStream& ws) const {
  BG_ASSERT(IsValidCar(car));
  const Affirmation* aff = m_by_car[car];
  if (aff == nullptr || aff->tick != packet_tick - 1) {
    ws.WriteBool(false);
    return;
  }
  BG_ASSERT_TEXT(aff->car == car, "aff->car == car");
  ws.WriteBool(true);
  ws.Write<uint16_t>(aff->seq);
}

bool AffirmationDecode(int packet_tick, int car, ReadStream& rs, Affirmation* out) {
  BG_ASSERT(IsValidCar(car));
  FieldReader in(rs);
  *out = Affirmation::Invalid();
  if (in.Bits(1) == 0) return in.Ok();
  const uint16_t seq = in.Value<uint16_t>();
  if (!in.Ok()) return false;
  out->car = static_cast<int8_t>(car);
  out->seq = seq;
  out->tick = packet_tick - 1;
  return true;
}

void OfficialEventTestEncoding(const OfficialEvent& event) {
  uint8_t buffer[ENCODED_EVENT_BYTES];
  WriteStream ws(buffer, sizeof buffer);
  OfficialEventEncode(ws, event);
  ReadStream rs(buffer, ws.Length());
  OfficialEvent decoded;
  if (OfficialEventDecode(rs, &decoded) && decoded == event) return;
  char text[EVENT_TEXT_SIZE];
  BGLog("src: %s", OfficialEventToText(text, sizeof text, event));
  BGLog("dst: %s", OfficialEventToText(text, sizeof text, decoded));
  BGPanic("network encoding failure");
}

IOfficialEventGenerator* MakeEncodingTestingShimOEG(IOfficialEventGenerator* inner) {
  return new ("encoding-oeg", NewTag{}) EncodingTestingShimOEG(inner);
}
