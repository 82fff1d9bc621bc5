// PhobRoot: frames, status, host-body id, volumes and terrain cookie of every physics object,
// and the base replay record.
#include "vehicle/phobroot.h"

#include "core/bgmem.h"
#include "core/bgterrain.h"
#include "sim/phystask.h"
#include "vehicle/volume.h"

namespace {

// Offsets of the base replay record (little-endian; bytes 18 and 19 are not written).
constexpr size_t REPLAY_POSITION = 0;
constexpr size_t REPLAY_ANGLES = 12;

float DequantizeAngle(uint16_t q) { return DequantizeU16(q, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT); }

void ReadRecordFrame(Frame& out, const unsigned char* record) {
  MemCopy(&out.origin, record + REPLAY_POSITION, sizeof(Vector3D));
  uint16_t q[3];
  MemCopy(q, record + REPLAY_ANGLES, sizeof(q));
  const Vector3D rotation_vector(DequantizeAngle(q[0]), DequantizeAngle(q[1]), DequantizeAngle(q[2]));
  Matrix3::FromRotationVector(out.rotation, rotation_vector);
}

// Blends every one of the twelve numbers, then makes the rotation a rotation again: each row
// normalised, then orthonormalised about row 0.
void LerpFrame(Frame& out, const Frame& a, const Frame& b, float t) {
  for (int i = 0; i < 3; ++i) {
    Vector3D::Lerp(out.rotation.row[i], a.rotation.row[i], b.rotation.row[i], t);
    out.rotation.row[i].Normalize();
  }
  Vector3D::Lerp(out.origin, a.origin, b.origin, t);
  Matrix3::Orthonormalize(out.rotation);
}

}  // namespace

PhobRoot::PhobRoot() {
  m_model_offset = ZERO_VECTOR;
  Frame::SetIdentity(m_frame);
  UpdateFrame();
}

PhobRoot::~PhobRoot() {
  for (int i = 0; i < m_num_volumes; ++i) BGDelete(m_volumes[i]);
  m_num_volumes = 0;
}

void PhobRoot::Init(const PhobData* data) {
  BG_ASSERT_TEXT(data != nullptr, "data");
  BG_ASSERT(data->size >= sizeof(PhobData));
  m_data = data;
  m_model_offset = ZERO_VECTOR;
  m_num_volumes = 0;
  m_type = data->type;
  m_status_flags = 0;
  m_px_dirty = 0;
  Frame::SetIdentity(m_frame);
  InvalidateTerrainCookie();
  m_tc_init = true;
  m_px_id = -1;
}

void PhobRoot::Reset() {
  m_status_flags = 0;
  m_px_dirty = 0;
  UpdateFrame();
  InvalidateTerrainCookie();
  m_tc_init = true;
}

void PhobRoot::UpdateFrame() {
  Frame::TransformPoint(m_model_frame.origin, m_model_offset, m_frame);
  m_model_frame.rotation = m_frame.rotation;
}

size_t PhobRoot::GetReplaySize(const void*) const { return PHOB_ROOT_REPLAY_SIZE; }

void PhobRoot::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  Frame first;
  Frame second;
  ReadRecordFrame(first, static_cast<const unsigned char*>(a));
  ReadRecordFrame(second, static_cast<const unsigned char*>(b));
  LerpFrame(m_frame, first, second, t);
  UpdateFrame();
  *size_a = PHOB_ROOT_REPLAY_SIZE;
  *size_b = PHOB_ROOT_REPLAY_SIZE;
}

size_t PhobRoot::WriteReplay(void* out) const {
  unsigned char* record = static_cast<unsigned char*>(out);
  MemCopy(record + REPLAY_POSITION, &m_frame.origin, sizeof(Vector3D));
  Vector3D r;
  RotationVectorFromMatrix(r, m_frame.rotation);
  const uint16_t q[3] = {QuantizeU16(r.x, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT),
                         QuantizeU16(r.y, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT),
                         QuantizeU16(r.z, -REPLAY_ANGLE_LIMIT, REPLAY_ANGLE_LIMIT)};
  MemCopy(record + REPLAY_ANGLES, q, sizeof(q));
  return PHOB_ROOT_REPLAY_SIZE;
}

void PhobRoot::ModelPointToObject(Vector3D& out, const Vector3D& p) const {
  Vector3D::Add(out, p, m_model_offset);
}

void PhobRoot::SetFrame(const Frame& frame) {
  m_frame = frame;
  UpdateFrame();
  m_px_dirty |= PX_DIRTY_FRAME;
}

void PhobRoot::SetFrameFromPX(const Frame& frame) {
  m_frame = frame;
  UpdateFrame();
}

void PhobRoot::LocalPointToWorld(Vector3D& out, const Vector3D& p) const {
  Frame::TransformPoint(out, p, m_frame);
}

int* PhobRoot::GetTerrainCookie() {
  BG_ASSERT(m_tc_init);
  return &m_tc;
}

void PhobRoot::AddVolume(Volume* v) {
  BG_ASSERT(m_num_volumes < MAX_VOLUMES);
  m_volumes[m_num_volumes++] = v;
}

void PhobRoot::InvalidateTerrainCookie() { TERRAINTerrainInvalidateCookie(&m_tc); }
