// Race director: rounds and official time; the exports of race control that the host may call
// but that change nothing.
#include "race/rd.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/exportutil.h"
#include "race/result-stream.h"

namespace {

// Keeps the round and takes official time and events as they come; laps, places and flags
// are not kept yet.
class NDeity : public IDeity, public IOfficialEventListener {
 public:
  NDeity() { PreReset(); }

  void PreReset() override { m_round = NextRoundNumber(m_round); }
  void DeliverEvents(IOfficialEventGenerator* generator) override { generator->Generate(this); }
  uint8_t GetRound() const override { return m_round; }

  TickResult OnTick(int tick) override {
    (void)tick;
    BG_ASSERT(!m_time_stopped);
    return TickResult::Continue();
  }
  void OnEvent(const OfficialEvent& event) override {
    (void)event;
    BG_ASSERT(!m_time_stopped);
  }
  void OnStopTime(int tick) override {
    (void)tick;
    m_time_stopped = true;
  }

 private:
  uint8_t m_round = ROUND_FIRST;
  bool m_time_stopped = false;
};

}  // namespace

IDeity* MakeNDeity() { return new ("ndeity", NewTag{}) NDeity(); }

PHYS_EXPORT void MultiSetHardTimeLimit(void) {}
PHYS_EXPORT void DeityDebugAdjustCar(void) {}
PHYS_EXPORT void DeityDebugSetLapCount(void) {}
PHYS_EXPORT void YFDebugGetInfo(void) {}
PHYS_EXPORT void YMGetInfo(void) {}
