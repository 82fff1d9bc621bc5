// DeityObserver: the race-control view of a session and the receiver of the race director's
// deity events.
#include "race/robs.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/bgvaluefile.h"
#include "core/sarray.h"
#include "drivers/ai.h"
#include "drivers/aiskill.h"
#include "presentation/physcam.h"
#include "race/result-stream.h"
#include "race/shim-deo.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/pit.h"
#include "vehicle/car.h"

namespace {

// Words of the game options race control reads.
constexpr int GAMEOPTS_WORD_GRID_BY_CAR_NUMBER = 11;
// The logging shim around what the director reports to; off in the running system.
constexpr bool LOG_DEITY_EVENTS = false;

bool IsAICar(int car) {
  const Car* c = FindCar(car);
  return c != nullptr && c->GetEntry().kind == AI_CAR;
}

FixedPointTime RolledLapTime(int car) { return FixedPointTime::FromSeconds(AIRollLapTime(car)); }

class DeityObserver : public IDeityEventObserver, public IDeityView {
 public:
  DeityObserver() : m_car("DeityObserver/m_car"), m_by_place("DeityObserver/m_by_place") {
    m_status.session_time_left = FixedPointTime::Zero();
    m_status.hard_time_left = FixedPointTime::Zero();
    // Until the first reset reports the flag, nothing holds the cars back.
    m_status.flag = RF_GREEN;
  }
  ~DeityObserver() override;

  // ---- IDeityView ----
  IDeityProxy* AddCar(Car* car) override;
  void Begin() override;
  IDeityProxy* GetCarProxy(int car) override { return &m_car[car]; }
  void BeginTick() override {}
  void UpdateCars(int tick) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].Update(tick);
  }
  void EndTick() override {}
  void DeliverEvents() override { m_deity->DeliverEvents(m_oeg); }
  void FlushCars(int tick) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].Flush(tick, m_oeg);
  }
  const DeityRaceStatus* GetStatus() const override { return &m_status; }
  int GetCarAtPlace(int place) const override { return m_by_place[place]; }
  void GetGap(DeityGap& out, int car_a, int car_b) override {
    m_deity->GetGap(out, car_a, car_b, m_status.v_tick);
  }
  void GetLeaderboardEntry(DeityLeaderboardEntry& out, int car) override;
  void PreReset() override;
  void ResetAfterCars() override;
  void SkipYellowFlag(int ticks) override { m_deity->SkipYellowFlag(ticks, AIRollLapTime(0)); }
  void FakeResults() override {
    m_deity->FakeResults(&IsAICar, &RolledLapTime);
    m_deity->NotifyResultsFaked();
  }
  void NotifyRaceMode(int race_mode) override { m_deity->NotifyRaceMode(race_mode); }
  void ForceRaceOver() override { m_deity->ForceRaceOver(); }

  // ---- IDeityEventObserver ----
  void OnLapEvent(const DeityLapEvent& event) override { m_car[event.car].OnLap(event); }
  void OnFinishEvent(const DeityFinishEvent& event) override {
    m_car[event.car].OnFinish(event, m_status.laps);
  }
  void OnFinishedStageEvent(const DeityFinishedStageEvent& event) override {
    m_car[event.car].OnFinishedStage();
  }
  void OnCarPlaceChangedEvent(const DeityCarPlaceChangedEvent& event) override {
    m_car[event.car].OnPlaceChanged(event.place);
    m_by_place[event.place] = event.car;
  }
  void OnCarBlackFlagEvent(const DeityCarBlackFlagEvent& event) override {
    m_car[event.car].OnBlackFlag(event.mask);
  }
  void OnNewRoundEvent(const DeityNewRoundEvent& event) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].NewRound(event.tick, event.event_round);
    m_oeg->NewRound(event.tick, event.event_round);
  }
  void NotifyReadyToSkipYellowFlag() override { m_status.ready_to_syf = 1; }
  void OnSYFBeginEvent(const DeitySYFBeginEvent&) override {}
  int OnSYFCarEvent(const DeitySYFCarEvent& event) override { return m_car[event.car].OnSYFCar(event); }
  void OnSYFEndEvent(const DeitySYFEndEvent& event) override;
  void OnFlagEvent(const DeityFlagEvent& event) override;
  void OnPitStatusEvent(const DeityPitStatusEvent& event) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].OnPitRoadStatus(event.status);
  }
  void OnRollingStartPosEvent(const DeityRollingStartPosEvent& event) override {
    m_car[event.car].OnRollingStartPos(event.pos);
  }
  void OnStatus(const DeityStatus& event) override;

 private:
  void MakeConfiguration(DeityConfiguration& config) const;

  SimpleArray<NDP, DEITY_MAX_CARS> m_car;          // element i: the proxy of car i
  SimpleArray<int, DEITY_MAX_CARS> m_by_place;     // car number at each 0-based place
  IDeity* m_deity = nullptr;                       // owned
  IOfficialEventGenerator* m_oeg = nullptr;        // owned: the outermost of the chain
  IDeityEventObserver* m_deo = nullptr;            // the observer itself, or its shim (owned)
  int m_race_car_count = 0;                        // cars 0 .. count - 1 the director holds
  DeityRaceStatus m_status{};
};

DeityObserver::~DeityObserver() {
  for (int i = 0; i < m_car.Count(); ++i) m_car[i].Release();
  m_car.Clear();
  if (m_deo != static_cast<IDeityEventObserver*>(this)) SafeDelete(m_deo);
  SafeDelete(m_deity);
  SafeDelete(m_oeg);
}

IDeityProxy* DeityObserver::AddCar(Car* car) {
  BG_ASSERT(car->GetNumber() == m_car.Count());
  NDP& proxy = m_car.Append();
  proxy.Init(car, ROUND_FIRST);
  m_by_place.Add(car->GetNumber());
  return &proxy;
}

void DeityObserver::MakeConfiguration(DeityConfiguration& config) const {
  const GameOpts* opts = PhysicsGetGameOpts();
  config.session_mode = opts->words[GAMEOPTS_WORD_SESSION_KIND];
  config.race_mode = PhysicsGetRaceMode();
  config.flag_rules = opts->words[GAMEOPTS_WORD_FLAG_RULES];
  config.qualify_format = opts->words[GAMEOPTS_WORD_QUALIFY_FORMAT];
  config.track_type = PhysTaskGetTrackType();
  config.sleepy_practice = PhysicsIsSleepyPractice();
  config.restart_weekend = PhysicsGetRestartKind() == PHYSRESTART_RESTART_WEEKEND;
  config.grid_by_car_number = opts->words[GAMEOPTS_WORD_GRID_BY_CAR_NUMBER] != 0;
  config.race_laps = opts->words[GAMEOPTS_WORD_RACE_LAPS];
  config.car_count = 0;
  config.player_cars.Clear();
  for (int i = 0; i < m_car.Count(); ++i) {
    const int kind = m_car[i].GetCar()->GetEntry().kind;
    if (IsRaceCarKind(kind)) ++config.car_count;
    if (kind == PLAYER_CAR) config.player_cars.Add(i);
  }
  const CenterLine* line = PhysTaskGetUtilityCenterLine();
  config.scoring_segments = static_cast<int16_t>(line->GetScoringSegmentCount());
  config.ai_lap_time = AIGetTargetLapTime(AI_DEFAULT_SKILL_CAR);
  config.pit_lane_time = FixedPointTime::FromSeconds(line->GetLoopLength(0) / BGPitInfoGetPitSpeedLimit());
  config.pit_speed = BGPitInfoGetPitSpeed();
  config.first_qualify_lapcross_is_ignored =
      BGValueTableGetBool(PhysTaskGetTrackTable(), "first_qualify_lapcross_is_ignored", false);
}

void DeityObserver::Begin() {
  DeityConfiguration config;
  MakeConfiguration(config);
  // The director keeps a car's record at the index of its car number: the race cars come
  // first, numbered 0 .. car_count - 1, and every other car after them.
  for (int i = 0; i < m_car.Count(); ++i)
    BG_ASSERT_TEXT(IsRaceCarKind(m_car[i].GetCar()->GetEntry().kind) == (i < config.car_count),
                   "race cars are numbered 0 .. car_count - 1, before every other car");
  m_race_car_count = config.car_count;
  m_deo = LOG_DEITY_EVENTS ? MakeShimDEO(this) : this;
  m_deity = MakeNDeity(config, m_deo);
  m_oeg = MakeOfficialEventGenerator(config.car_count, config.session_mode == SESSION_MODE_MULTIPLAYER,
                                     m_deity->GetRound());
}

// Laps behind the leader exist only between race cars in a race: elsewhere they read 0.
void DeityObserver::GetLeaderboardEntry(DeityLeaderboardEntry& out, int car) {
  bool pitting = false;
  out.laps_behind = 0;
  if (PhysicsGetRaceMode() == RM_RACE && car >= 0 && car < m_race_car_count)
    m_deity->GetLapsBehindLeader(out.laps_behind, pitting, car);
  out.pitting = pitting;
  m_car[car].GetSYFResult(out.place_change, out.syf_code);
}

void DeityObserver::PreReset() {
  DeityConfiguration config;
  MakeConfiguration(config);
  m_status = DeityRaceStatus{};
  for (int i = 0; i < m_car.Count(); ++i) m_car[i].ClearForRestart();
  m_deity->PreReset(config);
  m_oeg->Reset(m_deity->GetRound());
}

void DeityObserver::ResetAfterCars() {
  DeityConfiguration config;
  MakeConfiguration(config);
  const uint8_t round = m_deity->GetRound();
  for (int i = 0; i < m_car.Count(); ++i) m_car[i].ResetForRace(round);
  if (config.session_mode == SESSION_MODE_SCENARIO) {
    SimpleArray<int, DEITY_MAX_CARS> laps("IDV_ResetAfterCars/laps");
    for (int i = 0; i < config.car_count; ++i) {
      int lap = m_car[i].GetCar()->GetPlacement().start_lap;
      // A negative lap counts back from the finish.
      if (lap < 0) lap = config.race_laps + 1 + lap;
      laps.Add(lap);
      m_car[i].SetLap(lap);
    }
    m_deity->ResetLaps(laps.Data(), laps.Count());
  }
  SimpleArray<int16_t, DEITY_MAX_CARS> segments("IDV_ResetAfterCars/score_segments");
  for (int i = 0; i < m_car.Count(); ++i)
    segments.Add(static_cast<int16_t>(m_car[i].GetScoringSegment()));
  m_deity->ResetScoreSegments(config, segments.Data(), segments.Count());
}

void DeityObserver::OnSYFEndEvent(const DeitySYFEndEvent& event) {
  for (int i = 0; i < m_car.Count(); ++i) m_car[i].OnSYFEnd();
  PhysCameraReset(nullptr);
  PhysTaskRestartAtTick(event.new_physics_tick);
  PhysTaskSyncToPX();
  PitResetAll();
  m_oeg->ResumeTime();
  m_status.ready_to_syf = 0;
}

void DeityObserver::OnFlagEvent(const DeityFlagEvent& event) {
  m_status.flag = event.t;
  m_status.has_gwc_extension_occurred = event.has_gwc_extension_occurred;
  if (event.t == RF_GREEN) {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].ClearSYFResult();
    AIHandOfGodReschedule();
  } else if (event.t == RF_YELLOW_ROLLING_START) {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].ClearFinishedStage();
  }
}

void DeityObserver::OnStatus(const DeityStatus& event) {
  m_status.laps = event.laps;
  m_status.v_tick = event.v_tick;
  m_status.hard_time_left = event.hard_time_left;
  m_status.session_time_left = event.session_time_left;
  m_status.gf_tick = event.gf_tick;
  m_status.syf_tick = event.syf_tick;
  m_status.time_expired = event.hard_time_left.GetRaw() < 0 || event.session_time_left.GetRaw() < 0;
}

}  // namespace

IDeityView* MakeDeityObserver() { return new ("DeityView", NewTag{}) DeityObserver(); }
