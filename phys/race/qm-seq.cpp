#include "race/qm-seq.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/strfunc.h"
#include "sim/phystask.h"

namespace {

constexpr int ROUND_NAME_SIZE = 64;
constexpr int STAGE_NAME_SIZE = 256;
constexpr int MAX_ROUNDS = 8;
constexpr int CAR_TAG_SIZE = 16;

struct RoundDesc {
  int cut;              // the best this many go on to the round; 0 for the first round
  StageLength length;   // of each stage of the round
};

using RoundDescList = SimpleArray<RoundDesc, MAX_ROUNDS>;

StageLength Laps(int laps) {
  return StageLength{laps, FixedPointTime::FromRaw(QM_UNLIMITED_TIME_RAW)};
}

StageLength Minutes(float minutes) {
  return StageLength{QM_UNLIMITED_LAPS, FixedPointTime::FromSeconds(minutes * 60.0f)};
}

// ---- Stages ----

class ClassicStage final : public IQualifyStage {
 public:
  ClassicStage() : m_pl("ClassicStage/m_pl") { m_name[0] = '\0'; }

  void Rebuild(const ParticipantList& round, int first, int end, StageLength length) {
    m_pl.Clear();
    m_length = length;
    StringCopy(m_name, "ClassicSingleCarStage(", STAGE_NAME_SIZE);
    for (int i = first; i < end; ++i) {
      const Participant& p = round[i];
      BG_ASSERT_TEXT(!is_car_in_participant_list(m_pl, p.car),
                     "!is_car_in_participant_list(p.car)");
      m_pl.Add(p);
      char tag[CAR_TAG_SIZE];
      if (i > first) StringCat(m_name, ",", STAGE_NAME_SIZE, SC_TRUNCATE_SILENTLY);
      StringCat(m_name, CarTag(p.car, tag, CAR_TAG_SIZE), STAGE_NAME_SIZE, SC_TRUNCATE_SILENTLY);
    }
    StringCat(m_name, ")", STAGE_NAME_SIZE, SC_TRUNCATE_SILENTLY);
  }

  const char* GetName() const override { return m_name; }
  const ParticipantList& GetParticipants() const override { return m_pl; }
  StageLength GetLength() const override { return m_length; }
  bool IsSingleCarRunFor(int car) const override { return is_car_in_participant_list(m_pl, car); }

 private:
  ParticipantList m_pl;
  char m_name[STAGE_NAME_SIZE];
  StageLength m_length{};
};

class GroupStage final : public IQualifyStage {
 public:
  GroupStage() : m_pl("GroupStage/m_pl") {}

  void Rebuild(const ParticipantList& round, StageLength length) {
    m_pl = round;
    m_length = length;
  }

  const char* GetName() const override { return "GroupStage"; }
  const ParticipantList& GetParticipants() const override { return m_pl; }
  StageLength GetLength() const override { return m_length; }
  bool IsSingleCarRunFor(int) const override { return false; }

 private:
  ParticipantList m_pl;
  StageLength m_length{};
};

// ---- Rounds ----

// One car alone per stage; the local players' cars, which follow each other at the end of the
// run order, run their stage together.
class ClassicQualifyRound final : public IQualifyRound {
 public:
  ClassicQualifyRound() : m_participants("ClassicQualifyRound/m_participants") {
    m_name[0] = '\0';
  }

  void Build(const ParticipantList& participants, StageLength length, int round_number,
             const char* name) {
    StringNPrintf(m_name, ROUND_NAME_SIZE, "ClassicQualifyRound(%s)", name);
    m_participants = participants;
    m_length = length;
    m_round_number = round_number;
    m_stage_count = 0;
    for (int i = 0; i < m_participants.Count(); i = StageEnd(i)) ++m_stage_count;
    m_first = 0;
    if (m_first < m_participants.Count()) RebuildStage();
  }

  const char* GetName() const override { return m_name; }
  int GetRoundNumber() const override { return m_round_number; }
  int GetStageCount() const override { return m_stage_count; }
  IQualifyStage* GetCurrentStage() override {
    return m_first < m_participants.Count() ? &m_stage : nullptr;
  }
  bool NextStage() override {
    if (m_first >= m_participants.Count()) return false;
    m_first = StageEnd(m_first);
    if (m_first >= m_participants.Count()) return false;
    RebuildStage();
    return true;
  }

 private:
  // One past the last participant of the stage that starts at `first`.
  int StageEnd(int first) const {
    int end = first + 1;
    if (!m_participants[first].is_player) return end;
    while (end < m_participants.Count() && m_participants[end].is_player) ++end;
    return end;
  }
  void RebuildStage() { m_stage.Rebuild(m_participants, m_first, StageEnd(m_first), m_length); }

  char m_name[ROUND_NAME_SIZE];
  ParticipantList m_participants;   // in run order
  StageLength m_length{};
  int m_stage_count = 0;
  int m_first = 0;                  // of the current stage
  ClassicStage m_stage;
  int m_round_number = 0;
};

// Every car of the round on track together, once.
class GroupQualifyRound final : public IQualifyRound {
 public:
  GroupQualifyRound() { m_name[0] = '\0'; }

  void Build(const ParticipantList& participants, StageLength length, int round_number,
             const char* name) {
    StringNPrintf(m_name, ROUND_NAME_SIZE, "GroupQualifyRound[%s]", name);
    m_round_number = round_number;
    m_stage.Rebuild(participants, length);
    m_done = false;
  }

  const char* GetName() const override { return m_name; }
  int GetRoundNumber() const override { return m_round_number; }
  int GetStageCount() const override { return 1; }
  IQualifyStage* GetCurrentStage() override { return m_done ? nullptr : &m_stage; }
  bool NextStage() override {
    m_done = true;
    return false;
  }

 private:
  char m_name[ROUND_NAME_SIZE];
  int m_round_number = 0;
  GroupStage m_stage;
  bool m_done = false;
};

// ---- Sequences ----

template <class Round>
class GroupQualifySequence final : public IQualifySequence {
 public:
  explicit GroupQualifySequence(const RoundDescList& desc)
      : m_desc(desc), m_participants("GroupQualifySequence/m_participants") {}

  void Start(const ParticipantList& participants) override {
    m_participants = participants;
    m_index = 0;
    m_round.Build(m_participants, m_desc[0].length, 0, "all-cars");
  }
  int GetRoundCount() const override { return m_desc.Count(); }
  IQualifyRound* GetCurrentRound() override {
    return m_index < m_desc.Count() ? &m_round : nullptr;
  }
  bool Advance(const ResultKeeper& results) override {
    if (m_index < m_desc.Count()) ++m_index;
    if (m_index >= m_desc.Count()) return false;
    const int cut = CutOf(m_index);
    ParticipantList next("GroupQualifySequence::Advance/next");
    pull_top_n(next, m_participants, results, cut);
    m_participants = next;
    char name[ROUND_NAME_SIZE];
    StringNPrintf(name, ROUND_NAME_SIZE, "Top-%d", cut);
    m_round.Build(m_participants, m_desc[m_index].length, m_index, name);
    return true;
  }
  int GetNextRoundCut() const override {
    return m_index + 1 < m_desc.Count() ? CutOf(m_index + 1) : 0;
  }
  bool IsTimed() const override { return m_desc[0].length.laps == QM_UNLIMITED_LAPS; }

 private:
  // A field smaller than a round's cut sends every car of the round before it on.
  int CutOf(int index) const {
    const int cut = m_desc[index].cut;
    return cut < m_participants.Count() ? cut : m_participants.Count();
  }

  RoundDescList m_desc;
  ParticipantList m_participants;   // of the current round
  Round m_round;
  int m_index = 0;
};

template <class Round>
IQualifySequence* MakeSequence(const char* allocation, const RoundDescList& desc) {
  return new (allocation, NewTag{}) GroupQualifySequence<Round>(desc);
}

IQualifySequence* make_classic_qualify_seq(int track_type) {
  RoundDescList dl("make_classic_qualify_seq/dl");
  dl.Add(RoundDesc{0, Laps(track_type == TT_SUPERSPEEDWAY ? 2 : 1)});
  return MakeSequence<ClassicQualifyRound>("classic-qual-seq", dl);
}

IQualifySequence* make_superspeedway_seq() {
  RoundDescList dl("make_superspeedway_seq/dl");
  dl.Add(RoundDesc{0, Laps(2)});
  dl.Add(RoundDesc{12, Laps(2)});
  return MakeSequence<ClassicQualifyRound>("superspeedway-qual-seq", dl);
}

IQualifySequence* make_roadcourse_seq() {
  RoundDescList dl("make_roadcourse_seq/dl");
  dl.Add(RoundDesc{0, Minutes(25.0f)});
  dl.Add(RoundDesc{12, Minutes(10.0f)});
  return MakeSequence<GroupQualifyRound>("superspeedway-qual-seq", dl);
}

IQualifySequence* make_shortcourse_or_intermediate_seq() {
  RoundDescList dl("make_shortcourse_or_intermediate_seq/dl");
  dl.Add(RoundDesc{0, Minutes(20.0f)});
  dl.Add(RoundDesc{24, Minutes(10.0f)});
  dl.Add(RoundDesc{12, Minutes(5.0f)});
  return MakeSequence<GroupQualifyRound>("superspeedway-qual-seq", dl);
}

}  // namespace

IQualifySequence* QMMakeSequence(int multi_round, int track_type) {
  if (multi_round == 0) return make_classic_qualify_seq(track_type);
  switch (track_type) {
    case TT_SUPERSPEEDWAY: return make_superspeedway_seq();
    case TT_ROAD_COURSE: return make_roadcourse_seq();
    case TT_SHORT:
    case TT_INTERMEDIATE: return make_shortcourse_or_intermediate_seq();
    default: BG_ASSERT_TEXT(false, "0"); return make_classic_qualify_seq(track_type);
  }
}
