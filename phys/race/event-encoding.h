// The bit encoding of official events and affirmations for the other players: an event packed
// into at most 32 bytes for one reliable-stream message, an affirmation as 1 or 17 bits per
// local car in the car data of every packet. Also the store of each local car's latest
// affirmation that packets are filled from, and the shim at the top of the generator chain
// that checks every event against its own encoding.
#pragma once

#include <cstdint>

#include "core/bstream.h"
#include "core/capacity.h"
#include "core/sarray.h"
#include "race/official-event.h"

class IOfficialEventGenerator;

// Field widths; a value wider than its field is refused by the bit writer (fatal).
constexpr unsigned CAR_BITS = 6;
constexpr unsigned TYPE_BITS = 4;
constexpr unsigned LAP_BITS = 10;
constexpr unsigned SCORE_SEGMENT_BITS = 6;
constexpr unsigned PIT_INTENT_BITS = 2;
constexpr unsigned FUEL_BITS = 3;
constexpr unsigned TIRES_BITS = 2;
constexpr unsigned DAMAGE_BITS = 1;
constexpr unsigned PIT_IDX_BITS = 2;
constexpr unsigned PIT_STATUS_BITS = 2;
constexpr unsigned MAYHEM_TYPE_BITS = 1;
constexpr unsigned MAYHEM_DELAY_TICKS_BITS = 12;
constexpr unsigned READY_TO_SYF_BITS = 2;

// The buffer an event is encoded into: one reliable-stream message.
constexpr int ENCODED_EVENT_BYTES = 32;

// Round, number, car, time, type, then the payload of the type. A disconnection or an invalid
// event has no encoding (fatal).
void OfficialEventEncode(WriteStream& ws, const OfficialEvent& event);
// The mirror of the encoding, over bits that may come from another player: false when they end
// before the event does or hold what no player sends (a type without an encoding, round 255,
// a value outside its enumeration, a delayed mayhem of no ticks); *out is then unusable.
// Payload fields the encoding does not carry are 0.
bool OfficialEventDecode(ReadStream& rs, OfficialEvent* out);

// A car number of the race's tables, 0 to MAX_CARS - 1.
inline bool IsValidCar(int car) { return car >= 0 && car < MAX_CARS; }

// The latest affirmation of each local car. An affirmation goes out only in packets of the
// tick right after the one it was flushed in.
class AffirmationEncoder {
 public:
  AffirmationEncoder();

  void Store(const Affirmation& affirmation);
  void Reset();
  // One bit, 1 when the car's affirmation of packet tick - 1 follows in 16 bits.
  void Encode(int packet_tick, int car, WriteStream& ws) const;

 private:
  SimpleArray<Affirmation, MAX_CARS> m_pool;
  Affirmation* m_by_car[MAX_CARS];   // into m_pool; null until the car's first affirmation
};

// Reads what Encode wrote for the car: *out is {car, seq, packet tick - 1}, or the invalid
// affirmation when none followed. False when the bits end early.
bool AffirmationDecode(int packet_tick, int car, ReadStream& rs, Affirmation* out);

// Encodes, decodes and compares the event; a difference is logged and fatal.
void OfficialEventTestEncoding(const OfficialEvent& event);
// Tests every event on its way into `inner`, which it owns. Allocated as "encoding-oeg".
IOfficialEventGenerator* MakeEncodingTestingShimOEG(IOfficialEventGenerator* inner);
