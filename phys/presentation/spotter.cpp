#include "presentation/spotter.h"

#include "core/bgevent.h"
#include "core/bglog.h"
#include "core/util.h"
#include "presentation/physcam.h"
#include "presentation/physrepl.h"
#include "sim/phystask.h"

namespace {

// The replay event of a spotter phrase: its 4-byte phrase id.
constexpr int REV_SPOTTER_PHRASE = 11;
constexpr int SPOTTER_PHRASE_PAYLOAD_BYTES = 4;

// Viewport events the host shows for a car problem.
constexpr int VIEWPORT_EVENT_WHEEL_DAMAGED = 6;
constexpr int VIEWPORT_EVENT_TIRE_BLOWN = 7;

const char* const wheel_name[] = {"LF", "RF", "LR", "RR"};

bool g_spotter_begun = false;
bool g_spotter_enabled = false;   // only a single player's race has a spotter

int SpotterReplayHook(const void* payload, int direction) {
  (void)payload;
  (void)direction;
  return SPOTTER_PHRASE_PAYLOAD_BYTES;
}

// The first viewport whose camera follows the car; -1 for a negative car, -2 when none does.
constexpr int NO_VIEWPORT_SHOWS_CAR = -2;
int ViewportShowing(int car) {
  if (car < 0) return -1;
  for (int vid = 0; vid < MAX_VIEWPORTS; ++vid)
    if (PhysCameraGetFocusCar(vid) == car) return vid;
  return NO_VIEWPORT_SHOWS_CAR;
}

// The wheel a car problem names; the value comes from the car's wheel index.
const char* WheelName(int param) {
  BG_ASSERT(param >= 0);
  BG_ASSERT(param < ARRAY_N(wheel_name));
  return wheel_name[param];
}

}  // namespace

void SpotterBegin(int player_count) {
  PhysReplayInstallEventHook(REV_SPOTTER_PHRASE, &SpotterReplayHook);
  g_spotter_begun = true;
  g_spotter_enabled = player_count == 1;
}

void SpotterReset() {}

void SpotterEnd() {
  g_spotter_begun = false;
  PhysReplayRemoveEventHook(&SpotterReplayHook);
  g_spotter_enabled = false;
}

void SpotterReportCarProblem(int message, int value, int car) {
  const int viewport = ViewportShowing(car);
  if (viewport == NO_VIEWPORT_SHOWS_CAR) return;
  switch (message) {
    case SPOTTER_WHEEL_DAMAGED:
      PhysTaskQueueViewportMessage(viewport, "%s wheel damaged", WheelName(value));
      EVENTEventSendViewport(viewport, VIEWPORT_EVENT_WHEEL_DAMAGED);
      break;
    case SPOTTER_TIRE_BLOWN:
      PhysTaskQueueViewportMessage(viewport, "%s tire blown", WheelName(value));
      EVENTEventSendViewport(viewport, VIEWPORT_EVENT_TIRE_BLOWN);
      break;
    default:
      break;
  }
}

void SpotterUpdate() {}

void SpotterSetPlayerCar(Car* car) { (void)car; }

void SpotterNotifyLap(int lap, float lap_seconds) {
  (void)lap;
  (void)lap_seconds;
}

void SpotterStartCheer() {}
