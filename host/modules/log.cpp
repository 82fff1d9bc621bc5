// Host module LOG: keeps every string the library logs and counts abnormal terminations.
#include <cstdio>

#include "host/host.h"

namespace host {
namespace {

void LogString(const char* text) {
  LogRecord& record = Host::Instance().log;
  record.strings.emplace_back(text ? text : "");
  if (record.echo) {
    std::fputs(text ? text : "", record.echo);
    std::fflush(record.echo);
  }
}

void AbnormallyTerminate() { ++Host::Instance().log.abnormal_terminations; }

}  // namespace

LOGCallbacks MakeLogTable() {
  return LOGCallbacks{sizeof(LOGCallbacks), BG_CALLBACKS_VERSION, &LogString, &AbnormallyTerminate};
}

}  // namespace host
