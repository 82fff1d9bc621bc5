#include "multi/multi.h"

#include <cstring>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bstream.h"
#include "core/exportutil.h"
#include "core/rstream.h"
#include "multi/ndriver.h"
#include "multi/packet.h"
#include "multi/syncpoint.h"
#include "race/oeg-multi.h"
#include "sim/physics.h"
#include "sim/phystask.h"

namespace {

constexpr uint32_t WIRE_VERSION = 3;
constexpr int NEVER_SENT_TICK = -999;
constexpr int FULL_PACKET_TICKS = 2;
constexpr uint64_t MAX_TRAILER_BYTES = 255;
constexpr int SANITY_BYTES = 16;
constexpr uint16_t SANITY_COOKIE = 255;
constexpr int DEPARTURE_BYTES = 3;   // after the 0xFF: endpoint, tick low 16 bits

PacketEncoder* g_enc = nullptr;
PacketDecoder* g_dec = nullptr;
TickErrorAverager* g_clocksmash = nullptr;
SyncPoint* g_syncpoint = nullptr;
IMultiReliableClient* g_mrc = nullptr;
int g_last_send_tick = NEVER_SENT_TICK;
int g_send_calls = 0;

bool any_cars_have_been_created() { return FindCar(0) != nullptr; }

void MultiSanityTest() {
  uint8_t bytes[SANITY_BYTES];
  WriteStream ws(bytes, sizeof bytes);
  ws.WriteBits(SANITY_COOKIE, 16, "multi:sanity_test");
  ws.Length();
  ReadStream rs(bytes, sizeof bytes);
  BG_ASSERT_TEXT(rs.Read<uint16_t>() == SANITY_COOKIE, "rs.Read<uint16>() == cookie");
}

bool IsPractice() { return PhysicsGetRaceMode() == RM_PRACTICE; }

void MultiWriteCarData(WriteStream& ws, bool full) {
  ws.WriteCounter16(static_cast<uint32_t>(PhysicsGetTick()));
  const bool practice = IsPractice();
  ws.WriteBool(practice);
  if (practice) return;
  ws.WriteBits(WIRE_VERSION, 4, "WIRE_VERSION");
  ws.WriteCounter3(static_cast<uint32_t>(PhysTaskGetRestartCount()));
  ws.WriteBool(full);
  g_enc->Write(PhysicsGetTick(), ws, g_mrc, full);
}

int BuildPacket(MultiPacket* packet) {
  BG_ASSERT(g_enc != NULL);
  ++g_send_calls;
  const int now = PhysicsGetTick();
  const bool full = now < g_last_send_tick || now >= g_last_send_tick + FULL_PACKET_TICKS;
  if (!full && g_send_calls < 2) return 0;
  g_send_calls = 0;
  g_last_send_tick = now;
  // Sending is for multiplayer races only: the client fills the affirmations and the section.
  BG_ASSERT(g_mrc != NULL);
  WriteStream ws(packet->bytes, MULTI_PACKET_BODY_BYTES);
  MultiWriteCarData(ws, full);
  uint64_t length = ws.Length();
  // The trailer's length must fit its byte: the reliable section takes fewer messages rather
  // than overrun it.
  const uint64_t room = MULTI_PACKET_BODY_BYTES - length;
  ByteWriter trailer(packet->bytes + length, room < MAX_TRAILER_BYTES ? room : MAX_TRAILER_BYTES);
  g_syncpoint->WriteRequest(trailer);
  g_mrc->IMRC_WriteReliableSection(trailer);
  BG_ASSERT_TEXT(trailer.Count() <= MAX_TRAILER_BYTES, "ws.Length() <= 255");
  length += trailer.Count();
  packet->bytes[length] = static_cast<uint8_t>(trailer.Count());
  packet->length = static_cast<uint32_t>(length + 1);
  return 1;
}

// A sync-point reply: the host's clock, then the id and the agreed value.
bool MultiSyncReply(ByteReader& rs) {
  if (rs.Remaining() < SYNC_REPLY_BYTES) return false;
  if (g_syncpoint == nullptr) return true;   // no race: nothing asked for
  const uint32_t t1 = rs.ReadU32();
  g_syncpoint->OnReply(rs);
  if (!g_syncpoint->HasData()) return true;
  const MultiSyncData data = g_syncpoint->GetData();
  // A reply older than the agreed moment says nothing of the time since.
  if (t1 >= data.data)
    g_clocksmash->AddReply(static_cast<uint8_t>(data.sync_id), MultiMsecToTicks(data.data, t1),
                           PhysicsGetTick());
  return true;
}

void MultiReadReliable(ByteReader& rs) {
  if (g_mrc != nullptr) g_mrc->IMRC_ReadReliableSection(rs, &MultiOnUnrecognizedReliable);
}

// One sub-packet; false when it is refused. Its payload lies within the buffer.
bool ReceiveSubPacket(uint8_t type, const uint8_t* payload, uint32_t length) {
  ByteReader rs(payload, length);
  switch (type) {
    case MULTI_SUBPACKET_RELIABLE: MultiReadReliable(rs); return true;
    case MULTI_SUBPACKET_SYNC_REPLY: return MultiSyncReply(rs);
    case MULTI_SUBPACKET_IGNORED: return length >= sizeof(uint32_t);
    case 251:
    case 254:
    case 255: BGLog("multi: unexpected subpacket type [%2.2x]", type); return false;
    default: return MultiReceiveCarData(type, payload, static_cast<int>(length));
  }
}

constexpr uint8_t LONG_LENGTH_BIT = 0x80;

int ReceivePacket(const uint8_t* buffer, MultiSyncData* sync) {
  uint32_t total = 0;
  std::memcpy(&total, buffer, sizeof total);
  const uint8_t* at = buffer + sizeof total;
  const uint8_t* end = at + total;
  while (at < end) {
    // Every header byte and every payload is checked against the buffer's end: a sub-packet
    // that runs past it is refused, not read.
    if (end - at < 2) return MULTI_RECEIVE_REFUSED;
    const uint8_t type = at[0];
    uint32_t length = at[1];
    at += 2;
    if (length & LONG_LENGTH_BIT) {
      if (at == end) return MULTI_RECEIVE_REFUSED;
      length = ((length & 0x7Fu) << 8) | *at++;
    }
    if (length > static_cast<uint32_t>(end - at)) {
      BGLog("multi: subpacket [%2.2x] of %u bytes runs past the buffer", type, length);
      return MULTI_RECEIVE_REFUSED;
    }
    if (!ReceiveSubPacket(type, at, length)) return MULTI_RECEIVE_REFUSED;
    at += length;
  }
  if (g_mrc != nullptr && g_mrc->IMRC_HasOverflowed()) return MULTI_RECEIVE_OVERFLOWED;
  *sync = g_syncpoint != nullptr && g_syncpoint->HasData() ? g_syncpoint->GetData()
                                                           : MultiSyncData{-1, 0};
  return MULTI_RECEIVE_ACCEPTED;
}

}  // namespace

void MultiBegin() {
  MultiSanityTest();
  BG_ASSERT(any_cars_have_been_created());
  g_enc = new ("pkenc", NewTag{}) PacketEncoder();
  g_dec = new ("pkdec", NewTag{}) PacketDecoder();
  g_clocksmash = new ("clocksmash", NewTag{}) TickErrorAverager();
  g_syncpoint = new ("syncpoint", NewTag{}) SyncPoint();
  g_last_send_tick = NEVER_SENT_TICK;
  g_send_calls = 0;
}

void MultiRestart() {
  if (g_dec != nullptr) g_dec->ParkIfGone();
}

void MultiEnd() {
  SafeDelete(g_clocksmash);
  SafeDelete(g_dec);
  SafeDelete(g_enc);
  SafeDelete(g_syncpoint);
}

LocalCar* MultiCreateNetCar() { return NetDriverCreateCar(); }

bool MultiIsMultiplayer() {
  return PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND] == SESSION_KIND_MULTIPLAYER;
}

bool is_legal_mpidx(int mpidx) {
  (void)mpidx;
  return true;
}

void MultiSetReliableClient(IMultiReliableClient* client) { g_mrc = client; }

IMultiReliableClient* MultiGetReliableClient() { return g_mrc; }

bool MultiReceiveCarData(int mpidx, const uint8_t* data, int length) {
  // Car data of a player without cars here, or of one who has left, is nobody's to read.
  EndpointDecoder* endpoint = g_dec != nullptr ? g_dec->Find(mpidx) : nullptr;
  if (endpoint == nullptr || !endpoint->IsConnected()) return true;
  // Without the multiplayer shim there is no one to hand the affirmations to.
  if (g_mrc == nullptr) return true;
  ReadStream rs(data, static_cast<uint64_t>(length));
  constexpr uint64_t HEADER_BITS = 16 + 1;
  if (rs.BitsLeft() < HEADER_BITS) return false;
  const int packet_tick =
      static_cast<int>(rs.ReadCounter16(static_cast<uint32_t>(PhysicsGetTick())));
  if (rs.ReadBool()) return true;   // the sender is in practice
  if (rs.BitsLeft() < 4 + 3 + 1) return false;
  if (rs.ReadBits(4) != WIRE_VERSION) return false;
  if (IsPractice()) return true;
  const uint32_t restarts = static_cast<uint32_t>(PhysTaskGetRestartCount());
  if (rs.ReadCounter3(restarts) != restarts) return true;   // another start of the race
  const bool full = rs.ReadBool();
  return endpoint->Read(rs, packet_tick, g_mrc, full);
}

void MultiOnUnrecognizedReliable(const uint8_t* data, int length) {
  if (length < DEPARTURE_BYTES) {
    BGLog("multi: reliable message of %d bytes dropped", length + 1);
    return;
  }
  ByteReader rs(data, static_cast<size_t>(length));
  const int mpidx = rs.ReadU8();
  const int tick = static_cast<int>(
      UnwrapCounter16(rs.ReadU16(), static_cast<uint32_t>(PhysicsGetTick())));
  if (g_dec == nullptr || g_mrc == nullptr) return;
  // A departure of a player who has no cars here names no one to park.
  if (!g_dec->DisconnectEndpoint(mpidx, tick, g_mrc))
    BGLog("multi: departure of unknown endpoint %d dropped", mpidx);
}

// ---- Exports ----

PHYS_EXPORT int MultiSendPacket(MultiPacket* packet) {
  return GuardedExport(0, [&] {
    BG_ASSERT(packet != NULL);
    return BuildPacket(packet);
  });
}

PHYS_EXPORT int MultiReceivePacket(const void* buffer, MultiSyncData* sync) {
  return GuardedExport(static_cast<int>(MULTI_RECEIVE_FAILED), [&] {
    BG_ASSERT(buffer != NULL);
    BG_ASSERT(sync != NULL);
    return ReceivePacket(static_cast<const uint8_t*>(buffer), sync);
  });
}

PHYS_EXPORT int MultiRequestNewSyncPoint(uint32_t value) {
  return GuardedExport(-1, [&] {
    BG_ASSERT(g_syncpoint != NULL);
    return g_syncpoint->RequestNewSyncPoint(value);
  });
}

PHYS_EXPORT void MultiNotifySyncPoint(int sync_id) {
  GuardedExport([&] {
    BG_ASSERT(g_syncpoint != NULL);
    BG_ASSERT_TEXT(sync_id >= 0, "s >= 0");
    BG_ASSERT_TEXT((static_cast<unsigned>(sync_id) & ~0xFFu) == 0, "(UT(s)&mask) == 0");
    BG_ASSERT(g_syncpoint->HasData());
    BG_ASSERT(sync_id == g_syncpoint->GetData().sync_id);
    g_clocksmash->NotifySyncPointOccurred(static_cast<uint8_t>(sync_id), PhysicsGetTick());
  });
}

PHYS_EXPORT int MultiGetPhysicsTickError(void) {
  return GuardedExport(0, [] { return g_clocksmash != nullptr ? g_clocksmash->TakeAverage() : 0; });
}

PHYS_EXPORT void MultiNotifyDisconnection(void) {
  GuardedExport([] {
    BG_ASSERT(g_dec != NULL);
    BG_ASSERT(g_mrc != NULL);
    g_dec->DisconnectAll(PhysicsGetTick(), g_mrc);
  });
}

PHYS_EXPORT bool MultiIsEveryoneElseDisconnected(void) {
  return GuardedExport(true, [] { return g_dec != nullptr && g_dec->GetCount() == 0; });
}
