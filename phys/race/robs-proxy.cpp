#include "race/robs.h"

#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgrecord.h"
#include "drivers/driver.h"
#include "race/rgen.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/placer.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

namespace {

// Pit-stop time of each penalty bit, s.
constexpr float PENALTY_SECONDS_PER_BIT = 15.0f;
constexpr uint16_t PENALTY_BITS[] = {1, 2, 4};

// The leaderboard's skip codes.
constexpr int SYF_CODE_PITTED = 0;
constexpr int SYF_CODE_DID_NOT_PIT = 1;
constexpr int SYF_CODE_FREE_PASS = 2;
constexpr int SYF_CODE_WAVED_AROUND = 3;

Vec2 NoseOnGround(const Car& car) {
  Vector3D nose;
  car.GetNosePosition(nose);
  Vec2 ground;
  Vec2FromVector3D(ground, nose);
  return ground;
}

float TicksToSeconds(int ticks) { return static_cast<float>(ticks) * SECONDS_PER_TICK; }

}  // namespace

// ---- IDeityProxy ----

int NDP::GetCarNumber() const { return m_car->GetNumber(); }

bool NDP::IsNetworkCar() const { return m_car->GetEntry().kind == NETWORK_CAR; }

float NDP::GetPenaltySeconds() const {
  float seconds = 0.0f;
  for (uint16_t bit : PENALTY_BITS)
    if (m_carinfo.black_flag_mask & bit) seconds += PENALTY_SECONDS_PER_BIT;
  return seconds;
}

void NDP::NotifyIsDNFing(int tick) {
  if (m_rgen) m_rgen->NotifyIsDNFing(tick);
}

void NDP::NotifyMayhem(int tick) {
  if (m_rgen) m_rgen->NotifyMayhem(tick, MayhemReport::AtSegment(static_cast<int16_t>(GetScoringSegment())));
}

void NDP::NotifyMayhemDelayed(int tick, int delay_ticks) {
  if (!m_rgen) return;
  BG_ASSERT(delay_ticks > 0);
  m_rgen->NotifyMayhem(tick, MayhemReport::Delayed(delay_ticks));
}

void NDP::NotifyPitIntention(int tick, int yfp, const PitTasks* request) {
  if (!m_rgen) return;
  PitIntention intention{};
  switch (yfp) {
    case YFP_PITTING: {
      BG_ASSERT_TEXT(request != nullptr, "p != NULL");
      intention.intent = PitIntention::P_PITTING;
      intention.fuel = request->pf;
      intention.tires = request->tyre_change;
      intention.damage = request->no_repair;
      PitTasks tasks = *request;
      float damage_time = 0.0f;
      intention.stop_seconds = m_car->ComputePitStopTime(&tasks, &damage_time, true);
      intention.pit_idx = Stall().pit;
      break;
    }
    case YFP_UNSTATED: intention.intent = PitIntention::P_UNSTATED; break;
    case YFP_NOT_PITTING: intention.intent = PitIntention::P_NOT_PITTING; break;
    default: BG_ASSERT(0); break;
  }
  m_rgen->NotifyPitIntention(tick, intention);
}

// An entry followed by an exit adds the seconds between them to the time on pit road. The
// drivers tell of a visit's ends more than once, so only a change of state counts.
void NDP::NotifyPitStatus(int tick, float speed, bool entering) {
  if (m_carinfo.in_pit != entering)
    m_carinfo.pit_time += entering ? -TicksToSeconds(tick) : TicksToSeconds(tick);
  m_carinfo.in_pit = entering;
  if (m_rgen)
    m_rgen->NotifyPitStatus(tick, PitStatus{entering ? PitStatus::S_ENTER_PIT : PitStatus::S_LEAVE_PIT, speed});
}

void NDP::NotifyReadyToSYF(int tick, bool ready) {
  if (m_rgen) m_rgen->NotifyReadyToSYF(tick, ReadyToSYF{ready ? ReadyToSYF::READY : ReadyToSYF::NOT_READY});
}

void NDP::SetLapAndPlace(uint16_t lap, uint8_t place) {
  m_carinfo.lap = lap;
  m_carinfo.place = place;
}

// On the track alone the car goes to the pit side of the line; elsewhere onto the line itself.
void NDP::ResetCarOnTrack() {
  const ILPos& pos = m_tracker->SyncBeadPitMode();
  BG_ASSERT_TEXT(pos.ok(), "m_bead.s");
  Vec2 p = pos.GetPoint();
  const Vec2 d = pos.GetTangent();
  if (pos.s->flags == ILSEG_ON_TRACK) {
    const Vec2 toward_pit_side(d.y, -d.x);
    const float lat = pos.s->PitSideLatitude(Stall().pit);
    p.Set(p.x + toward_pit_side.x * lat, p.y + toward_pit_side.y * lat);
  }
  Vector3D point;
  Vector3DFromVec2(point, p);
  m_car->PlaceOnTerrain(point, d);
}

const PitStall& NDP::Stall() const {
  if (m_stall_known) return m_stall;
  const int kind = m_car->GetEntry().kind;
  if (IsRaceCarKind(kind)) {
    m_stall = m_tracker->GetStall(BGPitInfoGetStallForCar(m_car->GetNumber()));
  } else if (kind == PACE_CAR && m_tracker->GetPacecarList().cnt > 0) {
    // The pace car parks where the placer put it, not in the first race car's stall.
    m_stall = PlacerGetStall(m_car->GetNumber(), kind);
  } else if (m_tracker->GetStallCount() > 0) {
    m_stall = m_tracker->GetRes()->GetStallEntry(0);
  } else {
    // A track without stalls: no pit road of its own, which counts as pit road 1's side.
    m_stall = PitStall{};
  }
  m_stall_known = true;
  return m_stall;
}

// ---- The view's steps ----

void NDP::Init(Car* car, uint8_t round) {
  m_car = car;
  m_tracker = new ("CenterLine", NewTag{}) CenterLine();
  const int number = car->GetNumber();
  if (IsRaceCarKind(car->GetEntry().kind) && !IsNetworkCar())
    m_rgen = MakeLocalProgressGenerator(number, round);
  m_stall_known = false;
  m_carinfo = DeityCarInfo{};
  // Until race control lays the grid out at the first reset, a car's slot is its number.
  m_carinfo.rolling_start_pos = number;
  m_syf = SYFResult{};
}

void NDP::Release() {
  SafeDelete(m_tracker);
  SafeDelete(m_rgen);
}

void NDP::Update(int tick) {
  SectionCrossingList crossings("NDP/Update/scl");
  m_tracker->Update(&crossings, NoseOnGround(*m_car));
  if (m_rgen) m_rgen->NotifySegmentCross(tick, crossings);
}

void NDP::Flush(int tick, IOfficialEventGenerator* generator) {
  if (m_rgen) m_rgen->Flush(tick, generator);
}

void NDP::ClearForRestart() {
  m_carinfo = DeityCarInfo{};
  m_lap_avg = LapAverage{};
}

void NDP::ResyncTracker() {
  m_tracker->Resync();
  m_tracker->Update(nullptr, NoseOnGround(*m_car));
  m_tracker->Resync();
}

void NDP::ResetForRace(uint8_t round) {
  if (m_rgen) m_rgen->Reset(round);
  ResyncTracker();
  m_carinfo.start_place = m_carinfo.rolling_start_pos + 1;
  BG_ASSERT(m_carinfo.pit_open);
}

void NDP::SetLap(int lap) {
  m_carinfo.lap = lap;
  if (m_rgen) m_rgen->SetLap(lap);
}

void NDP::NewRound(int tick, uint8_t round) {
  if (m_rgen) m_rgen->NewRound(tick, round);
}

int NDP::GetScoringSegment() const { return m_tracker->GetScoringSegment(); }

// ---- Deity events ----

void NDP::OnLap(const DeityLapEvent& event) {
  const float lap_seconds = event.laptime.GetSeconds();
  m_carinfo.lap = event.lap + 1;
  m_carinfo.last_lap_time = lap_seconds;
  m_carinfo.cross_time = event.cross_time.GetSeconds();
  m_car->NotifyLap(event.lap, lap_seconds);
  if (m_carinfo.best_lap_time <= 0.0f || m_carinfo.best_lap_time > lap_seconds)
    m_carinfo.best_lap_time = lap_seconds;
  RECORDRecordNewLap(m_car->GetNumber(), event.lap, lap_seconds, event.place + 1, 1);
  if (event.place == 0 && event.lap > 0) ++m_carinfo.laps_led;
  const float n = static_cast<float>(m_lap_avg.count);
  m_lap_avg.mean = m_lap_avg.count == 0 ? lap_seconds : (m_lap_avg.mean * n + lap_seconds) / (n + 1.0f);
  ++m_lap_avg.count;
  BG_ASSERT_TEXT(m_lap_avg.count > 0, "IsValid()");
  m_carinfo.mean_lap_time = m_lap_avg.mean;
}

void NDP::OnFinish(const DeityFinishEvent& event, int race_laps) {
  m_carinfo.finished = 1;
  m_carinfo.finish_place = event.place + 1;
  RECORDRecordRaceOver(m_car->GetNumber(), race_laps - event.mrlap, m_carinfo.laps_led,
                       event.time.GetSeconds(), event.place + 1, 1);
}

void NDP::OnFinishedStage() {
  m_carinfo.finished_stage = 1;
  m_carinfo.stage_time = m_carinfo.cross_time;
}

void NDP::ApplySYFPitService(const DeitySYFCarEvent& event) {
  LocalCar* local = AsLocalCar(m_car);
  if (IsNetworkCar() || local == nullptr) return;
  IDriver* driver = local->GetDriver();
  PitTasks tasks{};
  if (m_carinfo.in_pit) {
    if (!m_car->IsPerformingPitTasks()) m_car->StartPitTasks(driver->GetPitTasks(&tasks));
  } else if (event.action == DeitySYFCarEvent::A_PITTED) {
    driver->GetPitTasks(&tasks);
    tasks.pf = event.pit_intention.fuel;
    tasks.tyre_change = event.pit_intention.tires;
    tasks.no_repair = event.pit_intention.damage;
    m_car->StartPitTasks(&tasks);
  } else {
    return;
  }
  // A stop of no length is already over.
  if (m_car->IsPerformingPitTasks()) m_car->CompletePitTasks();
}

int NDP::OnSYFCar(const DeitySYFCarEvent& event) {
  ApplySYFPitService(event);
  if (event.action != DeitySYFCarEvent::A_DID_NOT_PARTICIPATE) {
    Frame frame;
    PlacerGetGridFrame(frame, m_carinfo.rolling_start_pos);
    m_tracker->SetPitMode(0);
    m_car->PlaceAt(frame, BGPitInfoGetPitSpeedLimit());
    m_carinfo.in_pit = 0;
    if (m_rgen) m_rgen->SetLap(event.current_lap);
  } else {
    PlaceInfo info;
    info.Clear();
    PlacerPlaceInStall(info, m_car->GetNumber(), m_car->GetEntry().kind);
    m_tracker->SetPitMode(Stall().pit);
    m_car->PlaceAt(info.frame, 0.0f);
    m_carinfo.in_pit = 1;
  }
  ResyncTracker();
  m_syf.action = event.action;
  m_syf.outcome = event.outcome;
  m_syf.place_before = m_carinfo.place;
  return GetScoringSegment();
}

void NDP::OnSYFEnd() {
  m_syf.place_after = m_carinfo.place;
  if (LocalCar* local = AsLocalCar(m_car)) local->GetDriver()->ResyncAfterSkip();
  m_car->ForceSolid();
}

void NDP::ClearSYFResult() {
  m_syf = SYFResult{};
}

void NDP::GetSYFResult(int& place_change, int& syf_code) const {
  place_change = m_syf.place_after - m_syf.place_before;
  if (m_syf.outcome == DeitySYFCarEvent::O_FREE_PASS) {
    syf_code = SYF_CODE_FREE_PASS;
  } else if (m_syf.outcome == DeitySYFCarEvent::O_WAVED_AROUND) {
    syf_code = SYF_CODE_WAVED_AROUND;
  } else {
    syf_code = m_syf.action == DeitySYFCarEvent::A_PITTED ? SYF_CODE_PITTED : SYF_CODE_DID_NOT_PIT;
  }
}
