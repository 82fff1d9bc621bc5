#include "core/bgevent.h"

BRIDGE_DEFINE_TABLE(EVENT)
BRIDGE_DEFINE_SLOT_INSTALLER(EVENT, EventSend)
BRIDGE_DEFINE_SLOT_INSTALLER(EVENT, EventSendViewport)

void EVENTEventSend(int event) { BRIDGE_CALL(EVENT, EventSend, event); }

void EVENTEventSendViewport(int viewport, int event) {
  BRIDGE_CALL(EVENT, EventSendViewport, viewport, event);
}
