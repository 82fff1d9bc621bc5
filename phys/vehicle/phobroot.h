// PhobRoot: what every physics object of the world has - its world frame and model frame, a
// status word, the id of its host rigid body, its collision volumes and its terrain cookie -
// and the virtual operations through which the physics task drives every object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct PhobData;
struct Volume;

constexpr int MAX_VOLUMES = 4;

// Replay records of the base classes: the origin, the rotation vector with each component
// quantised over -2pi..2pi, and (PhobDyno) the velocity.
constexpr size_t PHOB_ROOT_REPLAY_SIZE = 20;
constexpr size_t PHOB_DYNO_REPLAY_SIZE = 32;
constexpr float REPLAY_ANGLE_LIMIT = 6.2831855f;   // rad

// Bits of m_px_dirty: state still to be sent to the host body.
enum : uint32_t {
  PX_DIRTY_FRAME = 0x01,
  PX_DIRTY_VELOCITY = 0x02,
  PX_DIRTY_AV = 0x04,
  PX_DIRTY_MASS = 0x08,
  PX_DIRTY_COLLISION = 0x10,
};

class PhobRoot {
 public:
  PhobRoot();
  virtual void Init(const PhobData* data);
  virtual ~PhobRoot();
  virtual void Reset();
  virtual void PostRace() {}
  virtual void UpdateFrame();
  virtual void PostTick() {}
  virtual size_t GetReplaySize(const void* record) const;
  virtual void ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t);
  virtual size_t WriteReplay(void* out) const;
  virtual bool IsDynamic() const { return false; }
  virtual bool IsCollidable() const { return true; }

  uint32_t GetType() const { return m_type; }
  int GetPXId() const { return m_px_id; }
  bool HasPXObject() const { return m_px_id != -1; }
  const Frame& GetFrame() const { return m_frame; }
  const Vector3D& GetPosition() const { return m_frame.origin; }
  const Frame& GetModelFrame() const { return m_model_frame; }
  const Vector3D& GetModelOffset() const { return m_model_offset; }
  void SetModelOffset(const Vector3D& v) { m_model_offset = v; }
  void ModelPointToObject(Vector3D& out, const Vector3D& p) const;
  void SetFrame(const Frame& frame);         // marks the frame for the host
  void SetFrameFromPX(const Frame& frame);   // the host's own frame: nothing to send back
  void LocalPointToWorld(Vector3D& out, const Vector3D& p) const;
  uint16_t GetStatusFlags() const { return m_status_flags; }
  int* GetTerrainCookie();
  void AddVolume(Volume* v);
  void MarkCollisionDirty() { m_px_dirty |= PX_DIRTY_COLLISION; }
  uint32_t GetPXDirty() const { return m_px_dirty; }
  const PhobData* GetData() const { return m_data; }

 protected:
  void InvalidateTerrainCookie();

  uint32_t m_px_dirty = 0;
  int32_t m_px_id = -1;
  uint16_t m_status_flags = 0;
  const PhobData* m_data = nullptr;
  uint32_t m_type = 0;
  Volume* m_volumes[MAX_VOLUMES] = {};
  int32_t m_num_volumes = 0;
  Vector3D m_model_offset;   // m, object frame
  Frame m_model_frame;
  Frame m_frame;             // world frame = the host body's frame
  int32_t m_tc = 0;          // terrain cookie
  bool m_tc_init = false;
};
