#include "race/ndeity.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgpitinfo.h"
#include "core/sarray.h"
#include "drivers/ai.h"
#include "multi/multi.h"
#include "race/rd.h"
#include "race/result-stream.h"
#include "race/rgen.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/placer.h"
#include "vehicle/car.h"

namespace {

// The model frame's origin moved forward along its Z axis by the car's front extent.
Vector3D NosePosition(const Car& car) {
  Vector3D nose;
  car.GetNosePosition(nose);
  return nose;
}

// Seconds reported as the time left when no flag change is due.
constexpr float NO_FLAG_CHANGE_SECONDS = 60.0f;

// A car this machine simulates for the race: the player's and the computer's, not the copies
// of other players' cars.
bool IsLocalRaceCar(const Car& car) {
  const int32_t kind = car.GetEntry().GetKind();
  return IsRaceCarKind(kind) && kind != NETWORK_CAR;
}

// A car's proxy: follows its car along the track line, keeps its race record and, for a local
// race car, turns what happens to the car into official events.
class NDP : public IDeityProxy {
 public:
  void Init(Car* car, uint8_t round) {
    m_car = car;
    m_tracker = new ("CenterLine", NewTag{}) CenterLine();
    m_rgen = IsLocalRaceCar(*car) ? MakeLocalProgressGenerator(car->GetNumber(), round) : nullptr;
    m_carinfo = DeityCarInfo{};
    m_carinfo.place = car->GetNumber() + 1;
    m_carinfo.rolling_start_pos = car->GetNumber();   // the grid in car-number order
  }
  void Release() {
    if (m_tracker != nullptr) BGDelete(m_tracker);
    m_tracker = nullptr;
    if (m_rgen != nullptr) BGDelete(m_rgen);
    m_rgen = nullptr;
  }
  // The tracker follows the car's nose on the ground plane, as of this tick; the scoring
  // sections it entered on the way are the car's crossings of the tick.
  void Update(int tick) {
    Vec2 ground;
    Vec2FromVector3D(ground, NosePosition(*m_car));
    SectionCrossingList crossings("NDP/Update/scl");
    m_tracker->Update(&crossings, ground);
    if (m_rgen != nullptr) m_rgen->NotifySegmentCross(tick, crossings);
  }
  void Flush(int tick, IOfficialEventGenerator* chain) {
    if (m_rgen != nullptr) m_rgen->Flush(tick, chain);
  }
  void ResyncTracker() { m_tracker->Resync(); }
  const Car* GetCar() const { return m_car; }
  // After the cars were reset: the car's events start over in the round, and the tracker
  // starts from where the car now stands.
  void ResetForRace(uint8_t round) {
    if (m_rgen != nullptr) m_rgen->Reset(round);
    ResyncTracker();
  }

  const DeityCarInfo* GetCarInfo() const override { return &m_carinfo; }
  CenterLine* GetCenterLine() override { return m_tracker; }
  float GetPenaltySeconds() const override { return 0.0f; }
  void SetLapAndPlace(uint16_t lap, uint8_t place) override {
    m_carinfo.lap = lap;
    m_carinfo.place = place;
  }
  void ResetCarOnTrack() override {}

 private:
  Car* m_car = nullptr;
  CenterLine* m_tracker = nullptr;          // owned
  ILocalProgressGenerator* m_rgen = nullptr;   // owned; null unless a local race car
  DeityCarInfo m_carinfo = {};
};

class DeityObserver : public IDeityView {
 public:
  DeityObserver() : m_car("DeityObserver/m_car") {
    m_status.flag = RF_GREEN;
    m_status.gf_tick = 0;
    m_status.syf_tick = 0;
    m_status.time_expired = false;
  }
  ~DeityObserver() override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].Release();
    m_car.Clear();
    if (m_deity != nullptr) BGDelete(m_deity);
    if (m_oeg != nullptr) BGDelete(m_oeg);
  }

  IDeityProxy* AddCar(Car* car) override {
    BG_ASSERT(car->GetNumber() == m_car.Count());
    NDP& proxy = m_car.Append();
    proxy.Init(car, ROUND_FIRST);
    return &proxy;
  }
  // Once every car exists: the race director and the generator chain over the race cars.
  void Begin() override {
    m_deity = MakeNDeity();
    int race_cars = 0;
    for (int i = 0; i < m_car.Count(); ++i) {
      if (IsRaceCarKind(m_car[i].GetCar()->GetEntry().GetKind())) ++race_cars;
    }
    m_oeg = MakeOfficialEventGenerator(race_cars, MultiIsMultiplayer(), m_deity->GetRound());
  }
  IDeityProxy* GetCarProxy(int car) override { return &m_car[car]; }
  void BeginTick() override {}
  void UpdateCars(int tick) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].Update(tick);
  }
  void EndTick() override {}
  void DeliverEvents() override { Deity()->DeliverEvents(m_oeg); }
  void FlushCars(int tick) override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].Flush(tick, m_oeg);
  }
  // A new round; official time starts over with it.
  void PreReset() override {
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].ResyncTracker();
    Deity()->PreReset();
    m_oeg->Reset(m_deity->GetRound());
  }
  void ResetAfterCars() override {
    const uint8_t round = Deity()->GetRound();
    for (int i = 0; i < m_car.Count(); ++i) m_car[i].ResetForRace(round);
  }
  void FakeResults() override {}
  void NotifyRaceMode(int race_mode) override { (void)race_mode; }
  const DeityStatus& GetStatus() const override { return m_status; }

 private:
  // Made by Begin, once all cars exist.
  IDeity* Deity() const {
    BG_ASSERT(m_deity != nullptr);
    return m_deity;
  }

  SimpleArray<NDP, MAX_CARS> m_car;   // element i is the proxy of car number i
  DeityStatus m_status;
  IDeity* m_deity = nullptr;                 // owned
  IOfficialEventGenerator* m_oeg = nullptr;  // owned: the outermost of the chain
};

IDeityView* g_deity_view = nullptr;
int g_deity_car_count = 0;
int g_deity_proxy_count = 0;   // cars of every kind registered, numbered 0 .. count - 1

IDeityView* View() {
  BG_ASSERT_TEXT(g_deity_view != nullptr, "g_deity_view != NULL");
  return g_deity_view;
}

float TicksToSeconds(int ticks) { return static_cast<float>(ticks) * SECONDS_PER_TICK; }

}  // namespace

void DeityCreate() {
  g_deity_view = new ("DeityObserver", NewTag{}) DeityObserver();
  g_deity_car_count = 0;
  g_deity_proxy_count = 0;
}

IDeityProxy* DeityAddCar(Car* car) {
  if (IsRaceCarKind(car->GetEntry().kind)) ++g_deity_car_count;
  IDeityProxy* proxy = View()->AddCar(car);
  ++g_deity_proxy_count;
  return proxy;
}

void DeityBegin() { View()->Begin(); }

void DeityDestroy() {
  BGDelete(View());
  g_deity_view = nullptr;
}

int DeityGetCarCount() { return g_deity_car_count; }

IDeityProxy* DeityGetCarProxy(int car) { return View()->GetCarProxy(car); }

void DeityResetCar(Car* car) { DeityGetCarProxy(car->GetNumber())->ResetCarOnTrack(); }

void DeityBeginTick() { View()->BeginTick(); }

void DeityUpdateCars(int tick) { View()->UpdateCars(tick); }

void DeityEndTick() {
  IDeityView* view = View();
  view->EndTick();
  view->FlushCars(PhysicsGetTick());
  view->DeliverEvents();
}

void DeityPreReset() { View()->PreReset(); }

void DeityResetAfterCars() { View()->ResetAfterCars(); }

void DeityFakeResults() { View()->FakeResults(); }

bool DeityIsYellowFlag() { return View()->GetStatus().flag != RF_GREEN; }

bool DeityIsTimeExpired() { return View()->GetStatus().time_expired; }

void DeityNotifyRaceMode(int race_mode) { View()->NotifyRaceMode(race_mode); }

float DeityGetSecondsToGreenFlag() {
  const DeityStatus& status = View()->GetStatus();
  if (status.flag == RF_GREEN) return 0.0f;
  if (status.flag == RF_YELLOW_ROLLING_START) return TicksToSeconds(status.gf_tick - PhysicsGetTick());
  return NO_FLAG_CHANGE_SECONDS;
}

float DeityGetSecondsToSkipYellowFlag() {
  const DeityStatus& status = View()->GetStatus();
  if (status.flag == RF_YELLOW_STAGE || status.flag == RF_YELLOW_MAYHEM)
    return TicksToSeconds(status.syf_tick - PhysicsGetTick());
  return NO_FLAG_CHANGE_SECONDS;
}

void DeityGetRollingStartSlot(Vec2& out, int slot) {
  // The layout of the present (re)start, from the green-flag tick the race director set before
  // the cars are placed; nothing else it reads changes within a race.
  RollingStart layout;
  layout.Layout(*PlacerGetUtilityLine(), TicksToSeconds(View()->GetStatus().gf_tick));
  out = layout.GetSlotPosition(slot, 0.0f);
}

int DeityGetRollingStartPos(int car) {
  BG_ASSERT(car >= 0);
  if (car >= g_deity_proxy_count) return car;
  return DeityGetCarProxy(car)->GetCarInfo()->rolling_start_pos;
}

bool QMIsSingleCarStageFor(int car) {
  (void)car;
  return false;
}

// ---- The rolling-start layout ----

namespace {

constexpr int LANE_EVEN_SLOTS = 0;
constexpr int LANE_ODD_SLOTS = 2;
constexpr float DEFAULT_RESTART_INTERCAR = 2.972f;   // m
constexpr float DEFAULT_RESTART_OFFSET = 2.667f;     // m, odd slots behind even ones

}  // namespace

void RollingStart::Layout(const IdealLine& utility_line, float green_seconds) {
  m_pace_speed = BGPitInfoGetPitSpeedLimit();
  m_lon0 = utility_line.GetLoopLength(0) - PITINFOPitInfoGetFlagOffset();
  m_green_time = green_seconds;
  m_lat_even = utility_line.GetLaneLatitude(LANE_EVEN_SLOTS);
  m_lat_odd = utility_line.GetLaneLatitude(LANE_ODD_SLOTS);
  m_car_length = ROLLING_START_CAR_LENGTH;
  m_intercar = AIGetReal("ym_restart_intercar", DEFAULT_RESTART_INTERCAR);
  m_odd_offset = -AIGetReal("ym_restart_offset", DEFAULT_RESTART_OFFSET);
  m_valid = true;
}

Vec2 RollingStart::GetSlotPosition(int slot, float t) const {
  BG_ASSERT(m_valid);
  const bool odd = slot % 2 != 0;
  const int row = slot / 2;
  const float lateral = odd ? m_lat_odd : m_lat_even;
  const float longitudinal = m_lon0 - m_pace_speed * (m_green_time - t) -
                             static_cast<float>(row) * (m_intercar + m_car_length) +
                             (odd ? m_odd_offset : 0.0f);
  return Vec2(lateral, longitudinal);
}
