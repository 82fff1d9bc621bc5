#include "track/placer.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgterrain.h"
#include "core/physics.h"

namespace {

// The start grid: two columns side by side, rows one behind the other along +z, every car
// heading +z, standing GRID_LIFT above the ground under its slot.
constexpr float GRID_COLUMN_HALF_SPACING = 2.0f;  // m, each column's x from the centre line
constexpr float GRID_ROW_SPACING = 8.0f;          // m along +z between rows
constexpr float GRID_LIFT = 0.5f;                 // m, car origin above the ground

}  // namespace

void PlacerBegin() {}

void PlacerEnd() {}

void PlacerPlaceCar(PlaceInfo& info, int number, int car_kind) {
  (void)car_kind;
  MemSet(&info, 0, sizeof info);
  Frame::SetIdentity(info.frame);
  const int column = number % 2;
  const int row = number / 2;
  Vector3D& origin = info.frame.origin;
  origin.Set(column == 0 ? -GRID_COLUMN_HALF_SPACING : GRID_COLUMN_HALF_SPACING, 0.0f,
             static_cast<float>(row) * GRID_ROW_SPACING);
  BGTerrainSnapPointNew(&origin);
  origin.y += GRID_LIFT;
  info.kind = PhysicsGetRaceMode() == RM_RACE ? PLACE_GRID : PLACE_STALL;
  info.scenario_value = 0;
  info.velocity = ZERO_VECTOR;
}
