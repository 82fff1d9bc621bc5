// The spotter's answers to events from the rest of the library: a lap of the player's car
// (laps to go, the finishing place, best laps), car problems (a phrase, and a message and an
// event for the viewport that shows the car), a computer car pitting, an incident, the crowd.
#include "core/bgevent.h"
#include "core/bglog.h"
#include "core/bgrandom.h"
#include "core/exportutil.h"
#include "core/strfunc.h"
#include "core/util.h"
#include "presentation/physcam.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/placer.h"
#include "sim/phystask.h"
#include "track/ideal.h"

namespace {

// Viewport events the host shows for a car problem.
constexpr int VIEWPORT_EVENT_WHEEL_DAMAGED = 6;
constexpr int VIEWPORT_EVENT_TIRE_BLOWN = 7;
constexpr int VIEWPORT_EVENT_ENGINE_ROUGH = 8;
constexpr int VIEWPORT_EVENT_CLUTCH = 9;
constexpr int VIEWPORT_EVENT_BRAKES = 10;
constexpr int VIEWPORT_EVENT_GRILLE_DEBRIS = 11;
constexpr int VIEWPORT_EVENT_POWER_STEERING = 12;

const char* const wheel_name[] = {"LF", "RF", "LR", "RR"};

constexpr int BEST_LAP_FROM_LAP = 4;       // the first laps are no measure
constexpr float NO_BEST_LAP = 0.01f;       // s: a best lap below this is none yet
constexpr int HALF_WAY_MIN_LAPS = 20;      // "Half way!" in races of more laps
constexpr int TOP_TEN_MIN_CARS = 19;
constexpr int TOP_TWENTY_MIN_CARS = 29;
constexpr float MAYHEM_REPORT_SPACING = 10.0f;   // s
constexpr float MAYHEM_DELAY_MIN = 3.0f, MAYHEM_DELAY_MAX = 8.0f;   // s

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

void Say(int phrase) { SpotterRequestPhrase(phrase, -1, -1); }

// A breakdown: said, shown and sent to the car's viewport.
void Breakdown(int viewport, int phrase, int event, const char* text) {
  Say(phrase);
  EVENTEventSendViewport(viewport, event);
  PhysTaskQueueViewportMessage(viewport, "%s", text);
}

// The finishing place's phrase, by the size of the field.
int PlacePhrase(int place, int cars) {
  if (place == 1) return SP_WON;
  if (place <= 5) return SP_TOP_FIVE;
  if (place <= 10 && cars >= TOP_TEN_MIN_CARS) return SP_TOP_TEN;
  if (place <= 20 && cars >= TOP_TWENTY_MIN_CARS) return SP_TOP_TWENTY;
  return SP_NEXT_TIME;
}

// The laps-to-go or finishing phrase of a race lap; -1 for none.
int RaceLapPhrase(int left, const DeityCarInfo& info) {
  const int race_laps = DeityGetRaceLaps();
  if (left == 1) return SP_LAST_LAP;
  if (left == 2) return SP_TWO_TO_GO;
  if (left == race_laps / 2 && race_laps > HALF_WAY_MIN_LAPS) return SP_HALF_WAY;
  if (left == 5) return SP_FIVE_TO_GO;
  if (left == 10) return SP_TEN_TO_GO;
  if (left == 20) return SP_TWENTY_TO_GO;
  if (left == 0 && !PlacerIsScenarioSession())
    return PlacePhrase(info.place, DeityGetCarCount());
  return -1;
}

int QualifyingLapPhrase(int left) {
  if (left == 0) return SP_DONE_QUALIFYING;
  if (left == 1) return SP_QUALIFYING_LAP;
  return -1;
}

}  // namespace

void SpotterNotifyLap(int lap, float lap_seconds) {
  if (!g_spotter.enabled || lap == 0) return;
  const DeityCarInfo& info = *DeityGetProxyForCar(g_spotter.player_number)->GetCarInfo();
  if (info.finished_stage || DeityIsYellowFlag()) return;
  const int left = DeityGetRaceLaps() - DeityGetLeaderLap() + 1;
  int phrase = -1;
  if (PhysicsGetRaceMode() == RM_RACE) phrase = RaceLapPhrase(left, info);
  if (PhysicsGetRaceMode() == RM_QUALIFY) phrase = QualifyingLapPhrase(left);
  if (phrase >= 0) Say(phrase);
  if (PlacerIsScenarioSession() || phrase >= 0) return;
  float& best = g_spotter.best_lap_memory;
  if (lap >= BEST_LAP_FROM_LAP) {
    if (lap_seconds <= best) {
      if (lap_seconds <= g_spotter.record_lap) Say(SP_BEST_LAP_EVER);
    } else if (lap_seconds <= info.best_lap_time || info.best_lap_time < NO_BEST_LAP) {
      Say(SP_YOUR_BEST_LAP);
    }
  }
  if (lap_seconds < best) best = lap_seconds;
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
      Say(SP_TIRE_BLOWN);
      break;
    case SPOTTER_ENGINE:
      if (value == 0) {
        Say(SP_ENGINE_BLOWN);
      } else {
        PhysTaskQueueViewportMessage(viewport, "Engine's running rough");
        EVENTEventSendViewport(viewport, VIEWPORT_EVENT_ENGINE_ROUGH);
      }
      break;
    case SPOTTER_RADIATOR:
      Say(SP_RADIATOR);
      break;
    case SPOTTER_CLUTCH:
      Breakdown(viewport, SP_CLUTCH, VIEWPORT_EVENT_CLUTCH, "Clutch failure");
      break;
    case SPOTTER_BRAKES:
      Breakdown(viewport, SP_BRAKES, VIEWPORT_EVENT_BRAKES, "Brake failure");
      break;
    case SPOTTER_GRILLE_DEBRIS:
      Breakdown(viewport, SP_GRILLE_DEBRIS, VIEWPORT_EVENT_GRILLE_DEBRIS, "Debris on grille");
      break;
    case SPOTTER_TIRE_LEAK:
      PhysTaskQueueViewportMessage(viewport, "Leaking %s tire", WheelName(value));
      break;
    case SPOTTER_POWER_STEERING:
      Breakdown(viewport, SP_POWER_STEERING, VIEWPORT_EVENT_POWER_STEERING,
                "Power steering failure");
      break;
    case SPOTTER_HOST_PHRASE_1:
    case SPOTTER_HOST_PHRASE_2:
    case SPOTTER_HOST_PHRASE_3:
      Say(SP_HOST_PHRASE_1 + (message - SPOTTER_HOST_PHRASE_1));
      break;
    case SPOTTER_RACE_CONTROL:
      Say(value == SPOTTER_RACE_CONTROL_WRONG_WAY ? SP_WRONG_WAY : SP_BLACK_FLAG);
      break;
    case SPOTTER_GO:
    case SPOTTER_GO_AGAIN:
      Say(SP_GO_GO);
      break;
    case SPOTTER_SILENT_15:
    case SPOTTER_SILENT_16:
      break;
    case SPOTTER_PACE_CAR_LEAVING:
      if (DeityGetLeaderLap() > 1) Say(SP_PACE_CAR_LEAVING);
      break;
    case SPOTTER_PACE_CAR_OUT:
      if (DeityGetLeaderLap() > 1) Say(SP_PACE_CAR_OUT);
      break;
    case SPOTTER_WRONG_PIT_LANE:
      Say(SP_WRONG_PIT_LANE);
      break;
    case SPOTTER_SLOW_DOWN:
      Say(SP_SLOW_DOWN);
      break;
    case SPOTTER_GET_SET:
      Say(SP_GET_SET);
      break;
    default:
      BGLog("Unhandled spotter message: %d (%d)", message, value);
      break;
  }
}

void SpotterNotifyCarPitting(int car) {
  BG_ASSERT(car >= 0);
  BG_ASSERT_TEXT(car < ARRAY_N(g_spotter.pitting), "car < ARRAY_N(g_pitting_list)");
  g_spotter.pitting[car] = true;
}

void SpotterReportMayhem(int car, int kind) {
  const float now = PhysicsGetElapsedSeconds();
  if (now - g_spotter.last_report_time < MAYHEM_REPORT_SPACING || g_spotter.mayhem_car >= 0)
    return;
  g_spotter.mayhem_car = car;
  g_spotter.mayhem_kind = kind;
  g_spotter.mayhem_lon = DeityGetProxyForCar(car)->GetCenterLine()->GetDistance();
  g_spotter.mayhem_due = now + BGRandomFloat(RANDOM_STREAM_MISC, MAYHEM_DELAY_MIN,
                                             MAYHEM_DELAY_MAX);
  g_spotter.last_report_time = now;
}

void SpotterStartCheer() {
  if (g_spotter.enabled && g_spotter.cheer_sound != nullptr) SoundPlay(g_spotter.cheer_sound, 0);
}

PHYS_EXPORT float SpotterGetCheerTimeRemaining() { return g_spotter.cheer_time; }
