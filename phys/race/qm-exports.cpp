// The qualifying exports: the host starts the sequence, completes (or re-runs) each stage and
// moves on, and reads the status and every car's result. Records are cleared before the guard,
// so a failed library hands back zeros.
#include "core/exportutil.h"
#include "core/util.h"
#include "race/qm.h"

PHYS_EXPORT void QMStartQualifySequence(void) {
  GuardedExport([] { QMStartSequence(); });
}

PHYS_EXPORT void QMNotifyQualifyStageIsComplete(int restart) {
  GuardedExport([&] { QMNotifyStageComplete(restart != 0); });
}

PHYS_EXPORT int QMAdvance(void) {
  return GuardedExport(static_cast<int>(QM_ADVANCE_DONE), [] { return QMAdvanceStage(); });
}

PHYS_EXPORT int QMIsAnyPlayerParticipatingInCurrentStage(void) {
  return GuardedExport(0, [] { return QMIsAnyPlayerInCurrentStage() ? 1 : 0; });
}

PHYS_EXPORT void QMGetQualifyResult(QMQualifyResult* result, int car) {
  if (result != nullptr) MemZero(result, sizeof *result);
  GuardedExport([&] {
    BG_ASSERT_TEXT(result != nullptr, "dst != NULL");
    QMFillResult(*result, car);
  });
}

PHYS_EXPORT void QMGetQualifyStatus(QMQualifyStatus* status) {
  if (status != nullptr) MemZero(status, sizeof *status);
  GuardedExport([&] {
    BG_ASSERT_TEXT(status != nullptr, "dst != NULL");
    QMFillStatus(*status);
  });
}
