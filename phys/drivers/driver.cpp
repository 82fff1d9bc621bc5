#include "drivers/driver.h"

#include "core/util.h"
#include "vehicle/car.h"

PitTasks* NullDriverPitTasks(const Car* car, PitTasks* out) {
  if (car == nullptr) {
    MemZero(out, sizeof *out);
    return out;
  }
  return car->FillPitTasksRecord(out);
}
