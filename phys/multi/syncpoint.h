// Sync points and the physics-tick error: the host asks for a sync point with a value of its
// choosing, the request rides in the trailer of the outgoing packets, the host's reply brings
// the agreed value; once the host reports the agreed moment, every time reply of its
// millisecond clock gives one sample of how far this machine's tick has drifted. Owned by the
// multiplayer layer (created by MultiBegin, deleted by MultiEnd); read by the packet builder
// and the receive path.
#pragma once

#include <cstdint>

#include "core/rstream.h"
#include "host/abi/phys_abi.h"

// Bytes of a request in the trailer and of a reply's payload after its clock value.
constexpr int SYNC_REQUEST_BYTES = 6;        // 1, id, value
constexpr int SYNC_REPLY_BYTES = 4 + 1 + 4;  // t1, id, agreed value
constexpr int TICK_ERROR_WINDOW = 60;

class SyncPoint {
 public:
  // A new request: the id increases by one (wrapping at 255) and is returned.
  int RequestNewSyncPoint(uint32_t value);
  // The request in the trailer: 0 when none is pending, else 1, the id and the value.
  void WriteRequest(ByteWriter& ws) const;
  // A reply: id and agreed value (the caller checked that both bytes are there).
  void OnReply(ByteReader& rs);
  bool HasData() const { return m_state == HAS_DATA; }
  MultiSyncData GetData() const;

 private:
  enum : int { NONE = 0, REQUESTED = 1, HAS_DATA = 2 };
  int m_state = NONE;
  uint8_t m_sync_id = 0;
  uint32_t m_data = 0;    // the agreed value (host clock, ms)
  uint32_t m_value = 0;   // the value of the pending request
};

// The running average of (ticks since the sync point) - (host clock ticks since it).
class TickErrorAverager {
 public:
  // The host reports that the agreed moment is now.
  void NotifySyncPointOccurred(uint8_t sync_id, int tick);
  // One clock reply of the sync point `sync_id`, `elapsed` host ticks after it.
  void AddReply(uint8_t sync_id, int elapsed, int tick);
  // The average once 60 samples are in (and the window starts over), else 0.
  int TakeAverage();

 private:
  enum : int { IDLE = 0, ARMED = 1, SAMPLING = 2 };
  void AddSample(int32_t x);

  int64_t m_sum = 0;   // a peer's clock can put each sample near 2^28 ticks
  int32_t m_cnt = 0;
  int32_t m_sync_tick = 0;
  uint8_t m_sync_id = 0;
  int m_state = IDLE;
};

// Host milliseconds t0..t1 as whole ticks, truncated (59.94 ticks per second).
int MultiMsecToTicks(uint32_t t0_msec, uint32_t t1_msec);
