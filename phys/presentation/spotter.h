// The spotter: the voice that calls traffic, flags and car problems to the player of a
// single-player race, through a queue of phrases the host plays and through viewport messages
// and events. Begun after every object exists, reset at every restart, stepped by the player's
// driver each tick; car problems are reported by the cars, the wheels and the player's drivers.
#pragma once

// Car problems that SpotterReportCarProblem reports.
enum SpotterCarProblem : int {
  SPOTTER_WHEEL_DAMAGED = 0,   // value: the wheel, 0..3 (LF, RF, LR, RR)
  SPOTTER_TIRE_BLOWN = 1,      // value: the wheel
  SPOTTER_ENGINE = 2,          // value 1 rough running, 0 a worse failure
  SPOTTER_RADIATOR = 3,
  SPOTTER_CLUTCH = 5,
  SPOTTER_BRAKES = 6,          // value: the failure in percent
  SPOTTER_GRILLE_DEBRIS = 7,
  SPOTTER_POWER_STEERING = 9,
  SPOTTER_RACE_CONTROL = 13,   // value SPOTTER_RACE_CONTROL_WRONG_WAY, else the black flag
  SPOTTER_WRONG_PIT_LANE = 19,
  SPOTTER_SLOW_DOWN = 20,      // over the pit-road speed limit
};
constexpr int SPOTTER_RACE_CONTROL_BLACK_FLAG = 0;
constexpr int SPOTTER_RACE_CONTROL_WRONG_WAY = 4;

class Car;

void SpotterBegin(int player_count);
void SpotterReset();
void SpotterEnd();
// message: a SpotterCarProblem; car: the car number (negative: no viewport).
void SpotterReportCarProblem(int message, int value, int car);
void SpotterUpdate();
// The player's car the spotter watches (from the player's driver at every activation).
void SpotterSetPlayerCar(Car* car);
// Race control recorded a lap of the player's car; lap_seconds: s.
void SpotterNotifyLap(int lap, float lap_seconds);
// A replay of the player's car plays.
void SpotterStartCheer();
