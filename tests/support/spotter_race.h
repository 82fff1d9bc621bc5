// A one-player race run in one process (player_race.h) for the spotter: the player's car on
// full throttle from the green flag, computer cars 1.. kept beside it as movers say, and the
// phrase ids the stand-in host took off the spotter's queue since the green flag.
#pragma once

#include <cmath>
#include <vector>

#include "presentation/spotter.h"
#include "support/car_placement.h"
#include "support/player_race.h"
#include "support/test_driver.h"

namespace test_support {

inline bool IsSpotterClick(int id) {
  return id >= SP_PRE_FUZZ && id < SP_POST_FUZZ + SP_FUZZ_VARIANTS;
}
inline bool IsTrafficCall(int id) {
  return (id >= SP_CAR_LOW && id <= SP_ALL_CLEAR) ||
         (id >= SP_STILL_THERE && id <= SP_HOLD_YOUR_LINE);
}

// A car kept beside the player's car: x across (m, right positive) in the player's frame, z
// along (m, forward positive) moving at `closing` m/s relative to the player until it reaches
// `stop_z`, taken far ahead at `gone_at` s.
struct Mover {
  float x;
  float z0;
  float closing;   // m/s
  float stop_z = NAN;
  float gone_at = INFINITY;   // s
};

class SpotterRace : public PlayerRace {
 protected:
  static constexpr float TICK = 0.016683351f;   // s
  static constexpr float GONE_Z = 200.0f;       // m ahead

  // A race of the player's car and `others` computer cars, run to its green flag.
  void StartWith(int others, InProcessRace::Options options = {}) {
    options.cars = 1 + others;
    StartRace(options);
    Press(CT_DIGITAL_THROTTLE);
    from_ = race.spotter_phrases.size();
  }

  // The computer cars 1.. are put beside the player's car every tick as the movers say.
  void Move(std::vector<Mover> movers) {
    movers_ = std::move(movers);
    drivers_.resize(movers_.size());
    for (size_t i = 0; i < movers_.size(); ++i) drivers_[i].Bind(FindCar(static_cast<int>(i) + 1));
    moved_ = 0.0f;
    race.before_cars = [this] {
      moved_ += TICK;
      const Frame& me = car->GetFrame();
      for (size_t i = 0; i < movers_.size(); ++i) {
        const Mover& m = movers_[i];
        float z = m.z0 + m.closing * moved_;
        bool closing = true;
        if (!std::isnan(m.stop_z) && (m.closing > 0.0f ? z > m.stop_z : z < m.stop_z)) {
          z = m.stop_z;
          closing = false;
        }
        if (moved_ >= m.gone_at) {
          z = GONE_Z;
          closing = false;
        }
        Frame f = me;
        Vector3D::AddScaled(f.origin, f.origin, me.rotation.row[0], m.x);
        Vector3D::AddScaled(f.origin, f.origin, me.rotation.row[2], z);
        PlaceCar(FindCar(static_cast<int>(i) + 1), f,
                 car->GetForwardSpeed() + (closing ? m.closing : 0.0f));
      }
    };
  }

  // Phrase ids the host took since the green flag, clicks left out.
  std::vector<int> Said() const {
    std::vector<int> ids;
    for (size_t i = from_; i < race.spotter_phrases.size(); ++i)
      if (!IsSpotterClick(race.spotter_phrases[i].id)) ids.push_back(race.spotter_phrases[i].id);
    return ids;
  }
  std::vector<int> TrafficCalls() const {
    std::vector<int> ids;
    for (int id : Said())
      if (IsTrafficCall(id)) ids.push_back(id);
    return ids;
  }
  // From here on, Said() starts afresh.
  void Forget() { from_ = race.spotter_phrases.size(); }

  size_t from_ = 0;
  std::vector<Mover> movers_;
  std::vector<TestDriver> drivers_;
  float moved_ = 0.0f;
};

}  // namespace test_support
