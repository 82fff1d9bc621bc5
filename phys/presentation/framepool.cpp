#include "presentation/framepool.h"

#include "core/bglog.h"
#include "core/bgmem.h"

VMem::VMem(uint64_t size) : m_base(static_cast<uint8_t*>(must_alloc(size, "vmem"))) {}

VMem::~VMem() { BGMemFree(m_base); }

void FramePool::Create(uint32_t max_frames, uint64_t buf_size) {
  BG_ASSERT_TEXT(max_frames > 0 && buf_size > 0 && mVM == nullptr && mFrames == nullptr,
                 "maxFrames > 0 && bufSize > 0 && mVM == NULL && mFrames == 0");
  mVM = new ("vmem", NewTag{}) VMem(buf_size);
  mBufSize = buf_size;
  mFrames =
      static_cast<FrameSlot*>(must_alloc(sizeof(FrameSlot) * max_frames, "FramePool::mFrames"));
  mFrameSize = max_frames;
  Reset();
}

void FramePool::Destroy() {
  if (mVM != nullptr) BGDelete(mVM);
  if (mFrames != nullptr) BGMemFree(mFrames);
  mVM = nullptr;
  mFrames = nullptr;
  mFrameSize = 0;
  mBufSize = 0;
}

void FramePool::Reset() {
  for (uint32_t i = 0; i < mFrameSize; ++i) mFrames[i] = FrameSlot{-1, 0, 0};
  mFreeIdx = 0;
  mFreeAmt = mBufSize;
  mEndIdx = mBufSize;
  mEndAmt = 0;
  mOldestIdx = 0;
  mNextIdx = 0;
}

void FramePool::Add(int32_t tick, const void* bytes, uint64_t size) {
  MakeRoom(size);
  const uint32_t a = mNextIdx;
  mNextIdx = Next(a);
  FrameSlot& slot = mFrames[a];
  slot.mSize = size;
  slot.mTick = -1;
  slot.mOffset = Allocate(size);
  slot.mTick = tick;
  MemCopy(mVM->At(slot.mOffset), bytes, size);
}

void FramePool::MakeRoom(uint64_t size) {
  BG_ASSERT(size <= mBufSize);
  const uint32_t s = mNextIdx;
  // With every slot in use this is the oldest frame.
  Free(mNextIdx);
  for (uint32_t i = mOldestIdx; mFreeAmt < size; i = Next(i)) {
    BG_ASSERT(i != s);
    Free(i);
  }
}

uint64_t FramePool::Allocate(uint64_t size) {
  BG_ASSERT(size <= mFreeAmt);
  const uint64_t offset = mFreeIdx;
  mFreeIdx += size;
  mFreeAmt -= size;
  BG_ASSERT(mFreeIdx + mFreeAmt <= mEndIdx);
  BG_ASSERT(mEndIdx + mEndAmt == mBufSize);
  return offset;
}

// Frees the oldest frame (or an empty slot); the freed bytes join the free region just before.
void FramePool::Free(uint32_t i) {
  BG_ASSERT(i < mFrameSize);
  FrameSlot& frame = mFrames[i];
  if (frame.mSize == 0) return;
  BG_ASSERT_TEXT(mEndIdx + mEndAmt == mBufSize, "mEndIdx+mEndAmt == mBufSize");
  if (frame.mOffset == 0) {
    // The frames wrapped: the free region at the buffer's end becomes the slack, and the
    // free region starts again at offset 0.
    BG_ASSERT(mFreeIdx + mFreeAmt == mBufSize);
    mEndIdx = mFreeIdx;
    mEndAmt = mFreeAmt;
    mFreeIdx = 0;
    mFreeAmt = 0;
  }
  BG_ASSERT_TEXT(mFreeIdx + mFreeAmt == frame.mOffset, "mFreeIdx + mFreeAmt == frame->mOffset");
  mFreeAmt += frame.mSize;
  if (mFreeIdx + mFreeAmt == mEndIdx) {
    mFreeAmt += mEndAmt;
    mEndIdx = mBufSize;
    mEndAmt = 0;
  }
  frame = FrameSlot{-1, 0, 0};
  if (i == mOldestIdx) mOldestIdx = Next(i);
}

uint32_t FramePool::Count() const {
  if (mOldestIdx < mNextIdx) return mNextIdx - mOldestIdx;
  if (mFrameSize == 0 || (mOldestIdx == mNextIdx && mFrames[mOldestIdx].mSize == 0)) return 0;
  return mFrameSize - mOldestIdx + mNextIdx;
}

uint32_t FramePool::SlotOf(uint32_t i) const {
  BG_ASSERT(i < Count());
  const uint64_t slot = static_cast<uint64_t>(mOldestIdx) + i;
  return static_cast<uint32_t>(slot < mFrameSize ? slot : slot - mFrameSize);
}

const FrameSlot& FramePool::Slot(uint32_t i) const {
  BG_ASSERT(i < mFrameSize);
  return mFrames[i];
}

const uint8_t* FramePool::Bytes(uint32_t i) const {
  const FrameSlot& slot = Slot(i);
  BG_ASSERT(slot.mSize > 0);
  return mVM->At(slot.mOffset);
}

uint32_t FramePool::FindFrame(int32_t tick) const {
  const uint32_t count = Count();
  BG_ASSERT(count > 0);
  BG_ASSERT_TEXT(tick >= mFrames[mOldestIdx].mTick, "s >= 0");
  // Frames are written in tick order: the last one at or before the tick.
  uint32_t lo = 0;
  uint32_t hi = count - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo + 1) / 2;
    if (mFrames[SlotOf(mid)].mTick <= tick) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return SlotOf(lo);
}
