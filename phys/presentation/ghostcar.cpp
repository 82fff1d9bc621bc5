#include "presentation/ghostcar.h"

#include <cstddef>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/exportutil.h"
#include "core/util.h"
#include "track/ideal.h"
#include "track/placer.h"

namespace {

// Byte 42 of the ghost's replay packet (free in a plain car's): the status in bits 0-1, the
// ghosted car in bits 2-7.
constexpr size_t GHOST_STATUS_BYTE = offsetof(CarReplayPacket, unused);
constexpr uint8_t GHOST_STATUS_MASK = 3;
constexpr int GHOSTED_CAR_SHIFT = 2;
constexpr int GHOSTED_CAR_LIMIT = 1 << 6;
// While this status bit was set at the last end-of-tick step, the car's own step runs.
constexpr uint8_t GHOST_STATUS_CAR_STEP = 2;

GhostCar* g_ghost_car = nullptr;
// The ghost file the host handed in: a header and its frames, in one block of the heap.
GhostFileHeader* g_initial_ghost = nullptr;

uint64_t GhostFileSize(int32_t frame_count) {
  return GHOST_FILE_HEADER_SIZE + GHOST_FILE_FRAME_SIZE * static_cast<uint64_t>(frame_count);
}

// The file from the host is read only as far as it is known to reach: the header once the
// buffer holds one, the frames once the header's count matches the buffer's size.
bool IsValidGhostFile(const void* data, uint64_t size, GhostFileHeader& header) {
  if (data == nullptr || size < GHOST_FILE_HEADER_SIZE) return false;
  MemCopy(&header, data, sizeof header);
  return header.magic == GHOST_FILE_MAGIC && header.version == GHOST_FILE_VERSION &&
         header.header_size == GHOST_FILE_HEADER_SIZE && header.frame_count >= 0 &&
         size == GhostFileSize(header.frame_count);
}

const uint8_t* FramesOf(const GhostFileHeader* file) {
  return reinterpret_cast<const uint8_t*>(file) + GHOST_FILE_HEADER_SIZE;
}

bool IsLap(const GhostData& gd) { return gd.laptime > 0; }

}  // namespace

GhostCar::GhostCar() {
  Frame::SetIdentity(m_park_frame);
  g_ghost_car = this;
}

GhostCar::~GhostCar() {
  g_ghost_car = nullptr;
  if (m_replay_frames != nullptr) BGDelete(m_replay_frames);
  m_replay_frames = nullptr;
  GhostCarFreeInitialGhost();
}

void GhostCar::Init(const PhobData* data) {
  // The park place first: every frame update of the car parks it there.
  const ILSeg* head = PhysTaskGetUtilityCenterLine()->GetHeadSegment();
  BG_ASSERT_TEXT(head != nullptr, "head != NULL");
  PlaceInfo park;
  PlacerPlaceOnGround(park, head->point, head->tangent);
  m_park_frame = park.frame;
  Car::Init(data);
  m_ghosted_car = m_number;
  m_replay_frames = new ("GCar::frames", NewTag{}) Frames("GCarFrames");
  m_gc_status = 0;
  m_prev_gc_status = static_cast<uint8_t>(~m_gc_status);
  GhostReset();
}

void GhostCar::Reset() {
  Car::Reset();
  GhostReset();
}

void GhostCar::GhostReset() {
  SetSolidity(0.0f);
  MarkCollisionDirty();
  m_gc_status = 0;
  m_replay_frames->Clear();
  m_gd = GhostData{};
  if (g_initial_ghost == nullptr) return;
  const int32_t count = g_initial_ghost->frame_count;
  // A lap is held with 1 to GHOST_MAX_FRAMES frames; without frames there is nothing to hand
  // back, and a longer one does not fit.
  if (count == 0) return;
  if (count > GHOST_MAX_FRAMES) {
    BGLog("ghostcar: ghost lap of %d frames not used (at most %d).", count, GHOST_MAX_FRAMES);
    return;
  }
  m_gd = g_initial_ghost->data;
  const uint8_t* frame = FramesOf(g_initial_ghost);
  for (int32_t i = 0; i < count; ++i, frame += GHOST_FILE_FRAME_SIZE)
    MemCopy(&m_replay_frames->Append(), frame, GHOST_FILE_FRAME_SIZE);
}

void GhostCar::UpdateFrame() {
  m_velocity = ZERO_VECTOR;
  m_av = ZERO_VECTOR;
  m_frame = m_park_frame;
  Car::UpdateFrame();
}

void GhostCar::PostTick() {
  // Only the first end-of-tick step after the start runs the car's own.
  if ((m_prev_gc_status & GHOST_STATUS_CAR_STEP) != 0) Car::PostTick();
  SetSolidity(0.0f);
  m_prev_gc_status = m_gc_status;
}

size_t GhostCar::GetReplaySize(const void*) const { return sizeof(ReplayPacket); }

void GhostCar::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  size_t car_a = 0;
  size_t car_b = 0;
  Car::ReadReplay(a, b, &car_a, &car_b, t);
  const uint8_t status = static_cast<const uint8_t*>(a)[GHOST_STATUS_BYTE];
  m_gc_status = status & GHOST_STATUS_MASK;
  m_ghosted_car = (status >> GHOSTED_CAR_SHIFT) & (GHOSTED_CAR_LIMIT - 1);
  *size_a = sizeof(ReplayPacket);
  *size_b = sizeof(ReplayPacket);
}

size_t GhostCar::WriteReplay(void* out) const {
  Car::WriteReplay(out);
  BG_ASSERT_TEXT((m_gc_status & ~GHOST_STATUS_MASK) == 0, "(status&~3) == 0");
  BG_ASSERT_TEXT(m_ghosted_car >= 0 && m_ghosted_car < GHOSTED_CAR_LIMIT,
                 "ghosted_car >= 0 && ghosted_car < (1<<6)");
  static_cast<uint8_t*>(out)[GHOST_STATUS_BYTE] =
      static_cast<uint8_t>(m_gc_status | (m_ghosted_car << GHOSTED_CAR_SHIFT));
  return sizeof(ReplayPacket);
}

uint64_t GhostCar::WriteGhostFile(void* out, uint64_t size) const {
  if (!IsLap(m_gd)) return 0;
  const int count = m_replay_frames->Count();
  BG_ASSERT_TEXT(count > 0, "m_replay_frames->Count() > 0");
  const uint64_t total = GhostFileSize(count);
  if (size < total) return 0;
  GhostFileHeader header;
  MemZero(&header, sizeof header);
  header.magic = GHOST_FILE_MAGIC;
  header.version = GHOST_FILE_VERSION;
  header.header_size = GHOST_FILE_HEADER_SIZE;
  header.data = m_gd;
  header.frame_count = count;
  uint8_t* bytes = static_cast<uint8_t*>(out);
  MemCopy(bytes, &header, sizeof header);
  MemCopy(bytes + GHOST_FILE_HEADER_SIZE, m_replay_frames->Data(),
          GHOST_FILE_FRAME_SIZE * static_cast<uint64_t>(count));
  return total;
}

GhostCar* CreateGhostCarPhob() { return new ("GhostCar", NewTag{}) GhostCar(); }

void GhostCarSetInitialGhost(const void* data, uint64_t size) {
  GhostFileHeader given;
  if (!IsValidGhostFile(data, size, given)) {
    BGLog("ghostcar: invalid GhostFile provided.");
    return;
  }
  GhostFileHeader* copy = static_cast<GhostFileHeader*>(BGMemAlloc("GhostFile", size));
  // Rebuilt field by field: every header byte of the copy is defined.
  MemZero(copy, sizeof *copy);
  copy->magic = GHOST_FILE_MAGIC;
  copy->version = GHOST_FILE_VERSION;
  copy->header_size = GHOST_FILE_HEADER_SIZE;
  copy->data = given.data;
  copy->frame_count = given.frame_count;
  MemCopy(reinterpret_cast<uint8_t*>(copy) + GHOST_FILE_HEADER_SIZE,
          static_cast<const uint8_t*>(data) + GHOST_FILE_HEADER_SIZE,
          size - GHOST_FILE_HEADER_SIZE);
  GhostCarFreeInitialGhost();
  g_initial_ghost = copy;
}

void GhostCarFreeInitialGhost() {
  if (g_initial_ghost != nullptr) BGMemFree(g_initial_ghost);
  g_initial_ghost = nullptr;
}

PHYS_EXPORT void GhostCarSetInitialGhostData(const void* data, size_t size) {
  GuardedExport([&] { GhostCarSetInitialGhost(data, size); });
}

PHYS_EXPORT uint64_t GhostCarGrabGhostCarData(void* buffer, size_t size) {
  return GuardedExport(uint64_t{0}, [&]() -> uint64_t {
    if (g_ghost_car == nullptr) return 0;
    BG_ASSERT_TEXT(buffer != nullptr, "p != NULL");
    return g_ghost_car->WriteGhostFile(buffer, size);
  });
}
