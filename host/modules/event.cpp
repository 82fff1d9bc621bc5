// Host module EVENT (game events): keeps every event the library sent.
#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

EventState g_event;

void EventSend(int event) {
  if (Host::Instance().calls.Add("EVENT", "EventSend")) g_event.events.push_back({-1, event});
}

void EventSendViewport(int viewport, int event) {
  if (Host::Instance().calls.Add("EVENT", "EventSendViewport"))
    g_event.events.push_back({viewport, event});
}

}  // namespace

EventState& EventModule() { return g_event; }

EVENTCallbacks MakeEVENTTable() {
  g_event = EventState{};
  EVENTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.EventSend = &EventSend;
  table.EventSendViewport = &EventSendViewport;
  return table;
}

}  // namespace host
