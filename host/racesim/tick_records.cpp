#include "host/racesim/tick_records.h"

#include <cmath>

#include "host/host.h"
#include "host/modules/px.h"
#include "host/racesim/report.h"

namespace racesim {

void PoseHash::Add(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
}

void PoseHash::AddBodies() {
  for (const host::PxBody& body : host::PxWorld().bodies) Add(&body.pose, sizeof body.pose);
}

bool WorldWatch::BodiesFinite() const {
  for (const host::PxBody& body : host::PxWorld().bodies) {
    const PhysVec3& v = body.velocity;
    if (!AllFinite(body.pose.position, 3) || !AllFinite(body.pose.rotation, 4) ||
        !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return false;
  }
  return true;
}

int WorldWatch::NewRefusals() {
  const int refused = host::PxWorld().refused - m_refused_seen;
  m_refused_seen = host::PxWorld().refused;
  return refused;
}

std::string BreakdownAfterTick(WorldWatch& watch, const std::vector<Entry>& field) {
  const int refused = watch.NewRefusals();
  if (refused == 0 && watch.BodiesFinite()) return "";
  for (const Entry& entry : field) {
    KZCarPacket packet{};
    PHYS_CALL(host::Host::Instance().Lib(), KZPhysicsGetCarPacket)(&packet, entry.number);
    if (const char* part = NonFinitePart(packet))
      return "car " + std::to_string(entry.number) + " (" + entry.kind + "): its " + part +
             " is not a finite number";
  }
  if (refused == 0) return "";
  return "the rigid world refused " + std::to_string(refused) +
         (refused == 1 ? " value" : " values") + " the library gave it";
}

}  // namespace racesim
