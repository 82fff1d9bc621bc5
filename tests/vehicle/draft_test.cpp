// Drafting between cars placed directly on a straight stretch: the wake behind a fast car and
// where it ends, the push of a car close behind and where it ends, the side-draft spot at the
// rear quarter, the pair order, and the export that turns off the contacts' anti-torque.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "support/unit_heap.h"
#include "support/unit_log.h"
#include "track/prox.h"
#include "vehicle/car.h"

namespace {

constexpr float TRACK_LENGTH = 2414.0f;      // m
constexpr float FULL_WAKE = 98.03571f;       // m, behind a car at 88.9 m/s or faster
constexpr float PUSH_END = 0.3f * FULL_WAKE; // m
constexpr float LEADER_LON = 500.0f;         // m along the track

// A car the test puts on the track: lateral offset and distance along the track in the
// proximity table, the same in its world frame (Z forward along the track), moving straight.
class DraftCar : public Car {
 public:
  explicit DraftCar(int number) { m_number = number; }
  void Drive(float lat, float lon, float speed) {
    Frame frame;
    Frame::SetIdentity(frame);
    frame.origin = Vector3D(lat, 0.0f, lon);
    SetFrame(frame);
    SetVelocity(Vector3D(0.0f, 0.0f, speed));
    m_speed = speed;
    ProxerObjInfo* info = g_proxer->GetObjInfo(m_number);
    info->pos = Vec2(lat, lon);
    info->vel = Vec2(0.0f, speed);
  }
  // The forward wind as a share of the velocity of the car it came from.
  float WindShareOf(float source_speed) const { return GetDraftWind().z / source_speed; }
};

class Draft : public ::testing::Test {
 protected:
  void SetUp() override {
    GuardedExport([] { g_proxer = new ("Proxer", NewTag{}) Proxer(3, TRACK_LENGTH); });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }
  void TearDown() override {
    GuardedExport([] { BGDelete(g_proxer); });
    g_proxer = nullptr;
  }

  // One drafting pass over the given pairs (the car handed first is the one behind, as the
  // pass hands the later car in lap order first).
  void Pass(const std::vector<std::pair<Car*, Car*>>& pairs) {
    GuardedExport([&] {
      g_proxer->UpdateDeltas();
      for (Car* car : cars_) CarDraftBegin(car);
      for (const auto& pair : pairs) CarDraftPair(pair.first, pair.second);
      for (Car* car : cars_) CarDraftEnd(car);
    });
    ASSERT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
  }

  // The leader at full speed with the follower at (lat, gap behind it), one pass.
  void FollowAt(float lat, float gap, float leader_speed = 90.0f, float follower_speed = 90.0f) {
    leader_.Drive(0.0f, LEADER_LON, leader_speed);
    follower_.Drive(lat, LEADER_LON - gap, follower_speed);
    Pass({{&follower_, &leader_}});
  }

  test_support::UnitHeap heap_{4ull << 20};
  DraftCar leader_{0};
  DraftCar follower_{1};
  DraftCar third_{2};
  std::vector<Car*> cars_{&leader_, &follower_, &third_};
};

TEST_F(Draft, AFollowerCloseBehindAFastLeaderDraftsAndPushesIt) {
  FollowAt(0.0f, 6.0f, 80.0f, 80.0f);
  EXPECT_GT(follower_.GetDraftFactor(), 1.0f);
  EXPECT_GT(leader_.GetDraftFactor(), 0.0f);
  EXPECT_LT(leader_.GetDraftFactor(), 1.0f);
  // Right behind on the same line: nearly the whole tail wind and the whole push.
  FollowAt(0.0f, 0.01f, 90.0f, 80.0f);
  EXPECT_NEAR(follower_.WindShareOf(90.0f), 0.1575f, 1e-4f);
  EXPECT_NEAR(leader_.WindShareOf(80.0f), 0.09f, 1e-4f);
  EXPECT_NEAR(follower_.GetDraftFactor(), 0.1575f * 90.0f / 80.0f / 0.1f, 1e-3f);
}

// Where the wake and the push end, behind a leader at full speed and at half of it.
TEST_F(Draft, TheWakeAndThePushEndAtTheirDocumentedDistances) {
  const struct {
    const char* name;
    float lat, gap, leader_speed;
    bool tail_wind, push;
  } cases[] = {
      {"just inside the push", 0.0f, PUSH_END - 0.05f, 90.0f, true, true},
      {"just past the push", 0.0f, PUSH_END + 0.05f, 90.0f, true, false},
      {"just inside the wake", 0.0f, FULL_WAKE - 0.05f, 90.0f, true, false},
      {"just past the wake", 0.0f, FULL_WAKE + 0.05f, 90.0f, false, false},
      {"half speed, inside its half-length wake", 0.0f, 48.5f, 44.444444f, true, false},
      {"half speed, past its half-length wake", 0.0f, 49.5f, 44.444444f, false, false},
      {"inside the wake's width right behind", 1.52f, 0.5f, 90.0f, true, true},
      {"outside the wake's width right behind", -1.54f, 0.5f, 90.0f, false, false},
      {"inside the wider far end", -1.97f, FULL_WAKE - 1.0f, 90.0f, true, false},
      {"outside the wider far end", 1.99f, FULL_WAKE - 1.0f, 90.0f, false, false},
      {"behind a car at rest", 0.0f, 1.0f, 0.0f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FollowAt(c.lat, c.gap, c.leader_speed, 60.0f);
    EXPECT_EQ(follower_.GetDraftWind().z > 0.0f, c.tail_wind) << follower_.GetDraftWind().z;
    EXPECT_EQ(leader_.GetDraftWind().z > 0.0f, c.push) << leader_.GetDraftWind().z;
  }
}

// A nose at the rear quarter of the car ahead, 2.21 m across and 4.114 m back, slows it with a
// head wind of 0.3 of its own velocity; the effect fades out between 0.305 m and 0.61 m away.
TEST_F(Draft, TheSideDraftSpotGivesTheCarAheadAHeadWind) {
  const struct {
    float lat, gap, share;
  } cases[] = {
      {2.21f, 4.114f, 0.3f},          {-2.21f, 4.114f, 0.3f},
      {2.21f + 0.3f, 4.114f, 0.3f},   {-2.21f, 4.114f - 0.4575f, 0.15f},
      {2.21f + 0.62f, 4.114f, 0.0f},  {2.21f, 4.114f + 0.62f, 0.0f},
      {2.21f - 0.62f, 4.114f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.gap);
    FollowAt(c.lat, c.gap, 60.0f, 60.0f);
    EXPECT_NEAR(leader_.GetDraftWind().z, -c.share * 60.0f, 0.01f);
    EXPECT_EQ(leader_.GetDraftFactor(), 0.0f);   // a head wind gives no draft
    EXPECT_EQ(follower_.GetDraftWind().z, 0.0f);  // outside the wake's width
  }
}

TEST_F(Draft, APairWhoseFirstCarIsInFrontDoesNothing) {
  leader_.Drive(0.0f, LEADER_LON, 80.0f);
  follower_.Drive(0.0f, LEADER_LON - 5.0f, 80.0f);
  Pass({{&leader_, &follower_}});
  EXPECT_EQ(leader_.GetDraftWind().z, 0.0f);
  EXPECT_EQ(follower_.GetDraftWind().z, 0.0f);
  EXPECT_EQ(follower_.GetDraftFactor(), 0.0f);
}

// Three in a line: the middle car meets the leader's wake and the push of the car behind it,
// and the pair handed in both orders counts once from each side.
TEST_F(Draft, EachPairAddsItsShareToBothCars) {
  auto three = [&] {
    leader_.Drive(0.0f, LEADER_LON, 80.0f);
    follower_.Drive(0.0f, LEADER_LON - 6.0f, 80.0f);
    third_.Drive(0.0f, LEADER_LON - 12.0f, 80.0f);
  };
  three();
  Pass({{&follower_, &leader_}});
  const float middle_from_leader = follower_.GetDraftWind().z;
  three();
  Pass({{&third_, &follower_}});
  const float middle_from_third = follower_.GetDraftWind().z;
  EXPECT_GT(middle_from_leader, 0.0f);
  EXPECT_GT(middle_from_third, 0.0f);

  three();
  Pass({{&follower_, &leader_}, {&leader_, &follower_}, {&third_, &follower_},
        {&follower_, &third_}, {&third_, &leader_}});
  EXPECT_FLOAT_EQ(follower_.GetDraftWind().z, middle_from_leader + middle_from_third);
}

TEST_F(Draft, ACarAtRestHasNoDraftFactorAndEachPassStartsInStillAir) {
  FollowAt(0.0f, 3.0f, 80.0f, 0.0f);
  EXPECT_GT(follower_.GetDraftWind().z, 0.0f);   // the wind is there,
  EXPECT_EQ(follower_.GetDraftFactor(), 0.0f);   // but no speed to measure it by
  leader_.Drive(0.0f, LEADER_LON, 80.0f);
  follower_.Drive(0.0f, LEADER_LON - 3.0f, 80.0f);
  Pass({});
  EXPECT_EQ(follower_.GetDraftWind().z, 0.0f);
  EXPECT_EQ(follower_.GetDraftFactor(), 0.0f);
}

TEST_F(Draft, ACarPairedWithItselfIsFatal) {
  leader_.Drive(0.0f, LEADER_LON, 80.0f);
  EXPECT_FATAL(CarDraftPair(&leader_, &leader_), "ahead_car != behind_car");
}

TEST(AntiTorque, IsOnAtLoadAndTheExportTurnsItOffForGood) {
  EXPECT_EXIT(
      {
        const bool at_load = g_anti_torque;
        CarDisableAntiTorque();
        CarDisableAntiTorque();
        _exit(at_load && !g_anti_torque ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
