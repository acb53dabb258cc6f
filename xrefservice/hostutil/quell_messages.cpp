/*
 * Turns the host's echo and messages off; the display state is read before it is changed, so a
 * nested guard leaves it off.
 */
#include "xrefservice/hostutil/quell_messages.h"

#include "host/db/host_application_services.h"

namespace KrxUtil {

QuellMessages::QuellMessages()
    : echo_(L"CMDECHO", short{0}), displayWasOn_(krdbHostApplicationServices()->readyToDisplayMessages() == 1) {
  if (displayWasOn_) krdbHostApplicationServices()->enableMessageDisplay(false);
}

QuellMessages::~QuellMessages() { krdbHostApplicationServices()->enableMessageDisplay(displayWasOn_); }

}  // namespace KrxUtil
