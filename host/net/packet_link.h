// The host's side of the multiplayer connection, standing in for a game's transport in one
// process: it splits the packets a library built into their car data, sync-point request and
// reliable section, carries them one way with a delay, answers sync-point requests with the
// agreed value, announces a departed player in the reliable stream, and builds the buffers of
// sub-packets a library receives. The tests drive it tick by tick.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

// A sent packet as the host's side reads it.
struct SentPacket {
  int tick = 0;                    // the host's tick when it was sent
  std::vector<uint8_t> car_data;
  bool sync_requested = false;
  uint8_t sync_id = 0;
  uint32_t sync_value = 0;
  std::vector<uint8_t> reliable;   // the reliable section and its acknowledgement
};

// False when the packet's trailer does not fit its length.
bool SplitSentPacket(const MultiPacket& packet, SentPacket* out);

// A receive buffer: the 32-bit length, then sub-packets back to back.
class ReceiveBuffer {
 public:
  ReceiveBuffer() { Clear(); }
  void Clear();
  // One sub-packet of any type; a payload of 128 bytes or more takes a two-byte length.
  void Add(uint8_t type, const std::vector<uint8_t>& payload);
  void AddCarData(int mpidx, const std::vector<uint8_t>& car_data) {
    Add(static_cast<uint8_t>(mpidx), car_data);
  }
  void AddReliable(const std::vector<uint8_t>& section) { Add(MULTI_SUBPACKET_RELIABLE, section); }
  void AddSyncReply(uint32_t clock_msec, uint8_t sync_id, uint32_t agreed);
  // Bytes as they are, after the sub-packets so far: for malformed buffers.
  void AddRaw(const std::vector<uint8_t>& bytes);
  bool IsEmpty() const { return m_bytes.size() == sizeof(uint32_t); }
  const void* Data() const { return m_bytes.data(); }

 private:
  void SetLength();
  std::vector<uint8_t> m_bytes;
};

// One direction of the connection: what the sender's library builds reaches the receiver's
// library `delay` ticks later, its car data typed with the sender's endpoint index.
class PacketLink {
 public:
  PacketLink(int sender_mpidx, int delay_ticks) : m_sender(sender_mpidx), m_delay(delay_ticks) {}

  // Queues a packet the sender built at `tick`; false when it cannot be split.
  bool Send(const MultiPacket& packet, int tick);
  // Every packet due at `tick` into the buffer: car data and reliable section.
  void DeliverDue(int tick, ReceiveBuffer& out);
  // The last sync-point request seen, which the host's side agrees as it stands.
  bool HasSyncRequest() const { return m_sync_requested; }
  uint8_t SyncId() const { return m_sync_id; }
  uint32_t SyncValue() const { return m_sync_value; }
  // The sender has left: its departure, numbered after its last reliable message forwarded.
  void AnnounceDeparture(int tick, ReceiveBuffer& out);
  size_t Waiting() const { return m_queue.size(); }
  // For a sender whose receiver runs later in the same process: the acknowledgement that a
  // receiver of every message queued so far would send back, as a reliable sub-packet with no
  // message of its own.
  void AcknowledgeQueued(ReceiveBuffer& to_sender) const;

 private:
  // The highest message number of a section (the one given when it holds none), and the
  // acknowledgement after its messages.
  static uint8_t LastSeq(const std::vector<uint8_t>& section, uint8_t seq, uint8_t* ack);

  int m_sender;
  int m_delay;
  std::deque<SentPacket> m_queue;
  uint8_t m_last_seq = 0;   // the highest message number forwarded
  uint8_t m_queued_seq = 0; // the highest message number queued
  uint8_t m_last_ack = 0;   // the sender's last acknowledgement forwarded
  bool m_sync_requested = false;
  uint8_t m_sync_id = 0;
  uint32_t m_sync_value = 0;
};

}  // namespace host
