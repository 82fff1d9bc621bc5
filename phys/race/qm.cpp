#include "race/qm.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgrandom.h"
#include "drivers/aiskill.h"
#include "race/qm-results.h"
#include "race/qm-seq.h"
#include "sim/physics.h"
#include "sim/phystask.h"

namespace {

// A car qualifying within this share over its own target lap time is on its pace.
constexpr float TARGET_TIME_SHARE = 1.02f;
constexpr int CAR_TAG_SIZE = 16;

enum MasterState {
  MS_IDLE = 0,
  MS_ACTIVE_STAGE = 1,
  MS_ACTIVE_LIVE_STAGE = 2,
  MS_ACTIVE_LIVE_STAGE_RESULTS_HAVE_BEEN_FAKED_BY_DEITY = 3,
  MS_COMPLETED_STAGE = 4,
  MS_DONE = 5,
};

FixedPointTime RolledLapTime(int car) { return FixedPointTime::FromSeconds(AIRollLapTime(car)); }

class QualifyMaster {
 public:
  explicit QualifyMaster(const QualifyMasterConfig& config);
  ~QualifyMaster() { BGDelete(m_seq); }

  void StartSequence();
  void NotifySessionChange(int race_mode, bool sleepy_practice, bool weekend_restart);
  void NotifyLapCompleted(int car, int lap, FixedPointTime lap_time);
  void NotifyResultsFaked();
  void NotifyStageComplete(bool restart);
  int Advance();
  int QualifyPosition(int car) const { return m_results.Position(car); }
  int StandingPosition(int car) const {
    return m_session == RM_PRACTICE ? m_practice.Position(car) : m_results.Position(car);
  }
  const IQualifyStage& CurrentStage();
  IQualifyStage* FindCurrentStage();
  bool IsCarInCurrentStage(int car);
  bool IsCarWithinTargetTime(int car);
  bool IsAnyPlayerInCurrentStage();
  void FillResult(QMQualifyResult& out, int car) const;
  void FillStatus(QMQualifyStatus& out);

 private:
  int CurrentRoundNumber() { return m_seq->GetCurrentRound()->GetRoundNumber(); }
  void FakeStageResults(const IQualifyStage& stage, int round);
  void FakeRaceResults();
  void FakePracticeResults();
  void LogMissingLaps(const ParticipantList& stage, int round) const;

  ResultKeeper m_practice;   // practice lap times, all round 0
  ResultKeeper m_results;    // qualifying; from the race session on, the grid
  ResultKeeper m_saved;      // m_results when the stage went live
  ParticipantList m_participants;
  IQualifySequence* m_seq;
  MasterState m_state = MS_IDLE;
  int m_session = RM_PRACTICE;
  bool m_is_superspeedway;
};

QualifyMaster* g_qualify_master = nullptr;

QualifyMaster& Master() {
  BG_ASSERT_TEXT(g_qualify_master != nullptr, "g_qualify_master != NULL");
  return *g_qualify_master;
}

QualifyMaster::QualifyMaster(const QualifyMasterConfig& config)
    : m_participants("QualifyMaster/m_participants"),
      m_seq(nullptr),
      m_is_superspeedway(config.track_type == TT_SUPERSPEEDWAY) {
  m_practice.Reset(config.car_count);
  m_results.Reset(config.car_count);
  m_saved.Reset(config.car_count);
  make_generic_participant_list(m_participants, config.car_count, config.player_list.Data(),
                                config.player_list.Count());
  m_seq = QMMakeSequence(config.multi_round, config.track_type);
}

// Slowest in practice first, player cars last.
int CompareSuperspeedwayRunOrder(const void* a, const void* b) {
  const Participant& pa = *static_cast<const Participant*>(a);
  const Participant& pb = *static_cast<const Participant*>(b);
  const int by_player = CompareByIsPlayer(pa, pb);
  if (by_player != 0) return by_player;
  const int by_position = CompareInt(pb.position, pa.position);
  return by_position != 0 ? by_position : CompareInt(pa.car, pb.car);
}

void QualifyMaster::StartSequence() {
  ParticipantList order("QMStartQualifySequence/order");
  order = m_participants;
  if (m_is_superspeedway) {
    FakePracticeResults();
    for (int i = 0; i < order.Count(); ++i) order[i].position = m_practice.Position(order[i].car);
    order.Sort(&CompareSuperspeedwayRunOrder);
  }
  m_seq->Start(order);
  m_results.Reset(m_results.Count());
  m_saved.Reset(m_saved.Count());
  m_state = MS_ACTIVE_STAGE;
}

void QualifyMaster::NotifySessionChange(int race_mode, bool sleepy_practice,
                                        bool weekend_restart) {
  if (weekend_restart) {
    m_practice.Reset(m_practice.Count());
    m_results.Reset(m_results.Count());
    m_seq->Start(m_participants);
  }
  switch (race_mode) {
    case RM_QUALIFY:
      BG_ASSERT_TEXT(m_state == MS_ACTIVE_STAGE, "m_state == MS_ACTIVE_STAGE");
      m_state = MS_ACTIVE_LIVE_STAGE;
      m_saved = m_results;
      break;
    case RM_RACE:
      BG_ASSERT_TEXT(m_state == MS_IDLE || m_state == MS_DONE,
                     "m_state == MS_IDLE || m_state == MS_DONE");
      FakeRaceResults();
      m_state = MS_IDLE;
      break;
    case RM_PRACTICE:
      if (!sleepy_practice) {
        m_practice.Reset(m_practice.Count());
        m_state = MS_IDLE;
      }
      break;
    default: BG_ASSERT_TEXT(false, "0"); break;
  }
  m_session = race_mode;
}

void QualifyMaster::NotifyLapCompleted(int car, int lap, FixedPointTime lap_time) {
  // A car's first crossing ends no lap of its own.
  if (lap == 0) return;
  switch (m_session) {
    case RM_PRACTICE: m_practice.AddResult(0, car, lap_time); break;
    case RM_QUALIFY:
      if (IsCarInCurrentStage(car)) m_results.AddResult(CurrentRoundNumber(), car, lap_time);
      break;
    case RM_RACE: break;
    default: BG_ASSERT_TEXT(false, "0"); break;
  }
}

void QualifyMaster::NotifyResultsFaked() {
  if (m_state == MS_ACTIVE_LIVE_STAGE)
    m_state = MS_ACTIVE_LIVE_STAGE_RESULTS_HAVE_BEEN_FAKED_BY_DEITY;
}

void QualifyMaster::NotifyStageComplete(bool restart) {
  if (restart) {
    // Only a stage that went live has results to undo; the snapshot is from when it did. A
    // stage not yet run would otherwise lose what the stages completed unseen since then made.
    if (m_state != MS_ACTIVE_STAGE) m_results = m_saved;
    m_state = MS_ACTIVE_STAGE;
    return;
  }
  BG_ASSERT_TEXT(m_state != MS_ACTIVE_LIVE_STAGE,
                 "m_state != MS_ACTIVE_LIVE_STAGE (Did you forget to invoke postrace?)");
  BG_ASSERT_TEXT(m_state == MS_ACTIVE_STAGE ||
                     m_state == MS_ACTIVE_LIVE_STAGE_RESULTS_HAVE_BEEN_FAKED_BY_DEITY,
                 "m_state == MS_ACTIVE_STAGE || "
                 "m_state == MS_ACTIVE_LIVE_STAGE_RESULTS_HAVE_BEEN_FAKED_BY_DEITY");
  if (m_seq->GetCurrentRound() == nullptr) return;
  const IQualifyStage& stage = CurrentStage();
  // A stage nobody ran gets made-up times for its computer cars.
  if (m_state == MS_ACTIVE_STAGE) FakeStageResults(stage, CurrentRoundNumber());
  m_state = MS_COMPLETED_STAGE;
}

int QualifyMaster::Advance() {
  BG_ASSERT_TEXT(m_state == MS_COMPLETED_STAGE, "m_state == MS_COMPLETED_STAGE");
  IQualifyRound* round = m_seq->GetCurrentRound();
  if (round == nullptr) return QM_ADVANCE_DONE;
  ParticipantList stage_cars("QMAdvance/stage_cars");
  stage_cars = CurrentStage().GetParticipants();
  int result = QM_ADVANCE_NEXT_STAGE;
  if (!round->NextStage()) {
    LogMissingLaps(stage_cars, round->GetRoundNumber());
    result = m_seq->Advance(m_results) ? QM_ADVANCE_NEXT_ROUND : QM_ADVANCE_DONE;
  }
  m_state = result == QM_ADVANCE_DONE ? MS_DONE : MS_ACTIVE_STAGE;
  return result;
}

IQualifyStage* QualifyMaster::FindCurrentStage() {
  IQualifyRound* round = m_seq->GetCurrentRound();
  return round != nullptr ? round->GetCurrentStage() : nullptr;
}

const IQualifyStage& QualifyMaster::CurrentStage() {
  const IQualifyStage* s = FindCurrentStage();
  BG_ASSERT_TEXT(s != nullptr, "s != NULL");
  return *s;
}

bool QualifyMaster::IsCarInCurrentStage(int car) {
  const IQualifyStage* s = FindCurrentStage();
  return s != nullptr && is_car_in_participant_list(s->GetParticipants(), car);
}

bool QualifyMaster::IsCarWithinTargetTime(int car) {
  if (!m_results.HasResult(car)) return false;
  if (m_seq->GetCurrentRound() == nullptr) return true;
  if (!m_results.HasResultInRound(car, CurrentRoundNumber())) return false;
  return m_results.GetResult(car).time.GetSeconds() < TARGET_TIME_SHARE * AIRollLapTime(car);
}

bool QualifyMaster::IsAnyPlayerInCurrentStage() {
  for (int i = 0; i < m_participants.Count(); ++i) {
    const Participant& p = m_participants[i];
    if (p.is_player && IsCarInCurrentStage(p.car)) return true;
  }
  return false;
}

void QualifyMaster::FakeStageResults(const IQualifyStage& stage, int round) {
  const ParticipantList& cars = stage.GetParticipants();
  for (int i = 0; i < cars.Count(); ++i) {
    const Participant& p = cars[i];
    if (p.is_player || m_results.HasResultInRound(p.car, round)) continue;
    m_results.AddResult(round, p.car, RolledLapTime(p.car));
  }
}

void QualifyMaster::FakeRaceResults() {
  for (int i = 0; i < m_participants.Count(); ++i) {
    const Participant& p = m_participants[i];
    if (p.is_player || m_results.HasResult(p.car)) continue;
    m_results.AddResult(0, p.car, RolledLapTime(p.car));
  }
}

void QualifyMaster::FakePracticeResults() {
  for (int i = 0; i < m_participants.Count(); ++i) {
    const Participant& p = m_participants[i];
    if (p.is_player || m_practice.HasResultInRound(p.car, 0)) continue;
    m_practice.AddResult(0, p.car, RolledLapTime(p.car));
  }
}

void QualifyMaster::LogMissingLaps(const ParticipantList& stage, int round) const {
  for (int i = 0; i < stage.Count(); ++i) {
    const Participant& p = stage[i];
    if (p.is_player || m_results.HasResultInRound(p.car, round)) continue;
    char tag[CAR_TAG_SIZE];
    BGLog("qm[%s]: Car didn't complete any laps this round. Weird.",
          CarTag(p.car, tag, CAR_TAG_SIZE));
  }
}

void QualifyMaster::FillResult(QMQualifyResult& out, int car) const {
  const QualifyResult& r = m_results.GetResult(car);
  out.has_result = m_results.HasResult(car) ? 1 : 0;
  out.place = r.order + 1;
  out.round = r.m_round;
  out.time = r.time.GetSeconds();
}

void QualifyMaster::FillStatus(QMQualifyStatus& out) {
  out.timed = m_seq->IsTimed() ? 1 : 0;
  if (m_state == MS_IDLE) {
    out.state = QM_STATUS_IDLE;
    return;
  }
  if (m_state == MS_DONE) {
    out.state = QM_STATUS_DONE;
    return;
  }
  out.state = QM_STATUS_ACTIVE;
  IQualifyRound* r = m_seq->GetCurrentRound();
  BG_ASSERT_TEXT(r != nullptr, "r != NULL");
  out.round = r->GetRoundNumber();
  out.round_count = m_seq->GetRoundCount();
  out.next_cut = m_seq->GetNextRoundCut();
  if (out.next_cut > 0) {
    const int car = m_results.CarAtOrder(out.next_cut - 1);
    if (m_results.HasResultInRound(car, out.round))
      out.cutoff_time = m_results.GetResult(car).time.GetSeconds();
  }
  if (const IQualifyStage* s = r->GetCurrentStage()) {
    out.stage_laps = s->GetLength().laps;
    out.stage_time = s->GetLength().time.GetSeconds();
  }
}

}  // namespace

void QMCreate(const QualifyMasterConfig& config) {
  BG_ASSERT_TEXT(g_qualify_master == nullptr, "g_qualify_master == NULL");
  g_qualify_master = new ("QualifyMaster", NewTag{}) QualifyMaster(config);
}

void QMDestroy() {
  if (g_qualify_master != nullptr) BGDelete(g_qualify_master);
  g_qualify_master = nullptr;
}

void QMNotifySessionChange(int race_mode, bool sleepy_practice, bool weekend_restart) {
  Master().NotifySessionChange(race_mode, sleepy_practice, weekend_restart);
}

void QMNotifyLapCompleted(int car, int lap, FixedPointTime lap_time) {
  Master().NotifyLapCompleted(car, lap, lap_time);
}

void QMNotifyResultsFaked() { Master().NotifyResultsFaked(); }
int QMGetQualifyPosition(int car) { return Master().QualifyPosition(car); }
int QMGetStandingPosition(int car) { return Master().StandingPosition(car); }
int QMGetCurrentRoundLaps() { return Master().CurrentStage().GetLength().laps; }
FixedPointTime QMGetCurrentRoundTime() { return Master().CurrentStage().GetLength().time; }
bool QMIsCarInCurrentStage(int car) { return Master().IsCarInCurrentStage(car); }
bool QMIsCarWithinTargetTime(int car) { return Master().IsCarWithinTargetTime(car); }

bool QMIsSingleCarStageFor(int car) { return Master().CurrentStage().IsSingleCarRunFor(car); }

void QMStartSequence() { Master().StartSequence(); }
void QMNotifyStageComplete(bool restart) { Master().NotifyStageComplete(restart); }
int QMAdvanceStage() { return Master().Advance(); }
bool QMIsAnyPlayerInCurrentStage() { return Master().IsAnyPlayerInCurrentStage(); }
void QMFillResult(QMQualifyResult& out, int car) { Master().FillResult(out, car); }
void QMFillStatus(QMQualifyStatus& out) { Master().FillStatus(out); }
