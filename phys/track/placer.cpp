#include "track/placer.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgpittasks.h"
#include "core/bgrandom.h"
#include "core/bgscenario.h"
#include "core/bgterrain.h"
#include "drivers/ai.h"
#include "race/ndeity.h"
#include "race/qm.h"
#include "track/ideal.h"
#include "vehicle/car.h"

namespace {

// GameOpts word 6 (byte 24): this value keeps the pace car in its stall.
constexpr int GAMEOPTS_WORD_PACE_CAR_START = 6;
constexpr int32_t PACE_CAR_START_IN_STALL = 4;

// Stall placement (m): the car stands beside the stall location, toward its side of the pit
// road by the AI's pit_over plus this, and this far back along the stall direction.
constexpr float STALL_SIDE_EXTRA = 0.9525f;
constexpr float STALL_SETBACK = 2.667f;
// Drawn for an offset that is no longer applied; the draws keep the stream's sequence.
constexpr float STALL_UNUSED_OFFSET_MIN = -0.3048f;
constexpr float STALL_UNUSED_OFFSET_MAX = 0.0508f;
constexpr float STALL_HEADING_SPREAD = 0.1044f;     // rad, either way

// Grid placement (m): the car's origin stands this far behind its slot's distance, and is
// shifted sideways at random by up to GRID_SIDE_SPREAD.
constexpr float GRID_SETBACK = 2.3540719f;
constexpr float GRID_SIDE_SPREAD = 0.5715f;

// The three ground samples of a ground placement lie this far (m) from the point.
constexpr float GROUND_SAMPLE_REACH = 0.5f;

// Single-car start (m): beside the last stall, and between split-screen players.
constexpr float SINGLE_START_STALL_SIDE = 7.625f;
constexpr float SINGLE_START_PLAYER_GAP = 8.001f;
// Without a pit road or stalls: this many segments past the head segment.
constexpr int SINGLE_START_HEAD_STEPS = 4;

// Scenario start records.
constexpr int32_t SCENARIO_PLACE_IN_STALL = 1;
constexpr int32_t SCENARIO_LINE_CENTER = 0;
constexpr int32_t SCENARIO_LINE_AI = 1;
constexpr int32_t SCENARIO_SPEED_FROM_LINE = 0;

const PlacerWorld* g_world = nullptr;   // a test's values; null during a race

RaceMode RaceModeNow() { return g_world != nullptr ? g_world->race_mode : PhysicsGetRaceMode(); }
bool LongIntroNow() { return g_world != nullptr ? g_world->long_intro : PhysicsIsLongIntro(); }
int PlayerCarOf(int viewport) {
  return g_world != nullptr ? g_world->player_car[viewport] : PhysTaskGetPlayerCar(viewport);
}

Vector3D GroundPoint(const Vec2& p) {
  Vector3D point;
  Vector3DFromVec2(point, p);
  return point;
}

// The side of a ground direction: (dir.y, -dir.x).
Vec2 SideOf(const Vec2& dir) {
  Vec2 side;
  Vec2Perp(side, dir);
  return side;
}

const Vector3D& AxisX(const PlaceInfo& info) { return info.frame.rotation.row[0]; }
const Vector3D& AxisY(const PlaceInfo& info) { return info.frame.rotation.row[1]; }
const Vector3D& AxisZ(const PlaceInfo& info) { return info.frame.rotation.row[2]; }

// The direction of the line's segment nearest p; fatal without a line to take it from.
Vec2 NearestTangent(const IdealLine& line, const Vec2& p) {
  const ILSeg* seg = line.NearestSegment(p);
  BG_ASSERT_TEXT(seg != nullptr, "seg != NULL");
  return seg->tangent;
}

}  // namespace

void PlaceInfo::Clear() { MemSet(this, 0, sizeof *this); }

void PlacerSetWorld(const PlacerWorld* world) { g_world = world; }

CenterLine* PlacerGetUtilityLine() {
  if (g_world == nullptr) return PhysTaskGetUtilityCenterLine();
  BG_ASSERT_TEXT(g_world->utility_line != nullptr, "utility_line != NULL");
  return g_world->utility_line;
}

void PlacerBegin() {}

void PlacerEnd() {}

// ---- The full placement ---------------------------------------------------------------------

bool PlacerIsScenarioSession() {
  return PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND] == SESSION_KIND_SCENARIO;
}

bool PlacerPaceCarStartsInStall() {
  return PhysicsGetGameOpts()->words[GAMEOPTS_WORD_PACE_CAR_START] == PACE_CAR_START_IN_STALL ||
         RaceModeNow() != RM_RACE || !PITINFOPitInfoDoesPacecarStartOnTrack(LongIntroNow());
}

PlaceKind PlacerGetPlaceKind(int number, int car_kind) {
  if (IsRaceCarKind(car_kind)) {
    switch (RaceModeNow()) {
      case RM_PRACTICE: return PLACE_STALL;
      case RM_QUALIFY: return QMIsSingleCarStageFor(number) ? PLACE_PLAYER_PIT : PLACE_STALL;
      case RM_RACE: return PLACE_GRID;
      default: BG_ASSERT_TEXT(false, "0"); return PLACE_STALL;
    }
  }
  if (car_kind == GHOST_CAR) return PLACE_GRID;
  if (car_kind == PACE_CAR) return PlacerPaceCarStartsInStall() ? PLACE_STALL : PLACE_GRID;
  BG_ASSERT_TEXT(false, "0");
  return PLACE_STALL;
}

void PlacerPlaceCar(PlaceInfo& info, int number, int car_kind) {
  info.Clear();
  if (PlacerIsScenarioSession()) {
    PlacerPlaceScenario(info, number, car_kind);
    return;
  }
  Frame::SetIdentity(info.frame);
  info.velocity = ZERO_VECTOR;
  info.start_lap = 0;
  info.kind = PlacerGetPlaceKind(number, car_kind);
  switch (info.kind) {
    case PLACE_STALL: PlacerPlaceInStall(info, number, car_kind); break;
    case PLACE_PLAYER_PIT: PlacerPlaceSingleCarStart(info, number, car_kind); break;
    case PLACE_GRID: PlacerPlaceOnGrid(info, DeityGetRollingStartPos(number)); break;
  }
}

// ---- Stalls ---------------------------------------------------------------------------------

const PitStall& PlacerGetStall(int number, int car_kind) {
  const CenterLine& line = *PlacerGetUtilityLine();
  if (IsRaceCarKind(car_kind)) {
    BG_ASSERT_TEXT(number >= 0, "num >= 0");
    return line.GetStall(BGPitInfoGetStallForCar(number));
  }
  if (car_kind == PACE_CAR) {
    BG_ASSERT_TEXT(line.GetPacecarList().cnt > 0, "l.GetPacecarList()->cnt > 0");
    return line.GetPacecarList().tab[0];
  }
  BGPanic("Don't know how to get pitstall for cartype %d", car_kind);
}

void PlacerPlaceInStall(PlaceInfo& info, int number, int car_kind) {
  const PitStall& stall = PlacerGetStall(number, car_kind);
  PlacerPlaceAtStall(info, stall, BGPitInfoGetPitSide(stall.pit), PLACER_CAR_LIFT);
}

void PlacerPlaceAtStall(PlaceInfo& info, const PitStall& stall, float side, float lift) {
  const Vec2 toward_side = SideOf(stall.dir);
  BGRandomFloat(RANDOM_STREAM_MISC, STALL_UNUSED_OFFSET_MIN, STALL_UNUSED_OFFSET_MAX);
  BGRandomFloat(RANDOM_STREAM_MISC, STALL_UNUSED_OFFSET_MIN, STALL_UNUSED_OFFSET_MAX);
  Vec2 p;
  Vec2AddScaled(p, stall.loc, toward_side, side * (AIGetPitOver() + STALL_SIDE_EXTRA));
  Vec2AddScaled(p, p, stall.dir, -STALL_SETBACK);

  Vector3D& origin = info.frame.origin;
  origin.x = p.x;
  origin.z = p.y;
  Vector3D up(0.0f, 1.0f, 0.0f);   // kept where the terrain has no ground
  BGTerrainSnapPointNewEx(&origin, &up, nullptr);
  origin.y += lift;

  Vec2 heading = stall.dir;
  Rotate2D(heading, BGRandomFloat(RANDOM_STREAM_MISC, -STALL_HEADING_SPREAD, STALL_HEADING_SPREAD));
  PlacerBuildFrame(info, up, heading);
}

// ---- The grid and the ground ----------------------------------------------------------------

void PlacerPlaceOnGrid(PlaceInfo& info, int slot) {
  Vec2 slot_position;   // x lateral, y track distance
  DeityGetRollingStartSlot(slot_position, slot);
  PlacerPlaceOnTrackLine(info, *PlacerGetUtilityLine(), slot_position.x, slot_position.y - GRID_SETBACK);
  const float shift = BGRandomFloat(RANDOM_STREAM_MISC, -GRID_SIDE_SPREAD, GRID_SIDE_SPREAD);
  Vector3D::AddScaled(info.frame.origin, info.frame.origin, AxisX(info), shift);
  if (info.kind == PLACE_GRID) {
    Vector3D::Scale(info.velocity, AxisZ(info), BGPitInfoGetPitSpeedLimit());   // rolling at pit speed
  } else {
    info.velocity = ZERO_VECTOR;
  }
}

void PlacerGetGridFrame(Frame& out, int slot) {
  PlaceInfo info;
  info.Clear();
  info.kind = PLACE_GRID;
  PlacerPlaceOnGrid(info, slot);
  out = info.frame;
}

void PlacerPlaceOnTrackLine(PlaceInfo& info, const IdealLine& line, float lat, float lon) {
  const ILPos ilp = line.convert_meters_to_ilpos(lon);
  BG_ASSERT_TEXT(ilp.s != nullptr, "ilp.s != NULL");
  const Vec2 tangent = ilp.GetTangent();
  Vec2 p;
  Vec2AddScaled(p, ilp.GetPoint(), SideOf(tangent), lat);
  PlacerPlaceOnGround(info, p, tangent);
}

void PlacerPlaceOnGround(PlaceInfo& info, const Vec2& p, const Vec2& dir) {
  Vector3D& origin = info.frame.origin;
  origin = GroundPoint(p);
  Vector3D up(0.0f, 1.0f, 0.0f);

  // Behind the point, and ahead of it on either side.
  const Vec2 side = SideOf(dir);
  Vec2 behind, ahead, ahead_left, ahead_right;
  Vec2AddScaled(behind, p, dir, -GROUND_SAMPLE_REACH);
  Vec2AddScaled(ahead, p, dir, GROUND_SAMPLE_REACH);
  Vec2AddScaled(ahead_left, ahead, side, GROUND_SAMPLE_REACH);
  Vec2AddScaled(ahead_right, ahead, side, -GROUND_SAMPLE_REACH);
  Vector3D s0 = GroundPoint(behind), s1 = GroundPoint(ahead_left), s2 = GroundPoint(ahead_right);
  const bool g0 = BGTerrainSnapPointNew(&s0);
  const bool g1 = BGTerrainSnapPointNew(&s1);
  const bool g2 = BGTerrainSnapPointNew(&s2);

  BGTerrainSnapPointNewEx(&origin, &up, nullptr);
  if (g0 && g1 && g2) {
    Vector3D a, b;
    Vector3D::Sub(a, s2, s0);
    Vector3D::Sub(b, s1, s0);
    Vector3D::Cross(up, a, b);
    up.Normalize();
  }
  PlacerBuildFrame(info, up, dir);
  Vector3D::AddScaled(origin, origin, AxisY(info), PLACER_CAR_LIFT);
}

void PlacerBuildFrame(PlaceInfo& info, const Vector3D& up, const Vec2& dir) {
  Vector3D& x = info.frame.rotation.row[0];
  Vector3D& y = info.frame.rotation.row[1];
  Vector3D& z = info.frame.rotation.row[2];
  y = up;
  z.Set(dir.x, 0.0f, dir.y);
  Vector3D::Cross(x, y, z);
  Vector3D::Cross(z, x, y);
  x.Normalize();
  y.Normalize();
  z.Normalize();
}

// ---- Single-car qualifying ------------------------------------------------------------------

int PlacerGetViewportOf(int number) {
  for (int viewport = 0; viewport < MAX_VIEWPORTS; ++viewport)
    if (PlayerCarOf(viewport) == number) return viewport;
  return -1;
}

void PlacerPlaceSingleCarStart(PlaceInfo& info, int number, int car_kind) {
  // A computer or network car's own run starts here too; only the local players' cars have a
  // viewport to stagger by.
  BG_ASSERT_TEXT(IsRaceCarKind(car_kind), "IsRaceCarKind(type)");
  const CenterLine& line = *PlacerGetUtilityLine();
  Vec2 point, dir;
  if (line.GetPitCount() > 0) {
    const PitRoadEnd& exit = line.GetPitRoadEnds(1).exit;
    point = exit.point;
    dir = exit.dir;
  } else {
    BG_ASSERT(!BGDCanLeaguePit());
    if (line.GetStallCount() > 0) {
      const PitStall& last = line.GetStall(line.GetStallCount() - 1);
      Vec2AddScaled(point, last.loc, SideOf(last.dir), BGPitInfoGetPitSide(last.pit) * SINGLE_START_STALL_SIDE);
      dir = last.dir;
    } else {
      const ILSeg* seg = line.GetHeadSegment();
      for (int step = 0; step < SINGLE_START_HEAD_STEPS; ++step) seg = seg->next(0);
      point = seg->point;
      dir = seg->tangent;
    }
  }
  // Split-screen players line up one behind the other.
  const int viewport = PlacerGetViewportOf(number);
  if (viewport >= 0)
    Vec2AddScaled(point, point, dir, -SINGLE_START_PLAYER_GAP * static_cast<float>(viewport));
  PlacerPlaceOnGround(info, point, dir);
}

// ---- Scenario starts ------------------------------------------------------------------------

void PlacerPlaceScenario(PlaceInfo& info, int number, int car_kind) {
  const ScenarioConfig* sc = ScenarioGetConfig();
  BG_ASSERT_TEXT(sc != nullptr, "sc");
  const ScenarioCarConfig& c = *ScenarioGetCarConfig(number);
  info.start_lap = c.value + sc->value_offset;

  if (c.place_mode == SCENARIO_PLACE_IN_STALL || car_kind == PACE_CAR) {
    const PitStall& stall = PlacerGetStall(number, car_kind);
    PlacerPlaceAtStall(info, stall, BGPitInfoGetPitSide(stall.pit), PLACER_SCENARIO_STALL_LIFT);
    info.velocity = ZERO_VECTOR;
    info.kind = PLACE_STALL;
    return;
  }

  info.kind = PLACE_GRID;
  Vec2 position;
  Vec2FromVector3D(position, c.position);
  const IdealLine* line = nullptr;
  if (c.line_mode == SCENARIO_LINE_CENTER) line = PlacerGetUtilityLine();
  if (c.line_mode == SCENARIO_LINE_AI) line = AIGetCarLine(number);
  Vec2 dir;
  if (line != nullptr) {
    dir = NearestTangent(*line, position);
  } else {
    Vec2FromVector3D(dir, c.direction);
  }
  PlacerPlaceOnGround(info, position, dir);

  float speed = c.speed;
  if (c.speed_mode == SCENARIO_SPEED_FROM_LINE) {
    const ILSeg* seg = AIGetCarLine(number)->NearestSegment(position);
    BG_ASSERT_TEXT(seg != nullptr, "seg != NULL");
    speed = seg->speed;
  }
  Vector3D::Scale(info.velocity, AxisZ(info), speed);
}
