// Random incidents through the exports: a race of computer cars on the default oval, with a
// track whose incident countdown is short, sees its cars smitten (the drivers' log says so),
// the same with the same seed; qualifying switches them off.
#include <string>

#include "host/modules/px.h"
#include "host/values/value_store.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

constexpr int CARS = 6;
constexpr int TICKS = 12000;
constexpr int GAMEOPTS_QUALIFY_FORMAT_WORD = 0;
constexpr int GAMEOPTS_FLAGS_WORD = 10;
constexpr int GAMEOPTS_FLAG_AI_LOG = 1 << 1;
// A countdown of a few hundred ticks: the least 0.6 s, the most from a two-lap stint.
constexpr const char* SHORT_COUNTDOWN = "[AI]\nmin_hog = 0.01\ntirewear_25_lap = 2.0\n";

class RandomIncidents : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    StepTheWorld();
    host::ValueStore::Instance().SetTrackOverrides(SHORT_COUNTDOWN);
  }
  void TearDown() override {
    host::ValueStore::Instance().SetTrackOverrides("");
    RaceFixture::TearDown();
  }

  // The smitings the drivers logged in a session of the given race mode.
  int Smitings(int race_mode, int seed) {
    host().log.Clear();
    host::PxWorld().UseRigidWorld(true);   // a fresh library starts with the recording engine
    GameOpts opts = host::MakeGameOpts(100);
    opts.words[GAMEOPTS_FLAGS_WORD] = GAMEOPTS_FLAG_AI_LOG;
    opts.words[GAMEOPTS_QUALIFY_FORMAT_WORD] = 1;   // every car on track together
    BeginWithCars(CARS, seed, opts);
    loop.Start();
    if (race_mode == 1) PHYS(QMStartQualifySequence)();
    PHYS(PhysicsRestartNewRaceMode)(race_mode, race_mode == 1 ? 0 : 1);
    PHYS(PhysicsUnpause)();
    for (int i = 0; i < TICKS && !Failed(); ++i) {
      loop.Frame();
      if (PHYS(DeityCanSkipYellowFlag)()) PHYS(DeitySkipYellowFlag)();
    }
    EXPECT_FALSE(Failed()) << host().log.Joined();
    const std::string log = host().log.Joined();
    int count = 0;
    for (size_t at = log.find("Hand of God"); at != std::string::npos;
         at = log.find("Hand of God", at + 1))
      ++count;
    loop.Finish();
    Reload();
    return count;
  }
};

TEST_F(RandomIncidents, ComputerCarsAreSmittenInARaceAlikeWithTheSeedAndNeverInQualifying) {
  const int race = Smitings(2, 21);
  EXPECT_GT(race, 0);
  EXPECT_EQ(Smitings(2, 21), race);
  EXPECT_EQ(Smitings(1, 21), 0);
}

}  // namespace
