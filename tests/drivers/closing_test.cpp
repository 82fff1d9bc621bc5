// The closing-speed solver: the follower's required acceleration across the ways two bodies
// can meet (or not), its contact time, the command shape and the overshoot test.
#include "drivers/closing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

ClosingSolver Solver(ClosingBody follower, ClosingBody leader) {
  ClosingSolver solver;
  solver.obj[ClosingSolver::FOLLOWER] = follower;
  solver.obj[ClosingSolver::LEADER] = leader;
  return solver;
}

struct RequiredCase {
  const char* what;
  ClosingBody follower;  // {l m, v m/s, a m/s²}
  ClosingBody leader;
  float expected;  // m/s²
};

TEST(ClosingSolverTest, RequiredAccel) {
  const RequiredCase cases[] = {
      {"level, follower faster", {0, 20, 0}, {0, 10, -5}, 0},
      {"level, leader faster and accelerating", {100, 5, 0}, {100, 30, 3}, 0},
      {"within a micrometre counts as level", {0, 20, 0}, {1e-6f, 0, 0}, 0},
      // 10² / (2 x 50), negated: the follower closes.
      {"equal accelerations, follower 10 m/s faster 50 m behind", {0, 30, 1}, {50, 20, 1}, -1},
      {"equal accelerations, leader pulling away", {0, 20, 0}, {50, 30, 0}, 1},
      // The leader stops at 60 m after 2 s, before the contact at 2.9 s: 20² / (2 x 60).
      {"leader braking to a stop first", {0, 20, 0}, {50, 10, -5}, -400.0f / 120.0f},
      // Contact at 0.954 s, long before the leader's stop at 20 s.
      {"leader braking, contact before it stops", {0, 30, 0}, {10, 20, -1}, -11.477226f},
      // Contact at 5 - sqrt(5) s, leader at 20 + 2t: (2t - 10) / t.
      {"leader accelerating, follower still catches it", {0, 30, 0}, {20, 20, 2}, -1.6180340f},
      // Contact 1 ms away: the divisor is held at 10 ms.
      {"contact almost now", {0, 20, 0}, {0.01f, 10, -1}, -1000.1f},
      {"met in the past (both roots negative)", {0, 20, 0}, {10, 30, 2}, 0},
      // Never meet; the follower grazes the leader at 12 s with 95/60 m/s².
      {"never meet, follower closing", {0, 25, 0}, {30, 20, 2}, 95.0f / 60.0f},
      // ((2 x 1 x 2)² + 36) / (2 x 10).
      {"never meet, leader pulling away", {0, 20, 0}, {10, 22, 2}, 2.6f},
      // Half the relative acceleration is within the loose zero: equal accelerations.
      {"accelerations differ by 2e-6", {0, 20, 0}, {50, 10, 2e-6f}, -1},
  };
  for (const RequiredCase& c : cases) {
    EXPECT_NEAR(Solver(c.follower, c.leader).RequiredAccel(), c.expected,
                1e-4f * std::fmax(1.0f, std::fabs(c.expected)))
        << c.what;
  }
}

// Leader position after time t, standing still once it has braked to a stop.
double LeaderPosition(const ClosingBody& leader, double t) {
  if (leader.v > 0 && leader.a < 0) t = std::fmin(t, -double(leader.v) / leader.a);
  return leader.l + leader.v * t + 0.5 * leader.a * t * t;
}
double LeaderSpeed(const ClosingBody& leader, double t) {
  if (leader.v > 0 && leader.a < 0 && t >= -double(leader.v) / leader.a) return 0;
  return leader.v + leader.a * t;
}

TEST(ClosingSolverTest, SteadyFollowerApplyingTheAnswerArrivesAtTheLeadersSpeed) {
  const RequiredCase cases[] = {
      {"equal speeds reached at equal positions", {0, 30, 0}, {50, 20, 0}, 0},
      {"leader braking to a stop", {0, 20, 0}, {50, 10, -5}, 0},
      {"leader accelerating away, never met unaided", {0, 25, 0}, {30, 20, 2}, 0},
  };
  for (const RequiredCase& c : cases) {
    const float accel = Solver(c.follower, c.leader).RequiredAccel();
    const double dt = 1e-4;
    double t = 0;
    double min_gap = INF;
    while (c.follower.v + accel * t > LeaderSpeed(c.leader, t) && t < 60) {
      const double follower_l = c.follower.l + c.follower.v * t + 0.5 * accel * t * t;
      min_gap = std::fmin(min_gap, LeaderPosition(c.leader, t) - follower_l);
      t += dt;
    }
    const double follower_l = c.follower.l + c.follower.v * t + 0.5 * accel * t * t;
    EXPECT_LT(t, 60) << c.what;
    EXPECT_NEAR(LeaderPosition(c.leader, t) - follower_l, 0, 0.01) << c.what;
    EXPECT_GT(min_gap, -0.01) << c.what;
  }
}

TEST(ClosingSolverTest, NonFiniteInputGivesZero) {
  const float bad[] = {NaN, INF, -INF};
  for (float x : bad) {
    for (int field = 0; field < 6; ++field) {
      ClosingSolver solver = Solver({0, 30, 0}, {50, 20, 0});
      ClosingBody& body = solver.obj[field / 3];
      (field % 3 == 0 ? body.l : field % 3 == 1 ? body.v : body.a) = x;
      EXPECT_EQ(solver.RequiredAccel(), 0.0f) << "field " << field << " = " << x;
      float t = 5;
      float required = 5;
      EXPECT_FALSE(solver.ContactTime(t, &required)) << "field " << field;
      EXPECT_EQ(t, -1.0f);
      EXPECT_EQ(required, 0.0f);
    }
  }
}

TEST(ClosingSolverTest, OverflowingMagnitudesNeverGiveNaN) {
  const ClosingSolver solvers[] = {
      Solver({0, -3e19f, 0}, {1e19f, 0, 2e19f}),
      Solver({0, 3e38f, -3e38f}, {3e38f, -3e38f, 3e38f}),
      Solver({-3e38f, 0, 0}, {3e38f, 3e38f, -1e-38f}),
  };
  for (const ClosingSolver& solver : solvers) {
    EXPECT_FALSE(std::isnan(solver.RequiredAccel()));
    float t = 0;
    float required = 0;
    solver.ContactTime(t, &required);
    EXPECT_FALSE(std::isnan(required));
  }
}

struct ContactCase {
  const char* what;
  ClosingBody follower;
  ClosingBody leader;
  bool meets;
  float t;         // s; -1 when they do not meet
  float required;  // m/s²
};

TEST(ClosingSolverTest, ContactTime) {
  const ContactCase cases[] = {
      {"one root past, one ahead: the later", {0, 20, 0}, {50, 10, -5}, true, 2.8989795f, 0},
      {"both roots ahead: the earlier", {0, 30, 0}, {20, 20, 2}, true, 2.7639320f, 0},
      {"level bodies meet now", {0, 5, 0}, {0, 10, -5}, true, 0, 0},
      {"both roots past", {0, 20, 0}, {10, 30, 2}, false, -1, 0},
      {"equal accelerations are not solved here", {0, 30, 1}, {50, 20, 1}, false, -1, 0},
      {"no real root", {0, 25, 0}, {30, 20, 2}, false, -1, 95.0f / 60.0f},
  };
  for (const ContactCase& c : cases) {
    const ClosingSolver solver = Solver(c.follower, c.leader);
    float t = 123;
    float required = 123;
    EXPECT_EQ(solver.ContactTime(t, &required), c.meets) << c.what;
    EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
    EXPECT_NEAR(required, c.required, 1e-5f) << c.what;
    float t_alone = 123;
    EXPECT_EQ(solver.ContactTime(t_alone), c.meets) << c.what;
    EXPECT_EQ(t_alone, t) << c.what;
  }
}

TEST(ClosingSolverTest, RelativeValuesAreLeaderMinusFollower) {
  const ClosingSolver solver = Solver({10, 30, 1}, {4, 35, -2});
  EXPECT_EQ(solver.RelDist(), -6);
  EXPECT_EQ(solver.RelSpeed(), 5);
  EXPECT_EQ(solver.RelAccel(), -3);
}

TEST(ClosingShapeAccelTest, MildBrakingRisesTowardGravityElsePassesCapped) {
  struct Case {
    float required, floor, expected;
  };
  const Case cases[] = {
      {-0.5f, -1.962f, 9.81f + (-1.962f - 9.81f) * (0.5f / 1.962f) * (0.5f / 1.962f)},
      {-1e-6f, -1.962f, 9.81f},
      {-1.962f, -1.962f, -1.962f},  // the floor itself is not mild
      {-3, -1.962f, -3},
      {20, -1.962f, 11.772f},
      {5, -1.962f, 5},
      {0, -1.962f, 0},
      {-1, -5.886f, 9.356948f},
      {-9.81f, -5.886f, -9.81f},
      {-1, 0, -1},  // no mild range without a negative floor
      {INF, -1.962f, 11.772f},
      {-INF, -1.962f, -INF},
      {NaN, -1.962f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ClosingShapeAccel(c.required, c.floor), c.expected)
        << c.required << " over floor " << c.floor;
  }
}

TEST(ClosingWouldOvershootTest, ExcessThatCannotBeShedInTheDistance) {
  struct Case {
    float dist, excess, speed, decel;
    bool expected;
  };
  // Shedding 10 m/s from 30 m/s at 9.81 m/s² takes 25.48 m.
  const Case cases[] = {
      {25.0f, 10, 30, 9.81f, true},
      {26.0f, 10, 30, 9.81f, false},
      {0, 0, 30, 9.81f, false},
      {-0.1f, 0, 30, 9.81f, true},  // past the point already
      {100, 1, 30, 0, true},        // cannot brake, any excess overshoots
      {100, 0, 30, 0, false},
      {100, 1, 30, -9.81f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClosingWouldOvershoot(c.dist, c.excess, c.speed, c.decel), c.expected)
        << c.dist << " m, " << c.excess << " m/s excess, decel " << c.decel;
  }
}

}  // namespace
