#include "race/qm.h"

namespace {

// The laps and time of a session that only its host ends.
constexpr int UNLIMITED_LAPS = 1000000;
constexpr int32_t UNLIMITED_TIME_RAW = 0x3FFFFFFF;

}  // namespace

void QMCreate(const int* player_cars, int player_count, int car_count, int qualify_format,
              int track_type) {
  (void)player_cars;
  (void)player_count;
  (void)car_count;
  (void)qualify_format;
  (void)track_type;
}

void QMDestroy() {}

void QMNotifySessionChange(int race_mode, bool sleepy_practice, bool weekend_restart) {
  (void)race_mode;
  (void)sleepy_practice;
  (void)weekend_restart;
}

void QMNotifyLapCompleted(int car, int lap, FixedPointTime lap_time) {
  (void)car;
  (void)lap;
  (void)lap_time;
}

void QMNotifyResultsFaked() {}

int QMGetQualifyPosition(int car) { return car; }

int QMGetStandingPosition(int car) { return car; }

int QMGetCurrentRoundLaps() { return UNLIMITED_LAPS; }

FixedPointTime QMGetCurrentRoundTime() { return FixedPointTime::FromRaw(UNLIMITED_TIME_RAW); }

bool QMIsSingleCarStageFor(int car) {
  (void)car;
  return false;
}

bool QMIsCarInCurrentStage(int car) {
  (void)car;
  return true;
}
