// Unit-test support: a recording PX module (every operation the library may send, kept with
// its arguments; CreateCar hands out ids 0, 1, ...) and the one TERRAIN operation that every
// physics object uses at its initialisation and reset (the cookie invalidation).
//
//   test_support::InstallRecordingPX();
//   ... PXSetFrame(3, frame) ...
//   EXPECT_EQ(test_support::PxOps(), (std::vector<std::string>{"SetFrame"}));
#pragma once

#include <string>
#include <vector>

#include "core/exportutil.h"

namespace test_support {

struct PxRecord {
  std::string op;
  int id = -1;
  PXFrame pose{};
  PhysVec3 a{}, b{};        // the first and second vector argument
  float mass = 0.0f;
  int mask = 0;
  void* owner = nullptr;
};

inline std::vector<PxRecord>& PxRecords() {
  static std::vector<PxRecord> records;
  return records;
}

inline std::vector<std::string> PxOps() {
  std::vector<std::string> ops;
  for (const PxRecord& r : PxRecords()) ops.push_back(r.op);
  return ops;
}

inline PxRecord& AddPxRecord(const char* op, int id = -1) {
  PxRecords().push_back(PxRecord{});
  PxRecords().back().op = op;
  PxRecords().back().id = id;
  return PxRecords().back();
}

// Every slot filled with a recorder.
inline PXCallbacks RecordingPXTable() {
  PXCallbacks t{};
  t.size = sizeof(t);
  t.version = BG_CALLBACKS_VERSION;
  t.CreateCar = [](const PXFrame* pose, float mass, const PhysVec3* inertia, const PhysVec3* offset,
                   void* owner) {
    int id = 0;
    for (const PxRecord& r : PxRecords()) id += r.op == "CreateCar";
    PxRecord& r = AddPxRecord("CreateCar", id);
    r.pose = *pose;
    r.mass = mass;
    r.a = *inertia;
    r.b = *offset;
    r.owner = owner;
    return id;
  };
  t.CreateGhostCar = [](const PXFrame* pose, const PhysVec3* offset) {
    PxRecord& r = AddPxRecord("CreateGhostCar");
    r.pose = *pose;
    r.b = *offset;
  };
  t.SetFrame = [](int id, const PXFrame* pose) { AddPxRecord("SetFrame", id).pose = *pose; };
  t.SetModelOffset = [](int id, const PhysVec3* v) { AddPxRecord("SetModelOffset", id).b = *v; };
  t.SetVelocity = [](int id, const PhysVec3* v) { AddPxRecord("SetVelocity", id).a = *v; };
  t.SetAV = [](int id, const PhysVec3* v) { AddPxRecord("SetAV", id).a = *v; };
  t.SetMass = [](int id, float mass) { AddPxRecord("SetMass", id).mass = mass; };
  t.SetCollisionEnabled = [](int id, int mask) { AddPxRecord("SetCollisionEnabled", id).mask = mask; };
  t.ApplyForce = [](int id, const PhysVec3* f, const PhysVec3* p) {
    PxRecord& r = AddPxRecord("ApplyForce", id);
    r.a = *f;
    r.b = *p;
  };
  t.ApplyImpulse = [](int id, const PhysVec3* j, const PhysVec3* p) {
    PxRecord& r = AddPxRecord("ApplyImpulse", id);
    r.a = *j;
    r.b = *p;
  };
  t.ApplyTorque = [](int id, const PhysVec3* torque) { AddPxRecord("ApplyTorque", id).a = *torque; };
  t.StartNextTick = [] { AddPxRecord("StartNextTick"); };
  t.Wait = [] { AddPxRecord("Wait"); };
  t.DoPhysicsCollisionCallbacks = [] { AddPxRecord("DoPhysicsCollisionCallbacks"); };
  t.UpdatePXObjectState = [] { AddPxRecord("UpdatePXObjectState"); };
  return t;
}

inline void InstallRecordingPX() {
  static PXCallbacks table;
  table = RecordingPXTable();
  InstallCallbacks_PX(&table);
  PxRecords().clear();
}

// The terrain cookie's invalidation writes the host's "no hint" value, -1.
inline void InstallTerrainCookieStub() {
  static TERRAINCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.TerrainInvalidateCookie = [](int* cookie) { *cookie = -1; };
  InstallCallbacks_TERRAIN(&table);
}

}  // namespace test_support
