// The follow control's two building blocks: NetPid, a controller over the last 30 error
// samples, and NetCarController, which turns a target point and a target speed into the
// controls of a network car driven on the lite model. Held by value in each NetDriver and
// reset with it.
#pragma once

#include "core/math.h"

class Car;

constexpr int NET_PID_SAMPLES = 30;

class NetPid {
 public:
  NetPid(float p, float i, float d, float smooth) : m_p(p), m_i(i), m_d(d), m_smooth(smooth) {}
  void Reset();
  // Errors below 0.0762 in size count as a tenth of an inch of their sign.
  void AddSample(float error);
  // 0 until more than four samples are held; smoothed toward the P, I and D terms.
  float Output();

 private:
  float Sample(int age) const;   // 0 the newest

  float m_ring[NET_PID_SAMPLES + 1] = {};
  int m_head = 0;    // slot of the newest sample
  int m_count = 0;   // samples held, at most NET_PID_SAMPLES
  float m_p, m_i, m_d;
  float m_smooth;    // 0..1, share of the change taken per output
  float m_out = 0.0f;
};

class NetCarController {
 public:
  // Keeps the car and sets it up to be driven: lite model, stability help, automatic clutch
  // and gears, no wear.
  void Bind(Car* car);
  // Toward a point of the ground plane (world x, z) at a signed speed (m/s, negative reverse).
  void Drive(const Vec2& target, float speed);

 private:
  Car* m_car = nullptr;
};
