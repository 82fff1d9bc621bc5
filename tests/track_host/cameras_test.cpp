// The viewport cameras in a race, read back as a host reads them: one stock car on flat ground
// over the default oval's track line, placed where a test wants it, and viewport 0's camera
// from the frame packet (KZPhysicsGetPacket) for each camera type: where it sits relative to
// the car, where it looks, when it cuts, how the TV director picks the track's TV cameras and
// how the user cycles the groups.
#include <cmath>

#include "host/modules/thin_modules.h"
#include "host/track/track_model.h"
#include "presentation/physcam.h"
#include "race/ndeity.h"
#include "support/one_car_race.h"
#include "track/ideal.h"

namespace {

using test_support::ExpectNear;
using test_support::Heading;
using test_support::PlaceCar;
using test_support::StaticHeight;

constexpr float DEG = 0.017453292f;  // rad per degree
constexpr float PI = 3.14159265f;

Vector3D V(const float (&v)[3]) { return Vector3D(v[0], v[1], v[2]); }

class Cameras : public test_support::OneCarRace {
 protected:
  void SetUp() override {}
  void Start(const test_support::InProcessRace::Options* options = nullptr) {
    if (options != nullptr) {
      StartOneCar(*options);
    } else {
      StartOneCar();
    }
    driver.controls.brake = 1.0f;
    ::CameraSetFocusCar(0, 0);  // a computer car: no viewport has it after a restart
  }
  KZViewportInfo Packet() {
    KZPhysicsPacket packet;
    ::KZPhysicsGetPacket(&packet, 1);
    EXPECT_FALSE(test_support::InProcessRace::Failed()) << test_support::InProcessRace::Log();
    return packet.viewport[0];
  }
  KZViewportInfo Shot(int type, bool user = false) {
    ::CameraSetType(type, 0, user ? 1 : 0);
    return Packet();
  }
  KZViewportInfo Settle(int type, int updates = 200) {
    Shot(type);
    for (int i = 1; i < updates; ++i) Packet();
    return Packet();
  }
  // Stands the car still at (x, z) heading `heading` (from +Z toward +X); moved at `speed`
  // along its heading when given.
  void Stand(float x, float z, float heading, float speed = 0.0f) {
    PlaceCar(car, Heading(x, StaticHeight(*car), z, heading), speed);
  }
  // At a station of the host's centerline (m from the start of its first section).
  void StandAtStation(double station) {
    const host::TrackModel* track = host::CurrentTrack();
    const PhysVec2 p = track->GroundPoint(station, 0.0);
    const PhysVec2 q = track->GroundPoint(station + 1.0, 0.0);
    Stand(p.x, p.z, std::atan2(q.x - p.x, q.z - p.z));
  }
  // The car's frame at its model point, as the cameras follow it.
  Frame Model() const {
    Frame f = car->GetFrame();
    Frame::TranslateLocal(f, car->GetModelOffset());
    return f;
  }
  Vector3D Local(const float (&world_point)[3]) const {
    Vector3D out;
    Frame::PointToLocal(out, V(world_point), Model());
    return out;
  }
  Vector3D LocalAxis(const float (&world_axis)[3]) const {
    Vector3D out;
    Frame::VectorToLocal(out, V(world_axis), Model());
    return out;
  }
  // The cosine between the camera's viewing axis and the direction to the point.
  static float LooksAt(const KZViewportInfo& shot, const Vector3D& point) {
    Vector3D d;
    Vector3D::Sub(d, point, V(shot.position));
    d.Normalize();
    return Vector3D::Dot(d, V(shot.z_axis));
  }
  // How far the camera is in front of the car (negative: behind), m along its heading.
  float Ahead(const KZViewportInfo& shot) const { return Local(shot.position).z; }
};

// Types that hang on the car, in the car's axes at its model point (x right, y up, z forward).
TEST_F(Cameras, MountedTypesSitAndLookWhereTheirTypeSays) {
  Start();
  Stand(20.0f, -30.0f, 0.7f);
  Run(0.5f);
  struct Case {
    int type;
    Vector3D offset;  // m, car axes
    Vector3D z;       // viewing axis, car axes
    float fov;        // deg; 0: the shared pit-box view's, whatever it last was
    float tolerance;  // of the axis
  };
  const Case cases[] = {
      {1, {0.0f, 1.12f, 0.127f}, {0, 0, 1}, 60.0f, 1e-4f},  // roof
      {22, {0.0f, 1.12f, 0.127f}, {0, 0, 1}, 60.0f, 1e-4f},
      {2, {0.0f, 0.8f, -0.1f}, {0, 0, 1}, 97.5f, 1e-4f},      // x-ray
      {3, {0.0f, 1.6f, -0.5f}, {0, 0, -1}, 60.0f, 1e-4f},     // rear view
      {16, {0.0f, 0.0f, 0.0f}, {0, 0, 1}, 0.0f, 1e-4f},       // pit box on the car, first time
      {10, {0.7f, 0.6f, 0.0f}, {-1, 0, 0}, 60.0f, 1e-4f},     // group 1: right door, looking in
      {11, {-0.7f, 0.6f, 0.0f}, {1, 0, 0}, 60.0f, 1e-4f},     // group 2: left door
      {12, {0.0f, 0.8f, 1.524f}, {0, 0, 1}, 80.0f, 1e-4f},    // group 3 first: bumper
      {13, {0.0f, 0.7f, -1.426f}, {0, 0, -1}, 60.0f, 0.05f},  // group 4 first: looking back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const KZViewportInfo shot = Shot(c.type);
    EXPECT_EQ(shot.camera_type, c.type);
    EXPECT_EQ(shot.focus_car, 0);
    ExpectNear(Local(shot.position), c.offset, 1e-3f);
    ExpectNear(LocalAxis(shot.z_axis), c.z, c.tolerance);
    if (c.fov > 0.0f) {
      EXPECT_NEAR(shot.fov, c.fov * DEG, 1e-5f);
    }
    ExpectNear(V(shot.focus_velocity), car->GetVelocity(), 1e-6f);
  }
  // The dash camera: the driver's eye, looking ahead pitched by the head's pitch.
  const KZViewportInfo dash = Shot(0);
  ExpectNear(Local(dash.position), car->GetEyePoint(), 1e-3f);
  EXPECT_NEAR(LocalAxis(dash.z_axis).z, std::cos(car->GetEyePitch()), 1e-3f);
  EXPECT_NEAR(LocalAxis(dash.z_axis).x, 0.0f, 1e-3f);
  EXPECT_NEAR(dash.fov, 45.0f * DEG, 1e-5f);
  // Overhead: straight down from above the car, not moving up or down.
  for (const auto& [type, height] : {std::pair{8, 10.1f}, std::pair{14, 50.0f}}) {
    SCOPED_TRACE(type);
    const KZViewportInfo shot = Shot(type);
    Vector3D above = Model().origin;
    above.y += height;
    ExpectNear(V(shot.position), above, 1e-4f);
    ExpectNear(V(shot.z_axis), Vector3D(0.0f, -1.0f, 0.0f), 1e-6f);
    EXPECT_EQ(shot.focus_velocity[1], 0.0f);
    EXPECT_NEAR(shot.fov, 97.5f * DEG, 1e-5f);
  }
}

TEST_F(Cameras, LookingBackTheRoofAndXRayViewsShowTheRearView) {
  Start();
  Stand(0.0f, 0.0f, -1.1f);
  Run(0.5f);
  car->SetLookBack(true);
  const KZViewportInfo rear = Shot(3);
  for (int type : {1, 2, 22}) {
    SCOPED_TRACE(type);
    const KZViewportInfo shot = Shot(type);
    ExpectNear(V(shot.position), V(rear.position), 1e-5f);
    ExpectNear(V(shot.z_axis), V(rear.z_axis), 1e-5f);
    EXPECT_NEAR(shot.fov, 60.0f * DEG, 1e-6f);
  }
}

TEST_F(Cameras, TheFrozenPitBoxKeepsTheLastShotWhileTheCarDrivesAway) {
  Start();
  Stand(0.0f, 0.0f, 0.0f);
  Run(0.5f);
  const KZViewportInfo roof = Shot(1);
  driver.controls.brake = 0.0f;
  driver.controls.throttle = 1.0f;
  for (int i = 0; i < 5; ++i) {
    Run(0.5f);
    const KZViewportInfo frozen = Shot(15);
    ExpectNear(V(frozen.position), V(roof.position), 1e-6f);
    ExpectNear(V(frozen.z_axis), V(roof.z_axis), 1e-6f);
    EXPECT_EQ(frozen.fov, roof.fov);
    ExpectNear(V(frozen.focus_velocity), ZERO_VECTOR, 0.0f);
  }
  EXPECT_GT(DistanceBetween(Model().origin, V(roof.position)), 3.0f) << "the car drove away";
}

TEST_F(Cameras, TheFixedFramesStandBesideTheTrackLine) {
  Start();
  const IdealLine& line = *PhysTaskGetUtilityCenterLine();
  const float rolling_start =
      static_cast<float>(host::CurrentTrack()->Params().race.rolling_start_lon0);
  struct Case {
    int type;
    ILPos at;
    float fov;  // deg
  };
  ILPos head;
  head.s = line.GetHeadSegment();
  const Case cases[] = {{17, head, 50.0f},
                        {18, line.convert_meters_to_ilpos(rolling_start), 97.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const KZViewportInfo shot = Shot(c.type);
    EXPECT_NEAR(shot.position[1], 2.0f, 1e-5f);  // 2 m above the flat ground
    const Vec2 p = c.at.GetPoint();
    const float beside = std::hypot(shot.position[0] - p.x, shot.position[2] - p.y);
    EXPECT_NEAR(beside, 0.3f * c.at.s->width - 0.305f, 0.05f);
    EXPECT_NEAR(shot.z_axis[1], 0.0f, 1e-6f) << "level";
    EXPECT_NEAR(shot.fov, c.fov * DEG, 1e-5f);
  }
}

TEST_F(Cameras, ThePitStallCameraStandsInTheStallFrameTheHostGives) {
  Start();
  const PitStall& stall = DeityGetCarProxy(0)->GetPitStall();
  PhysFrame frame{};
  frame.m[0][0] = frame.m[1][1] = frame.m[2][2] = 1.0f;
  frame.origin = {0.0f, 2.0f, -3.0f};  // m: 2 m up, 3 m back from the stall's marker
  ::CameraSetPitboxCameraFrame(&frame, 1.0f, 0);
  const KZViewportInfo shot = Shot(19);
  ExpectNear(V(shot.position),
             Vector3D(stall.loc.x - 3.0f * stall.dir.x, 2.0f, stall.loc.y - 3.0f * stall.dir.y),
             1e-3f);
  ExpectNear(V(shot.z_axis), Vector3D(stall.dir.x, 0.0f, stall.dir.y), 1e-4f);
  EXPECT_EQ(shot.fov, 1.0f);
}

// Chase kinds once settled behind the standing car (in front, for the front camera).
TEST_F(Cameras, ChaseCamerasSettleAtTheirHeightAndDistanceLookingAtTheCar) {
  Start();
  Stand(-10.0f, 40.0f, 2.0f);
  Run(0.5f);
  struct Case {
    int type;
    float height;    // m above the model point, where it looks
    float distance;  // m from that point; 0: not checked
    float fov;       // deg
    bool in_front;
  };
  const Case cases[] = {
      {4, 1.6f, 5.5f, 60.0f, false},  {5, 1.9f, 5.5f, 82.5f, false},
      {6, 3.7f, 18.0f, 82.5f, false}, {20, 1.6f, 5.5f, 60.0f, false},
      {23, 1.6f, 5.5f, 60.0f, false}, {21, 1.9f, 5.5f, 82.5f, false},
      {7, 1.0f, 0.0f, 82.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Shot(8);  // from a view of another kind: the chase starts over
    const KZViewportInfo shot = Settle(c.type);
    Vector3D target = Model().origin;
    target.y += c.height;
    EXPECT_GT(LooksAt(shot, target), 0.99999f);
    if (c.distance > 0.0f) {
      EXPECT_NEAR(DistanceBetween(V(shot.position), target), c.distance, 0.12f);
    }
    EXPECT_EQ(Ahead(shot) > 0.0f, c.in_front);
    EXPECT_GT(shot.position[1], 0.5f) << "above the ground";
    EXPECT_NEAR(shot.fov, c.fov * DEG, 1e-5f);
    ExpectNear(V(shot.focus_velocity), car->GetVelocity(), 1e-6f);
  }
}

TEST_F(Cameras, TheApproachingChaseClosesFrom18mAt5mPerSecond) {
  Start();
  Stand(0.0f, 0.0f, 0.0f);
  Run(0.5f);
  Shot(8);
  Vector3D target = Model().origin;
  target.y += 1.9f;
  const KZViewportInfo first = Shot(21);
  EXPECT_NEAR(DistanceBetween(V(first.position), target), 18.0f - 5.0f * 0.016683351f, 0.12f);
  for (int i = 1; i < 60; ++i) Packet();  // one second of updates
  EXPECT_NEAR(DistanceBetween(V(Packet().position), target), 18.0f - 5.0f * 61 * 0.016683351f,
              0.15f);
}

// A chase camera carries its pose from kind to kind: turned round, the car leaves it in front.
// A cut from another view, or a car put somewhere new, starts it behind the car again.
TEST_F(Cameras, ChaseKindsBlendWithoutStartingOverWhileOtherCutsStartBehind) {
  Start();
  struct Case {
    const char* what;
    int from, to;   // types
    bool via_dash;  // a dash view in between
    float speed;    // m/s of the car put 60 m on, turned round; < 0: only turned round
    bool behind;
  };
  const Case cases[] = {
      {"5 to 6: blended", 5, 6, false, -1.0f, false},
      {"5 through the dash view to 5", 5, 5, true, -1.0f, true},
      {"a car put 60 m on at rest: a new focus", 5, 5, false, 0.0f, true},
      {"a car moved 60 m at 25 m/s: the same focus", 5, 5, false, 25.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(0.0f, 0.0f, 0.0f);
    Run(0.5f);
    Shot(8);
    Settle(c.from, 60);
    if (c.speed < 0.0f) {
      Stand(0.0f, 0.0f, PI);
    } else {
      Stand(0.0f, 60.0f, PI, c.speed);
    }
    if (c.via_dash) Shot(0);
    const KZViewportInfo shot = Shot(c.to);
    EXPECT_EQ(Ahead(shot) < 0.0f, c.behind) << Ahead(shot);
  }
}

TEST_F(Cameras, ATypeOutsideTheTableRunsAndReadsBackAsTheCloseChase) {
  Start();
  Stand(0.0f, 0.0f, 0.0f);
  Run(0.5f);
  for (int type : {24, -1, 1000}) {
    SCOPED_TRACE(type);
    const KZViewportInfo shot = Shot(type);
    EXPECT_EQ(shot.camera_type, 4);
    EXPECT_EQ(PhysCameraGetType(0), 4);
    EXPECT_NEAR(shot.fov, 60.0f * DEG, 1e-6f);
  }
}

// The user asking again for the in-car group shown steps through its presets; what the host
// leaves out of the picture follows the preset.
TEST_F(Cameras, TheUserCyclesAnInCarGroupAndTheDrawQueriesFollowIt) {
  Start();
  Stand(0.0f, 0.0f, 0.0f);
  Run(0.5f);
  EXPECT_EQ(::PhysCameraShouldNotDrawCar(), 0) << "not an in-car view";
  EXPECT_EQ(::PhysCameraShouldNotDrawShadow(0), 0);
  EXPECT_EQ(::PhysCameraShouldNotDrawShadow(1), 1);
  struct Step {
    const char* preset;
    float fov;  // deg
    int no_car, xray, dash, no_shadow;
  };
  const Step steps[] = {
      {"bumper", 80.0f, 1, 0, 0, 1}, {"close chase", 60.0f, 0, 0, 0, 0},
      {"chase", 82.5f, 0, 0, 0, 0},  {"x-ray", 97.5f, 1, 1, 0, 0},
      {"dash", 45.0f, 1, 0, 1, 1},   {"bumper again", 80.0f, 1, 0, 0, 1},
  };
  Shot(12);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.preset);
    const KZViewportInfo shot = Shot(12, &s != &steps[0]);
    EXPECT_EQ(shot.camera_type, 12);
    EXPECT_NEAR(shot.fov, s.fov * DEG, 1e-5f);
    EXPECT_EQ(::PhysCameraShouldNotDrawCar(), s.no_car);
    EXPECT_EQ(::PhysCameraShouldDrawXRay(), s.xray);
    EXPECT_EQ(::PhysCameraShouldDrawDash(), s.dash);
    EXPECT_EQ(::PhysCameraShouldNotDrawShadow(0), s.no_shadow);
    EXPECT_EQ(::PhysCameraShouldNotDrawShadow(1), 1);
  }
  // A group of one preset stays as it is.
  const KZViewportInfo door = Shot(10);
  const KZViewportInfo again = Shot(10, true);
  ExpectNear(V(again.position), V(door.position), 1e-6f);
}

// ---- The TV director over the default oval's TV cameras ----

class TVCameras : public Cameras {
 protected:
  // The host's record of the camera viewport 0 shows, and of its origin.
  const TVCamData& ShownCamera() {
    TVCamInfo info;
    ::CameraGetTVCamInfo(&info, 0);
    const host::TvcamState& tv = host::TvcamModule();
    EXPECT_GE(info.camera, 0);
    EXPECT_LT(info.camera, static_cast<int>(tv.cameras.size()));
    const TVCamData& cam = tv.cameras[info.camera];
    EXPECT_EQ(info.has_rotation, cam.kind == 0 ? 1 : 0);
    return cam;
  }
  int ShownGroup() { return host::TvcamModule().origins[ShownCamera().origin].group; }
};

TEST_F(TVCameras, TheDirectorShowsTheCarFromTheOriginItPassedLastAndCutsAtTheNext) {
  Start();
  const host::TrackModel& track = *host::CurrentTrack();
  const double lap = track.LapLength();
  const double sf = track.Params().start_finish_station;
  const double spacing = lap / 8;  // the infield origins (group 2), the first on the line
  int previous_origin = -1;
  int previous_camera_at[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  for (int step = 0; step < 32; ++step) {  // two laps, two stops between each pair of origins
    SCOPED_TRACE(step);
    const int passed = (step / 2) % 8;
    StandAtStation(sf + spacing * passed + spacing * (step % 2 == 0 ? 0.2 : 0.7));
    const KZViewportInfo shot = Shot(9);
    TVCamInfo info;
    ::CameraGetTVCamInfo(&info, 0);
    const TVCamData& cam = ShownCamera();
    const TVCamOriginData& origin = host::TvcamModule().origins[cam.origin];
    EXPECT_EQ(origin.group, 2);
    // The origin the car passed last: the nearest behind it along the lap.
    const double origin_station = track.Locate(origin.x, origin.z).station;
    const double car_station = track.Locate(Model().origin.x, Model().origin.z).station;
    EXPECT_LT(std::fmod(car_station - origin_station + 2 * lap, lap), spacing)
        << "the origin passed last";
    // A new origin cuts to one of its cameras, never the one shown there last time.
    if (cam.origin != previous_origin) {
      if (previous_camera_at[passed] >= 0) {
        EXPECT_NE(info.camera, previous_camera_at[passed]);
      }
      previous_camera_at[passed] = info.camera;
    } else {
      EXPECT_EQ(info.camera, previous_camera_at[passed]) << "no cut between two origins";
    }
    previous_origin = cam.origin;
    if (step % 2 == 0) {  // the first frame of a shot: at the camera, looking at the car
      ExpectNear(V(shot.position), *AsVector3D(&cam.position), 1e-3f);
      EXPECT_GT(LooksAt(shot, Model().origin), 0.9999f);
      EXPECT_EQ(shot.camera_type, 9);
      ExpectNear(V(shot.focus_velocity), ZERO_VECTOR, 0.0f);  // a new shot does not move
    }
  }
}

TEST_F(TVCameras, TheUserCyclesTheTVGroups) {
  Start();
  const host::TrackModel& track = *host::CurrentTrack();
  StandAtStation(track.Params().start_finish_station + 100.0);
  Shot(9);
  EXPECT_EQ(ShownGroup(), 2);
  for (int expected : {3, 4, 2, 3}) {
    Shot(9, true);
    EXPECT_EQ(ShownGroup(), expected);
  }
}

// A dolly (a moving camera of its own rotation) travels from its start to its end set as the
// car drives from its origin to the next of the group, eased at both ends.
TEST_F(TVCameras, ADollyMovesAlongWithTheCarBetweenTwoOrigins) {
  Start();
  const host::TrackModel& track = *host::CurrentTrack();
  const double lap = track.LapLength();
  const double span = lap / 6;  // between the origins above the outer wall (group 3)
  const double first = track.Params().start_finish_station + span / 2;
  int dollies = 0;
  for (int pass = 0; pass < 12; ++pass) {
    for (double share : {0.1, 0.4, 0.8}) {
      SCOPED_TRACE(pass * 10 + share);
      StandAtStation(first + span * (pass % 6) + span * share);
      const KZViewportInfo shot = Shot(9);
      if (pass == 0 && share == 0.1) {
        Shot(9, true);  // group 2 to group 3
        continue;
      }
      const TVCamData& cam = ShownCamera();
      ASSERT_EQ(host::TvcamModule().origins[cam.origin].group, 3);
      if (!cam.moving) continue;
      ++dollies;
      const float a = SignedSmoothStep(static_cast<float>(share));
      Vector3D expected;
      Vector3D::Lerp(expected, *AsVector3D(&cam.position), *AsVector3D(&cam.end_position), a);
      ExpectNear(V(shot.position), expected, 0.5f);
      EXPECT_NEAR(shot.fov, Lerp(cam.fov, cam.end_fov, a) * DEG, 0.01f);
      Matrix3 start, end;
      MatrixFromQuaternion(
          start, Quaternion(cam.rotation[0], cam.rotation[1], cam.rotation[2], cam.rotation[3]));
      MatrixFromQuaternion(end, Quaternion(cam.end_rotation[0], cam.end_rotation[1],
                                           cam.end_rotation[2], cam.end_rotation[3]));
      // Its own rotation, turned the same share of the way from its first to its second.
      const float turn = std::acos(Clamp(Vector3D::Dot(start.row[2], end.row[2]), -1.0f, 1.0f));
      const float turned =
          std::acos(Clamp(Vector3D::Dot(V(shot.z_axis), start.row[2]), -1.0f, 1.0f));
      EXPECT_GT(turn, 0.2f);
      EXPECT_NEAR(turned, a * turn, 0.02f);
    }
  }
  EXPECT_GT(dollies, 3) << "each origin shows its dolly every other pass";
}

// Fewer than two TV cameras: a roving camera beside the track 120 to 200 m ahead of the car.
TEST_F(TVCameras, WithOneTVCameraARovingCameraStandsAheadBesideTheTrack) {
  test_support::InProcessRace::Options options;
  options.track_overrides = test_support::SYMMETRIC_SETUP;
  options.before_begin = [] {
    host::TvcamState& tv = host::TvcamModule();
    tv.origins.resize(1);
    tv.cameras.resize(1);
    tv.cameras[0].origin = 0;
  };
  Start(&options);
  // Where the car stands on the grid: race control's tracker, which the roving camera places
  // itself by, follows a car driven round the lap but not one put far away.
  const host::TrackModel& track = *host::CurrentTrack();
  const double lap = track.LapLength();
  Run(0.5f);
  const KZViewportInfo shot = Shot(9);
  TVCamInfo info;
  ::CameraGetTVCamInfo(&info, 0);
  EXPECT_EQ(info.camera % 60, 0);
  EXPECT_GE(info.camera, 240);
  EXPECT_LT(info.camera, 600);
  const Vector3D car_at = Model().origin;
  const double ahead = std::fmod(track.Locate(shot.position[0], shot.position[2]).station -
                                     track.Locate(car_at.x, car_at.z).station + lap,
                                 lap);
  EXPECT_GT(ahead, 115.0);
  EXPECT_LT(ahead, 205.0);
  EXPECT_GE(shot.position[1], 3.0f);  // m above the flat ground
  EXPECT_LE(shot.position[1], 8.0f);
  EXPECT_LT(std::fabs(track.Locate(shot.position[0], shot.position[2]).latitude),
            0.5 * 0.9 * 15.0 + 0.1);
  EXPECT_GT(LooksAt(shot, car_at), 0.9999f);
  // It stays while the car is within 200 m of it (a place drawn near 200 m ahead may already
  // be farther, and is drawn again).
  KZViewportInfo last = shot;
  for (int i = 0; i < 5; ++i) {
    const KZViewportInfo next = Packet();
    if (DistanceBetween(V(last.position), car_at) <= 200.0f) {
      ExpectNear(V(next.position), V(last.position), 1e-5f);
    }
    last = next;
  }
}

}  // namespace
