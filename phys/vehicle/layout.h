// Car layouts: the value tables of a car kind's physics.val, the track's "Physics" table and
// the bone, link and wheel records of the kind's bone.val, loaded once per kind and shared by
// every car of that kind through a reference count. A car acquires its kind's layout when it
// is initialised and releases it when it is destroyed; the car, its drivetrain and its wheels
// read their keys from the tables held here.
#pragma once

#include <cstdint>

#include "core/bgvaluefile.h"
#include "core/math.h"

// Layout kinds, as the creation message's entry gives them.
constexpr uint32_t CAR_LAYOUT_STOCK = 0;     // "stock"
constexpr uint32_t CAR_LAYOUT_PACECAR = 1;   // "pacecar"

constexpr int CAR_LAYOUT_BONES = 20;      // bone 0 is the body itself and is not read
constexpr int CAR_LAYOUT_MAX_LINKS = 32;
constexpr int CAR_LAYOUT_WHEELS = 4;      // lf, rf, lr, rr

struct CarBone {
  int32_t id;              // its index
  Vector3D travel_min;     // m, every component <= 0
  Vector3D travel_max;     // m, every component >= 0
  Vector3D link_center;    // m
  float weakness;
  bool is_welded;

  CarBone();
};

struct CarBoneLink {
  int32_t i;   // the two bones joined
  int32_t j;
  float linear;
  float planar;
};

struct CarWheelBone {
  int32_t bone_id;
  float x_scale;
  float y_scale;
  float z_scale;
};

struct CarLayout {
  BGValueTable chassis;        // "Chassis"
  BGValueTable engine;         // "EngineRestrictor" on a restrictor-plate track, else "EngineNormal"
  BGValueTable transmission;   // "Transmission"
  BGValueTable body;           // "BodySpeedway" on a restrictor-plate track, else "Chassis"
  BGValueTable front;          // "Front"
  BGValueTable rear;           // "Rear"
  BGValueTable track;          // the track's "Physics" table
  CarBone bones[CAR_LAYOUT_BONES];
  struct {
    CarBoneLink tab[CAR_LAYOUT_MAX_LINKS];
    int32_t cnt;
  } bc;
  CarWheelBone wheels[CAR_LAYOUT_WHEELS];   // lf, rf, lr, rr; zero when the file has none
  BGValueFile vf;              // physics.val, open while the layout lives
  uint32_t kind;
  int32_t ref_cnt;             // cars using the layout
  CarLayout* next;             // the next loaded layout
};

// The layout of that kind, loaded when none is; adds one reference.
CarLayout* CarLayoutAcquire(uint32_t kind);
// Drops one reference; the last one unlinks the layout, forgets its physics.val and frees it.
void CarLayoutRelease(CarLayout* layout);
// "stock" or "pacecar"; any other kind is fatal.
const char* CarLayoutKindName(uint32_t kind);
