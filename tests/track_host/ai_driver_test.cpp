// Computer drivers on the stand-in host's default oval, in one process: the cars driven by
// their own drivers on the host's rigid world, watched from outside as a host would, through
// each car's race-control tracker and its pose. A field laps its line from the rolling start
// on the racing surface without spinning, its wheels never running away; the lap times follow
// the skill the strength gives; half the field runs its frame on each tick; the pace car parks
// and obeys its commands; and track data that leave a driver no room, a slow pit road and a
// wall contact are driven through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "drivers/ai.h"
#include "drivers/aicar.h"
#include "drivers/aiskill.h"
#include "drivers/auxdriver.h"
#include "host/track/track_model.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "support/in_process_race.h"
#include "track/ideal.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"
#include "vehicle/wheel.h"

namespace {

using test_support::InProcessRace;

constexpr int RESTART_WEEKEND = 1;
constexpr int TICKS_PER_SECOND = 60;
constexpr float HALF_TRACK_WIDTH = 7.5f;      // m: the oval's racing surface, edge to centre
constexpr float LAP_START_DISTANCE = 400.0f;  // m: a tracker past the line has started a lap
constexpr float SPIN_SLIP_COS = 0.866f;       // a car moving 30 degrees off its heading spins
constexpr float SPIN_CHECK_SPEED = 10.0f;     // m/s, below which heading means little
// A driven wheel's tread may run ahead of the car over the road by a tyre's working slip.
constexpr float WHEEL_SLIP_SHARE = 0.15f;
constexpr float WHEEL_SLIP_FLOOR = 2.0f;      // m/s near rest
constexpr int REAR_LEFT = 2;                  // the driven wheels
constexpr int REAR_RIGHT = 3;

// What the host sees of one car while its driver drives.
struct CarWatch {
  float last_distance = -1.0f;
  float lap_start = -1.0f;            // s; -1 before the first crossing
  std::vector<float> laps;            // s
  float widest = 0.0f;                // m, the car's centre beyond the racing surface's edge
  int spin_ticks = 0;
  int backward_ticks = 0;
  float worst_wheel_slip = 0.0f;      // m/s of a driven wheel's tread beyond its allowance
};

struct Session {
  int cars = 1;
  int mode = RM_RACE;
  int strength = 0;
  int flag_rules = 0;              // 2: cautions
  bool pace_car = false;
  const char* overrides = "";      // TOML over the track file
};

class ComputerDrivers : public ::testing::Test {
 protected:
  void Start(const Session& session) {
    InProcessRace::Options options;
    options.cars = session.cars;
    options.ground = InProcessRace::Ground::TRACK;
    options.pace_car = session.pace_car;
    options.track_overrides = session.overrides;
    options.opts.words[GAMEOPTS_WORD_AI_STRENGTH] = session.strength;
    options.opts.words[GAMEOPTS_WORD_FLAG_RULES] = session.flag_rules;
    race.Start(options);
    const int cars = session.cars;
    if (session.mode != RM_PRACTICE) ::PhysicsRestartNewRaceMode(session.mode, RESTART_WEEKEND);
    ::PhysicsUnpause();
    ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    watch.assign(cars, CarWatch{});
  }
  void TearDown() override {
    EXPECT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
    race.Finish();
  }

  static AIDriver* Driver(int car) { return AIDriverGetByCar(car); }
  static CenterLine* Tracker(int car) { return FindCar(car)->GetProxy()->GetCenterLine(); }

  void Run(float seconds) {
    const int ticks = static_cast<int>(seconds / SECONDS_PER_TICK);
    for (int t = 0; t < ticks && !InProcessRace::Failed(); ++t) {
      race.Tick();
      if (after_tick) after_tick();
      for (int car = 0; car < static_cast<int>(watch.size()); ++car) Look(car);
    }
  }

  // A crossing of the line on the track (not on the pit road) ends a lap.
  void Look(int car) {
    CarWatch& w = watch[car];
    Car* c = FindCar(car);
    CenterLine* line = Tracker(car);
    const float now = PhysicsGetElapsedSeconds();
    const float distance = line->GetDistance();
    const ILSeg* seg = line->GetBead().s;
    if (w.last_distance > line->GetLoopLength(0) - LAP_START_DISTANCE &&
        distance < LAP_START_DISTANCE && seg != nullptr && seg->pit == 0) {
      if (w.lap_start >= 0.0f) w.laps.push_back(now - w.lap_start);
      w.lap_start = now;
    }
    w.last_distance = distance;
    const AIDriver* driver = Driver(car);
    if (driver->IsAsleep() || driver->IsInPitArea()) return;
    w.widest = std::max(w.widest, std::fabs(line->GetLat()) - HALF_TRACK_WIDTH);
    const float speed = c->GetSpeed();
    const float forward = c->GetForwardSpeed();
    if (speed > SPIN_CHECK_SPEED && forward < SPIN_SLIP_COS * speed) ++w.spin_ticks;
    if (forward < -1.0f) ++w.backward_ticks;
    // The lite model's wheels turn with the car; the heavy model's can spin up.
    if (!c->IsHeavyPhysics()) return;
    const float road = driver->GetForwardSpeed();
    const float allowed = std::max(WHEEL_SLIP_FLOOR, WHEEL_SLIP_SHARE * std::fabs(road));
    for (int wheel : {REAR_LEFT, REAR_RIGHT}) {
      const float over = c->GetWheels()[wheel].GetSurfaceSpeed() - road - allowed;
      w.worst_wheel_slip = std::max(w.worst_wheel_slip, over);
    }
  }

  // Every car drove on the racing surface the right way round, its wheels with the road.
  void ExpectCleanDriving() {
    for (int car = 0; car < static_cast<int>(watch.size()); ++car) {
      SCOPED_TRACE(testing::Message() << "car " << car);
      EXPECT_LE(watch[car].widest, 0.0f) << "m beyond the edge";
      EXPECT_EQ(watch[car].spin_ticks, 0);
      EXPECT_EQ(watch[car].backward_ticks, 0);
      EXPECT_LE(watch[car].worst_wheel_slip, 0.0f) << "m/s of wheel spin";
    }
  }

  // s: the mean of a car's laps after the first, which starts from the grid or the pit road.
  float FlyingLap(int car) const {
    const std::vector<float>& laps = watch[car].laps;
    if (laps.size() < 2) return 0.0f;
    return std::accumulate(laps.begin() + 1, laps.end(), 0.0f) /
           static_cast<float>(laps.size() - 1);
  }

  InProcessRace race;
  std::vector<CarWatch> watch;
  std::function<void()> after_tick;
};

// A field from the rolling start: every car laps on its line, on the racing surface and the
// right way round, each lap near its skill's target even in traffic.
TEST_F(ComputerDrivers, AFieldLapsItsLineFromTheRollingStart) {
  constexpr int CARS = 6;
  Start({.cars = CARS});
  Run(150.0f);
  ExpectCleanDriving();
  for (int car = 0; car < CARS; ++car) {
    SCOPED_TRACE(testing::Message() << "car " << car);
    ASSERT_GE(watch[car].laps.size(), 3u);
    const float target = AIGetTargetLapTime(car);
    EXPECT_GT(FlyingLap(car), target * 0.98f);
    EXPECT_LT(FlyingLap(car), target * 1.03f);
  }
}

// In practice the cars leave their stalls, never more than half the field at once, and lap.
TEST_F(ComputerDrivers, PracticeCarsLeaveTheirStallsAndLap) {
  constexpr int CARS = 4;
  Start({.cars = CARS, .mode = RM_PRACTICE});
  int most_out = 0;
  after_tick = [&] {
    int out = 0;
    for (int car = 0; car < CARS; ++car) out += !Driver(car)->IsAsleep();
    most_out = std::max(most_out, out);
  };
  Run(150.0f);
  ExpectCleanDriving();
  EXPECT_EQ(most_out, CARS / 2);
  int lapping = 0;
  for (int car = 0; car < CARS; ++car) lapping += !watch[car].laps.empty();
  EXPECT_EQ(lapping, CARS / 2);
}

// On the heavy model, as when it drives a player's car, the driver launches from the stall at
// a throttle its driven wheels take: they never run away from the car.
TEST_F(ComputerDrivers, OnTheHeavyModelTheDriverLaunchesWithoutWheelSpin) {
  Start({.cars = 1, .mode = RM_PRACTICE});
  Car* car = FindCar(0);
  car->SetHeavyPhysics(true);
  bool left = false;
  after_tick = [&] { left = left || (!Driver(0)->IsAsleep() && !Driver(0)->IsInPitArea()); };
  Run(150.0f);
  ASSERT_TRUE(car->IsHeavyPhysics());
  EXPECT_TRUE(left) << "the car left the pit road";
  EXPECT_FALSE(watch[0].laps.empty());
  ExpectCleanDriving();
}

// Alone on the track a car's lap is the recorded line's over its speed factor: the hard
// strength's best car at the line's own pace, the easy one's 5 % slower.
TEST_F(ComputerDrivers, TheStrengthsSkillSetsTheLapTime) {
  struct Case {
    int strength;
    float factor;   // of the best car, from the track's skill tables
  } cases[] = {{0, 0.95f}, {4, 1.0f}};
  std::vector<float> laps;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength);
    Start({.strength = c.strength});
    Run(150.0f);
    ExpectCleanDriving();
    EXPECT_FLOAT_EQ(AIGetCarSkill(0)->factor, c.factor);
    EXPECT_NEAR(FlyingLap(0), AIGetReferenceLapTime() / c.factor, 0.01f * AIGetReferenceLapTime());
    laps.push_back(FlyingLap(0));
    race.Finish();
  }
  EXPECT_GT(laps[0], laps[1]) << "the easy car is the slower";
}

// Every tick the cars of one parity run their frame, the next tick the others.
TEST_F(ComputerDrivers, HalfTheFieldRunsItsFrameOnEachTick) {
  constexpr int CARS = 5;
  Start({.cars = CARS});
  std::vector<int> frames(CARS);
  int ticks = 0;
  after_tick = [&] {
    const int tick = PhysicsGetTick() - 1;
    for (int car = 0; car < CARS; ++car) {
      const int frame = Driver(car)->GetFrame();
      const bool ran = frame != frames[car];
      frames[car] = frame;
      if (ticks > 0) {
        EXPECT_EQ(ran, ((car + tick) & 1) != 0) << "car " << car << " tick " << tick;
      }
    }
    ++ticks;
  };
  Run(2.0f);
}

// The pace car waits parked; told to pit out it leaves and laps; a pit-out while it drives
// waits; told to pit in it takes its place again and sleeps there. A pit-in among the pits is
// dropped, and of two commands in one tick the later counts.
TEST_F(ComputerDrivers, ThePaceCarParksAndObeysItsCommands) {
  constexpr int CARS = 1;
  constexpr int PACE = CARS;
  Start({.cars = CARS, .mode = RM_PRACTICE, .pace_car = true});
  IPaceCar* commands = AIGetPaceCar();
  ASSERT_NE(commands, nullptr);
  AIDriver* pace = Driver(PACE);
  Car* car = FindCar(PACE);
  LocalCar* local = AsLocalCar(car);
  const Vector3D parked = car->GetPosition();
  Run(5.0f);
  EXPECT_TRUE(pace->IsAsleep());
  EXPECT_NE(local->GetDriver()->GetFlags() & DRIVER_FLAG_PIT_PHASE_A, 0u);
  EXPECT_LT(car->GetSpeed(), 0.1f);

  PaceCarDriver* own = static_cast<PaceCarDriver*>(static_cast<AuxDriver*>(local->GetDriver()));
  commands->PitIn();   // already among the pits: nothing to do
  Run(1.0f);
  EXPECT_EQ(own->GetCommand(), PaceCarDriver::PACE_COMMAND_NONE);
  EXPECT_TRUE(pace->IsAsleep());

  commands->PitIn();
  commands->PitOut();   // the later command counts
  Run(1.0f);
  EXPECT_FALSE(pace->IsAsleep());
  EXPECT_EQ(local->GetDriver()->GetFlags() & DRIVER_FLAG_PIT_PHASE_A, 0u);
  float distance_out = 0.0f;
  bool left_pit_road = false;
  after_tick = [&] {
    if (!pace->IsInPitArea()) left_pit_road = true;
    if (left_pit_road) distance_out += car->GetSpeed() * SECONDS_PER_TICK;
  };
  Run(60.0f);
  EXPECT_TRUE(left_pit_road);
  EXPECT_GT(distance_out, 1000.0f) << "m driven on the track";
  EXPECT_LT(std::fabs(Tracker(PACE)->GetLat()), HALF_TRACK_WIDTH);

  commands->PitOut();   // while it drives: the command waits for it to be parked
  Run(1.0f);
  EXPECT_EQ(own->GetCommand(), PaceCarDriver::PACE_COMMAND_PIT_OUT);
  EXPECT_FALSE(pace->IsAsleep());

  commands->PitIn();
  after_tick = nullptr;
  for (int second = 0; second < 120 && !pace->IsAsleep(); ++second) Run(1.0f);
  ASSERT_TRUE(pace->IsAsleep()) << "parked again";
  Run(2.0f);
  EXPECT_LT(car->GetSpeed(), 0.1f);
  Vector3D moved;
  Vector3D::Sub(moved, car->GetPosition(), parked);
  EXPECT_LT(Vector3D::Length(moved), 1.0f) << "m from where it stood";
}

// Walls set in from both edges by more than the road is wide leave a driver no room between
// them: it keeps its line between the two, whichever way round they lie.
TEST_F(ComputerDrivers, WallsThatLeaveNoRoomAreDrivenThrough) {
  Start({.cars = 2, .overrides = "[AI]\nleftwall = 7.0\nrightwall = 7.0\n"});
  Run(60.0f);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  for (int car = 0; car < 2; ++car) EXPECT_GE(watch[car].laps.size(), 1u) << "car " << car;
}

// A car that leaves its stall under a caution merges from the pit road at the pit road's
// speed; a pit road slower than the merge's own floor (30 mph) holds it to that speed.
TEST_F(ComputerDrivers, UnderACautionASlowPitRoadIsLeftAtItsOwnSpeed) {
  constexpr float PIT_SPEED = 20.0f * 0.44704f;   // m/s: 20 mph
  Start({.flag_rules = 2, .overrides = "[AI]\npit_speed = 20.0\n"});
  Run(20.0f);
  Driver(0)->GotoPit("test", 0);
  ASSERT_TRUE(Driver(0)->WillPit());
  bool stopped = false;
  int merge_ticks = 0;
  float merge_speed = 0.0f;   // m/s the driver asks for over the merge's first second
  after_tick = [&] {
    const AIDriver* d = Driver(0);
    if (!stopped && d->GetMode() == M_PIT_SERVICE) {
      stopped = true;
      ::YFDebugTriggerYellowFlag();   // the caution comes out while the car is served
    }
    if (d->GetPitState() != PS_ALMOST_OUT) return;
    // The state's first frame still holds the pit road's own target.
    if (++merge_ticks > 2 && merge_ticks <= TICKS_PER_SECOND)
      merge_speed = std::max(merge_speed, d->GetRabbit().speed);
  };
  for (int second = 0; second < 240 && !(merge_ticks > 0 && Driver(0)->GetPitState() == PS_NORMAL);
       ++second)
    Run(1.0f);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_TRUE(stopped) << "served in its stall";
  EXPECT_TRUE(DeityIsYellowFlag());
  EXPECT_GT(merge_ticks, TICKS_PER_SECOND);
  EXPECT_LE(merge_speed, PIT_SPEED + 0.01f);
  EXPECT_EQ(Driver(0)->GetPitState(), PS_NORMAL) << "back on the track";
}

// A hard hit on the wall, as the host reports it (no other object), sends the car to its pit.
TEST_F(ComputerDrivers, AHardWallHitSendsTheCarToItsPit) {
  Start({});
  Run(20.0f);
  Car* car = FindCar(0);
  const Vector3D& side = car->GetFrame().rotation.row[0];
  const PhysVec3 impulse{side.x * 12000.0f, side.y * 12000.0f, side.z * 12000.0f};
  const Vector3D& at = car->GetPosition();
  const PhysVec3 point{at.x, at.y, at.z};
  constexpr int WALL_CONTACT = 110;
  ::PhysPXNotifyContact(car, &impulse, &point, WALL_CONTACT, nullptr);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  EXPECT_TRUE(Driver(0)->WillPit());
}

// A scenario start that places a car by its own driving line: on the line's heading at the
// line's speed there, and the car's driver races on from it.
TEST_F(ComputerDrivers, AScenarioStartPlacesACarOnItsDrivingLine) {
  constexpr int SCENARIO_LIVE = 1;
  constexpr int PLACE_ON_TRACK = 0;
  constexpr int LINE_OWN = 1;
  constexpr int SPEED_FROM_LINE = 0;
  const CLNode& node = host::CurrentTrack()->Nodes(0)[100];
  InProcessRace::Options options;
  options.ground = InProcessRace::Ground::TRACK;
  options.opts.words[GAMEOPTS_WORD_SESSION_KIND] = SESSION_KIND_SCENARIO;
  options.after_begin = [&node] {
    const PhysScenarioConfig config{SCENARIO_LIVE, 1.0f, 0};
    ::ScenarioSetConfig(&config);
    const PhysScenarioCarConfig car{PLACE_ON_TRACK,
                                    {node.x, 0.0f, node.z},
                                    LINE_OWN,
                                    {0.0f, 0.0f, 1.0f},
                                    SPEED_FROM_LINE,
                                    0.0f,
                                    0};
    ::ScenarioSetCarConfig(0, &car);
  };
  race.Start(options);
  ASSERT_FALSE(InProcessRace::Failed()) << InProcessRace::Log();
  watch.assign(1, CarWatch{});
  Car* car = FindCar(0);
  const ILSeg* seg = AIGetCarLine(0)->NearestSegment(Vec2{node.x, node.z});
  ASSERT_NE(seg, nullptr);
  EXPECT_NEAR(car->GetSpeed(), seg->speed, 0.5f);
  EXPECT_GT(car->GetSpeed(), 30.0f) << "m/s: a racing speed";
  EXPECT_GT(car->GetForwardSpeed(), 0.95f * car->GetSpeed()) << "headed along the line";
  Run(90.0f);
  ExpectCleanDriving();
  EXPECT_GE(watch[0].laps.size(), 1u);
}

}  // namespace
