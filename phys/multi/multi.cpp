#include "multi/multi.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "sim/physics.h"
#include "sim/phystask.h"

namespace {

bool any_cars_have_been_created() { return FindCar(0) != nullptr; }

IMultiReliableClient* g_mrc = nullptr;

}  // namespace

void NetDriver::Init(Car* car, const CarData* data) {
  NullDriver::Init(car, data);
  // The owner field follows the car record; a shorter message has none to read.
  BG_ASSERT_TEXT(data->size >= sizeof(NetCarData), "data->size >= sizeof(NetCarData)");
  m_mpidx = static_cast<const NetCarData*>(data)->owner;
}

void MultiBegin() { BG_ASSERT(any_cars_have_been_created()); }

void MultiRestart() {}

void MultiEnd() {}

LocalCar* MultiCreateNetCar() {
  NetDriver* driver = new ("NetDriver", NewTag{}) NetDriver();
  return new ("LocalCar(net)", NewTag{}) LocalCar(driver);
}

bool MultiIsMultiplayer() {
  return PhysicsGetGameOpts()->words[GAMEOPTS_WORD_SESSION_KIND] == SESSION_KIND_MULTIPLAYER;
}

bool is_legal_mpidx(int mpidx) {
  (void)mpidx;
  return true;
}

void MultiSetReliableClient(IMultiReliableClient* client) { g_mrc = client; }

IMultiReliableClient* MultiGetReliableClient() { return g_mrc; }
