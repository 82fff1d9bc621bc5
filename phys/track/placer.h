// Grid and stall placement: where each car starts at every (re)start. A race car starts in its
// pit stall in practice and qualifying, on its rolling-start slot in a race, and at the pit-road
// exit for the player's single-car qualifying run; a ghost car starts on its slot; the pace car
// in its pace-car place unless the host starts it on the track; a scenario's per-car records
// override all of it. The car calls PlacerPlaceCar at every reset; race control, the network
// car, the computer drivers and the ghost car use the pieces below. Stateless but for the
// race-wide values it reads (PlacerWorld). The module also holds the car's forwarders to the
// host's pit crew (Car::PitPhobEnterPitLane and its kin, declared with the car).
#pragma once

#include <cstdint>

#include "core/capacity.h"
#include "core/math.h"
#include "sim/physics.h"   // RaceMode
#include "track/idealres.h"   // PitStall

class CenterLine;
class IdealLine;

enum PlaceKind : int32_t {
  PLACE_STALL = 0,
  PLACE_GRID = 1,
  PLACE_PLAYER_PIT = 3,
};

// A car's start placement.
struct PlaceInfo {
  Frame frame;               // rows X, Y, Z (side, up, forward) and the origin, world
  int32_t kind = PLACE_STALL;          // PlaceKind
  int32_t start_lap = 0;   // lap at a scenario start: the car record's value plus the offset
  Vector3D velocity = ZERO_VECTOR;     // m/s, world

  // Every byte zero.
  void Clear();
};

// Car origin above the ground (m) in a stall and on the ground-following placements.
constexpr float PLACER_CAR_LIFT = 0.3762f;
// A scenario's stall start stands lower (m).
constexpr float PLACER_SCENARIO_STALL_LIFT = 0.3f;

// The race-wide values the placement reads: during a race, the lifecycle's race mode and
// long-introduction flag, the physics task's utility centerline and its viewports' player cars.
// Unit tests that run no world install their own; null puts the race's back. The game options
// are always PhysicsGetGameOpts().
struct PlacerWorld {
  RaceMode race_mode;
  bool long_intro;
  CenterLine* utility_line;
  int player_car[MAX_VIEWPORTS];   // -1: no player in that viewport
};
void PlacerSetWorld(const PlacerWorld* world);
// The line every placement measures on (the utility centerline during a race).
CenterLine* PlacerGetUtilityLine();

void PlacerBegin();
void PlacerEnd();

// The full placement of car `number` of kind `car_kind` (CarKind) at a reset.
void PlacerPlaceCar(PlaceInfo& info, int number, int car_kind);
// The session is a scenario start (GameOpts word 4, the session kind, is 4).
bool PlacerIsScenarioSession();
// Where the car starts when no scenario decides; fatal for a kind outside 80..84 and for a race
// car in a race mode other than practice, qualifying and race.
PlaceKind PlacerGetPlaceKind(int number, int car_kind);
bool PlacerPaceCarStartsInStall();

// The car's stall: the host's stall of a race car, the first pace-car place of the pace car.
const PitStall& PlacerGetStall(int number, int car_kind);
// The car's stall at lift PLACER_CAR_LIFT; frame only.
void PlacerPlaceInStall(PlaceInfo& info, int number, int car_kind);
// A stall position: beside the stall location on its side, a little back, heading within
// +-0.1044 rad of the stall's direction, `lift` m above the ground. Draws three numbers from
// RANDOM_STREAM_MISC. Frame only.
void PlacerPlaceAtStall(PlaceInfo& info, const PitStall& stall, float side, float lift);

// On rolling-start slot `slot`, shifted sideways at random (one draw from RANDOM_STREAM_MISC);
// a PLACE_GRID record rolls forward at the pit speed limit, any other stands.
void PlacerPlaceOnGrid(PlaceInfo& info, int slot);
// The frame of a grid placement on the slot (its random draw is taken).
void PlacerGetGridFrame(Frame& out, int slot);
// Standing on the ground `lon` m along the line's loop, `lat` m to its side.
void PlacerPlaceOnTrackLine(PlaceInfo& info, const IdealLine& line, float lat, float lon);
// Standing on the terrain at ground point p, facing dir, lifted PLACER_CAR_LIFT; frame only.
void PlacerPlaceOnGround(PlaceInfo& info, const Vec2& p, const Vec2& dir);
// Rows from an up vector and a ground direction: Y = up, Z = dir made perpendicular to it,
// X = Y x Z, all unit. The origin does not change.
void PlacerBuildFrame(PlaceInfo& info, const Vector3D& up, const Vec2& dir);

// The player's single-car qualifying start: behind the exit of pit road 1 (or, without a pit
// road, beside the last stall or just past the start), one car behind the other by viewport.
void PlacerPlaceSingleCarStart(PlaceInfo& info, int number, int car_kind);
// The viewport 0..3 whose player car this is, -1 when none.
int PlacerGetViewportOf(int number);
// The scenario's start record of the car decides place, heading and speed.
void PlacerPlaceScenario(PlaceInfo& info, int number, int car_kind);
