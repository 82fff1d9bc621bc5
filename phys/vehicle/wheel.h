// The wheel: for now only its tyre's three tread values and its blown flag, and the four
// wheels of each car number, kept here until the car holds its own wheels. The scenario's
// tyre events act on them; the suspension, tyre forces and wear come with the full wheel.
#pragma once

class Car;

constexpr int WHEELS_PER_CAR = 4;   // in the order LF, RF, LR, RR
constexpr int TREAD_ZONES = 3;      // across the tread; 1 is the middle

class Wheel {
 public:
  void BlowTire() { m_blown = true; }
  bool IsTireBlown() const { return m_blown; }
  // Fresh tyres: full tread, not blown.
  void NewTires();
  // Tread left per zone, 1 new; taken as given.
  void SetTread(float zone0, float zone1, float zone2);
  float GetTread(int zone) const;

 private:
  float m_tread_left[TREAD_ZONES] = {1.0f, 1.0f, 1.0f};   // fraction of a new tread, 1 new
  bool m_blown = false;
};

// The four wheels of car number 0..47.
Wheel* WheelsOfCar(int number);
// Wheel idx 0..3 of the car (0 and 1 front, 2 and 3 rear).
Wheel* CarGetWheel(Car* car, int idx);
