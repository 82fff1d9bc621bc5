// The closing-speed solver: for a follower and a leader moving along one line, how hard the
// follower must accelerate (negative: brake) to have the leader's speed when it reaches the
// leader. No state beyond the two bodies its caller fills; the AI's car following, the pit
// lanes and the network driver's overshoot test use it.
#pragma once

struct ClosingBody {
  float l;  // m, position along the line
  float v;  // m/s, speed along the line
  float a;  // m/s², acceleration along the line
};

class ClosingSolver {
 public:
  static constexpr int FOLLOWER = 0;
  static constexpr int LEADER = 1;

  // obj[FOLLOWER] behind, obj[LEADER] ahead when RelDist is positive.
  ClosingBody obj[2];

  // Leader minus follower.
  float RelDist() const { return obj[LEADER].l - obj[FOLLOWER].l; }
  float RelSpeed() const { return obj[LEADER].v - obj[FOLLOWER].v; }
  float RelAccel() const { return obj[LEADER].a - obj[FOLLOWER].a; }

  // The follower's acceleration now (m/s²) that matches the leader's speed on arrival, the
  // leader keeping its acceleration or standing where it brakes to a stop. 0 when the bodies
  // are level or any input is not finite; never NaN.
  float RequiredAccel() const;

  // Whether the gap closes at some time t >= 0 (s) under both accelerations; t is -1
  // whenever the result is false. *required (if given) is 0 unless the gap never closes
  // (no real root): then it is the answer RequiredAccel gives for that case (for a steady
  // follower that is closing, the acceleration with which it just grazes the leader).
  bool ContactTime(float& t, float* required = nullptr) const;
};

// Turns a required acceleration into the command (m/s²): a mild braking need
// (floor < required < 0) maps onto 9.81 falling to floor along (required / floor)²; anything
// else passes through, capped at 1.2 g. A NaN need gives 0. Callers clamp the result.
float ClosingShapeAccel(float required, float floor);

// Whether a body at speed (m/s) that must shed excess_speed (m/s) at decel (m/s², positive)
// runs past a point dist (m) ahead, or is past it already (dist < 0). A body that cannot
// brake (decel <= 0) overshoots whenever it has any excess.
bool ClosingWouldOvershoot(float dist, float excess_speed, float speed, float decel);
