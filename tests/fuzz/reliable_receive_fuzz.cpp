// libFuzzer target over what the library reads from other players: the official-event decoder,
// the reliable stream's reader, and the multiplayer shim's receive path into a real merger,
// driven by a script of operations taken from the input. Nothing a peer sends may end in the
// fatal path: a failed assertion or panic here aborts, and the fuzzer reports it with the last
// log lines.
//
//   fuzz input: [op][length][payload ...] repeated; see Run below.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bgmem.h"
#include "core/bstream.h"
#include "core/exportutil.h"
#include "core/rstream.h"
#include "multi/multi.h"
#include "race/event-encoding.h"
#include "race/oeg-multi.h"
#include "race/rd.h"
#include "race/result-stream.h"

namespace {

constexpr int CARS = 4;            // car 0 is this machine's, 1 .. 3 another player's
constexpr int SEGMENTS = 8;
constexpr uint8_t FIRST_ROUND = 253;
constexpr uint64_t HEAP_BYTES = 8ull << 20;
// Events this machine's car flushes in a round: well below what its stream holds while the
// other cars hold official time (a player who stops sending holds it until he is announced gone).
constexpr uint16_t LOCAL_EVENTS_PER_ROUND = 200;

// The last log lines, for the report of a failure.
constexpr int KEPT_LINES = 16;
std::string g_lines[KEPT_LINES];
int g_next_line = 0;
void KeepLine(const char* text) {
  g_lines[g_next_line] = text;
  g_next_line = (g_next_line + 1) % KEPT_LINES;
}
void NoAbnormalTermination() {}

bool IsRemote(int car) { return car != 0; }

class Director : public IOfficialEventListener {
 public:
  TickResult OnTick(int tick) override {
    return tick == stop_at ? TickResult::StopAt(tick) : TickResult::Continue();
  }
  void OnEvent(const OfficialEvent&) override {}
  void OnStopTime(int) override {}
  int stop_at = -1;
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  static LOGCallbacks log{sizeof(LOGCallbacks), BG_CALLBACKS_VERSION, &KeepLine,
                          &NoAbnormalTermination};
  InstallCallbacks_LOG(&log);
  static unsigned char* block = static_cast<unsigned char*>(std::aligned_alloc(64, HEAP_BYTES));
  GuardedExport([] { BGMemInit(block, HEAP_BYTES); });
}

[[noreturn]] void ReportFailure() {
  std::fprintf(stderr, "the library failed; its last log lines:\n");
  for (int i = 0; i < KEPT_LINES; ++i)
    std::fputs(g_lines[(g_next_line + i) % KEPT_LINES].c_str(), stderr);
  std::abort();
}

// One message in a section, numbered as the reader expects next; the acknowledgement after it.
void SendMessage(IMultiReliableClient* client, const uint8_t* data, uint64_t length, uint8_t& seq) {
  uint8_t section[RS::MESSAGE_BYTES + 5];
  ByteWriter ws(section, sizeof section);
  ws.WriteU8(RS::SECTION_MESSAGE_FOLLOWS);
  ws.WriteU8(++seq);
  ws.WriteU8(static_cast<uint8_t>(length));
  ws.Write(data, length);
  ws.WriteU8(RS::SECTION_END);
  ws.WriteU8(0);
  ByteReader rs(section, ws.Count());
  client->IMRC_ReadReliableSection(rs, [](const uint8_t*, int) {});
}

// One race of the chain with the multiplayer shim, played from the input.
void Run(const uint8_t* data, size_t size) {
  // The decoder and the reader alone, over the whole input.
  {
    ReadStream bits(data, size);
    OfficialEvent event;
    OfficialEventDecode(bits, &event);
    RS::Reader reader;
    ByteReader bytes(data, size);
    reader.ReadSection(bytes);
    while (RS::Message* m = reader.Receive()) reader.Release(m);
  }

  RemoteCarRules rules;
  rules.scoring_segments = SEGMENTS;
  rules.is_remote_car = &IsRemote;
  OfficialEventChainShims shims;
  shims.multiplayer = &rules;
  IOfficialEventGenerator* chain = MakeOfficialEventChain(CARS, FIRST_ROUND, shims);
  IMultiReliableClient* client = MultiGetReliableClient();
  Director director;
  uint8_t round = FIRST_ROUND;
  uint16_t local_seq = 0;
  uint8_t peer_seq = 0;   // the last number of the peer's messages built here
  uint16_t peer_car_seq[CARS + 1] = {};   // the last event number built here for each car
  int tick = 0;
  chain->Reset(round = NextRoundNumber(round));
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    const uint8_t* payload = data + at;
    at += length;
    switch (op % 8) {
      case 0: {   // any bytes as a reliable section and the acknowledgement after it
        ByteReader rs(payload, length);
        client->IMRC_ReadReliableSection(rs, [](const uint8_t*, int) {});
        break;
      }
      case 1: {   // one car's part of a packet's car data
        if (length == 0) break;
        ReadStream rs(payload + 1, length - 1);
        client->IMRC_DecodeAffirmation(tick, payload[0] % CARS, rs);
        break;
      }
      case 2: {   // the end of a tick: this machine's car flushes, the director takes its turn
        ++tick;
        if (local_seq == 0 ||
            (length > 0 && payload[0] % 4 == 0 && local_seq < LOCAL_EVENTS_PER_ROUND)) {
          OfficialEvent e;
          e.car = 0;
          e.round = round;
          e.seq = ++local_seq;
          e.type = local_seq == 1 ? OE_NOP : OE_SEGMENT_CROSS;
          e.time = FixedPointTime::FromTick(local_seq == 1 ? 0 : tick, 0.0f);
          e.lap_segment = LapSegment{static_cast<uint16_t>(local_seq / SEGMENTS),
                                     static_cast<int16_t>(local_seq % SEGMENTS)};
          chain->NewEvent(e);
        }
        chain->NewAffirmation(Affirmation{0, local_seq, tick});
        uint8_t packet[64];
        ByteWriter ws(packet, sizeof packet);
        client->IMRC_WriteReliableSection(ws);
        chain->Generate(&director);
        break;
      }
      case 3:   // a departure, as the packet layer reports it
        client->IMRC_NotifyOwnerDisconnected(length >= 2 ? payload[0] | payload[1] << 8 : tick,
                                             length >= 3 ? payload[2] % (CARS + 2) : 1);
        break;
      case 4:   // the director stops official time ahead, or lets it run again
        if (length > 0) director.stop_at = tick + payload[0] % 16;
        chain->ResumeTime();
        break;
      case 5:   // a new round at this tick (a skip), or a race reset
        round = NextRoundNumber(round);
        local_seq = 0;
        if (length > 0 && payload[0] % 2 == 0) {
          chain->Reset(round);
          tick = 0;
        } else {
          chain->NewRound(tick, round);
        }
        director.stop_at = -1;
        chain->ResumeTime();
        break;
      case 6:   // a message in the next section the reader expects: any bytes as an event
        SendMessage(client, payload, length > RS::MESSAGE_BYTES ? RS::MESSAGE_BYTES : length,
                    peer_seq);
        break;
      case 7: {   // an event a player could nearly have sent: fields near the race's, encoded
        if (length < 6) break;
        OfficialEvent e;
        e.car = static_cast<int8_t>(payload[0] % (CARS + 1));
        // Mostly this round and the car's next number, now and then a round either side or a
        // number again from 1.
        e.round = static_cast<uint8_t>(payload[1] % 4 == 0 ? round + payload[1] % 3 - 1 : round);
        uint16_t& last = peer_car_seq[static_cast<size_t>(e.car)];
        last = payload[2] % 8 == 0 ? 1 : static_cast<uint16_t>(last + 1 + payload[2] % 8 / 7);
        e.seq = last;
        e.type = payload[3] % 8 == OE_DISCONNECTED ? OE_NOP : payload[3] % 8;
        e.time = FixedPointTime::FromRaw((tick + payload[4] % 8 - 2) * 512 + payload[5]);
        e.lap_segment =
            LapSegment{static_cast<uint16_t>(payload[4]), static_cast<int16_t>(payload[5] % 10)};
        if (e.type == OE_PIT_INTENTION)
          e.pit_intention = PitIntention{PitIntention::P_PITTING, 1, 2, 1, 5.0f, 3};
        if (e.type == OE_PIT_STATUS) e.pit_status = PitStatus{PitStatus::S_ENTER_PIT, 12.0f};
        if (e.type == OE_MAYHEM)
          e.mayhem = MayhemReport::AtSegment(static_cast<int16_t>(payload[5] % 10));
        if (e.type == OE_READY_TO_SYF) e.ready_to_syf.state = ReadyToSYF::READY;
        if (e.round == ROUND_DISCONNECTED) e.round = 0;
        uint8_t bytes[ENCODED_EVENT_BYTES];
        WriteStream ws(bytes, sizeof bytes);
        OfficialEventEncode(ws, e);
        SendMessage(client, bytes, ws.Length(), peer_seq);
        break;
      }
      default: break;
    }
  }
  BGDelete(chain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  GuardedExport([&] { Run(data, size); });
  if (BGIsDLLFailed()) ReportFailure();
  return 0;
}
