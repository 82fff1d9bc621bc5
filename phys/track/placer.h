// Grid and stall placement: where each car starts at every (re)start, by race mode and kind.
#pragma once

#include "core/math.h"

enum PlaceKind : int {
  PLACE_STALL = 0,
  PLACE_GRID = 1,
  PLACE_PLAYER_PIT = 3,
};

// A car's start placement.
struct PlaceInfo {
  Frame frame;
  int kind = PLACE_STALL;    // PlaceKind
  int scenario_value = 0;
  Vector3D velocity;         // m/s, world
};

void PlacerBegin();
void PlacerEnd();
// Fills the placement of car `number` of kind `car_kind` for the coming (re)start.
void PlacerPlaceCar(PlaceInfo& info, int number, int car_kind);
