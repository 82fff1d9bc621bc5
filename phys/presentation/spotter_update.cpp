// The spotter's step once per tick for the player's car: cars side by side (the set of cars
// beside, the car, three-wide, clear and still-there calls), a pitting car ahead, the oval
// incident call, low fuel and worn tyres, the countdown to green, flag changes, the places and
// the crowd's cheer.
#include <cmath>

#include "core/bgrandom.h"
#include "core/bgrecord.h"
#include "core/fptime.h"
#include "presentation/physcam.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "sim/physics.h"
#include "track/placer.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/prox.h"
#include "vehicle/car.h"

namespace {

// When traffic calls are possible at all.
constexpr float TRAFFIC_MIN_FORWARD_SPEED = 8.888889f;   // m/s (20 mph)
constexpr int TRAFFIC_MIN_WHEELS_ON_GROUND = 3;
constexpr float QUIET_AFTER_SPEAKING = 0.25f;             // s
constexpr float TRAFFIC_AFTER_IMPOSSIBLE = 1.0f;          // s
constexpr float PIT_CALL_AHEAD_SECONDS = 3.0f;            // s of the player's speed

// The box beside the player's car, in its model frame (x across, z along); a car already in
// the set is kept in a larger box.
constexpr float BESIDE_LENGTH = 5.334f;            // m, either way along
constexpr float BESIDE_LENGTH_KEPT = 0.305f;       // m more
constexpr float BESIDE_MIN_ACROSS = 1.143f;        // m
constexpr float BESIDE_MAX_ACROSS = 6.1f;          // m
constexpr float BESIDE_MAX_ACROSS_KEPT = 1.525f;   // m more
constexpr float BESIDE_MAX_CLOSING = 6.6666665f;   // m/s
constexpr float BESIDE_MAX_CLOSING_KEPT = 35.555557f;   // m/s
constexpr float LEFT_BEHIND_LENGTH = 5.334f + 1.22f;    // m along: out of the set at once
constexpr float OUT_OF_BOX_SECONDS = 1.0f;         // s out of the box before it leaves the set
constexpr float CAR_NAME_QUIET = 2.5f;             // s since speaking before a car is named
constexpr float HELD_CLEAR_SECONDS = 1.0f;         // s a held-back clear may still be said
constexpr float STILL_THERE_ALONGSIDE = 2.0f;      // s
constexpr float STILL_THERE_MIN = 5.0f, STILL_THERE_MAX = 12.0f;   // s
constexpr float DEFAULT_STILL_THERE = 10.0f;       // s

constexpr int THREE_WIDE_CHANCE = 20;
constexpr int SOLO_CLEAR_CHANCE = 65;
constexpr int ALL_CLEAR_CHANCE = 25;
constexpr int STAY_CHANCE = 30;

constexpr float MAYHEM_LIFETIME = 15.0f;   // s after it is due
constexpr float TIRE_TREAD_SCALE = 0.3f;   // of the sum of a tyre's three tread values
constexpr float WORN_TIRE = 0.15f;
constexpr float NO_WORN_TIRE = 1000.0f;
constexpr float GET_SET_SECONDS = 2.5f;    // s to green
constexpr float GET_READY_SECONDS = 1.7f;  // s to green
constexpr float COUNTDOWN_AT_RESET = 1000.0f;
constexpr float END_OF_RACE_CHEER = 30.0f;  // s
constexpr float DEFAULT_CHEER = 7.0f;       // s
constexpr float CROWD_RAMP_RATE = 2.0f;     // per s

enum { SIDE_LOW = 0, SIDE_HIGH = 1, SIDES = 2 };

struct SideCounts {
  int add_count = 0;
  int remove_count = 0;
  int cur_count = 0;
  int hidden_count = 0;
  int added_car = -1;
  int removed_car = -1;
};

bool TrafficPossible(const Car& player, const DeityCarInfo& info) {
  const Frame& frame = player.GetModelFrame();
  return frame.rotation.row[1].y > 0.0f &&
         Vector3D::Dot(player.GetVelocity(), frame.rotation.row[2]) > TRAFFIC_MIN_FORWARD_SPEED &&
         !info.finished && !info.finished_stage && DeityIsGreenFlag() &&
         player.CountWheelsOnGround() >= TRAFFIC_MIN_WHEELS_ON_GROUND && !info.in_pit &&
         PhysCameraGetFocusCar(0) == player.GetNumber();
}

// Turns the race cars' pitting marks into a call of the nearest one ahead (within 3 s).
void CheckPittingCars(const Car& player) {
  const int me = player.GetNumber();
  for (int car = 0; car < MAX_CARS; ++car) {
    const Car* c = FindCar(car);
    if (c == nullptr || !IsRaceCarKind(c->GetEntry().GetKind())) break;
    if (!g_spotter.pitting[car]) continue;
    g_spotter.pitting[car] = false;
    const ProxerDelta* pair = Proxer::GetGlobal()->GetPair(me, car);
    if (pair == nullptr) continue;
    const float gap = pair->GetLonGap(me);
    if (gap > 0.0f && gap < PIT_CALL_AHEAD_SECONDS * player.GetSpeed()) {
      g_spotter.pit_call_pending = true;
      g_spotter.pitting_car = car;
      if (DeityGetCarAtPlace(0) == car && car != me) g_spotter.leader_pitting = true;
    }
  }
}

void CallPittingCar() {
  g_spotter.pit_call_pending = false;
  const int car_phrase = SP_CAR_BASE + g_spotter.pitting_car;
  if (g_spotter.leader_pitting && PhysicsGetRaceMode() == RM_RACE)
    SpotterRequestPhrase(SP_LEADER_PITTING, -1, -1);
  else if (SpotterHasSound(car_phrase))
    SpotterRequestPhrase(SP_CAR_IS_PITTING, car_phrase, -1);
  else
    SpotterRequestPhrase(SP_PITTING_CAR, -1, -1);
  g_spotter.leader_pitting = false;
}

// The pending incident report: said once due on an oval, dropped when stale. True when said.
bool CallMayhem(float now, const DeityCarInfo& info) {
  const float age = now - g_spotter.mayhem_due;
  if (!g_spotter.oval || info.finished || age > MAYHEM_LIFETIME) {
    g_spotter.mayhem_car = -1;
    return false;
  }
  if (age <= 0.0f) return false;
  const int phrase = g_spotter.mayhem_kind != 0 ? SP_WRECK : SP_SPIN;
  SpotterRequestPhrase(phrase, -1, SpotterTurnPhrase(g_spotter.mayhem_lon));
  g_spotter.mayhem_car = -1;
  return true;
}

float WorstTire(const Car& player, bool* troubled) {
  float worst = NO_WORN_TIRE;
  *troubled = false;
  for (int i = 0; i < WHEELS_PER_CAR; ++i) {
    const Wheel& wheel = player.GetWheels()[i];
    float treads[TREAD_ZONES];
    wheel.GetTreads(treads);
    float sum = 0.0f;
    for (float t : treads) sum += t;
    const float tire = TIRE_TREAD_SCALE * sum;
    if (tire < worst) worst = tire;
    if (wheel.IsTireBlown() || wheel.IsDetached() || wheel.IsDamaged()) *troubled = true;
  }
  return worst;
}

// One of three quiet ticks checks the fuel, another the tyres.
bool CallCarCondition(const Car& player) {
  switch (BGRandomRange(RANDOM_STREAM_MISC, 0, 3)) {
    case 1:
      if (player.GetFuel() < g_spotter.low_fuel * PhysicsGetWearFactor()) {
        SpotterRequestPhrase(SP_LOW_FUEL, -1, -1);
        return true;
      }
      return false;
    case 2: {
      bool troubled = false;
      if (WorstTire(player, &troubled) < WORN_TIRE && !troubled) {
        SpotterRequestPhrase(SP_WATCH_TIRES, -1, -1);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void CallCountdown(bool said) {
  const float secs = DeityGetSecondsToGreenFlag();
  if (DeityIsYellowFlag() && !said) {
    if (secs <= GET_SET_SECONDS && GET_SET_SECONDS < g_spotter.countdown_memory)
      SpotterRequestPhrase(SP_GET_SET, -1, -1);
    else if (secs <= GET_READY_SECONDS && GET_READY_SECONDS < g_spotter.countdown_memory)
      SpotterRequestPhrase(SP_GET_READY, -1, -1);
  }
  g_spotter.countdown_memory = secs;
}

bool CallFlags(bool said, bool quiet) {
  const bool green = DeityIsGreenFlag();
  const RaceMode mode = PhysicsGetRaceMode();
  const bool solo_qualifying =
      mode == RM_QUALIFY && PhysicsGetGameOpts()->words[GAMEOPTS_WORD_QUALIFY_FORMAT] == 0;
  if (solo_qualifying && green) {
    if (green != g_spotter.green_memory && !said) {
      SpotterRequestPhrase(SP_GO_GO, -1, -1);
      g_spotter.green_memory = green;
      said = true;
    }
  } else if (!said && quiet && green != g_spotter.green_memory) {
    if (mode == RM_RACE || mode == RM_QUALIFY) {
      if (green) {
        SpotterRequestPhrase(mode == RM_QUALIFY ? SP_GO_GO : SP_GREEN_FLAG, -1, -1);
        SpotterSetCheer(-1.0f);
      } else {
        SpotterRequestPhrase(SP_CAUTION_FLAG, -1, -1);
      }
      said = true;
    }
    g_spotter.green_memory = green;
  }
  return said;
}

void CheckPlaces(const DeityCarInfo& info) {
  if (DeityGetLeaderLap() > DeityGetRaceLaps()) {
    if (!g_spotter.race_over_memory) {
      SpotterSetCheer(END_OF_RACE_CHEER);
      g_spotter.race_over_memory = true;
    }
  } else {
    g_spotter.race_over_memory = false;
  }
  const int place = info.place;
  if (place != g_spotter.last_place && DeityIsGreenFlag() && DeityGetLeaderLap() > 1 &&
      PhysicsGetRaceMode() == RM_RACE) {
    if (place == 1) {
      SpotterSetCheer(-1.0f);
      SpotterRequestPhrase(SP_TOOK_LEAD, -1, -1);
    } else if (g_spotter.last_place == 1) {
      SpotterRequestPhrase(SP_LOST_LEAD, -1, -1);
    }
  }
  g_spotter.last_place = place;
}

void UpdateCrowd() {
  if (g_spotter.cheer_sound != nullptr) {
    // A real sound layer would play the crowd at 0.85 x min(1, cheer x 0.5) x ramp.
    if (g_spotter.cheer_time > 0.0f) {
      g_spotter.cheer_ramp =
          std::fmin(1.0f, g_spotter.cheer_ramp + CROWD_RAMP_RATE * SECONDS_PER_TICK);
    } else {
      g_spotter.cheer_time = 0.0f;
      g_spotter.cheer_ramp = 0.0f;
    }
  }
  g_spotter.cheer_time -= SECONDS_PER_TICK;
}

// Where the other car stands beside the player's car, and whether it counts as beside.
void ScanCar(int car, const Car& player, float now, SideCounts* sides) {
  SpotterSet& set = *g_spotter.proximity_set;
  const Car* other = FindCar(car);
  if (other == nullptr || other == &player) return;
  float seen = 0.0f;
  bool in_set = set.Contains(car, &seen);
  Vector3D p;
  Frame::PointToLocal(p, other->GetModelFrame().origin, player.GetModelFrame());
  const int s = p.x > 0.0f ? SIDE_HIGH : SIDE_LOW;
  SideCounts& side = sides[s];
  const float length = BESIDE_LENGTH + (in_set ? BESIDE_LENGTH_KEPT : 0.0f);
  const float across = BESIDE_MAX_ACROSS + (in_set ? BESIDE_MAX_ACROSS_KEPT : 0.0f);
  const float closing = in_set ? BESIDE_MAX_CLOSING_KEPT : BESIDE_MAX_CLOSING;
  bool beside = std::fabs(p.z) < length && BESIDE_MIN_ACROSS < std::fabs(p.x) &&
                std::fabs(p.x) < across;
  if (beside) {
    Vector3D dv;
    Vector3D::Sub(dv, other->GetVelocity(), player.GetVelocity());
    if (Vector3D::Dot(dv, dv) > closing * closing) {
      beside = false;
      if (in_set) {
        set.Remove(car);
        in_set = false;
      }
      ++side.hidden_count;
    }
  }
  if (beside) ++side.cur_count;
  if (beside && !in_set) {
    set.Add(car, s, now);
    if (p.z < 0.0f) {   // came up from behind
      side.added_car = car;
      ++side.add_count;
    }
  }
  if (!beside && in_set &&
      (now - seen > OUT_OF_BOX_SECONDS || std::fabs(p.z) > LEFT_BEHIND_LENGTH)) {
    set.Remove(car);
    if (p.z < 0.0f) {   // the player cleared it
      ++side.remove_count;
      side.removed_car = car;
    }
  }
  if (beside && in_set) set.SetTime(car, now);
}

}  // namespace

bool SpotterChance(int percent) { return BGRandomRange(RANDOM_STREAM_MISC, 0, 100) < percent; }

void SpotterSetCheer(float seconds) {
  g_spotter.cheer_time = seconds < 0.0f ? DEFAULT_CHEER : seconds;
}

int SpotterTurnPhrase(float lon) {
  const float loop = PhysTaskGetUtilityCenterLine()->GetLoopLength(0);
  float turn = lon / loop * (static_cast<float>(g_spotter.oval_turns) - 0.1f);
  // The turn count comes from the track's file: a turn outside the table's four turn phrases
  // (or no number at all) names the nearest one instead.
  const float last_turn = static_cast<float>(SP_TURN_PHRASES - 1);
  if (!(turn >= 0.0f)) turn = 0.0f;
  if (turn > last_turn) turn = last_turn;
  return static_cast<int>(turn) + SP_TURN_BASE;
}

bool SpotterCheckSideBySide(float now) {
  if (PhysicsGetRaceMode() == RM_QUALIFY) return false;
  const Car& player = *g_spotter.player;
  SideCounts sides[SIDES];
  for (int car = 0; car < DeityGetCarCount(); ++car) ScanCar(car, player, now, sides);

  int added_phrase[SIDES], removed_phrase[SIDES];
  for (int s = 0; s < SIDES; ++s) {
    const SideCounts& side = sides[s];
    const bool name_car = side.added_car >= 0 && side.cur_count <= 1 &&
                          now - g_spotter.quiet_time >= CAR_NAME_QUIET;
    added_phrase[s] = name_car ? SP_CAR_BASE + side.added_car : -1;
    removed_phrase[s] = side.removed_car >= 0 ? SP_CAR_BASE + side.removed_car : -1;
  }
  const bool any_beside = sides[SIDE_LOW].cur_count > 0 || sides[SIDE_HIGH].cur_count > 0;
  if (any_beside) g_spotter.alongside_time += SECONDS_PER_TICK;
  // A call starts the time beside anew; no call keeps it.
  const float alongside = g_spotter.alongside_time;
  g_spotter.alongside_time = 0.0f;
  for (int s = 0; s < SIDES; ++s)
    if (sides[s].add_count > 0) g_spotter.side_held[s] = false;

  // A car came up from behind.
  const bool added_low = sides[SIDE_LOW].add_count > 0;
  const bool added_high = sides[SIDE_HIGH].add_count > 0;
  if (added_low && added_high) {
    SpotterRequestPhrase(SP_THREE_WIDE, -1, -1);
    return true;
  }
  if (added_low || added_high) {
    const int s = added_low ? SIDE_LOW : SIDE_HIGH;
    if (sides[1 - s].cur_count > 0 && SpotterChance(THREE_WIDE_CHANCE))
      SpotterRequestPhrase(SP_THREE_WIDE, -1, -1);
    else
      SpotterRequestPhrase(added_low ? SP_CAR_LOW : SP_CAR_HIGH, added_phrase[s], -1);
    return true;
  }

  // A clear is held back while another car stays on that side, and said when the side empties
  // within a second.
  for (int s = 0; s < SIDES; ++s) {
    SideCounts& side = sides[s];
    if (side.cur_count == 0 && g_spotter.side_held[s] &&
        now - g_spotter.side_held_time[s] < HELD_CLEAR_SECONDS)
      side.remove_count = 1;
    if ((side.cur_count > 0 || side.hidden_count > 0) && side.remove_count > 0) {
      side.remove_count = 0;
      g_spotter.side_held[s] = true;
      g_spotter.side_held_time[s] = now;
    }
    if (side.remove_count > 0) g_spotter.side_held[s] = false;
  }
  const bool removed_low = sides[SIDE_LOW].remove_count > 0;
  const bool removed_high = sides[SIDE_HIGH].remove_count > 0;
  if (removed_low && removed_high) {
    SpotterRequestPhrase(SP_ALL_CLEAR, -1, -1);
    return true;
  }
  if (removed_low || removed_high) {
    const bool nobody = !any_beside && sides[SIDE_LOW].hidden_count == 0 &&
                        sides[SIDE_HIGH].hidden_count == 0;
    if (nobody && SpotterChance(SOLO_CLEAR_CHANCE)) {
      SpotterRequestPhrase(SpotterChance(ALL_CLEAR_CHANCE) ? SP_ALL_CLEAR : SP_CLEAR, -1, -1);
      g_spotter.side_held[SIDE_LOW] = g_spotter.side_held[SIDE_HIGH] = false;
    } else if (removed_low) {
      SpotterRequestPhrase(SP_CLEAR_LOW, removed_phrase[SIDE_LOW], -1);
    } else {
      SpotterRequestPhrase(SP_CLEAR_HIGH, removed_phrase[SIDE_HIGH], -1);
    }
    return true;
  }
  g_spotter.alongside_time = alongside;

  // Cars stay beside.
  if (now - g_spotter.quiet_time > g_spotter.still_there_interval &&
      g_spotter.alongside_time > STILL_THERE_ALONGSIDE && any_beside) {
    g_spotter.still_there_interval =
        BGRandomFloat(RANDOM_STREAM_MISC, STILL_THERE_MIN, STILL_THERE_MAX);
    const bool low = sides[SIDE_LOW].cur_count > 0, high = sides[SIDE_HIGH].cur_count > 0;
    if (low != high && SpotterChance(STAY_CHANCE))
      SpotterRequestPhrase(low ? SP_STAY_HIGH : SP_STAY_LOW, -1, -1);
    else if (low && high)
      SpotterRequestPhrase(SP_HOLD_YOUR_LINE, -1, -1);
    else
      SpotterRequestPhrase(SP_STILL_THERE, -1, -1);
    return true;
  }
  return false;
}

void SpotterReset() {
  const float now = PhysicsGetElapsedSeconds();
  SpotterState& s = g_spotter;
  s.quiet_time = now;
  s.proximity_time = now;
  s.still_there_interval = DEFAULT_STILL_THERE;
  s.alongside_time = 0.0f;
  for (int side = 0; side < SIDES; ++side) {
    s.side_held[side] = false;
    s.side_held_time[side] = 0.0f;
  }
  for (bool& marked : s.pitting) marked = false;
  s.pit_call_pending = false;
  s.pitting_car = -1;
  s.leader_pitting = false;
  s.green_memory = PlacerIsScenarioSession();
  s.countdown_memory = COUNTDOWN_AT_RESET;
  s.cheer_time = 0.0f;
  s.cheer_ramp = 0.0f;
  s.mayhem_car = -1;
  s.mayhem_kind = 0;
  s.mayhem_lon = 0.0f;
  s.mayhem_due = 0.0f;
  s.last_report_time = now;
  s.best_lap_memory = RECORDRecordGetBestLapTime(0);
  s.queue_count = 0;
  // The sound layer hands out no handles: no phrase or crowd sound plays to be stopped.
  for (SpotterPhrase& p : g_phrase_list) p.last_time = -10.0f;
}

void SpotterUpdate() {
  SpotterState& s = g_spotter;
  if (!s.enabled || !s.begun) return;
  if (s.reset_pending) {
    s.reset_pending = false;
    SpotterReset();
  }
  BG_ASSERT(s.player != nullptr);
  const Car& player = *s.player;
  const float now = PhysicsGetElapsedSeconds();
  const DeityCarInfo& info = *DeityGetProxyForCar(s.player_number)->GetCarInfo();
  const bool ok = TrafficPossible(player, info);
  bool said = false;
  const bool quiet = now - s.quiet_time > QUIET_AFTER_SPEAKING && s.queue_drained;
  if (ok) {
    CheckPittingCars(player);
  } else {
    // No traffic calls now: what was seen of the others is forgotten.
    s.quiet_time = now;
    s.proximity_time = now;
    s.pit_call_pending = false;
    s.leader_pitting = false;
    for (bool& marked : s.pitting) marked = false;
    s.side_held[SIDE_LOW] = s.side_held[SIDE_HIGH] = true;
    BG_ASSERT_TEXT(s.proximity_set != nullptr, "g_proximity_set");
    s.proximity_set->Clear();
  }
  if (ok && quiet) {
    if (now - s.proximity_time > TRAFFIC_AFTER_IMPOSSIBLE) said = SpotterCheckSideBySide(now);
    if (!said && s.pit_call_pending) {
      CallPittingCar();
      said = true;
    }
    if (!said && s.mayhem_car >= 0) said = CallMayhem(now, info);
    if (!said) said = CallCarCondition(player);
  }
  CallCountdown(said);
  said = CallFlags(said, quiet);
  if (said) s.quiet_time = now;
  CheckPlaces(info);
  UpdateCrowd();
}
