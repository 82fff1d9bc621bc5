// Host module GFX (debug drawing): keeps the shapes drawn since the last Clear.
#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

GfxState g_gfx;

void AddTriangle(uint32_t colour, const PhysVec3* a, const PhysVec3* b, const PhysVec3* c) {
  Host::Instance().calls.Add("GFX", "AddTriangle");
  g_gfx.triangles.push_back({colour, *a, *b, *c});
}

void AddSphere(uint32_t colour, const PhysVec3* centre, float radius) {
  Host::Instance().calls.Add("GFX", "AddSphere");
  g_gfx.spheres.push_back({colour, *centre, radius});
}

void Clear() {
  Host::Instance().calls.Add("GFX", "Clear");
  g_gfx.triangles.clear();
  g_gfx.spheres.clear();
  ++g_gfx.clears;
}

}  // namespace

GfxState& GfxModule() { return g_gfx; }

GFXCallbacks MakeGFXTable() {
  g_gfx = GfxState{};
  GFXCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.AddTriangle = &AddTriangle;
  table.AddSphere = &AddSphere;
  table.Clear = &Clear;
  return table;
}

}  // namespace host
