// A full field on the default oval: in practice every car starts in its own stall, in a race
// on its grid slot, each standing on the host's ground.
#include <cmath>
#include <set>
#include <utility>

#include "host/modules/pitinfo.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;
class FieldStart : public RaceFixture {
 protected:
  static KZCarPacket Car(int number) {
    KZCarPacket car;
    PHYS(KZPhysicsGetCarPacket)(&car, number);
    return car;
  }
};

TEST_F(FieldStart, PracticePutsEveryCarInItsStall) {
  BeginWithCars(48);
  loop.Start();
  ASSERT_FALSE(Failed()) << host().log.Joined();
  const auto& stalls = host::PitInfo().stalls;
  for (int i = 0; i < 48; ++i) {
    KZCarPacket car = Car(i);
    // The nearest stall is the car's own (the car stands in its box, off the stall's point).
    int nearest = -1;
    float best = 1e9f;
    for (int s = 0; s < static_cast<int>(stalls.size()); ++s) {
      float dx = car.body_frame.position[0] - stalls[s].location.x;
      float dz = car.body_frame.position[2] - stalls[s].location.z;
      float d = std::sqrt(dx * dx + dz * dz);
      if (d < best) best = d, nearest = s;
    }
    EXPECT_EQ(nearest, i) << "car " << i;
    EXPECT_LT(best, 5.0f) << "car " << i;
  }
}

TEST_F(FieldStart, ARaceLinesTheFieldUpOnDistinctGridSlots) {
  BeginWithCars(48);
  loop.Start();
  PHYS(PhysicsRestartNewRaceMode)(2, 1);
  ASSERT_FALSE(Failed()) << host().log.Joined();
  std::set<std::pair<int, int>> spots;
  for (int i = 0; i < 48; ++i) {
    KZCarPacket car = Car(i);
    // Distinct places, at least a car's width apart (half-metre cells).
    spots.insert({static_cast<int>(std::lround(car.body_frame.position[0] * 2)),
                  static_cast<int>(std::lround(car.body_frame.position[2] * 2))});
  }
  EXPECT_EQ(spots.size(), 48u);
  // The grid is qualifying's order (made up here for every computer car): the car in second
  // place starts beside or behind the pole sitter, never far from it.
  int first = -1, second = -1;
  for (int i = 0; i < 48; ++i) {
    QMQualifyResult r;
    PHYS(QMGetQualifyResult)(&r, i);
    ASSERT_EQ(r.has_result, 1) << "car " << i;
    if (r.place == 1) first = i;
    if (r.place == 2) second = i;
  }
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  KZCarPacket a = Car(first), b = Car(second);
  float dx = a.body_frame.position[0] - b.body_frame.position[0];
  float dz = a.body_frame.position[2] - b.body_frame.position[2];
  EXPECT_LT(std::sqrt(dx * dx + dz * dz), 20.0f);
}

}  // namespace
