#include "presentation/physrepl.h"

#include <cstddef>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/exportutil.h"
#include "core/fptime.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "presentation/framepool.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "vehicle/phobroot.h"

namespace {

// The recording of one race.
struct ReplayPacketQueue {
  ~ReplayPacketQueue() { m_pool.Destroy(); }
  bool m_is_sealed = false;   // set at post-race: only a sealed recording plays
  FramePool m_pool;
};

// A frame: a 4-byte header (0), the packets of the dynamic objects, then the events.
constexpr int REPLAY_FRAME_HEADER_SIZE = 4;
// Sizing assumes every racing car, and one more object, writes a car's packet.
constexpr uint64_t REPLAY_SIZING_PACKET_BYTES = 68;
// The sizing log line's figures: frames of about a minute and a second, and slot bytes.
constexpr uint64_t FRAMES_PER_MINUTE = 540;
constexpr uint64_t FRAMES_PER_SECOND = 9;
constexpr uint64_t SLOT_BYTES_REPORTED = 24;
constexpr uint64_t KIB = 1024;

// The events queued for the next frame, with a guard word right behind them.
constexpr uint32_t EVENT_DONUT = 0;
constexpr int REPLAY_EVENT_BUDGET = REPLAY_EVENT_BUFFER_SIZE - 1;   // the separator always fits
struct PendingEvents {
  uint8_t buf[REPLAY_EVENT_BUFFER_SIZE];
  uint32_t donut;
  int size;
};

// A packet size no object reports: the reader did not say what it read.
constexpr size_t MAX_SIZE_T = ~static_cast<size_t>(0);

ReplayPacketQueue* g_queue = nullptr;
PendingEvents g_event = {{}, EVENT_DONUT, 0};
ReplayEventHook g_event_hooks[REV_MAX] = {};
bool g_replay_play_mode = false;
ReplayDirection g_replay_direction = REPLAY_LIVE;
float g_shuttle_accum = 0.0f;   // s of shuttle not yet turned into whole ticks
// The frame whose events playback delivered last: each frame's events once, on landing.
const uint8_t* g_delivered_frame = nullptr;
// A frame is built here and copied once into the ring.
uint8_t g_frame_buffer[MAX_REPLAY_FRAME_SIZE];

void RequireQueue() { BG_ASSERT_TEXT(g_queue != nullptr, "g_queue != NULL"); }

FramePool& Pool() { return g_queue->m_pool; }

bool Playable() { return g_queue != nullptr && g_queue->m_is_sealed && Pool().Count() > 0; }

bool AtEnd(int tick) {
  BG_ASSERT_TEXT(g_queue->m_is_sealed, "m_is_sealed");
  return tick >= PhysReplayLastTick();
}

// A jump lands on a frame the recording holds; with none held, the tick stays where it is.
void JumpTo(int tick) {
  if (Pool().Count() > 0) PhysicsSetTick(tick);
  PhysTaskInvalidateTerrainCookies();
}

// Walks a frame's events from `a` to its separator, each through its type's hook.
void DeliverEvents(const uint8_t* a, const uint8_t* end) {
  int sanity_counter = 0;
  while (a < end && *a < REV_MAX && g_event_hooks[*a] != nullptr) {
    const int length = g_event_hooks[*a](a + 1, g_replay_direction);
    a += 1 + length;
    BG_ASSERT(sanity_counter++ < MAX_SANITY_COUNTER);
  }
  // An event type without a hook cannot be walked past.
  BG_ASSERT_TEXT(a < end && *a == REV_SEPARATOR, "*a == REV_SEPARATOR");
}

// Whole ticks in `seconds` of shuttle, truncated toward zero; a rate far beyond any recording
// counts as the longest one, so the conversion stays defined.
int WholeTicks(float seconds) {
  const float ticks = Clamp(seconds / SECONDS_PER_TICK, -static_cast<float>(MAX_TICK),
                            static_cast<float>(MAX_TICK));
  return static_cast<int>(ticks);
}

}  // namespace

// ---- The module's life ----

void PhysReplayBegin() {
  BG_ASSERT_TEXT(g_queue == nullptr, "g_queue == NULL");
  for (ReplayEventHook& hook : g_event_hooks) hook = nullptr;
  g_event.size = 0;
  g_event.donut = EVENT_DONUT;
  g_replay_play_mode = false;
  g_replay_direction = REPLAY_LIVE;
  g_shuttle_accum = 0.0f;
  g_delivered_frame = nullptr;
}

void PhysReplayAllocate() {
  const uint64_t budget = BGMemReplayBudget();
  const uint64_t per_frame =
      (static_cast<uint64_t>(DeityGetCarCount()) + 1) * REPLAY_SIZING_PACKET_BYTES +
      REPLAY_FRAME_HEADER_SIZE;
  const uint64_t by_budget = budget / per_frame;
  const uint64_t frames = by_budget < MAX_REPLAY_FRAMES ? by_budget : MAX_REPLAY_FRAMES;
  const uint64_t data = frames * per_frame;
  BGLog("replay: Allocing %d:%2.2ds (%dK) frames and %dK data (%dK avail)",
        static_cast<int>(frames / FRAMES_PER_MINUTE),
        static_cast<int>((frames / FRAMES_PER_SECOND) % 60),
        static_cast<int>(frames * SLOT_BYTES_REPORTED / KIB), static_cast<int>(data / KIB),
        static_cast<int>(budget / KIB));
  g_queue = new ("ReplayPacketQueue::recording", NewTag{}) ReplayPacketQueue;
  Pool().Create(static_cast<uint32_t>(frames), data);
}

void PhysReplayRestart() {
  BG_ASSERT(g_queue);
  Pool().Reset();
  g_replay_play_mode = false;
  g_delivered_frame = nullptr;
}

void PhysReplaySeal() {
  RequireQueue();
  g_queue->m_is_sealed = true;
}

void PhysReplayEnd() {
  if (g_queue != nullptr) BGDelete(g_queue);
  g_queue = nullptr;
  g_delivered_frame = nullptr;
}

void PhysReplayNotifyPhobCreated(PhobRoot* phob) { (void)phob; }

bool PhysReplayPlayMode() { return g_replay_play_mode; }

ReplayDirection PhysReplayGetDirection() { return g_replay_direction; }

int PhysReplayFrameCount() { return g_queue != nullptr ? static_cast<int>(Pool().Count()) : 0; }

int PhysReplayFirstTick() {
  RequireQueue();
  return Pool().Slot(Pool().OldestSlot()).mTick;
}

int PhysReplayLastTick() {
  RequireQueue();
  return Pool().Slot(Pool().NewestSlot()).mTick;
}

// ---- Recording ----

void PhysReplayRecordFrame(PhobRoot** list, int count) {
  RequireQueue();
  const int tick = PhysicsGetTick();
  const int newest = PhysReplayLastTick();
  if (newest >= 0 && tick - newest < TICKS_PER_REPLAY_PACKET) return;

  uint8_t* const buf = g_frame_buffer;
  uint8_t* buffer = buf;
  MemSet(buffer, 0, REPLAY_FRAME_HEADER_SIZE);
  buffer += REPLAY_FRAME_HEADER_SIZE;
  for (int i = 0; i < count; ++i) {
    PhobRoot* phob = list[i];
    if (phob == nullptr || !phob->IsDynamic()) continue;
    const size_t written = phob->WriteReplay(buffer);
    const size_t expected = phob->GetReplaySize(buffer);
    if (written != expected) {
      BGPanic("Phob %d (type 0x%X) inconsistently sized replay pkt: %d != %d", i, phob->GetType(),
              static_cast<int>(expected), static_cast<int>(written));
    }
    buffer += written;
    if (buffer - buf >= MAX_REPLAY_PHOBDATA_SIZE)
      BGPanic("too many phobdata frames, increase MAX_REPLAY_PHOBDATA_SIZE");
  }
  BG_ASSERT_TEXT(g_event.size < static_cast<int>(sizeof g_event.buf),
                 "g_event.size < sizeof g_event.buf");
  g_event.buf[g_event.size++] = REV_SEPARATOR;
  MemCopy(buffer, g_event.buf, static_cast<uint64_t>(g_event.size));
  buffer += g_event.size;
  BG_ASSERT_TEXT(static_cast<uintptr_t>(buffer - buf) <= MAX_REPLAY_FRAME_SIZE,
                 "uintptr_t(buffer-buf) <= MAX_REPLAY_FRAME_SIZE");
  Pool().Add(tick, buf, static_cast<uint64_t>(buffer - buf));
  g_event.size = 0;
}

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

// ---- Playback ----

void PhysReplayPlayFrame(PhobRoot** list, int count) {
  if (!Playable()) return;
  const FramePool& pool = Pool();
  const int t = PhysicsGetTick();
  const bool at_end = AtEnd(t);
  const uint32_t slot_a = pool.FindFrame(t);
  const uint32_t slot_b = at_end ? slot_a : pool.Next(slot_a);
  const FrameSlot& frame_a = pool.Slot(slot_a);
  const FrameSlot& frame_b = pool.Slot(slot_b);
  // Frames 6 ticks apart give 0, 1/6 ... 5/6 between them.
  const float f = at_end ? 0.0f
                         : static_cast<float>(t - frame_a.mTick) /
                               static_cast<float>(frame_b.mTick - frame_a.mTick);

  const uint8_t* const bytes_a = pool.Bytes(slot_a);
  const uint8_t* a = bytes_a + REPLAY_FRAME_HEADER_SIZE;
  const uint8_t* b = pool.Bytes(slot_b) + REPLAY_FRAME_HEADER_SIZE;
  for (int i = 0; i < count; ++i) {
    PhobRoot* phob = list[i];
    if (phob == nullptr || !phob->IsDynamic()) continue;
    size_t size_a = MAX_SIZE_T;
    size_t size_b = MAX_SIZE_T;
    phob->ReadReplay(a, b, &size_a, &size_b, f);
    BG_ASSERT(size_a != MAX_SIZE_T);
    BG_ASSERT(size_b != MAX_SIZE_T);
    a += size_a;
    b += size_b;
  }
  if (bytes_a != g_delivered_frame) {
    DeliverEvents(a, bytes_a + frame_a.mSize);
    g_delivered_frame = bytes_a;
  }
  // Playback stops at the newest frame.
  if (at_end) PhysicsRequestPause(1);
}

// ---- Exports ----

PHYS_EXPORT int PhysReplayPlayBegin(void) {
  return GuardedExport(0, [] {
    g_replay_play_mode = true;
    g_replay_direction = REPLAY_PLAY;
    return g_queue != nullptr ? 1 : 0;
  });
}

PHYS_EXPORT void PhysReplayRewind(void) {
  GuardedExport([] {
    RequireQueue();
    g_replay_direction = REPLAY_REWIND;
    JumpTo(PhysReplayFirstTick());
  });
}

PHYS_EXPORT void PhysReplayFastForward(void) {
  GuardedExport([] {
    RequireQueue();
    g_replay_direction = REPLAY_FAST_FORWARD;
    JumpTo(PhysReplayLastTick());
  });
}

PHYS_EXPORT void PhysReplayPause(void) {
  GuardedExport([] {
    RequireQueue();
    PhysicsRequestPause(1);
    SoundPauseAll();
  });
}

PHYS_EXPORT void PhysReplayResume(void) {
  GuardedExport([] {
    RequireQueue();
    g_replay_direction = REPLAY_PLAY;
    PhysicsRequestPause(2);
    SoundResumeAll();
  });
}

PHYS_EXPORT void PhysReplayShuttle(float rate) {
  GuardedExport([&] {
    RequireQueue();
    const ReplayDirection direction = rate > 0.0f ? REPLAY_FAST_FORWARD : REPLAY_REWIND;
    if (direction != g_replay_direction) g_shuttle_accum = 0.0f;
    g_replay_direction = direction;
    g_shuttle_accum += rate;
    if (!(Abs(g_shuttle_accum) >= SECONDS_PER_TICK)) return;   // a NaN moves nothing
    const int n = WholeTicks(g_shuttle_accum);
    g_shuttle_accum -= static_cast<float>(n) * SECONDS_PER_TICK;
    // Nothing held, nowhere to move.
    if (Pool().Count() == 0) return;
    PhysicsSetTick(IntClamp(PhysicsGetTick() + n, PhysReplayFirstTick(), PhysReplayLastTick()));
  });
}

PHYS_EXPORT int PhysReplayIsAtEnd(void) {
  return GuardedExport(0, [] {
    RequireQueue();
    return AtEnd(PhysicsGetTick()) ? 1 : 0;
  });
}

PHYS_EXPORT int PhysReplayIsCompletelyHosed(void) {
  return GuardedExport(1, [] { return g_queue == nullptr ? 1 : 0; });
}
