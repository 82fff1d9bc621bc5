#include "race/oeg-verbose.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "race/result-stream.h"

namespace {

constexpr int EVENT_TEXT_SIZE = 128;

class VerboseShimOEG : public IOfficialEventGenerator {
 public:
  VerboseShimOEG(IOfficialEventGenerator* inner, bool log_affirmations)
      : m_inner(inner), m_log_affirmations(log_affirmations) {}
  ~VerboseShimOEG() override { BGDelete(m_inner); }

  void Reset(uint8_t round) override {
    BGLog("%s Reset(%d)", P, round);
    m_inner->Reset(round);
  }
  void NewEvent(const OfficialEvent& event) override {
    char text[EVENT_TEXT_SIZE];
    BGLog("%s NewEvent(%s)", P, OfficialEventToText(text, sizeof text, event));
    m_inner->NewEvent(event);
  }
  void NewAffirmation(const Affirmation& a) override {
    if (m_log_affirmations)
      BGLog("%s NewAffirmation(car=%d,seq=%d,affirmation_tick=%d)", P, a.car, a.seq, a.tick);
    m_inner->NewAffirmation(a);
  }
  bool Generate(IOfficialEventListener* listener) override { return m_inner->Generate(listener); }
  void NewRound(int tick, uint8_t round) override {
    BGLog("%s NewRound(tick=%d,round=%d)", P, tick, round);
    m_inner->NewRound(tick, round);
  }
  void ResumeTime() override {
    BGLog("%s ResumeTime()", P);
    m_inner->ResumeTime();
  }

 private:
  static constexpr const char* P = "OEG:";
  IOfficialEventGenerator* m_inner;   // owned
  bool m_log_affirmations;
};

}  // namespace

IOfficialEventGenerator* MakeVerboseShimOEG(IOfficialEventGenerator* inner, bool log_affirmations) {
  return new ("debug-oeg", NewTag{}) VerboseShimOEG(inner, log_affirmations);
}
