// What the library holds before the host's first call: the constants computed at load.
#include <gtest/gtest.h>

#include "core/math.h"
#include "presentation/physcam.h"
#include "sim/physics.h"
#include "vehicle/car.h"

namespace {

TEST(ConstantsAtLoad, TemperaturesAreOnTheLibrarysKelvinScale) {
  EXPECT_EQ(PhysicsGetAirTemperature(), 292.0f);
  EXPECT_EQ(PhysicsGetTrackTemperature(), 309.77777f);
  EXPECT_EQ(ENGINE_OVERHEAT_LIMIT, 387.55554f);
  // The overheating test compares against it: 387.55 K is below, 387.56 K above.
  EXPECT_LT(387.55f, ENGINE_OVERHEAT_LIMIT);
  EXPECT_GT(387.56f, ENGINE_OVERHEAT_LIMIT);
}

TEST(ConstantsAtLoad, RestartKindStartsAsARestartOfTheWeekend) {
  EXPECT_EQ(g_restart_kind, PHYSRESTART_RESTART_WEEKEND);
  EXPECT_EQ(g_pending_restart_kind, 1);
}

TEST(ConstantsAtLoad, CameraAnglesInRadians) {
  struct Case {
    const char* name;
    float value;
    float expected;
  };
  const Case cases[] = {
      {"roof", CAMERA_ROOF_FOV, 1.0471976f},
      {"chase close", CAMERA_CHASE_CLOSE_FOV, 1.0471976f},
      {"chase", CAMERA_CHASE_FOV, 1.4398966f},
      {"pit box", CAMERA_PITBOX_FOV_AT_LOAD, 1.4398966f},
      {"default", CAMERA_DEFAULT_FOV, 1.7016960f},
      {"dash", CAMERA_DASH_FOV, 0.7853982f},
      {"fixed frame", CAMERA_FIXED_FRAME_FOV, 0.8726646f},
      {"after a reset", CAMERA_RESET_FOV, 1.1780972f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.name;
  EXPECT_EQ(TV_JOLT_MAX_DISTANCE_SQR, 900.0f);
}

TEST(ConstantsAtLoad, TheInCarPresetsAreFilled) {
  // Ten presets over the four in-car groups; a mounted camera carries its pose and fov.
  EXPECT_EQ(g_camera_presets[0].kind, PRESET_MOUNT);
  EXPECT_EQ(g_camera_presets[3].kind, CAMERA_TYPE_CHASE);
  EXPECT_EQ(g_camera_presets[5].kind, PRESET_XRAY);
  EXPECT_EQ(g_camera_presets[6].kind, PRESET_DASH);
  EXPECT_EQ(g_camera_presets[7].angles.y, 180.0f);
  EXPECT_EQ(g_camera_presets[9].fov, 71.85f);
  EXPECT_EQ(g_camera_presets[9].no_draw_car, 0);
  EXPECT_EQ(g_camera_presets[5].no_draw_shadow, 0);
}

TEST(ConstantsAtLoad, AxisVectors) {
  EXPECT_EQ(UP_VECTOR.x, 0.0f);
  EXPECT_EQ(UP_VECTOR.y, 1.0f);
  EXPECT_EQ(UP_VECTOR.z, 0.0f);
  EXPECT_EQ(ZERO_VECTOR.x, 0.0f);
  EXPECT_EQ(ZERO_VECTOR.y, 0.0f);
  EXPECT_EQ(ZERO_VECTOR.z, 0.0f);
}

}  // namespace
