// The tyre model over a scripted axle table carrying the stock car's slick: its load curves
// pass through the file's points, its force peaks where the file says, it is odd in the slip
// angle, loses grip per newton with load and gains it with camber; the pool shares and counts
// records; data that would divide by zero is refused by name, and grip lost in a race gives
// finite forces.
#include "vehicle/tire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math.h"
#include "support/recording_vf.h"
#include "support/unit_heap.h"
#include "support/unit_log.h"

namespace {

using test_support::FakeTable;
using test_support::FakeVF;

constexpr float N_PER_LB = 4.45f;
constexpr float N_PER_RAD_PER_LB_PER_DEG = 4.45f / 0.0174f;
constexpr float STOCK_WIDTH = 305.0f;   // mm
constexpr float STOCK_ASPECT = 54.0f;   // per cent
constexpr float NEW_WHEEL_DIAMETER = 2.0f / 0.0254f;   // in, the key of a wheel of 1 m radius
constexpr float STATIC_LOAD = 880.0f * N_PER_LB;       // N, the file's static front load

// The stock car's front slick, as data/cars/stock/physics.toml gives it.
FakeTable StockSlick() {
  return FakeTable{{"ref_width", 305.0f},   {"magic_b", 0.69f},     {"magic_c", 1.45f},
                   {"magic_d", 1.0f},       {"magic_e", -1.5f},     {"frict_load1", 800.0f},
                   {"frict_k1", 1.20f},     {"frict_load2", 1600.0f}, {"frict_k2", 1.05f},
                   {"stiff_load1", 1000.0f}, {"stiff_c1", 360.0f},  {"stiff_load2", 2000.0f},
                   {"stiff_c2", 560.0f},    {"camber_stiff", 0.08f}, {"camber_peak", 3.5f},
                   {"camber_grip", 0.06f},  {"long_stiff", 1.0f},   {"long_frict", 1.1f}};
}

BGValueTable AsTable(FakeTable& t) { return reinterpret_cast<BGValueTable>(&t); }

// The steady lateral force of a free-rolling tyre at a slip angle (deg) and ground camber
// (rad), combined as the wheel step combines it.
float LateralForce(const Tire& tire, float load, float alpha_deg, float camber = 0.0f) {
  const float tan_alpha = std::tan(DegToRad(alpha_deg));
  const TireGrip grip = tire.GetGrip(load, 1.0f, 1.0f, tan_alpha, camber);
  const TireSlip slip = TireNormaliseSlip(grip, tan_alpha, 0.0f, camber);
  return tire.GetCombinedForce(grip, slip, std::fabs(slip.lateral)).lateral;
}

// The forces of a tyre at a slip angle (deg) and a slip ratio, combined as the wheel step
// combines them.
TireForce Forces(const Tire& tire, float load, float alpha_deg, float slip_ratio) {
  const float tan_alpha = std::tan(DegToRad(alpha_deg));
  const TireGrip grip = tire.GetGrip(load, 1.0f, 1.0f, tan_alpha, 0.0f);
  const TireSlip slip = TireNormaliseSlip(grip, tan_alpha, slip_ratio, 0.0f);
  return tire.GetCombinedForce(grip, slip, std::hypot(slip.longitudinal, slip.lateral));
}

struct Peak {
  float alpha_deg;
  float force;
};

Peak FindPeak(const Tire& tire, float load, float camber = 0.0f) {
  Peak best{0.0f, 0.0f};
  for (float a = 0.05f; a <= 25.0f; a += 0.05f) {
    const float f = LateralForce(tire, load, a, camber);
    if (f > best.force) best = {a, f};
  }
  return best;
}

class TireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InstallRecordingVF();
    front_ = StockSlick();
    rear_ = StockSlick();
    TireModuleBegin();
  }
  void TearDown() override {
    for (Tire* t : held_) t->Release();
    TireModuleEnd();
  }

  Tire* Acquire(FakeTable& table, float width = STOCK_WIDTH) {
    Tire* t = TireAcquire(width, STOCK_ASPECT, NEW_WHEEL_DIAMETER, AsTable(table));
    held_.push_back(t);
    return t;
  }

  // The stock slick and one half as stiff along as across, whose combined slip leans on its
  // weighting of the two directions.
  struct NamedTire {
    const char* what;
    const Tire* tire;
  };
  std::vector<NamedTire> StockAndSoftAlong() {
    soft_along_ = StockSlick();
    soft_along_["long_stiff"] = 0.5f;
    return {{"stock slick", Acquire(front_)}, {"half as stiff along", Acquire(soft_along_)}};
  }

  test_support::UnitHeap heap_;
  FakeTable front_;
  FakeTable rear_;
  FakeTable soft_along_;
  std::vector<Tire*> held_;
};

// ---- Curves -------------------------------------------------------------------------------

TEST_F(TireTest, LoadCurvesPassThroughTheFilePoints) {
  const Tire& t = *Acquire(front_);
  EXPECT_EQ(t.GetCorneringStiffness(0.0f), 0.0f);
  EXPECT_NEAR(t.GetCorneringStiffness(1000.0f * N_PER_LB), 360.0f * N_PER_RAD_PER_LB_PER_DEG, 1.0f);
  EXPECT_NEAR(t.GetCorneringStiffness(2000.0f * N_PER_LB), 560.0f * N_PER_RAD_PER_LB_PER_DEG, 1.0f);
  EXPECT_NEAR(t.GetFriction(800.0f * N_PER_LB), 1.20f, 1e-5f);
  EXPECT_NEAR(t.GetFriction(1600.0f * N_PER_LB), 1.05f, 1e-5f);
  EXPECT_NEAR(t.GetFriction(STATIC_LOAD), 1.185f, 1e-3f);   // "1.19 at the static 880 lb"
  EXPECT_EQ(t.GetFriction(1.0e6f), 0.0f);                   // never below zero
  EXPECT_NEAR(t.GetLongStiffness(STATIC_LOAD), t.GetCorneringStiffness(STATIC_LOAD), 1e-2f);
  EXPECT_NEAR(t.GetLongFriction(STATIC_LOAD), 1.1f * t.GetFriction(STATIC_LOAD), 1e-5f);
  EXPECT_NEAR(t.GetCamberStiffness(STATIC_LOAD), 0.08f * t.GetCorneringStiffness(STATIC_LOAD), 1e-2f);
  // The pneumatic trail: 0.081 ft at 800 lb and 0.15 ft at 2000 lb, none under a crushing load.
  EXPECT_NEAR(t.GetTrail(800.0f * N_PER_LB), 0.081f * 0.305f, 1e-5f);
  EXPECT_NEAR(t.GetTrail(2000.0f * N_PER_LB), 0.15f * 0.305f, 1e-5f);
  EXPECT_EQ(t.GetTrail(1.0e6f), 0.0f);
}

TEST_F(TireTest, CorneringStiffnessPeaksWhereTheFileSays) {
  const Tire& t = *Acquire(front_);
  // "peaking near 2750 lb", and positive over the whole load range of the wheel.
  const float peak = 2750.0f * N_PER_LB;
  EXPECT_GT(t.GetCorneringStiffness(peak), t.GetCorneringStiffness(0.9f * peak));
  EXPECT_GT(t.GetCorneringStiffness(peak), t.GetCorneringStiffness(1.1f * peak));
  EXPECT_GT(t.GetCorneringStiffness(TIRE_MAX_LOAD), 0.0f);
}

TEST_F(TireTest, LateralForcePeaksAtTheDocumentedSlipAndSlidesAtThreeQuartersOfIt) {
  const Tire& t = *Acquire(front_);
  const Peak p = FindPeak(t, STATIC_LOAD);
  // "the peak is at a normalised slip of 1.9 (6 deg of slip angle at the static load)"
  EXPECT_NEAR(p.alpha_deg, 6.0f, 0.4f);
  EXPECT_NEAR(p.force, t.GetFriction(STATIC_LOAD) * STATIC_LOAD, 0.005f * p.force);
  // "a sliding tyre keeps 77 % of its peak"
  const float sliding = LateralForce(t, STATIC_LOAD, 60.0f);
  EXPECT_NEAR(sliding / p.force, 0.77f, 0.03f);
}

TEST_F(TireTest, ForcesAreOddInTheSlipAngle) {
  const Tire& t = *Acquire(front_);
  EXPECT_EQ(Tire::MagicFormula(t.m_lateral, 0.0f), 0.0f);
  EXPECT_EQ(LateralForce(t, STATIC_LOAD, 0.0f), 0.0f);
  for (float a : {0.5f, 3.0f, 6.0f, 15.0f}) {
    SCOPED_TRACE(a);
    EXPECT_FLOAT_EQ(LateralForce(t, STATIC_LOAD, -a), -LateralForce(t, STATIC_LOAD, a));
    EXPECT_FLOAT_EQ(Tire::MagicFormula(t.m_lateral, -a), -Tire::MagicFormula(t.m_lateral, a));
    EXPECT_FLOAT_EQ(t.GetAligningShape(-a), -t.GetAligningShape(a));
  }
}

TEST_F(TireTest, MoreLoadGivesMoreForceButLessGripPerNewton) {
  const Tire& t = *Acquire(front_);
  const Peak light = FindPeak(t, 600.0f * N_PER_LB);
  const Peak normal = FindPeak(t, STATIC_LOAD);
  const Peak heavy = FindPeak(t, 1600.0f * N_PER_LB);
  EXPECT_LT(light.force, normal.force);
  EXPECT_LT(normal.force, heavy.force);
  EXPECT_GT(light.force / (600.0f * N_PER_LB), normal.force / STATIC_LOAD);
  EXPECT_GT(normal.force / STATIC_LOAD, heavy.force / (1600.0f * N_PER_LB));
}

TEST_F(TireTest, CamberFactorFollowsTheSlipDirectionUpToThePeak) {
  const Tire& t = *Acquire(front_);
  const float peak = std::sin(DegToRad(3.5f));
  struct Case {
    float tan_alpha, camber, factor;
  } cases[] = {
      {0.1f, 0.0f, 1.0f},          {-0.1f, 0.0f, 1.0f},
      {0.1f, peak, 1.06f},         {0.1f, 0.5f, 1.06f},     // at and beyond the peak
      {0.1f, -peak, 0.94f},        {0.1f, -0.5f, 0.94f},
      {-0.1f, peak, 0.94f},        {-0.1f, -peak, 1.06f},   // the sign follows tan(alpha)
      {0.1f, 0.5f * peak, 1.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tan_alpha << " " << c.camber);
    EXPECT_NEAR(t.GetCamberFactor(STATIC_LOAD, c.tan_alpha, c.camber), c.factor, 1e-5f);
  }
}

TEST_F(TireTest, CamberIntoTheTurnRaisesThePeakForceAndAgainstItLowersIt) {
  const Tire& t = *Acquire(front_);
  const float camber = DegToRad(3.5f);
  const float none = FindPeak(t, STATIC_LOAD).force;
  EXPECT_NEAR(FindPeak(t, STATIC_LOAD, camber).force / none, 1.06f, 0.01f);
  EXPECT_NEAR(FindPeak(t, STATIC_LOAD, -camber).force / none, 0.94f, 0.01f);
  // With no slip angle the camber alone pushes the tyre.
  EXPECT_NE(LateralForce(t, STATIC_LOAD, 0.0f, camber), 0.0f);
}

TEST_F(TireTest, SlipRatioAloneGivesLongitudinalForceOnly) {
  const Tire& t = *Acquire(front_);
  const TireGrip grip = t.GetGrip(STATIC_LOAD, 1.0f, 1.0f, 0.0f, 0.0f);
  const TireSlip slip = TireNormaliseSlip(grip, 0.0f, 0.1f, 0.0f);
  const TireForce f = t.GetCombinedForce(grip, slip, std::fabs(slip.longitudinal));
  EXPECT_EQ(f.lateral, 0.0f);
  EXPECT_GT(f.longitudinal, 0.0f);
  EXPECT_LE(f.longitudinal, grip.long_friction * STATIC_LOAD);
  EXPECT_EQ(TireNormaliseSlip(grip, 0.0f, 50.0f, 0.0f).slip_ratio, 20.0f);
}

// Both forces change smoothly however the slip moves, from rolling to sliding: no step
// anywhere along a fine sweep of the slip ratio at fixed slip angles, nor of the slip angle
// at fixed slip ratios.
TEST_F(TireTest, SideAndDriveForcesAreContinuousOverTheWholeSlipRange) {
  for (const NamedTire& c : StockAndSoftAlong()) {
    SCOPED_TRACE(c.what);
    const Tire& t = *c.tire;
    const float largest_step = 0.01f * t.GetLongFriction(STATIC_LOAD) * STATIC_LOAD;   // N
    auto expect_smooth = [&](const TireForce& a, const TireForce& b) {
      return std::fabs(a.lateral - b.lateral) < largest_step && std::fabs(a.longitudinal - b.longitudinal) < largest_step;
    };
    for (float alpha : {0.0f, 2.0f, 6.0f, 13.9f, 30.0f, 60.0f}) {   // deg
      int steps = 0;
      TireForce last = Forces(t, STATIC_LOAD, alpha, -1.0f);
      for (float ratio = -1.0f; ratio <= 1.0f; ratio += 1.0e-4f) {
        const TireForce f = Forces(t, STATIC_LOAD, alpha, ratio);
        steps += !expect_smooth(last, f);
        last = f;
      }
      EXPECT_EQ(steps, 0) << "steps along the slip ratio at " << alpha << " deg";
    }
    for (float ratio : {0.0f, 0.1f, 0.496f, 1.0f}) {
      int steps = 0;
      TireForce last = Forces(t, STATIC_LOAD, -80.0f, ratio);
      for (float alpha = -80.0f; alpha <= 80.0f; alpha += 0.005f) {
        const TireForce f = Forces(t, STATIC_LOAD, alpha, ratio);
        steps += !expect_smooth(last, f);
        last = f;
      }
      EXPECT_EQ(steps, 0) << "steps along the slip angle at a slip ratio of " << ratio;
    }
  }
}

// Within the linear range the two directions add up without taking from each other: a tyre
// that drives or brakes keeps its cornering stiffness, and one that corners keeps its
// longitudinal stiffness, whatever the ratio of the two stiffnesses.
TEST_F(TireTest, LinearSlipsAlongAndAcrossKeepEachOthersStiffness) {
  for (const NamedTire& c : StockAndSoftAlong()) {
    SCOPED_TRACE(c.what);
    const Tire& t = *c.tire;
    const float cornering = t.GetCorneringStiffness(STATIC_LOAD);   // N/rad
    const float longitudinal = t.GetLongStiffness(STATIC_LOAD);      // N per unit slip ratio
    // Drive and brake slips of up to a sixth of the way to the peak, a small slip angle.
    const float small_alpha = 0.2f;   // deg
    const float peak_ratio = 1.9f * t.GetLongFriction(STATIC_LOAD) * STATIC_LOAD / longitudinal;
    for (float share : {-1.0f / 6.0f, 0.0f, 1.0f / 6.0f}) {
      const TireForce f = Forces(t, STATIC_LOAD, small_alpha, share * peak_ratio);
      const float linear = cornering * std::tan(DegToRad(small_alpha));
      EXPECT_GT(f.lateral / linear, 0.9f) << "slip ratio " << share << " of the peak's";
      EXPECT_LT(f.lateral / linear, 1.02f) << "slip ratio " << share << " of the peak's";
    }
    for (float alpha : {-1.0f, 0.0f, 1.0f}) {   // deg
      const float small_ratio = 0.002f;
      const TireForce f = Forces(t, STATIC_LOAD, alpha, small_ratio);
      EXPECT_GT(f.longitudinal / (longitudinal * small_ratio), 0.9f) << alpha << " deg";
      EXPECT_LT(f.longitudinal / (longitudinal * small_ratio), 1.05f) << alpha << " deg";
    }
  }
}

// The aligning moment of a tyre at its static load peaks at tens of N*m, at a smaller slip
// angle than the side force does.
TEST_F(TireTest, AligningMomentPeaksAtTensOfNewtonMetresBeforeTheSideForce) {
  const Tire& t = *Acquire(front_);
  float best = 0.0f, best_alpha = 0.0f;
  for (float a = 0.05f; a <= 25.0f; a += 0.05f) {
    const float tan_alpha = std::tan(DegToRad(a));
    const TireGrip grip = t.GetGrip(STATIC_LOAD, 1.0f, 1.0f, tan_alpha, 0.0f);
    const float moment = t.GetAligningMoment(grip, TireNormaliseSlip(grip, tan_alpha, 0.0f, 0.0f).lateral);
    if (moment > best) {
      best = moment;
      best_alpha = a;
    }
  }
  EXPECT_GT(best, 20.0f);    // N*m
  EXPECT_LT(best, 100.0f);   // N*m
  EXPECT_LT(best_alpha, FindPeak(t, STATIC_LOAD).alpha_deg);
}

// ---- The pool -----------------------------------------------------------------------------

TEST_F(TireTest, OneRecordPerTableAndSizeCountedByItsHolders) {
  Tire* a = Acquire(front_);
  Tire* b = Acquire(front_);
  Tire* rear = Acquire(rear_);
  Tire* wide = Acquire(front_, 2.0f * STOCK_WIDTH);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->ref_count, 2);
  EXPECT_NE(a, rear);
  EXPECT_NE(a, wide);
  // A tyre twice as wide reaches the same friction and stiffness per newton at twice the load.
  EXPECT_FLOAT_EQ(wide->m_scale, 2.0f);
  EXPECT_NEAR(wide->GetFriction(2.0f * STATIC_LOAD), a->GetFriction(STATIC_LOAD), 1e-5f);
  EXPECT_NEAR(wide->GetCorneringStiffness(2.0f * STATIC_LOAD), 2.0f * a->GetCorneringStiffness(STATIC_LOAD), 2.0f);
}

TEST_F(TireTest, AFreedRecordIsLoadedAgainEvenForTheSameKey) {
  Tire* t = TireAcquire(STOCK_WIDTH, STOCK_ASPECT, NEW_WHEEL_DIAMETER, AsTable(front_));
  t->Release();
  EXPECT_EQ(t->ref_count, 0);
  const size_t reads = FakeVF().Count("ValueTableGetReal");
  EXPECT_EQ(Acquire(front_), t);
  EXPECT_GT(FakeVF().Count("ValueTableGetReal"), reads);
}

TEST_F(TireTest, SixteenTyresFitAndTheSeventeenthIsFatal) {
  for (int i = 0; i < MAX_TIRES; ++i) Acquire(front_, 200.0f + i);
  EXPECT_FATAL(TireAcquire(400.0f, STOCK_ASPECT, NEW_WHEEL_DIAMETER, AsTable(front_)),
               "tire: out of tires! increase MAX_TIRES \\(16\\)");
  // A shared one still fits.
  EXPECT_EQ(Acquire(front_, 200.0f)->ref_count, 2);
}

TEST_F(TireTest, MisuseOfThePoolIsFatal) {
  Tire* t = Acquire(front_);
  EXPECT_FATAL(TireModuleEnd(), "g_tire_list\\[i\\].ref_count == 0");
  EXPECT_FATAL(TireModuleBegin(), "!g_tire_list");
  EXPECT_FATAL({ t->Release(); t->Release(); }, "tw->ref_count > 0");
}

TEST(TireModuleDeathTest, EndWithoutBeginIsFatal) {
  test_support::InstallRecordingLog();
  EXPECT_FATAL(TireModuleEnd(), "\"g_tire_list\"");
}

// ---- Guarded divisions --------------------------------------------------------------------

TEST_F(TireTest, DataThatWouldDivideByZeroIsFatalNamingTheKey) {
  struct Case {
    const char* key;
    float value;
    const char* message;
  } cases[] = {
      {"ref_width", 0.0f, "ref_width > 0.0f"},
      {"frict_load2", 800.0f, "frict_load2 > frict_load1"},
      {"frict_load2", 700.0f, "frict_load2 > frict_load1"},
      {"frict_k1", 0.0f, "frict_k1 > 0.0f"},
      {"frict_k2", -0.5f, "frict_k2 > 0.0f"},
      {"stiff_load1", 0.0f, "stiff_load1 > 0.0f"},
      {"stiff_load2", 1000.0f, "stiff_load2 > stiff_load1"},
      {"stiff_c1", 0.0f, "stiff_c1 > 0.0f"},
      {"stiff_c2", -1.0f, "stiff_c2 > 0.0f"},
      {"camber_peak", 0.0f, "sin\\(camber_peak\\) > 0"},
      {"camber_peak", -2.0f, "sin\\(camber_peak\\) > 0"},
      {"long_stiff", 0.0f, "long_stiff > 0.0f"},
      {"long_frict", 0.0f, "long_frict > 0.0f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    FakeTable bad = StockSlick();
    bad[c.key] = c.value;
    EXPECT_FATAL(TireAcquire(STOCK_WIDTH, STOCK_ASPECT, NEW_WHEEL_DIAMETER, AsTable(bad)), c.message);
  }
  EXPECT_FATAL(TireAcquire(0.0f, STOCK_ASPECT, NEW_WHEEL_DIAMETER, AsTable(front_)), "\"width > 0.0f\"");
}

TEST_F(TireTest, GripLostDuringTheRaceGivesFiniteForces) {
  const Tire& t = *Acquire(front_);
  struct Case {
    const char* what;
    float load, stiffness_factor, grip_factor, tan_alpha, slip_ratio, camber;
  } cases[] = {
      {"friction worn to zero", STATIC_LOAD, 1.0f, 0.0f, 0.1f, 0.1f, 0.02f},
      {"friction below zero", STATIC_LOAD, 1.0f, -0.5f, 0.1f, 0.1f, 0.02f},
      {"no stiffness", STATIC_LOAD, 0.0f, 1.0f, 0.1f, 0.1f, 0.02f},
      {"no stiffness, no friction", STATIC_LOAD, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"no load", 0.0f, 1.0f, 1.0f, 0.1f, -0.2f, 0.02f},
      {"friction line run out", 1.0e6f, 1.0f, 1.0f, 0.1f, 0.1f, 0.02f},
      {"flat-out camber", STATIC_LOAD, 1.0f, 1.0f, 0.1f, 0.0f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TireGrip grip = t.GetGrip(c.load, c.stiffness_factor, c.grip_factor, c.tan_alpha, c.camber);
    const TireSlip slip = TireNormaliseSlip(grip, c.tan_alpha, c.slip_ratio, c.camber);
    const float s = std::hypot(slip.longitudinal, slip.lateral);
    const TireForce f = t.GetCombinedForce(grip, slip, s);
    const float moment = t.GetAligningMoment(grip, slip.lateral);
    for (float v : {slip.lateral, slip.longitudinal, slip.camber, s, f.lateral, f.longitudinal, moment}) {
      EXPECT_TRUE(std::isfinite(v)) << v;
    }
    if (c.grip_factor <= 0.0f) {
      EXPECT_EQ(f.lateral, 0.0f);
      EXPECT_EQ(f.longitudinal, 0.0f);
    }
  }
}

}  // namespace
