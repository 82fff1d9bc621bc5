#include "track/pit.h"

#include "core/bglog.h"

namespace {

bool module_ok = false;

}  // namespace

void PitBegin() {
  BG_ASSERT(!module_ok);
  module_ok = true;
}

void PitEnd() {
  BG_ASSERT(module_ok);
  module_ok = false;
}

void PitResetAll() {}

void PitUpdate() {}
