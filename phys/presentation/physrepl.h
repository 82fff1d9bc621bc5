// The replay recorder and player: every 6 ticks a frame of every dynamic physics object's
// replay packet and of the replay events other modules queued since the last frame, kept in a
// ring in the library's heap (framepool); the event hooks through which the owners of those
// events replay them; and play mode, during which the host calls the replay tick instead of
// the three tick sections and the objects are posed from the frames around the tick counter.
#pragma once

#include <cstdint>

class PhobRoot;

constexpr int REV_MAX = 16;                  // event types 0..15
constexpr int REV_SEPARATOR = 0;             // ends a frame's events
constexpr int TICKS_PER_REPLAY_PACKET = 6;   // ticks between two frames
constexpr int REPLAY_EVENT_BUFFER_SIZE = 512;
constexpr int MAX_REPLAY_FRAME_SIZE = 8704;     // bytes
constexpr int MAX_REPLAY_PHOBDATA_SIZE = 8192;  // header and packets; the events follow
constexpr uint32_t MAX_REPLAY_FRAMES = 162000;  // 972000 ticks, about 4.5 hours
constexpr int MAX_SANITY_COUNTER = 200;         // events of one frame

enum ReplayDirection : int {
  REPLAY_PLAY = 0,
  REPLAY_FAST_FORWARD = 1,
  REPLAY_REWIND = 2,
  REPLAY_LIVE = 3,
};

// Replays one event: given its payload and the ReplayDirection, returns the payload bytes used.
using ReplayEventHook = int (*)(const void* payload, int direction);

// Race begin, before any object exists: no recording, every hook slot free, live direction.
void PhysReplayBegin();
// After every object exists: the recording, sized from the heap's replay budget and the cars.
void PhysReplayAllocate();
// Every (re)start: the recording emptied, play mode left.
void PhysReplayRestart();
// Post-race: the recording becomes playable.
void PhysReplaySeal();
void PhysReplayEnd();
void PhysReplayNotifyPhobCreated(PhobRoot* phob);
// End of each tick: writes a frame when none exists yet or 6 ticks have passed.
void PhysReplayRecordFrame(PhobRoot** list, int count);
// One playback step at the tick counter over the same object list.
void PhysReplayPlayFrame(PhobRoot** list, int count);
bool PhysReplayPlayMode();
ReplayDirection PhysReplayGetDirection();

// Appends the type byte and size payload bytes to the frame being recorded while its events
// stay within 511 bytes; a larger one is dropped.
void PhysReplayQueueEvent(int type, const void* payload, int size);
// One hook per type 0..15; returns the type.
int PhysReplayInstallEventHook(int e, ReplayEventHook f);
// Frees the first slot holding the hook; returns its type, REV_MAX when none held it.
int PhysReplayRemoveEventHook(ReplayEventHook f);

// What the recording holds: frames, and the ticks of the oldest and newest (-1 when none).
int PhysReplayFrameCount();
int PhysReplayFirstTick();
int PhysReplayLastTick();

