// What the seed given to PhysicsBegin decides: cars on the host's rigid world, stepped for a
// few seconds, come out the same for the same seed, also when a race is begun again in the
// same library, and otherwise for another seed.
#include <cstring>
#include <string>
#include <vector>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

constexpr int CARS = 4;
constexpr int FRAMES = 240;   // 4 s: the stalls' drop and the settling on the springs

// Everything the host can see of a race after its steps, byte for byte.
struct Outcome {
  std::vector<KZCarPacket> cars;
  std::vector<PXFrame> poses;   // the rigid world's bodies, by id
  std::vector<std::string> calls;

  bool operator==(const Outcome& other) const {
    return cars.size() == other.cars.size() && poses.size() == other.poses.size() &&
           std::memcmp(cars.data(), other.cars.data(), cars.size() * sizeof(KZCarPacket)) == 0 &&
           std::memcmp(poses.data(), other.poses.data(), poses.size() * sizeof(PXFrame)) == 0 &&
           calls == other.calls;
  }
};

class Determinism : public test_support::RaceFixture {
 protected:
  // A race of computer cars in practice, begun with the seed, stepped on the rigid world and
  // ended; the heap is handed back so that the next race starts from a fresh one.
  Outcome Race(int seed) {
    RaceOnTheRigidWorld();
    host().calls.Clear();
    StartRunning(CARS, seed);
    loop.Frames(FRAMES);
    Outcome outcome;
    for (int i = 0; i < CARS; ++i) {
      KZCarPacket car;
      std::memset(&car, 0xEE, sizeof car);
      PHYS(KZPhysicsGetCarPacket)(&car, i);
      outcome.cars.push_back(car);
    }
    for (const host::PxBody& body : host::PxWorld().bodies) outcome.poses.push_back(body.pose);
    outcome.calls = host().calls.calls;
    EXPECT_FALSE(Failed()) << host().log.Joined();
    EndRace();
    host().MemInit(test_support::RACE_HEAP_BYTES);
    return outcome;
  }
};

TEST_F(Determinism, TheSeedDecidesTheRaceAndABegunAgainRaceRunsTheSame) {
  const Outcome first = Race(77);
  ASSERT_EQ(first.cars.size(), static_cast<size_t>(CARS));
  ASSERT_EQ(first.poses.size(), static_cast<size_t>(CARS));
  EXPECT_NE(first.cars[0].body_frame.position[0], 0.0f) << "the cars were placed";
  const Outcome other_seed = Race(78);
  const Outcome again = Race(77);
  EXPECT_TRUE(first == again) << "the same seed, begun again in the same library";
  EXPECT_FALSE(first == other_seed) << "another seed";
  for (int i = 0; i < CARS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(std::memcmp(&first.poses[i], &other_seed.poses[i], sizeof(PXFrame)), 0)
        << "every car stands where its seed put it";
  }
}

}  // namespace
