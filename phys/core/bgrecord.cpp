#include "core/bgrecord.h"

BRIDGE_DEFINE_TABLE(RECORD)
BRIDGE_DEFINE_SLOT_INSTALLER(RECORD, RecordReset)
BRIDGE_DEFINE_SLOT_INSTALLER(RECORD, RecordNewLap)
BRIDGE_DEFINE_SLOT_INSTALLER(RECORD, RecordRaceOver)
BRIDGE_DEFINE_SLOT_INSTALLER(RECORD, RecordSetDamageReport)
BRIDGE_DEFINE_SLOT_INSTALLER(RECORD, RecordGetBestLapTime)

bool g_record_suppressed = false;

void BGRecordBegin() { g_record_suppressed = false; }
void BGRecordSuppress() { g_record_suppressed = true; }
void BGRecordUnsuppress() { g_record_suppressed = false; }

void RECORDRecordReset() {
  if (g_record_suppressed) return;
  BRIDGE_CALL(RECORD, RecordReset);
}

void RECORDRecordNewLap(int car_number, int lap, float lap_time, int place, int32_t flag) {
  if (g_record_suppressed) return;
  BRIDGE_CALL(RECORD, RecordNewLap, car_number, lap, lap_time, place, flag);
}

void RECORDRecordRaceOver(int car_number, int laps_down, int laps_led, float finish_time, int place,
                          int32_t flag) {
  if (g_record_suppressed) return;
  BRIDGE_CALL(RECORD, RecordRaceOver, car_number, laps_down, laps_led, finish_time, place, flag);
}

void RECORDRecordSetDamageReport(const float* report, int player) {
  BRIDGE_CALL(RECORD, RecordSetDamageReport, report, player);
}

float RECORDRecordGetBestLapTime(int which) {
  return BRIDGE_CALL_FLOAT(RECORD, RecordGetBestLapTime, which);
}

void BGRecordFillDamageReport(float (&report)[DAMAGE_REPORT_FLOATS],
                              const float (&damage_accum)[DAMAGE_ACCUM_SLOTS]) {
  float body = damage_accum[2];
  body += damage_accum[3];
  body += damage_accum[4];
  body += damage_accum[5];
  report[0] = body;
  report[1] = damage_accum[0];
  report[2] = damage_accum[6];
  report[3] = damage_accum[1];
}

void BGRecordSendDamageReport(const float (&damage_accum)[DAMAGE_ACCUM_SLOTS], int player) {
  float report[DAMAGE_REPORT_FLOATS];
  BGRecordFillDamageReport(report, damage_accum);
  RECORDRecordSetDamageReport(report, player);
}
