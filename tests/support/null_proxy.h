// A car's race-control proxy that keeps nothing and reports nothing: the base of the proxies
// tests script (a lap and place shown, a tracker placed by hand).
#pragma once

#include "race/ndeity.h"
#include "track/idealres.h"

namespace test_support {

class NullDeityProxy : public IDeityProxy {
 public:
  int GetCarNumber() const override { return 0; }
  const DeityCarInfo* GetCarInfo() const override { return &m_null_info; }
  CenterLine* GetCenterLine() override { return nullptr; }
  const PitStall& GetPitStall() const override { return m_null_stall; }
  float GetPenaltySeconds() const override { return 0.0f; }
  void NotifyIsDNFing(int) override {}
  void NotifyMayhem(int) override {}
  void NotifyMayhemDelayed(int, int) override {}
  void NotifyPitIntention(int, int, const PitTasks*) override {}
  void NotifyPitStatus(int, float, bool) override {}
  void NotifyReadyToSYF(int, bool) override {}
  void SetLapAndPlace(uint16_t, uint8_t) override {}
  void ResetCarOnTrack() override {}

 private:
  DeityCarInfo m_null_info{};
  PitStall m_null_stall{};
};

}  // namespace test_support
