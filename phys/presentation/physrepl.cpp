#include "presentation/physrepl.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "sim/physics.h"

namespace {

// The recording of one race.
struct ReplayPacketQueue {
  bool m_is_sealed = false;
  int m_newest_tick = -1;   // tick of the newest frame; -1 while there is none
};

// The events queued for the next frame, with a guard word right behind them.
constexpr uint32_t EVENT_DONUT = 0;
constexpr int REPLAY_EVENT_BUDGET = REPLAY_EVENT_BUFFER_SIZE - 1;   // the separator always fits
struct PendingEvents {
  uint8_t buf[REPLAY_EVENT_BUFFER_SIZE];
  uint32_t donut;
  int size;
};

ReplayPacketQueue* g_queue = nullptr;
PendingEvents g_event = {{}, EVENT_DONUT, 0};
ReplayEventHook g_event_hooks[REV_MAX] = {};
bool g_replay_play_mode = false;
ReplayDirection g_replay_direction = REPLAY_LIVE;

}  // namespace

void PhysReplayBegin() {
  BG_ASSERT_TEXT(g_queue == nullptr, "g_queue == NULL");
  for (ReplayEventHook& hook : g_event_hooks) hook = nullptr;
  g_event.size = 0;
  g_event.donut = EVENT_DONUT;
  g_replay_play_mode = false;
  g_replay_direction = REPLAY_LIVE;
}

void PhysReplayAllocate() {
  g_queue = new ("ReplayPacketQueue::recording", NewTag{}) ReplayPacketQueue;
}

void PhysReplayRestart() {
  BG_ASSERT(g_queue);
  g_queue->m_newest_tick = -1;
  g_replay_play_mode = false;
}

void PhysReplaySeal() {
  BG_ASSERT_TEXT(g_queue != nullptr, "g_queue != NULL");
  g_queue->m_is_sealed = true;
}

void PhysReplayEnd() {
  if (g_queue != nullptr) BGDelete(g_queue);
  g_queue = nullptr;
}

void PhysReplayNotifyPhobCreated(PhobRoot* phob) { (void)phob; }

void PhysReplayRecordFrame(PhobRoot** list, int count) {
  (void)list;
  (void)count;
  BG_ASSERT_TEXT(g_queue != nullptr, "g_queue != NULL");
  const int tick = PhysicsGetTick();
  const bool due = g_queue->m_newest_tick < 0 || tick - g_queue->m_newest_tick >= TICKS_PER_REPLAY_PACKET;
  if (!due) return;
  g_queue->m_newest_tick = tick;
  // The frame takes the pending events with it.
  g_event.size = 0;
}

void PhysReplayPlayFrame(PhobRoot** list, int count) {
  (void)list;
  (void)count;
}

bool PhysReplayPlayMode() { return g_replay_play_mode; }

ReplayDirection PhysReplayGetDirection() { return g_replay_direction; }

void PhysReplayQueueEvent(int type, const void* payload, int size) {
  BG_ASSERT(!PhysReplayPlayMode());
  if (g_event.size + size + 1 <= REPLAY_EVENT_BUDGET) {
    g_event.buf[g_event.size] = static_cast<uint8_t>(type);
    if (size > 0) MemCopy(&g_event.buf[g_event.size + 1], payload, static_cast<uint64_t>(size));
    g_event.size += size + 1;
  }
  BG_ASSERT(g_event.donut == EVENT_DONUT);
}

int PhysReplayInstallEventHook(int e, ReplayEventHook f) {
  BG_ASSERT(f);
  BG_ASSERT(e < REV_MAX && e >= 0);
  BGAssertMsg(g_event_hooks[e] == nullptr, "Varnel is too lazy to implement multiple hooks");
  g_event_hooks[e] = f;
  return e;
}

int PhysReplayRemoveEventHook(ReplayEventHook f) {
  BG_ASSERT(f);
  for (int e = 0; e < REV_MAX; ++e) {
    if (g_event_hooks[e] == f) {
      g_event_hooks[e] = nullptr;
      return e;
    }
  }
  return REV_MAX;
}
