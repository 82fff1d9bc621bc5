#include "support/unit_log.h"

namespace test_support {
namespace {
std::vector<std::string> g_lines;
int g_abnormal = 0;
void RecordLine(const char* text) { g_lines.emplace_back(text); }
void RecordAbnormal() { ++g_abnormal; }
}  // namespace

void InstallRecordingLog() {
  static LOGCallbacks table{sizeof(LOGCallbacks), BG_CALLBACKS_VERSION, &RecordLine, &RecordAbnormal};
  InstallCallbacks_LOG(&table);
}

std::vector<std::string>& LogLines() { return g_lines; }
int AbnormalTerminations() { return g_abnormal; }

std::string JoinedLog() {
  std::string all;
  for (const std::string& line : g_lines) all += line;
  return all;
}

}  // namespace test_support
