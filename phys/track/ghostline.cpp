#include "track/ghostline.h"

#include "core/bglog.h"

namespace {

int g_ghost_line_refs = 0;   // trackers holding the shared ghost line

}  // namespace

// Until the recorded line is read there is never a ghost line: every tracker takes the built
// centerline, and no reference is handed out.
IdealLineRes* GetGhostLineRes() { return nullptr; }

void ReleaseGhostLineRes() {
  BG_ASSERT(g_ghost_line_refs > 0);
  --g_ghost_line_refs;
}
