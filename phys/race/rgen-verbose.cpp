#include "race/rgen-verbose.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/strfunc.h"
#include "race/rgen.h"

namespace {

constexpr int PREFIX_SIZE = 64;

class VerboseShimRGEN : public ILocalProgressGenerator {
 public:
  explicit VerboseShimRGEN(ILocalProgressGenerator* inner) : m_inner(inner) {
    StringNPrintf(m_prefix, sizeof m_prefix, "RGEN(%2.2d):", inner->GetCarNumber());
  }
  ~VerboseShimRGEN() override { BGDelete(m_inner); }

  int GetCarNumber() const override { return m_inner->GetCarNumber(); }
  void NotifyPitIntention(int tick, const PitIntention& intention) override {
    char p[PREFIX_SIZE];
    BGLog("%s NotifyPitIntention(i%d)", LinePrefix(p, tick), intention.intent);
    m_inner->NotifyPitIntention(tick, intention);
  }
  void NotifyPitStatus(int tick, const PitStatus& status) override {
    char p[PREFIX_SIZE];
    BGLog("%s NotifyPitStatus(%s @ %.0f)", LinePrefix(p, tick), PitStatusText(status),
          static_cast<double>(status.speed));
    m_inner->NotifyPitStatus(tick, status);
  }
  void NotifyIsDNFing(int tick) override {
    char p[PREFIX_SIZE];
    BGLog("%s NotifyIsDNFing", LinePrefix(p, tick));
    m_inner->NotifyIsDNFing(tick);
  }
  void NotifyMayhem(int tick, const MayhemReport& report) override {
    char p[PREFIX_SIZE];
    BGLog("%s NotifyMayhem", LinePrefix(p, tick));
    m_inner->NotifyMayhem(tick, report);
  }
  void NotifySegmentCross(int tick, const SectionCrossingList& crossings) override {
    char p[PREFIX_SIZE];
    if (crossings.Count() > 0)
      BGLog("%s NotifySegmentCross(cnt=%d)", LinePrefix(p, tick), crossings.Count());
    m_inner->NotifySegmentCross(tick, crossings);
  }
  void NotifyReadyToSYF(int tick, const ReadyToSYF& ready) override {
    char p[PREFIX_SIZE];
    BGLog("%s NotifyReadyToSYF(state=%d)", LinePrefix(p, tick), ready.state);
    m_inner->NotifyReadyToSYF(tick, ready);
  }
  void NewRound(int tick, uint8_t round) override { m_inner->NewRound(tick, round); }
  void Flush(int tick, IOfficialEventGenerator* generator) override {
    char p[PREFIX_SIZE];
    BGLog("%s Flush", LinePrefix(p, tick));
    m_inner->Flush(tick, generator);
  }
  void SetLap(int lap) override { m_inner->SetLap(lap); }
  void Reset(uint8_t round) override { m_inner->Reset(round); }

 private:
  char* LinePrefix(char (&buffer)[PREFIX_SIZE], int tick) const {
    StringNPrintf(buffer, sizeof buffer, "%s: %5.5d ", m_prefix, tick);
    return buffer;
  }

  ILocalProgressGenerator* m_inner;   // owned
  char m_prefix[PREFIX_SIZE];
};

}  // namespace

ILocalProgressGenerator* MakeVerboseShimRGEN(ILocalProgressGenerator* inner) {
  return new ("ShimRGEN", NewTag{}) VerboseShimRGEN(inner);
}
