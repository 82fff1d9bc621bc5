// Bridge to the host's RECORD module: lap, race-over and damage records and the best lap on
// record. Owns the library's copy of the callback table and the suppression flag with which a
// restart keeps its reset, laps and finishes away from the host's records.
#pragma once

#include <cstdint>

#include "core/exportutil.h"

BRIDGE_DECLARE_TABLE(RECORD);

// While set, RECORDRecordReset, RECORDRecordNewLap and RECORDRecordRaceOver neither call the
// host nor check their slots.
extern bool g_record_suppressed;

void BGRecordBegin();        // at PhysicsBegin: the host's records are kept again
void BGRecordSuppress();
void BGRecordUnsuppress();

void RECORDRecordReset();
// flag: a 32-bit truth value; race control always passes 1.
void RECORDRecordNewLap(int car_number, int lap, float lap_time, int place, int32_t flag);
// laps_down: the race's lap count minus the car's most recent lap. Times in s, places 1-based.
void RECORDRecordRaceOver(int car_number, int laps_down, int laps_led, float finish_time, int place,
                          int32_t flag);
void RECORDRecordSetDamageReport(const float* report, int player);
float RECORDRecordGetBestLapTime(int which);   // s; the library asks with 0

// The damage report: four floats built from a car's seven slots of accumulated damage
// (0 grille and radiator, 1 engine, 2 front body, 3 rear body, 4 and 5 the sides, 6 wheels and
// suspension): {body, slots 2 + 3 + 4 + 5 summed in that order; radiator, slot 0; wheels and
// suspension, slot 6; engine, slot 1}.
constexpr int DAMAGE_ACCUM_SLOTS = 7;
constexpr int DAMAGE_REPORT_FLOATS = 4;
void BGRecordFillDamageReport(float (&report)[DAMAGE_REPORT_FLOATS],
                              const float (&damage_accum)[DAMAGE_ACCUM_SLOTS]);
// Builds the report of the car's accumulated damage and sends it for the player.
void BGRecordSendDamageReport(const float (&damage_accum)[DAMAGE_ACCUM_SLOTS], int player);
