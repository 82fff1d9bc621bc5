// What the host may see of a computer driver and how it may steer one for testing: the
// diagnostic record of the driver's last frame, the named debug commands, the hated car and
// the angry-incident verdict, with the four exports that reach a driver by its car number.
#include <cstring>

#include "core/bglog.h"
#include "core/exportutil.h"
#include "core/strfunc.h"
#include "drivers/aicar.h"
#include "host/abi/phys_abi.h"
#include "sim/phystask.h"
#include "track/prox.h"
#include "vehicle/wheel.h"

namespace {

constexpr int DISABLED_WHEEL = 3;                  // the fourth wheel
constexpr float WRECK_IMPULSE = 13349.999f;        // N*s along world z
constexpr float WRECK_LEVER = 10.0f;               // m along world x from the car's origin
constexpr float SPEED_FACTOR_PERCENT = 100.0f;
constexpr int TAG_SIZE = 16;

PhysVec2 ToRecord(const Vec2& v) { return PhysVec2{v.x, v.y}; }

}  // namespace

void AIDriver::GetDiags(AIDiags* out) const {
  std::memset(out, 0, sizeof *out);
  if (!m_connected) return;
  out->target_axis = ToRecord(m_diag.axis);
  out->line_offset = m_diag.offset;
  out->line_point = ToRecord(m_diag.line_point);
  out->avoid_point = ToRecord(m_diag.avoid_point);
  out->lockin_point = ToRecord(m_diag.lockin_point);
  out->reasons = m_reasons;
  Proxer* proxer = Proxer::GetGlobal();
  if (proxer != nullptr && m_car_num < proxer->GetObjectCount()) {
    out->prox_pos = ToRecord(proxer->GetObjPos(m_car_num));
    out->prox_vel = ToRecord(proxer->GetObjVel(m_car_num));
  }
  out->steer = m_steer;
  out->applied_steer = m_car->GetSteer();
  out->brake = m_car->GetBrake();
  out->throttle = m_car->GetThrottlePedal();
  out->skill = m_skill_used;
  out->road_width = 2.0f * m_half_width;
  out->contact_car = m_contact.valid ? m_contact.carnum : -1;
  out->neighbour_count = m_debug_prox.Count();
  out->hated_car = m_hated_car;
  for (int i = 0; i < m_debug_prox.Count(); ++i) {
    const DebugProx& p = m_debug_prox[i];
    out->neighbour[i] = AIDiagsNeighbour{p.car, p.dlat, p.dlon, p.dlat_speed, p.dlon_speed};
  }
}

void AIDriver::Wreck() {
  const Vector3D impulse(0.0f, 0.0f, WRECK_IMPULSE);
  Vector3D point = m_car->GetFrame().origin;
  point.x += WRECK_LEVER;
  m_car->ApplyImpulse(impulse, point);
}

void AIDriver::DebugCommand(const char* command, int argument) {
  char tag[TAG_SIZE];
  CarTag(m_car_num, tag, sizeof tag);
  if (StringEqualNoCase(command, "speed_factor")) {
    m_speed_factor = static_cast<float>(argument) / SPEED_FACTOR_PERCENT;
  } else if (StringEqualNoCase(command, "drive_backwards")) {
    m_drive_backwards = argument != 0;
    BGLog("aicmd(%s): %s", command,
          m_drive_backwards ? "driving backwards" : "NOT driving backwards");
  } else if (StringEqualNoCase(command, "pit_disable")) {
    m_pit_forbidden = true;
    if (m_pit_state != PS_NORMAL)
      BGLog("aicmd(%s): %s: I'm already pitting. Won't pit again.", command, tag);
  } else if (StringEqualNoCase(command, "pit_enable")) {
    m_pit_forbidden = false;
  } else if (StringEqualNoCase(command, "dnf")) {
    if (m_want_pit == 0)
      BGLog("aicmd(%s): %s: dnf command may have no effect if there is no reason to pit.",
            command, tag);
    NotifyDNF();
  } else if (StringEqualNoCase(command, "pit")) {
    if (m_pit_forbidden)
      BGLog("aicmd(%s): %s: I am not allowed to pit. This has no effect.", command, tag);
    m_debug_pit_value = static_cast<float>(argument);
    PitRequest();
  } else if (StringEqualNoCase(command, "disable")) {
    m_wheels[DISABLED_WHEEL].ReportDamage();
  } else if (StringEqualNoCase(command, "wreck")) {
    Wreck();
  } else {
    BGLog("aicmd(%s): unknown command.", command);
  }
}

// ---- Exports ----

PHYS_EXPORT void AIGetDiags(AIDiags* record, int car) {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof *record);
  GuardedExport([&] {
    if (const AIDriver* driver = AIDriverGetByCar(car)) driver->GetDiags(record);
  });
}

PHYS_EXPORT void AIDebugCommand(int car, const char* command, int argument) {
  GuardedExport([&] {
    AIDriver* driver = AIDriverGetByCar(car);
    if (driver != nullptr) driver->DebugCommand(command != nullptr ? command : "", argument);
  });
}

PHYS_EXPORT void AISetHatingCar(int car, int target) {
  GuardedExport([&] {
    char tag[TAG_SIZE];
    AIDriver* driver = AIDriverGetByCar(car);
    if (driver == nullptr) {
      BGLog("AISetHatingCar: There is no such ai driver as %s", CarTag(car, tag, sizeof tag));
      return;
    }
    driver->SetHatingCar(target);
    BGLog("AISetHatingCar: Car %s will actively hate car %s.", driver->GetName(),
          CarTag(target, tag, sizeof tag));
  });
}

PHYS_EXPORT int AIIsAngryIncidentTriggered(int car) {
  return GuardedExport(0, [&] {
    const AIDriver* driver = AIDriverGetByCar(car);
    return driver != nullptr && driver->IsAngryIncidentTriggered() ? 1 : 0;
  });
}
