#include "drivers/closing.h"

#include <cmath>

#include "core/util.h"

// Near-zero tests here are the loose ones (IsNearZeroLoose): positions, speeds and
// accelerations of cars carry more noise than the float epsilon.

namespace {

constexpr float GRAVITY = 9.81f;             // m/s²
constexpr float MAX_COMMAND_ACCEL = 11.772f;  // m/s², 1.2 g
constexpr float MIN_CONTACT_TIME = 0.01f;     // s, floor of the divisor for a contact now
constexpr float NO_CONTACT_TIME = -1.0f;

bool BodyIsReal(const ClosingBody& body) {
  return IsReal(body.l) && IsReal(body.v) && IsReal(body.a);
}

bool BodiesAreReal(const ClosingSolver& solver) {
  return BodyIsReal(solver.obj[ClosingSolver::FOLLOWER]) &&
         BodyIsReal(solver.obj[ClosingSolver::LEADER]);
}

// The required acceleration with both bodies keeping the accelerations they have.
float SolveKeepingAccelerations(const ClosingSolver& solver) {
  const float dl = solver.RelDist();
  const float dv = solver.RelSpeed();
  if (IsNearZeroLoose(dl)) return 0.0f;

  // Tested on half the relative acceleration, as the contact time does: a relative
  // acceleration just above the tolerance would otherwise find no contact and ask nothing
  // of a follower closing fast.
  if (IsNearZeroLoose(0.5f * solver.RelAccel())) {
    // dl is not near zero here, so the division is sound.
    const float magnitude = Sqr(dv) / (2.0f * dl);
    const bool closing = (dv < 0.0f && dl > 0.0f) || (dv > 0.0f && dl < 0.0f);
    return closing ? -magnitude : magnitude;
  }

  float t = NO_CONTACT_TIME;
  float required = 0.0f;
  if (solver.ContactTime(t, &required)) {
    const ClosingBody& leader = solver.obj[ClosingSolver::LEADER];
    const float leader_speed_at_contact = leader.v + leader.a * t;
    return (leader_speed_at_contact - solver.obj[ClosingSolver::FOLLOWER].v) /
           Max(t, MIN_CONTACT_TIME);
  }
  return required;
}

}  // namespace

bool ClosingSolver::ContactTime(float& t, float* required) const {
  t = NO_CONTACT_TIME;
  if (required != nullptr) *required = 0.0f;
  if (!BodiesAreReal(*this)) return false;

  // Gap over time: C + B t + A t².
  const float A = 0.5f * RelAccel();
  const float B = RelSpeed();
  const float C = RelDist();
  if (IsNearZeroLoose(A)) return false;

  const float disc = Sqr(B) - 4.0f * A * C;
  if (disc >= 0.0f) {
    const float root = Sqrt(disc);
    const float r1 = (-B + root) / (2.0f * A);
    const float r2 = (-B - root) / (2.0f * A);
    if (r1 * r2 < 0.0f) {
      t = Max(r1, r2);
    } else if (r1 >= 0.0f) {
      t = Min(r1, r2);
    } else {
      t = NO_CONTACT_TIME;
    }
    return t >= 0.0f;
  }
  // A negative discriminant needs 4 A C > B² >= 0, so C is not zero. (A NaN from an
  // overflowing square falls through with required left at 0.)
  if (disc < 0.0f && required != nullptr) {
    *required = (Sqr(2.0f * Abs(A) * Max(B, 0.0f)) - disc) / (2.0f * C);
  }
  return false;
}

float ClosingSolver::RequiredAccel() const {
  if (!BodiesAreReal(*this)) return 0.0f;

  // A leader that brakes to a stop before the follower arrives is met where it stands.
  ClosingSolver problem = *this;
  const ClosingBody& leader = obj[LEADER];
  float t = NO_CONTACT_TIME;
  if (leader.v > 0.0f && leader.a < 0.0f && ContactTime(t)) {
    const float stop_time = -leader.v / leader.a;  // leader.a < 0: no division by zero
    if (stop_time <= t) {
      problem.obj[LEADER].l = leader.l + stop_time * leader.v + 0.5f * leader.a * Sqr(stop_time);
      problem.obj[LEADER].v = 0.0f;
      problem.obj[LEADER].a = 0.0f;
    }
  }

  // Only inputs near the float range's end can overflow into infinity minus infinity.
  const float result = SolveKeepingAccelerations(problem);
  return std::isnan(result) ? 0.0f : result;
}

float ClosingShapeAccel(float required, float floor) {
  if (std::isnan(required)) return 0.0f;
  // floor < required < 0 implies floor < 0, so the division is sound.
  if (floor < required && required < 0.0f) {
    return Lerp(GRAVITY, floor, Sqr(required / floor));
  }
  return Min(required, MAX_COMMAND_ACCEL);
}

bool ClosingWouldOvershoot(float dist, float excess_speed, float speed, float decel) {
  if (dist < 0.0f) return true;
  if (!(decel > 0.0f)) return excess_speed > 0.0f;
  const float shed_time = excess_speed / decel;
  return dist < speed * shed_time - 0.5f * decel * Sqr(shed_time);
}
