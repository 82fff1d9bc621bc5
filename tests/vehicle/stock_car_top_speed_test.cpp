// The stock car's shipped data against the speed it is built for: with ideal gearing its top
// speed is where the power left at the driven wheels meets the air, the tyres' rolling and
// bearing losses and the driven tyres' slip, the slip taken from the library's own tyre
// loaded from the car's rear axle table: about 88 m/s on the intermediate body and the
// unrestricted engine.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "support/toml_vf.h"
#include "support/unit_log.h"
#include "vehicle/tire.h"

namespace {

using test_support::TomlReal;
using test_support::TomlScale;

constexpr double N_PER_LB = 4.45;
constexpr double N_M_PER_LB_FT = 1.3515152;
constexpr double RAD_PER_SEC_PER_RPM = 0.10471976;
constexpr double M2_PER_FT2 = 0.09302501;
constexpr double M_PER_FT = 0.305;
constexpr double AIR_DENSITY = 1.29;   // kg/m^3
constexpr float MIDDLE = 0.5f;         // the host's default set-up scales

TEST(StockCarTopSpeed, TheDataMeetTheAirNear88MetresPerSecond) {
  test_support::InstallRecordingLog();
  test_support::InstallTomlVF();
  toml::table car = test_support::ParseDataFile("cars/stock/physics.toml");
  const BGValueTable body = test_support::TomlTableHandle(car, "Chassis");
  const BGValueTable engine = test_support::TomlTableHandle(car, "EngineNormal");
  const BGValueTable transmission = test_support::TomlTableHandle(car, "Transmission");
  const BGValueTable axles[] = {test_support::TomlTableHandle(car, "Front"),
                                test_support::TomlTableHandle(car, "Rear")};
  const BGValueTable rear = axles[1];

  // Peak power as the torque curve makes it (hp * 5252 / rpm lb*ft at power_rpm), less the
  // gearbox's drag and the clutch's slip there.
  const double power_rpm = TomlReal(engine, "power_rpm");
  const double peak_torque = TomlReal(engine, "power_max") * 5252.0 / power_rpm * N_M_PER_LB_FT;   // N*m
  const double crank_power = peak_torque * power_rpm * RAD_PER_SEC_PER_RPM;                        // W
  const double gearbox_loss =
      TomlReal(transmission, "drag") * N_M_PER_LB_FT * power_rpm * power_rpm * RAD_PER_SEC_PER_RPM;
  const double clutch_stiffness =   // N*m per rpm
      TomlReal(transmission, "clutch_torque") * N_M_PER_LB_FT / TomlReal(transmission, "clutch_rpm");
  const double clutch_loss = peak_torque * peak_torque / clutch_stiffness * RAD_PER_SEC_PER_RPM;   // W
  const double wheel_power = crank_power - gearbox_loss - clutch_loss;                            // W

  // The driven tyres' stiffness along the tread (N per unit slip) at their static load.
  Tire tyre{};
  tyre.Load(rear, TomlReal(rear, "width") / TomlReal(rear, "ref_width"));
  const double load = TomlReal(body, "mass") * N_PER_LB / 4.0;   // N
  const double long_stiffness = tyre.GetLongStiffness(static_cast<float>(load));
  ASSERT_GT(long_stiffness, 0.0);

  const double q = 0.5 * TomlReal(body, "frontal_area") * M2_PER_FT2 * AIR_DENSITY;
  const double drag = q * (TomlReal(body, "drag") + TomlScale(body, "fspoiler_drag", MIDDLE) +
                           TomlScale(body, "rspoiler_drag", MIDDLE));   // N per (m/s)^2
  double rolling = 0.0, bearing = 0.0;   // N per m/s, N
  for (BGValueTable axle : axles) {
    rolling += 2.0 * 0.25 * TomlReal(axle, "resistance") * N_PER_LB / M_PER_FT;
    bearing += 2.0 * 0.25 * TomlReal(axle, "friction") * N_PER_LB;
  }
  // The speed at which the losses take all the power (they grow with speed), by bisection;
  // the two driven tyres slip by the share of the road speed their force asks.
  double slow = 0.0, fast = 200.0;
  for (int i = 0; i < 60; ++i) {
    const double v = 0.5 * (slow + fast);
    const double resistance = drag * v * v + rolling * v + bearing;   // N
    const double tyre_slip = resistance / (2.0 * long_stiffness);
    (v * resistance < wheel_power * (1.0 - tyre_slip) ? slow : fast) = v;
  }
  EXPECT_GT(slow, 85.0);
  EXPECT_LT(slow, 90.0);
  EXPECT_NEAR(TomlReal(body, "mass"), 3500.0f, 1.0f);
}

}  // namespace
