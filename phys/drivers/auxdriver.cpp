#include "drivers/auxdriver.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "vehicle/car.h"

namespace {

constexpr int MAX_AUX_DRIVERS = 8;

struct AuxTable {
  AuxDriver* tab[MAX_AUX_DRIVERS];
  int cnt;
};
AuxTable g_aux = {};

}  // namespace

// ---- AuxDriver ----

AuxDriver::~AuxDriver() {
  for (int i = 0; i < g_aux.cnt;) {
    if (g_aux.tab[i] != this) {
      ++i;
      continue;
    }
    for (int k = i; k + 1 < g_aux.cnt; ++k) g_aux.tab[k] = g_aux.tab[k + 1];
    --g_aux.cnt;
  }
}

void AuxDriver::Init(Car* car, const CarData* data) {
  m_ai.Init(car, data);
  BG_ASSERT_TEXT(g_aux.cnt < ARRAY_N(g_aux.tab), "g_aux.cnt < ARRAY_N(g_aux.tab)");
  g_aux.tab[g_aux.cnt++] = this;
}

void AuxDriversUpdate() {
  for (int i = 0; i < g_aux.cnt; ++i) g_aux.tab[i]->UpdateAux();
}

IPaceCar* AIGetPaceCar() {
  for (int i = 0; i < g_aux.cnt; ++i)
    if (IPaceCar* pace = g_aux.tab[i]->AsPaceCar()) return pace;
  return nullptr;
}

// ---- PaceCarDriver ----

PaceCarDriver::~PaceCarDriver() { m_ok = false; }

void PaceCarDriver::Init(Car* car, const CarData* data) {
  AuxDriver::Init(car, data);
  m_car_num = car->GetNumber();
  m_car = car;
}

uint32_t PaceCarDriver::GetFlags() const {
  return m_ai.GetFlags() | (m_ai.IsAsleep() ? DRIVER_FLAG_PIT_PHASE_A : 0u);
}

void PaceCarDriver::Activate() {
  AuxDriver::Activate();
  m_command = PACE_COMMAND_NONE;
}

void PaceCarDriver::ResetState() {
  AuxDriver::ResetState();
  m_command = PACE_COMMAND_NONE;
}

PitTasks* PaceCarDriver::GetPitTasks(PitTasks* out) {
  BG_ASSERT(0);
  return out;
}

void PaceCarDriver::PitIn() {
  BG_ASSERT(m_ok);
  m_command = PACE_COMMAND_PIT_IN;
}

void PaceCarDriver::PitOut() {
  BG_ASSERT(m_ok);
  m_command = PACE_COMMAND_PIT_OUT;
}

void PaceCarDriver::UpdateAux() {
  switch (m_command) {
    case PACE_COMMAND_PIT_IN:
      if (!m_ai.IsInPitArea()) m_ai.GotoPit("pacecar command", AI_PIT_PACE_CAR);
      m_command = PACE_COMMAND_NONE;
      break;
    case PACE_COMMAND_PIT_OUT:
      if (m_ai.IsAsleep()) {
        m_ai.Wake(AI_RESTART_WAKE);
        m_command = PACE_COMMAND_NONE;
      }
      break;
    default:
      break;
  }
}

LocalCar* PaceCarCreate() {
  PaceCarDriver* driver = new ("PaceCarDriver", NewTag{}) PaceCarDriver();
  return new ("Pace Car", NewTag{}) LocalCar(static_cast<AuxDriver*>(driver));
}
