#include "multi/syncpoint.h"

#include "core/bglog.h"

namespace {

constexpr float TICKS_PER_MSEC = 0.05994f;
constexpr uint8_t NO_REQUEST = 0;
constexpr uint8_t REQUEST_FOLLOWS = 1;

}  // namespace

int SyncPoint::RequestNewSyncPoint(uint32_t value) {
  m_state = REQUESTED;
  ++m_sync_id;
  m_value = value;
  m_data = 0;
  return m_sync_id;
}

void SyncPoint::WriteRequest(ByteWriter& ws) const {
  if (m_state != REQUESTED) {
    ws.WriteU8(NO_REQUEST);
    return;
  }
  ws.WriteU8(REQUEST_FOLLOWS);
  ws.WriteU8(m_sync_id);
  ws.Write(m_value);
}

void SyncPoint::OnReply(ByteReader& rs) {
  const uint8_t id = rs.ReadU8();
  const uint32_t value = rs.ReadU32();
  if (m_state != REQUESTED || id != m_sync_id) return;
  m_state = HAS_DATA;
  m_data = value;
}

MultiSyncData SyncPoint::GetData() const {
  BG_ASSERT(HasData());
  return MultiSyncData{m_sync_id, m_data};
}

void TickErrorAverager::NotifySyncPointOccurred(uint8_t sync_id, int tick) {
  m_sync_tick = tick;
  m_sync_id = sync_id;
  m_state = ARMED;
}

void TickErrorAverager::AddReply(uint8_t sync_id, int elapsed, int tick) {
  switch (m_state) {
    case IDLE: return;
    case ARMED:
      // The first reply after the sync point only starts the window.
      m_sum = 0;
      m_cnt = 0;
      m_state = SAMPLING;
      return;
    case SAMPLING:
      if (sync_id != m_sync_id) {
        m_state = IDLE;
        return;
      }
      AddSample((tick - m_sync_tick) - elapsed);
      return;
    default: BG_ASSERT(0);
  }
}

void TickErrorAverager::AddSample(int32_t x) {
  if (m_cnt < TICK_ERROR_WINDOW) {
    m_sum += x;
    ++m_cnt;
    return;
  }
  m_sum = m_sum + x - m_sum / m_cnt;
}

int TickErrorAverager::TakeAverage() {
  if (m_state != SAMPLING || m_cnt != TICK_ERROR_WINDOW) return 0;
  BG_ASSERT(m_cnt > 0);
  const int average = static_cast<int>(m_sum / m_cnt);
  m_sum = 0;
  m_cnt = 0;
  return average;
}

int MultiMsecToTicks(uint32_t t0_msec, uint32_t t1_msec) {
  BG_ASSERT(t1_msec >= t0_msec);
  return static_cast<int>(static_cast<float>(t1_msec - t0_msec) * TICKS_PER_MSEC);
}
