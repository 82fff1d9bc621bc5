#include "drivers/playcar.h"

#include "core/bgevent.h"
#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgopt.h"
#include "core/bgpitinfo.h"
#include "core/bgpittasks.h"
#include "core/exportutil.h"
#include "core/util.h"
#include "drivers/ai.h"
#include "multi/multi.h"
#include "presentation/physrepl.h"
#include "presentation/spotter.h"
#include "race/ndeity.h"
#include "race/qm.h"
#include "sim/physics.h"
#include "sim/phystask.h"
#include "track/ideal.h"
#include "track/pit.h"
#include "vehicle/car.h"

namespace {

// Flags of a hybrid driver while neither of its drivers drives.
constexpr uint32_t HYBRID_FLAGS_NONE_ACTIVE = DRIVER_FLAG_PIT_PHASE_A;
constexpr float SCENARIO_COMPUTER_SECONDS = 3.0f;   // the computer drives a scenario's start
constexpr float PENALTY_SECONDS = 10.0f;            // a course penalty's slow-down; one per span
constexpr float PENALTY_SPEED = 13.333333f;         // m/s, 48 km/h, the penalty's limit
constexpr float PENALTY_BRAKE_SPAN = 22.222223f;    // m/s over the limit at full brake
constexpr float PIT_MESSAGE_SECONDS = 2.0f;         // one pit-road message per span
// Pit-speed enforcement: the throttle fades out from 2.67 m/s below the limit to 0.44 m/s
// below it, and the brake comes in over the next 2.22 m/s.
constexpr float PIT_SPEED_MARGIN = 0.44444445f;     // m/s, 1 mph
constexpr float PIT_SPEED_SPAN = 2.2222223f;        // m/s, 5 mph
constexpr float PIT_EXIT_PAST = 10.0f;              // m past the pit road's exit still counted
constexpr float HEADING_FORWARD_DOT = -0.2f;
const char COURSE_PENALTY_TEXT[] = "\001Course Penalty";

// Viewport events of the player's car.
enum : int {
  VIEWPORT_EVENT_COURSE_PENALTY = 1,
  VIEWPORT_EVENT_PIT_SPEEDING = 2,
  VIEWPORT_EVENT_WRONG_PIT_ROAD = 3,
  VIEWPORT_EVENT_PIT_CLOSED = 4,
};

// HybridDriverRequestPit's requests besides pitting and not pitting.
enum : int {
  PIT_REQUEST_READY_TO_SYF = 3,
  PIT_REQUEST_NOT_READY_TO_SYF = 4,
};

// The hybrid drivers in creation order: the pit exports' player index. File-local: the
// computer drivers keep a table of the same name, by car number, in their own module.
HybridDriver* g_drivers[MAX_DRIVER_INTERFACES] = {};
int g_driver_count = 0;
bool g_player_force_ai = false;
bool g_player_lite_physics = false;

const uint8_t* BytesAfter(const void* record, size_t offset) {
  return static_cast<const uint8_t*>(record) + offset;
}

// Pit road 1 or 2 that the line follows, else 0 (on the track, or without a segment).
int PitRoadOf(const IdealLine& line) {
  const int pit_road = line.GetBead().GetPitRoad();
  return pit_road == 1 || pit_road == 2 ? pit_road : 0;
}

HybridDriver* DriverOfPlayer(int player) {
  const bool known = player >= 0 && player < g_driver_count && g_drivers[player] != nullptr;
  BG_ASSERT_TEXT(known, "g_drivers[driver_idx] != NULL");
  return g_drivers[player];
}

bool IsScenarioSession() {
  return PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND] == SESSION_KIND_SCENARIO;
}

}  // namespace

// ---- Construction and the IDriver slots ----

HybridDriver::HybridDriver(AIDriver* ai, PlayerDriver* player) : m_ai(ai), m_player(player) {
  BG_ASSERT(g_driver_count >= 0);
  BG_ASSERT(g_driver_count < ARRAY_N(g_drivers));
  g_drivers[g_driver_count++] = this;
  BG_ASSERT(ai);
  BG_ASSERT(player);
  m_enforce_pitspeed = true;
  OPTOptionsGetGameBool("enforce_pitspeed", &m_enforce_pitspeed);
  if (MultiIsMultiplayer()) m_enforce_pitspeed = true;
  m_player->SetOwner(this);
  m_di = nullptr;
}

HybridDriver::~HybridDriver() {
  m_di = nullptr;
  BG_ASSERT_TEXT(m_active == nullptr, "~HybridDriver: never disconnected?");
  BGDelete(m_ai);
  BGDelete(m_player);
  // Drop this driver from the table, keeping the others in creation order, so that no entry
  // is left pointing at a deleted driver whatever order the cars are deleted in.
  int at = 0;
  while (at < g_driver_count && g_drivers[at] != this) ++at;
  for (int i = at; i + 1 < g_driver_count; ++i) g_drivers[i] = g_drivers[i + 1];
  if (at < g_driver_count) g_drivers[--g_driver_count] = nullptr;
  BG_ASSERT(g_driver_count >= 0);
  BG_ASSERT(g_driver_count < ARRAY_N(g_drivers));
}

void HybridDriver::Init(Car* car, const CarData* data) {
  m_player_idx = car->GetEntry().GetPlayerIndex();
  m_di = DriverInterfaceGet(m_player_idx, car);
  m_player->SetInterface(m_di);
  m_active = nullptr;
  m_car = car;
  m_car_num = car->GetNumber();
  m_proxy = DeityGetProxyForCar(m_car_num);
  m_centerline = m_proxy->GetCenterLine();
  ComputeStartStall();
  m_ai->Init(car, data);
  m_player->Init(car, data);
}

void HybridDriver::ResyncAfterSkip() {
  m_ai->ResyncAfterSkip();
  m_in_pit = m_proxy->GetCarInfo()->in_pit != 0;
  m_left_stall = !m_in_pit;
}

uint32_t HybridDriver::GetFlags() const {
  if (PhysReplayPlayMode()) return 0;
  return m_active != nullptr ? m_active->GetFlags() : HYBRID_FLAGS_NONE_ACTIVE;
}

// The player driver's bytes come first, the computer driver's after them.
size_t HybridDriver::GetReplaySize(const void* record) const {
  const size_t player = m_player->GetReplaySize(record);
  return player + m_ai->GetReplaySize(BytesAfter(record, player));
}

void HybridDriver::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b,
                              float t) {
  size_t player_a = 0, player_b = 0, ai_a = 0, ai_b = 0;
  m_player->ReadReplay(a, b, &player_a, &player_b, t);
  m_ai->ReadReplay(BytesAfter(a, player_a), BytesAfter(b, player_b), &ai_a, &ai_b, t);
  *size_a = player_a + ai_a;
  *size_b = player_b + ai_b;
  SpotterStartCheer();
  m_car->SetLookAxis(0.0f);
  m_car->SetLookBack(false);
}

size_t HybridDriver::WriteReplay(void* out) const {
  const size_t player = m_player->WriteReplay(out);
  return player + m_ai->WriteReplay(static_cast<uint8_t*>(out) + player);
}

void HybridDriver::Activate() {
  m_pit_road = -1;
  SetActive(nullptr);
  SpotterSetPlayerCar(m_car);
  // Each driver is activated once; the computer is deactivated again as the player takes over.
  SetActive(m_ai);
  SetActive(m_player);
  PitTasks tasks;
  PITTASKSPitTasksNotifyInit(m_car->FillPitTasksRecord(&tasks), m_player_idx);
  ResetState();
}

void HybridDriver::Deactivate() { SetActive(nullptr); }

void HybridDriver::Update() {
  if (m_active != nullptr) m_active->Update();
  SpotterUpdate();
}

void HybridDriver::ResetState() {
  BG_ASSERT(m_car);
  PitTasks tasks;
  PITTASKSPitTasksNotifyInit(m_car->FillPitTasksRecord(&tasks), m_player_idx);
  ComputeStartStall();
  BG_ASSERT(m_di);
  m_ai->ResetState();
  m_player->ResetState();
  // A car starting in its stall is the pit road's to manage while the player drives it out.
  if (m_in_pit && !g_player_force_ai) {
    BG_ASSERT_TEXT(m_proxy->GetPitStall().pit != 0, "m_proxy->GetPitStall().pit != 0");
    PitGetMaster(m_proxy->GetPitStall().pit)->MM(m_car_num, UnsetFloat(), true);
  }
  SetActive(nullptr);
  SetActive(m_player);
  const bool split_qualifying = PhysicsGetRaceMode() == RM_QUALIFY &&
                                PhysTaskGetPlayerCar(1) >= 0 && QMIsCarInCurrentStage(m_car_num);
  m_car->SetConditionBit(CAR_CONDITION_PLAYER, split_qualifying);
  m_penalty_time = m_pit_msg_time = -1000.0f;
  m_black_flags = 0;
}

void HybridDriver::PostRace() { m_car->SendDamageReport(m_player_idx); }

void HybridDriver::OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                             PhobRoot* other) {
  if (m_active != nullptr) m_active->OnContact(impulse, point, code, other);
}

void HybridDriver::OnNewLap(int lap, float lap_seconds) { SpotterNotifyLap(lap, lap_seconds); }

void HybridDriver::OnPitTasksFinished() { PITTASKSPitTasksNotifyFinished(m_player_idx); }

PitTasks* HybridDriver::GetPitTasks(PitTasks* out) {
  PitTasks chosen;
  PITTASKSPitTasksGet(&chosen, m_player_idx);
  *out = chosen;
  return out;
}

// ---- Who drives ----

void HybridDriver::SetActive(IDriver* driver) {
  if (driver == m_active) return;
  if (m_active != nullptr) m_active->Deactivate();
  m_active = driver;
  if (m_active != nullptr) m_active->Activate();
}

bool HybridDriver::IsFinished() const {
  const DeityCarInfo* info = m_proxy->GetCarInfo();
  return info->finished != 0 || info->finished_stage != 0;
}

IDriver* HybridDriver::ChooseDriver(float seconds) const {
  if (g_player_force_ai) return m_ai;
  if (IsFinished()) return m_ai;
  if (DeityIsYellowFlag()) return m_ai;
  if (PhysicsGetRaceMode() == RM_QUALIFY && !QMIsCarInCurrentStage(m_car_num)) return m_ai;
  // On a pit visit the computer drives; out of the starting stall the player does.
  if (m_in_pit) return m_left_stall ? static_cast<IDriver*>(m_ai) : m_player;
  if (IsScenarioSession() && seconds < SCENARIO_COMPUTER_SECONDS) return m_ai;
  return m_player;
}

void HybridDriver::ComputeStartStall() {
  m_in_pit = m_proxy->GetPitStall().pit != 0 && m_car->GetPlacement().kind == PLACE_STALL;
  m_left_stall = !m_in_pit;
}

void HybridDriver::Tick() {
  const float seconds = PhysicsGetElapsedSeconds();
  m_di->PreTick();
  SetActive(ChooseDriver(seconds));
  if (m_active == m_player)
    m_player->Tick();
  else
    m_di->EnableForceFeedback(false);

  if (!m_left_stall && PitRoadOf(*m_centerline) == 0) {
    m_left_stall = true;
    m_centerline->SetPitMode(0);
  }

  // A course penalty holds the car to the penalty speed, whatever its driver set this tick.
  const float forward_speed = m_car->GetForwardSpeed();
  if (seconds - m_penalty_time < PENALTY_SECONDS && forward_speed > PENALTY_SPEED) {
    m_car->SetThrottle(0.0f);
    m_car->SetBrake(Clamp((forward_speed - PENALTY_SPEED) / PENALTY_BRAKE_SPAN, 0.0f, 1.0f));
  }

  const uint16_t black_flags = m_proxy->GetCarInfo()->black_flag_mask;
  if (black_flags != m_black_flags && black_flags != 0)
    SpotterReportCarProblem(SPOTTER_RACE_CONTROL, SPOTTER_RACE_CONTROL_BLACK_FLAG, m_car_num);
  m_black_flags = black_flags;
  PostTick();
}

void HybridDriver::PostTick() {
  if (IsLeavingStartStall()) StallExitStep();
}

// ---- The pit road ----

void HybridDriver::StallExitStep() {
  const float pit_speed = BGPitInfoGetPitSpeed();
  if (m_enforce_pitspeed) EnforcePitSpeed(pit_speed);
  bool done = true;
  if (const int pit_road = PitRoadOf(*m_centerline)) {
    const float exit = m_centerline->GetPitRoadEnds(pit_road).exit.dist;   // m along the track
    const float to_exit = exit - m_centerline->GetDistance();
    done = -PIT_EXIT_PAST < to_exit && to_exit < 0.0f;
  }
  if (done) Notify(CAR_EVENT_LEFT_PIT_ROAD);
}

void HybridDriver::EnforcePitSpeed(float pit_speed) {
  const float over = m_car->GetSpeed() - pit_speed + PIT_SPEED_MARGIN;
  if (over <= -PIT_SPEED_SPAN) return;
  if (over > 0.0f) m_car->SetBrake(Clamp(over / PIT_SPEED_SPAN, 0.0f, 1.0f));
  m_car->SetThrottle(Min(m_di->GetThrottle(), Clamp(-over / PIT_SPEED_SPAN, 0.0f, 1.0f)));
}

bool HybridDriver::IsOverPitSpeed(float pit_speed) const {
  return m_car->GetSpeed() - pit_speed > PIT_SPEED_SPAN;
}

bool HybridDriver::IsHeadingForward() const {
  BG_ASSERT(m_centerline);
  const ILPos& bead = m_centerline->GetBead();
  if (!bead.ok()) return true;
  const Vector3D& forward = m_car->GetFrame().rotation.row[2];
  const Vec2 tangent = bead.GetTangent();
  return forward.x * tangent.x + forward.z * tangent.y > HEADING_FORWARD_DOT;
}

void HybridDriver::Notify(int code) {
  if (m_active == nullptr) return;
  const bool always = code < TRIGGER_PIT_ROAD_1_ENTRY || code == TRIGGER_COURSE_PENALTY;
  if (!always && !AICanPit() && !m_in_pit) return;
  m_active->Notify(code);
  const float now = PhysicsGetElapsedSeconds();
  switch (code) {
    case TRIGGER_PIT_ROAD_1_ENTRY:
      OnPitRoadEntry(1);
      break;
    case TRIGGER_PIT_ROAD_2_ENTRY:
      OnPitRoadEntry(2);
      break;
    case TRIGGER_COURSE_PENALTY:
      OnCoursePenalty(now);
      break;
    case TRIGGER_ON_PIT_ROAD_1:
      OnPitRoadStatus(1, now);
      break;
    case TRIGGER_ON_PIT_ROAD_2:
      OnPitRoadStatus(2, now);
      break;
    case CAR_EVENT_LEFT_PIT_ROAD:
      OnPitOut();
      break;
    default:
      break;
  }
}

// The computer takes the car over for the stop, already on the pit road.
void HybridDriver::OnPitRoadEntry(int pit_road) {
  if (!m_left_stall || m_in_pit || !IsHeadingForward()) return;
  m_pit_road = pit_road;
  if (m_active != m_ai) {
    m_active->Deactivate();
    m_ai->TakeOverForPit(m_pit_road);
    m_active = m_ai;
    if (m_proxy->GetPitStall().pit != m_pit_road)
      SpotterReportCarProblem(SPOTTER_WRONG_PIT_LANE, 0, m_car_num);
  }
  m_in_pit = true;
}

void HybridDriver::OnCoursePenalty(float now) {
  if (now - m_penalty_time < PENALTY_SECONDS) return;
  PhysTaskQueueViewportMessage(m_player_idx, "%s", COURSE_PENALTY_TEXT);
  EVENTEventSendViewport(m_player_idx, VIEWPORT_EVENT_COURSE_PENALTY);
  m_penalty_time = now;
}

void HybridDriver::OnPitRoadStatus(int pit_road, float now) {
  if (now - m_pit_msg_time < PIT_MESSAGE_SECONDS) return;
  m_pit_msg_time = now;
  if (m_proxy->GetCarInfo()->pit_open == 0) {
    EVENTEventSendViewport(m_player_idx, VIEWPORT_EVENT_PIT_CLOSED);
    return;
  }
  if (m_proxy->GetPitStall().pit == pit_road) {
    if (IsOverPitSpeed(BGPitInfoGetPitSpeed()) && m_active == m_player) {
      EVENTEventSendViewport(m_player_idx, VIEWPORT_EVENT_PIT_SPEEDING);
      SpotterReportCarProblem(SPOTTER_SLOW_DOWN, 0, m_car_num);
    }
  } else {
    EVENTEventSendViewport(m_player_idx, VIEWPORT_EVENT_WRONG_PIT_ROAD);
    SpotterReportCarProblem(SPOTTER_WRONG_PIT_LANE, 0, m_car_num);
  }
}

// The pit visit (or the drive out of the starting stall) is over: the player drives again
// from the next choice on.
void HybridDriver::OnPitOut() {
  if (!IsFinished() && !DeityIsYellowFlag() && !g_player_force_ai) {
    if (PitRoadOf(*m_centerline) != 0) {
      m_centerline->SetPitMode(0);
      m_centerline->Resync();
    }
    PitForgetCar(m_car_num);
  }
  if (m_in_pit) {
    m_car->PitPhobLeavePitLane();
    m_proxy->NotifyPitStatus(PhysicsGetTick(), m_car->GetSpeed(), false);
  }
  m_left_stall = true;
  m_in_pit = false;
}

// ---- The pit exports' side ----

bool HybridDriver::WillPit() const { return m_active == m_ai && m_ai->WillPit(); }

void HybridDriver::RequestPit(int request) {
  const int tick = PhysicsGetTick();
  switch (request) {
    case PIT_REQUEST_READY_TO_SYF:
      m_proxy->NotifyReadyToSYF(tick, true);
      break;
    case PIT_REQUEST_NOT_READY_TO_SYF:
      m_proxy->NotifyReadyToSYF(tick, false);
      break;
    case YFP_PITTING: {
      m_ai->RequestPit();
      PitTasks tasks;
      GetPitTasks(&tasks);
      m_proxy->NotifyPitIntention(tick, YFP_PITTING, &tasks);
      break;
    }
    default:
      m_ai->CancelPit();
      m_proxy->NotifyPitIntention(tick, request, nullptr);
      break;
  }
}

// ---- Cars, the driver table and the exports ----

LocalCar* PlayerCarCreate() {
  AIDriver* ai = AIDriverCreate();
  PlayerDriver* player = new ("PlayerDriver", NewTag{}) PlayerDriver();
  HybridDriver* hybrid = new ("Hybrid", NewTag{}) HybridDriver(ai, player);
  return new ("LocalCar (player)", NewTag{}) LocalCar(hybrid);
}

void HybridDriversUpdate() {
  for (int i = 0; i < g_driver_count; ++i) g_drivers[i]->Tick();
}

void PlayerCarsApplyLitePhysics() {
  for (int i = 0; i < g_driver_count; ++i)
    if (Car* car = g_drivers[i]->GetCar()) car->SetHeavyPhysics(!g_player_lite_physics);
}

bool PlayerCarsUseLitePhysics() { return g_player_lite_physics; }

bool HybridDriverWillPit(int player) { return DriverOfPlayer(player)->WillPit(); }

void HybridDriverRequestPit(int player, int request) {
  DriverOfPlayer(player)->RequestPit(request);
}

PHYS_EXPORT int PlayerCarForceAI(int on) {
  g_player_force_ai = on != 0;
  return g_player_force_ai ? 1 : 0;
}

PHYS_EXPORT void PlayerCarSetLitePhysics(int on) {
  GuardedExport([&] {
    g_player_lite_physics = on != 0;
    PlayerCarsApplyLitePhysics();
  });
}

PHYS_EXPORT int YF_PlayerCarWillPit(int player) {
  return GuardedExport(0, [&] { return HybridDriverWillPit(player) ? 1 : 0; });
}

PHYS_EXPORT void YF_PlayerCarRequestPit(int player, int request) {
  GuardedExport([&] { HybridDriverRequestPit(player, request); });
}
