#include "host/racesim/tick_records.h"

#include "host/host.h"
#include "host/modules/px.h"
#include "host/modules/terrain.h"
#include "host/modules/thin_modules.h"

namespace racesim {

void PoseHash::Add(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
}

void PoseHash::AddBodies() {
  for (const host::PxBody& body : host::PxWorld().bodies) Add(&body.pose, sizeof body.pose);
}

void ForgetCallRecords() {
  host::Host::Instance().calls.Clear();
  host::PxWorld().calls.clear();
  host::Terrain().requests.clear();
  host::ControlModule().forces.clear();
  host::OptModule().asked.clear();
  host::EventModule().events.clear();
  host::CardataModule().setup_asked.clear();
  host::CardataModule().upgrades_asked.clear();
}

}  // namespace racesim
