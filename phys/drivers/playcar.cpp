#include "drivers/playcar.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/exportutil.h"
#include "core/util.h"
#include "presentation/physrepl.h"
#include "presentation/spotter.h"
#include "sim/physics.h"
#include "vehicle/car.h"

namespace {

// Flags of a hybrid driver while neither of its drivers drives.
constexpr uint32_t HYBRID_FLAGS_NONE_ACTIVE = DRIVER_FLAG_PIT_PHASE_A;

bool g_is_module_begun = false;

// The hybrid drivers in creation order. File-local: the computer drivers keep a table of the
// same name, by car number, in their own module.
HybridDriver* g_drivers[MAX_DRIVER_INTERFACES] = {};
int g_driver_count = 0;
bool g_player_lite_physics = false;

const uint8_t* BytesAfter(const void* record, size_t offset) {
  return static_cast<const uint8_t*>(record) + offset;
}

}  // namespace

// ---- Controller interfaces ----

void DriverInterfacesBegin() {
  BG_ASSERT(!g_is_module_begun);
  g_is_module_begun = true;
}

void DriverInterfacesEnd() {
  BG_ASSERT(g_is_module_begun);
  g_is_module_begun = false;
}

void DriverInterfacesUpdate(float dt) {
  (void)dt;
  BG_ASSERT(!PhysReplayPlayMode());
  BG_ASSERT(!PhysicsIsPaused());
}

void DriverInterfacesClearForces() {}

// ---- Drivers ----

uint32_t PlayerDriver::GetFlags() const { return DRIVER_FLAG_RACE_RULES | DRIVER_FLAG_PLAYER; }

HybridDriver::HybridDriver(AIDriver* ai, PlayerDriver* player) : m_ai(ai), m_player(player) {
  BG_ASSERT(g_driver_count >= 0);
  BG_ASSERT(g_driver_count < ARRAY_N(g_drivers));
  g_drivers[g_driver_count++] = this;
  BG_ASSERT(ai);
  BG_ASSERT(player);
}

HybridDriver::~HybridDriver() {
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
  m_active = nullptr;
  m_car = car;
  m_ai->Init(car, data);
  m_player->Init(car, data);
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

void HybridDriver::ReadReplay(const void* a, const void* b, size_t* size_a, size_t* size_b, float t) {
  size_t player_a = 0, player_b = 0, ai_a = 0, ai_b = 0;
  m_player->ReadReplay(a, b, &player_a, &player_b, t);
  m_ai->ReadReplay(BytesAfter(a, player_a), BytesAfter(b, player_b), &ai_a, &ai_b, t);
  *size_a = player_a + ai_a;
  *size_b = player_b + ai_b;
}

size_t HybridDriver::WriteReplay(void* out) const {
  const size_t player = m_player->WriteReplay(out);
  return player + m_ai->WriteReplay(static_cast<uint8_t*>(out) + player);
}

void HybridDriver::Activate() {
  SetActive(nullptr);
  // Each driver is activated once; the computer is deactivated again as the player takes over.
  SetActive(m_ai);
  SetActive(m_player);
  m_car->SetHeavyPhysics(!g_player_lite_physics);
}

void HybridDriver::Deactivate() { SetActive(nullptr); }

void HybridDriver::Update() {
  if (m_active != nullptr) m_active->Update();
  SpotterUpdate();
}

void HybridDriver::OnContact(const Vector3D& impulse, const Vector3D& point, int code,
                             PhobRoot* other) {
  if (m_active != nullptr) m_active->OnContact(impulse, point, code, other);
}

void HybridDriver::SetActive(IDriver* driver) {
  if (driver == m_active) return;
  if (m_active != nullptr) m_active->Deactivate();
  m_active = driver;
  if (m_active != nullptr) m_active->Activate();
}

// ---- Cars and the driver table ----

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

PHYS_EXPORT void PlayerCarSetLitePhysics(int on) {
  GuardedExport([&] {
    g_player_lite_physics = on != 0;
    PlayerCarsApplyLitePhysics();
  });
}
