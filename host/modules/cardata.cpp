// Host module CARDATA (car set-up and upgrades): answers every car number with the default
// records unless a test gave that car its own.
#include <algorithm>

#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

CardataState g_cardata;

template <class Values>
const Values& ForCar(const std::map<int, Values>& by_car, const Values& fallback, int car) {
  auto it = by_car.find(car);
  return it == by_car.end() ? fallback : it->second;
}

void WorldGetSetupByCarNumber(float* setup49, int car) {
  if (Host::Instance().calls.Add("CARDATA", "WorldGetSetupByCarNumber"))
    g_cardata.setup_asked.push_back(car);
  const GarageSetupValues& setup = ForCar(g_cardata.setup_by_car, g_cardata.default_setup, car);
  std::copy(setup.begin(), setup.end(), setup49);
}

void WorldGetUpgradesByCarNumber(float* upgrades18, int car) {
  if (Host::Instance().calls.Add("CARDATA", "WorldGetUpgradesByCarNumber"))
    g_cardata.upgrades_asked.push_back(car);
  const CarUpgradeValues& upgrades =
      ForCar(g_cardata.upgrades_by_car, g_cardata.default_upgrades, car);
  std::copy(upgrades.begin(), upgrades.end(), upgrades18);
}

}  // namespace

GarageSetupValues DefaultGarageSetup() {
  constexpr float MID_SCALE = 0.5f;           // the middle of a value file's scaled range
  constexpr float COLD_PRESSURE_PSI = 35.0f;  // cold tyre pressure, psi
  GarageSetupValues setup;
  setup.fill(MID_SCALE);  // 0-2, 4-6: sway, ride and unread; 3, 7: spoilers; 28: lock
  for (int wheel = 0; wheel < 4; ++wheel) {
    // 8 + 5i .. 12 + 5i: spring, bump, rebound and camber scales, then the cold pressure.
    setup[12 + 5 * wheel] = COLD_PRESSURE_PSI;
  }
  // 30..36: gear ratios, first gear first (a car reads as many as it has gears).
  const float gear_ratios[] = {2.88f, 1.96f, 1.46f, 1.12f, 1.0f, 0.9f, 0.8f};
  std::copy(std::begin(gear_ratios), std::end(gear_ratios), setup.begin() + 30);
  // 29: brake bias, the front share: under hard braking the front tyres carry about two thirds
  // of the load, so with this share they lock first and a braked car keeps its line.
  setup[29] = 0.66f;
  setup[37] = 3.14f;  // final drive ratio: fourth gear reaches the drag-limited ~88 m/s near the redline
  setup[38] = 0.5f;   // cross weight (diagonal fraction)
  setup[39] = 0.5f;   // left weight fraction, 0.458..0.542
  setup[40] = 0.5f;   // front weight fraction, 0.48..0.55
  setup[41] = 0.0f;   // unread
  setup[42] = 0.0f;   // steering offset, degrees
  setup[43] = 0.0f;   // rear roll-centre heights, in; 0 keeps the value file's
  setup[44] = 0.0f;
  setup[45] = 0.0f;   // right-side ride offset, in
  setup[46] = setup[47] = setup[48] = 0.0f;   // unread
  return setup;
}

CarUpgradeValues DefaultCarUpgrades() {
  CarUpgradeValues upgrades;
  upgrades.fill(1.0f);  // power, redline, rpm, mass, drag, grip, arcade, damage, breakdown factors
  upgrades[9] = 0.0f;   // front downforce gain
  upgrades[10] = 0.0f;  // rear downforce gain
  upgrades[11] = 0.0f;  // front compliance camber added, degrees per 4450 N
  upgrades[12] = 0.0f;  // rear
  upgrades[16] = 1.0f;  // pitcrew_speed: the car requires more than 0.1
  return upgrades;
}

CardataState& CardataModule() { return g_cardata; }

CARDATACallbacks MakeCARDATATable() {
  g_cardata = CardataState{};
  g_cardata.default_setup = DefaultGarageSetup();
  g_cardata.default_upgrades = DefaultCarUpgrades();
  CARDATACallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.WorldGetSetupByCarNumber = &WorldGetSetupByCarNumber;
  table.WorldGetUpgradesByCarNumber = &WorldGetUpgradesByCarNumber;
  return table;
}

}  // namespace host
