// Qualifying as the race director and the grid placement ask about it. Until the qualifying
// master holds results, every car's qualifying and standing position is its car number (the
// grid and the order outside a race follow the car numbers), a qualifying session runs like
// practice without a time limit of its own, and no stage is a single-car run.
#pragma once

#include "core/fptime.h"

void QMCreate(const int* player_cars, int player_count, int car_count, int qualify_format,
              int track_type);
void QMDestroy();
void QMNotifySessionChange(int race_mode, bool sleepy_practice, bool weekend_restart);
void QMNotifyLapCompleted(int car, int lap, FixedPointTime lap_time);
void QMNotifyResultsFaked();
// 0-based.
int QMGetQualifyPosition(int car);
int QMGetStandingPosition(int car);
int QMGetCurrentRoundLaps();
FixedPointTime QMGetCurrentRoundTime();
bool QMIsSingleCarStageFor(int car);
// Every car takes part in the one stage of a session.
bool QMIsCarInCurrentStage(int car);
