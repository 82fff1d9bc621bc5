// The qualifying master: a race weekend's practice and qualifying results, and the qualifying
// format of the track walked stage by stage as the host completes them. The race director
// creates and destroys it, announces sessions, reports laps and faked results, and orders the
// grid and the standings by its positions; the drivers and the grid placement ask whether a
// car runs in the current stage; the host drives it through the QM exports.
#pragma once

#include "core/capacity.h"
#include "core/fptime.h"
#include "core/sarray.h"
#include "host/abi/phys_abi.h"

constexpr int QM_MAX_PLAYERS = 4;

struct QualifyMasterConfig {
  QualifyMasterConfig() : player_list("QualifyMasterConfig:player_list") {}
  SimpleArray<int, QM_MAX_PLAYERS> player_list;   // the local players' car numbers
  int car_count = 0;     // racing cars 0 .. car_count-1
  int multi_round = 0;   // 0: the classic single round on every track; else the track's format
  int track_type = 0;    // TT_*
};

void QMCreate(const QualifyMasterConfig& config);
void QMDestroy();
// At every (re)start's preparation, with its race mode.
void QMNotifySessionChange(int race_mode, bool sleepy_practice, bool weekend_restart);
// lap: the lap just completed, 0 for a car's first crossing.
void QMNotifyLapCompleted(int car, int lap, FixedPointTime lap_time);
void QMNotifyResultsFaked();
// Positions from 0: the grid, and the order of the cars outside a race.
int QMGetQualifyPosition(int car);
int QMGetStandingPosition(int car);
// The current stage's length; a current stage must exist.
int QMGetCurrentRoundLaps();
FixedPointTime QMGetCurrentRoundTime();
bool QMIsCarInCurrentStage(int car);
bool QMIsCarWithinTargetTime(int car);
// The current stage is a single-car run that holds the car.
bool QMIsSingleCarStageFor(int car);

// For the exports (qm-exports.cpp).
void QMStartSequence();
void QMNotifyStageComplete(bool restart);
int QMAdvanceStage();
bool QMIsAnyPlayerInCurrentStage();
void QMFillResult(QMQualifyResult& out, int car);
void QMFillStatus(QMQualifyStatus& out);
