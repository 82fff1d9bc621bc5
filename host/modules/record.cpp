// Host module RECORD (lap and race records): keeps every record the library sent and answers
// the best lap on record.
#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

RecordState g_record;

void RecordReset() {
  Host::Instance().calls.Add("RECORD", "RecordReset");
  ++g_record.resets;
}

void RecordNewLap(int car, int lap, float lap_time, int place, int32_t flag) {
  Host::Instance().calls.Add("RECORD", "RecordNewLap");
  g_record.laps.push_back({car, lap, lap_time, place, flag});
}

void RecordRaceOver(int car, int laps_down, int laps_led, float finish_time, int place,
                    int32_t flag) {
  Host::Instance().calls.Add("RECORD", "RecordRaceOver");
  g_record.race_overs.push_back({car, laps_down, laps_led, finish_time, place, flag, g_record.laps.size()});
}

void RecordSetDamageReport(const float* report4, int player) {
  Host::Instance().calls.Add("RECORD", "RecordSetDamageReport");
  g_record.damage_reports.push_back({{report4[0], report4[1], report4[2], report4[3]}, player});
}

float RecordGetBestLapTime(int which) {
  if (Host::Instance().calls.Add("RECORD", "RecordGetBestLapTime"))
    g_record.best_lap_asked.push_back(which);
  return g_record.best_lap_time;
}

}  // namespace

RecordState& RecordModule() { return g_record; }

RECORDCallbacks MakeRECORDTable() {
  g_record = RecordState{};
  RECORDCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.RecordReset = &RecordReset;
  table.RecordNewLap = &RecordNewLap;
  table.RecordRaceOver = &RecordRaceOver;
  table.RecordSetDamageReport = &RecordSetDamageReport;
  table.RecordGetBestLapTime = &RecordGetBestLapTime;
  return table;
}

}  // namespace host
