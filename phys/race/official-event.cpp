#include "race/official-event.h"

#include <cstdio>

#include "core/bglog.h"
#include "core/strfunc.h"
#include "core/util.h"

namespace {

// Two reported speeds or stop durations closer than this are the same report (m/s, s): the
// values pass through float arithmetic on every machine.
constexpr float SAME_REPORT_TOLERANCE = 0.1f;

// Rounds within this distance ahead of a round follow it.
constexpr uint8_t ROUNDS_AHEAD = 16;

bool Near(float a, float b) { return Abs(a - b) < SAME_REPORT_TOLERANCE; }

}  // namespace

bool PitIntention::operator==(const PitIntention& other) const {
  if (intent != other.intent) return false;
  if (intent != P_PITTING) return true;
  return fuel == other.fuel && tires == other.tires && damage == other.damage &&
         pit_idx == other.pit_idx && Near(stop_seconds, other.stop_seconds);
}

bool PitStatus::IsEntering() const {
  BG_ASSERT(status != S_INVALID);
  return status == S_ENTER_PIT;
}

// Two leaving statuses are the same whatever their speeds.
bool PitStatus::operator==(const PitStatus& other) const {
  if (status != other.status) return false;
  return status != S_ENTER_PIT || Near(speed, other.speed);
}

MayhemReport MayhemReport::AtSegment(int16_t seg) {
  MayhemReport report;
  report.delay_ticks = 0;
  report.type = AT_SEGMENT;
  report.seg = seg;
  return report;
}

MayhemReport MayhemReport::Delayed(int32_t delay_ticks) {
  BG_ASSERT(delay_ticks > 0);
  MayhemReport report;
  report.type = DELAYED;
  report.delay_ticks = delay_ticks;
  return report;
}

bool MayhemReport::operator==(const MayhemReport& other) const {
  if (type != other.type) return false;
  switch (type) {
    case AT_SEGMENT:
      return seg == other.seg;
    case DELAYED:
      return delay_ticks == other.delay_ticks;
  }
  BG_ASSERT_TEXT(false, "0");
  return false;
}

bool OfficialEvent::operator==(const OfficialEvent& other) const {
  if (seq != other.seq || round != other.round || car != other.car || !(time == other.time) ||
      type != other.type) {
    return false;
  }
  switch (type) {
    case OE_SEGMENT_CROSS:
      return lap_segment == other.lap_segment;
    case OE_PIT_INTENTION:
      return pit_intention == other.pit_intention;
    case OE_PIT_STATUS:
      return pit_status == other.pit_status;
    case OE_MAYHEM:
      return mayhem == other.mayhem;
    case OE_READY_TO_SYF:
      return ready_to_syf == other.ready_to_syf;
    default:
      return true;
  }
}

bool IsRoundABeforeB(uint8_t a, uint8_t b) {
  return a != b && static_cast<uint8_t>(b - a) < ROUNDS_AHEAD;
}

uint8_t NextRoundNumber(uint8_t r) {
  const uint8_t next = static_cast<uint8_t>(r + 1);   // 255 wraps to 0 here
  return next == ROUND_DISCONNECTED ? 0 : next;
}

OfficialEvent MakeDisconnectedEvent(int car, int tick) {
  OfficialEvent event;
  event.seq = SEQ_NONE;
  event.round = ROUND_DISCONNECTED;
  event.car = ExactCast<int8_t>(car);
  event.time = FixedPointTime::FromTick(tick, 0.0f);
  event.type = OE_DISCONNECTED;
  return event;
}

char* FixedPointTimeToText(char (&buffer)[TIME_TEXT_SIZE], FixedPointTime time) {
  StringNPrintf(buffer, sizeof buffer, "%5.5d.%3.3d", time.GetTicks(),
                time.GetRaw() & (FixedPointTime::SUB_TICKS - 1));
  return buffer;
}

const char* PitStatusText(const PitStatus& status) {
  return status.IsEntering() ? "enter-pit" : "leave-pit";
}

// Also used for events received from other players, whatever their fields hold: a text that
// does not fit is cut, never fatal.
char* OfficialEventToText(char* buffer, int size, const OfficialEvent& event) {
  constexpr int HEADER_SIZE = 48;   // room for any field values, a negative time included
  char header[HEADER_SIZE];
  std::snprintf(header, sizeof header, "c%2.2d:r%2.2d:s%4.4d:t%5.5d.%3.3d: ", event.car,
                event.round, event.seq, event.time.GetTicks(),
                event.time.GetRaw() & (FixedPointTime::SUB_TICKS - 1));
  switch (event.type) {
    case OE_SEGMENT_CROSS:
      std::snprintf(buffer, SizeFromInt(size), "%s: l%3.3d.s%d", header, event.lap_segment.lap,
                    event.lap_segment.seg);
      break;
    case OE_PIT_INTENTION:
      std::snprintf(buffer, SizeFromInt(size), "%s: pit-intent: i%d", header,
                    event.pit_intention.intent);
      break;
    case OE_PIT_STATUS:
      std::snprintf(buffer, SizeFromInt(size), "%s: %s @ %.0f", header,
                    PitStatusText(event.pit_status), static_cast<double>(event.pit_status.speed));
      break;
    case OE_DNF: std::snprintf(buffer, SizeFromInt(size), "%s: DNF", header); break;
    case OE_MAYHEM: std::snprintf(buffer, SizeFromInt(size), "%s: mayhem", header); break;
    case OE_READY_TO_SYF:
      std::snprintf(buffer, SizeFromInt(size), "%s: ready_to_syf: state=%d", header,
                    event.ready_to_syf.state);
      break;
    case OE_DISCONNECTED:
      std::snprintf(buffer, SizeFromInt(size), "%s: DISCONNECTED", header);
      break;
    case OE_NOP: std::snprintf(buffer, SizeFromInt(size), "%s: nop", header); break;
    case OE_INVALID: std::snprintf(buffer, SizeFromInt(size), "%s: invalid", header); break;
    default: std::snprintf(buffer, SizeFromInt(size), "%s", "<unknown>"); break;
  }
  return buffer;
}
