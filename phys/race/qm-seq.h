// Qualifying formats: a sequence of rounds, each a series of stages, each stage one outing on
// track, either one computer car (or the local players together) alone for some laps, or
// every car of the round together for a time. After each round only its fastest cars go on.
// Private to the qualifying master (qm.cpp), which owns the one sequence of a weekend.
#pragma once

#include "core/fptime.h"
#include "race/qm-results.h"

struct StageLength {
  int laps;              // QM_UNLIMITED_LAPS: a timed stage
  FixedPointTime time;   // raw QM_UNLIMITED_TIME_RAW: no time limit
};

constexpr int QM_UNLIMITED_LAPS = 1000000;
constexpr int32_t QM_UNLIMITED_TIME_RAW = 0x7FFFFFFF;

class IQualifyStage {
 public:
  virtual ~IQualifyStage() = default;
  virtual const char* GetName() const = 0;
  virtual const ParticipantList& GetParticipants() const = 0;
  virtual StageLength GetLength() const = 0;
  virtual bool IsSingleCarRunFor(int car) const = 0;
};

class IQualifyRound {
 public:
  virtual ~IQualifyRound() = default;
  virtual const char* GetName() const = 0;
  virtual int GetRoundNumber() const = 0;
  virtual int GetStageCount() const = 0;
  // Null once the round's stages are over.
  virtual IQualifyStage* GetCurrentStage() = 0;
  virtual bool NextStage() = 0;
};

class IQualifySequence {
 public:
  virtual ~IQualifySequence() = default;
  virtual void Start(const ParticipantList& participants) = 0;
  virtual int GetRoundCount() const = 0;
  // Null once the sequence is over.
  virtual IQualifyRound* GetCurrentRound() = 0;
  // On to the next round with the best of the results; false when there is none.
  virtual bool Advance(const ResultKeeper& results) = 0;
  virtual int GetNextRoundCut() const = 0;
  virtual bool IsTimed() const = 0;
};

// The format of a track: the classic single-car round when multi_round is 0, else the track
// type's own (TT_*). The caller deletes it.
IQualifySequence* QMMakeSequence(int multi_round, int track_type);
