#include "race/shim-deo.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/exportutil.h"
#include "race/deity-events.h"
#include "race/rd.h"

namespace {

constexpr int EVENT_TEXT_SIZE = 256;
// What a value outside its enumeration prints, after its failed assertion.
constexpr const char* UNKNOWN_NAME = "<unknown>";

const char* LapTypeName(DeityLapEvent::Type type) {
  switch (type) {
    case DeityLapEvent::Synthetic: return "Synthetic";
    case DeityLapEvent::Actual: return "Actual";
  }
  BG_ASSERT_TEXT(false, "DeityLapEvent::Type");
  return UNKNOWN_NAME;
}

const char* OutcomeName(DeitySYFCarEvent::Outcome outcome) {
  switch (outcome) {
    case DeitySYFCarEvent::O_FREE_PASS: return "O_FREE_PASS";
    case DeitySYFCarEvent::O_WAVED_AROUND: return "O_WAVED_AROUND";
    case DeitySYFCarEvent::O_UNREMARKABLE: return "O_UNREMARKABLE";
    case DeitySYFCarEvent::O_INVALID: return "O_INVALID";
  }
  BG_ASSERT_TEXT(false, "DeitySYFCarEvent::Outcome");
  return UNKNOWN_NAME;
}

const char* ActionName(DeitySYFCarEvent::Action action) {
  switch (action) {
    case DeitySYFCarEvent::A_PITTED: return "A_PITTED";
    case DeitySYFCarEvent::A_DID_NOT_PIT: return "A_DID_NOT_PIT";
    case DeitySYFCarEvent::A_DID_NOT_PARTICIPATE: return "A_DID_NOT_PARTICIPATE";
    case DeitySYFCarEvent::A_INVALID: return "A_INVALID";
  }
  BG_ASSERT_TEXT(false, "DeitySYFCarEvent::Action");
  return UNKNOWN_NAME;
}

const char* IntentName(PitIntention::Intent intent) {
  switch (intent) {
    case PitIntention::P_UNSTATED: return "P_UNSTATED";
    case PitIntention::P_PITTING: return "P_PITTING";
    case PitIntention::P_NOT_PITTING: return "P_NOT_PITTING";
  }
  BG_ASSERT_TEXT(false, "PitIntention::Intent");
  return UNKNOWN_NAME;
}

const char* FlagName(RaceFlag flag) {
  switch (flag) {
    case RF_YELLOW_ROLLING_START: return "RF_YELLOW_ROLLING_START";
    case RF_YELLOW_STAGE: return "RF_YELLOW_STAGE";
    case RF_YELLOW_MAYHEM: return "RF_YELLOW_MAYHEM";
    case RF_YELLOW_END_OF_RACE: return "RF_YELLOW_END_OF_RACE";
    case RF_GREEN: return "RF_GREEN";
  }
  BG_ASSERT_TEXT(false, "RaceFlag");
  return UNKNOWN_NAME;
}

const char* PitRoadName(DeityPitStatusEvent::Status status) {
  switch (status) {
    case DeityPitStatusEvent::Open: return "Open";
    case DeityPitStatusEvent::Closed: return "Closed";
    case DeityPitStatusEvent::Invalid: return "Invalid";
  }
  BG_ASSERT_TEXT(false, "DeityPitStatusEvent::Status");
  return UNKNOWN_NAME;
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

class ShimDEO : public IDeityEventObserver {
 public:
  explicit ShimDEO(IDeityEventObserver* inner) : m_inner(inner) {}

  void OnLapEvent(const DeityLapEvent& e) override {
    char cross[TIME_TEXT_SIZE];
    BGLog("%s DeityLapEvent(%s,car=%2.2d,lap=%3.3d,place=%2.2d,laptime=%.2f,cross_time=%s", P,
          LapTypeName(e.type), e.car, e.lap, e.place, static_cast<double>(e.laptime.GetSeconds()),
          FixedPointTimeToText(cross, e.cross_time));
    m_inner->OnLapEvent(e);
  }
  void OnFinishEvent(const DeityFinishEvent& e) override {
    char time[TIME_TEXT_SIZE];
    BGLog("%s DeityFinishEvent(car=%2.2d,mrlap=%2.2d,place=%2.2d,time=%s)", P, e.car, e.mrlap,
          e.place, FixedPointTimeToText(time, e.time));
    m_inner->OnFinishEvent(e);
  }
  void OnFinishedStageEvent(const DeityFinishedStageEvent& e) override {
    BGLog("%s DeityFinishedStageEvent(car=%2.2d)", P, e.car);
    m_inner->OnFinishedStageEvent(e);
  }
  void OnCarPlaceChangedEvent(const DeityCarPlaceChangedEvent& e) override {
    BGLog("%s DeityCarPlaceChangedEvent(car=%2.2d,place=%2.2d)", P, e.car, e.place);
    m_inner->OnCarPlaceChangedEvent(e);
  }
  void OnCarBlackFlagEvent(const DeityCarBlackFlagEvent& e) override {
    BGLog("%s DeityCarBlackFlagEvent(car=%2.2d,mask=0x%4.4x)", P, e.car, e.mask);
    m_inner->OnCarBlackFlagEvent(e);
  }
  void OnNewRoundEvent(const DeityNewRoundEvent& e) override {
    BGLog("%s DeityNewRoundEvent(tick=%d,event_round=%d)", P, e.tick, e.event_round);
    m_inner->OnNewRoundEvent(e);
  }
  void NotifyReadyToSkipYellowFlag() override {
    BGLog("%s %s", P, "IDEO_NotifyReadyToSkipYellowFlag");
    m_inner->NotifyReadyToSkipYellowFlag();
  }
  void OnSYFBeginEvent(const DeitySYFBeginEvent& e) override {
    BGLog("%s DeitySYFBeginEvent()", P);
    m_inner->OnSYFBeginEvent(e);
  }
  int OnSYFCarEvent(const DeitySYFCarEvent& e) override {
    BGLog("%s DeitySYFCarEvent(car=%2.2d,outcome=%s,action=%s,current_lap=%3.3d,pit_intention=%s)",
          P, e.car, OutcomeName(e.outcome), ActionName(e.action), e.current_lap,
          IntentName(e.pit_intention.intent));
    return m_inner->OnSYFCarEvent(e);
  }
  void OnSYFEndEvent(const DeitySYFEndEvent& e) override {
    BGLog("%s DeitySYFEndEvent(new_physics_tick=%6.6d)", P, e.new_physics_tick);
    m_inner->OnSYFEndEvent(e);
  }
  void OnFlagEvent(const DeityFlagEvent& e) override {
    BGLog("%s DeityFlagEvent(t=%s,has_gwc_extension_occurred=%s)", P, FlagName(e.t),
          BoolText(e.has_gwc_extension_occurred));
    m_inner->OnFlagEvent(e);
  }
  void OnPitStatusEvent(const DeityPitStatusEvent& e) override {
    BGLog("%s DeityPitStatusEvent(status=%s)", P, PitRoadName(e.status));
    m_inner->OnPitStatusEvent(e);
  }
  void OnRollingStartPosEvent(const DeityRollingStartPosEvent& e) override {
    BGLog("%s DeityRollingStartPosEvent(car=%2.2d,pos=%2.2d)", P, e.car, e.pos);
    m_inner->OnRollingStartPosEvent(e);
  }
  void OnStatus(const DeityStatus& e) override {
    BGLog("%s DeityStatus(laps=%2.2d,v_tick=%6.6d,gf_tick=%6.6d)", P, e.laps, e.v_tick, e.gf_tick);
    m_inner->OnStatus(e);
  }

 private:
  static constexpr const char* P = "DEO:";
  IDeityEventObserver* m_inner;   // not owned
};

class ShimOEL : public IOfficialEventListener {
 public:
  ShimOEL(IOfficialEventListener* inner, bool log_ticks) : m_inner(inner), m_log_ticks(log_ticks) {}

  TickResult OnTick(int tick) override {
    if (m_log_ticks) BGLog("%s TICK %d", P, tick);
    return m_inner->OnTick(tick);
  }
  void OnEvent(const OfficialEvent& event) override {
    char text[EVENT_TEXT_SIZE];
    BGLog("%s EVT %s", P, OfficialEventToText(text, sizeof text, event));
    m_inner->OnEvent(event);
  }
  void OnStopTime(int tick) override {
    BGLog("%s STOP-TIME %d", P, tick);
    m_inner->OnStopTime(tick);
  }

 private:
  static constexpr const char* P = "OEL:";
  IOfficialEventListener* m_inner;   // not owned
  bool m_log_ticks;
};

}  // namespace

IDeityEventObserver* MakeShimDEO(IDeityEventObserver* inner) {
  return new ("Shim-DEO", NewTag{}) ShimDEO(inner);
}

IOfficialEventListener* MakeShimOEL(IOfficialEventListener* inner, bool log_ticks) {
  return new ("shim-eol", NewTag{}) ShimOEL(inner, log_ticks);
}

// The host's calls to the shims: there is nothing of theirs to reset or unload.
PHYS_EXPORT int ShimReset(void) { return 0; }
PHYS_EXPORT void ShimUnloadDLL(void) {}
