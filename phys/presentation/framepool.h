// The replay's store of frames: a ring of frame slots over one circular data buffer. Frames of
// any size go in newest last; when either the slots or the bytes run out, the oldest frames
// are dropped, so the pool always holds the most recent stretch. Owned by the replay recorder
// (physrepl); sized once per race.
#pragma once

#include <cstdint>

// The frame data store: one byte buffer; an offset maps to base + offset.
class VMem {
 public:
  explicit VMem(uint64_t size);
  ~VMem();
  VMem(const VMem&) = delete;
  VMem& operator=(const VMem&) = delete;

  uint8_t* At(uint64_t offset) const { return m_base + offset; }

 private:
  uint8_t* m_base;
};

struct FrameSlot {
  int32_t mTick;     // tick the frame was written at; -1 while the slot is free
  uint64_t mSize;    // bytes; 0 while free
  uint64_t mOffset;  // of the frame in the data buffer
};

class FramePool {
 public:
  // No destructor of its own (it may live across the fatal path): the owner calls Destroy.
  FramePool() = default;
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // At most max_frames frames in buf_size bytes; the pool starts empty.
  void Create(uint32_t max_frames, uint64_t buf_size);
  void Destroy();
  // Every slot free, the whole buffer one free region.
  void Reset();

  // Drops the oldest frames until `size` bytes fit, then copies the frame in as the newest.
  void Add(int32_t tick, const void* bytes, uint64_t size);

  uint32_t Count() const;
  uint32_t Capacity() const { return mFrameSize; }
  uint64_t BufferSize() const { return mBufSize; }
  // The slot of the i-th frame from the oldest (0 <= i < Count()).
  uint32_t SlotOf(uint32_t i) const;
  uint32_t OldestSlot() const { return mOldestIdx; }
  // The slot before the next one taken: the newest frame's, free while the pool is empty.
  uint32_t NewestSlot() const { return Prev(mNextIdx); }
  uint32_t Next(uint32_t i) const { return i + 1 == mFrameSize ? 0 : i + 1; }
  uint32_t Prev(uint32_t i) const { return i == 0 ? mFrameSize - 1 : i - 1; }
  const FrameSlot& Slot(uint32_t i) const;
  const uint8_t* Bytes(uint32_t i) const;
  // The slot of the newest frame written at or before `tick` (the oldest frame's tick at
  // most): the frame that holds the tick, even where the ticks of frames are not evenly apart.
  uint32_t FindFrame(int32_t tick) const;

  // The free region where the next frame goes, and the slack at the buffer's end that the
  // frames skipped when they wrapped to offset 0.
  uint64_t FreeStart() const { return mFreeIdx; }
  uint64_t FreeBytes() const { return mFreeAmt; }
  uint64_t SlackStart() const { return mEndIdx; }
  uint64_t SlackBytes() const { return mEndAmt; }

 private:
  void MakeRoom(uint64_t size);
  uint64_t Allocate(uint64_t size);
  void Free(uint32_t i);

  VMem* mVM = nullptr;
  uint64_t mBufSize = 0;
  uint64_t mFreeIdx = 0;
  uint64_t mFreeAmt = 0;
  uint64_t mEndIdx = 0;
  uint64_t mEndAmt = 0;
  FrameSlot* mFrames = nullptr;
  uint32_t mFrameSize = 0;
  uint32_t mOldestIdx = 0;
  uint32_t mNextIdx = 0;
};
