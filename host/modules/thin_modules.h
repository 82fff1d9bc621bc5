// Scriptable state of the stand-in host's thin modules (CARDATA, CONTROL, EVENT, GFX, GHOST, OPT,
// RECORD, TVCAM): what each module answers and what the library sent it. Make<MOD>Table resets
// its module's state to the defaults below, so every freshly loaded library meets the same host;
// a test changes the state after loading and before the library asks. Every call is also added
// to Host::calls as "MODULE.Operation".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/abi/phys_abi.h"

namespace host {

// ---- CARDATA ----------------------------------------------------------------------------------

constexpr int GARAGE_SETUP_FLOATS = 49;
constexpr int CAR_UPGRADES_FLOATS = 18;
using GarageSetupValues = std::array<float, GARAGE_SETUP_FLOATS>;
using CarUpgradeValues = std::array<float, CAR_UPGRADES_FLOATS>;

// Set-up settings are mostly scales 0..1 of the car's value-file ranges; the defaults sit in
// the middle of each range (see cardata.cpp for every index).
GarageSetupValues DefaultGarageSetup();
CarUpgradeValues DefaultCarUpgrades();   // neutral factors, pitcrew_speed (index 16) 1

struct CardataState {
  GarageSetupValues default_setup;                  // every car number without its own entry
  CarUpgradeValues default_upgrades;
  std::map<int, GarageSetupValues> setup_by_car;   // by car number
  std::map<int, CarUpgradeValues> upgrades_by_car;
  std::vector<int> setup_asked;                     // car numbers, in order
  std::vector<int> upgrades_asked;
};
CardataState& CardataModule();

// ---- CONTROL ----------------------------------------------------------------------------------

struct ControlState {
  struct Control {
    bool exists = true;
    bool digital = false;
    float analog = 0.0f;
    bool pressed = false;   // digital state
  };
  // By (controller, control number); a control without an entry reads as a default Control.
  std::map<std::pair<int, int>, Control> controls;
  // Handle k (1-based) stands for handles[k - 1]: the (controller, control number) handed out.
  std::vector<std::pair<int, int>> handles;

  struct ForceOutput {
    // "ControlSetRumbleForce", "ControlSetForceFeedback" or "ControlClearForces"
    std::string operation;
    int controller;
    std::vector<float> values;  // six, three or none
  };
  std::vector<ForceOutput> forces;
};
ControlState& ControlModule();

// ---- EVENT ------------------------------------------------------------------------------------

struct EventState {
  struct Event {
    int viewport;   // -1 for EventSend
    int event;
  };
  std::vector<Event> events;
};
EventState& EventModule();

// ---- GFX --------------------------------------------------------------------------------------

struct GfxState {
  struct Triangle {
    uint32_t colour;   // 0xAARRGGBB
    PhysVec3 a, b, c;
  };
  struct Sphere {
    uint32_t colour;
    PhysVec3 centre;
    float radius;
  };
  std::vector<Triangle> triangles;   // the debug shapes since the last Clear
  std::vector<Sphere> spheres;
  int clears = 0;
};
GfxState& GfxModule();

// ---- GHOST ------------------------------------------------------------------------------------

struct GhostLinePoint {
  PhysVec3 position;   // m
  PhysVec3 velocity;   // m/s
};
static_assert(sizeof(GhostLinePoint) == 24, "the host's ghost line point");

class TrackModel;

// Made from the current track when a library is loaded: its recorded line and lap time.
struct GhostState {
  std::vector<GhostLinePoint> line;   // without a usable track: no recorded line
  float line_time = 30.0f;            // s, lap time of the recorded line
  std::vector<int> capacities_asked;

  // The track's line; null gives no line and 30 s.
  static GhostState FromTrack(const TrackModel* track);
  static GhostState Defaults();   // FromTrack(CurrentTrack())
};
GhostState& GhostModule();

// ---- OPT --------------------------------------------------------------------------------------

// Options by key, the same for every controller and player; a key without an entry is answered
// with the default the library passed.
struct OptState {
  std::map<std::string, float> controller_real;
  std::map<std::string, bool> controller_bool;
  std::map<std::string, bool> player_bool;
  std::map<std::string, bool> game_bool;
  struct Ask {
    std::string operation;
    int index;             // controller or player; -1 for game options
    std::string key;
    float default_value;   // a truth value as 0 or 1
  };
  std::vector<Ask> asked;
};
OptState& OptModule();

// ---- RECORD -----------------------------------------------------------------------------------

struct RecordState {
  struct NewLap {
    int car, lap;
    float lap_time;   // s
    int place;
    int32_t flag;
  };
  struct RaceOver {
    int car, laps_down, laps_led;
    float finish_time;   // s
    int place;
    int32_t flag;
    size_t laps_before;  // lap records the library had sent before this one
  };
  struct DamageReport {
    std::array<float, 4> values;
    int player;
  };
  int resets = 0;
  std::vector<NewLap> laps;
  std::vector<RaceOver> race_overs;
  std::vector<DamageReport> damage_reports;
  float best_lap_time = 1000.0f;   // s; a record no lap has beaten yet
  std::vector<int> best_lap_asked;
};
RecordState& RecordModule();

// ---- TVCAM ------------------------------------------------------------------------------------

// The host's records as the camera director reads them (layouts in the boundary header).
using TvCamOriginRecord = TVCamOriginData;
using TvCamRecord = TVCamData;

// Origins spaced along x, one camera on each; for tests that want a track with TV cameras.
std::vector<TvCamOriginRecord> MakeTvCamOrigins(int count);
std::vector<TvCamRecord> MakeTvCams(int count);

struct TvcamState {
  std::vector<TvCamOriginRecord> origins;   // default: the current track's (none without one)
  std::vector<TvCamRecord> cameras;
  std::vector<int> origins_asked;           // indices, in order
  std::vector<int> cameras_asked;
};
TvcamState& TvcamModule();

}  // namespace host
