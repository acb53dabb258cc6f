#pragma once

// The fixture of the event tests: a fresh headless host per test, whose
// event sources and change monitor are taken down again before the host
// goes (they hold reactors on the host's managers), and whose open-object
// ledger is checked. Header-only, for test executables.

#include <string>
#include <vector>

#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/ref_edit_source.h"
#include "xrefservice/testing/host_session.h"

namespace Events::Testing {

class EventsTest : public KrxTesting::HostTest {
 protected:
  void TearDown() override {
    Events::ChangeMonitor::Destroy();
    Events::RefEdit::Destroy();
    Events::Editor::Destroy();
    Events::Document::Destroy();
    KrxTesting::HostTest::TearDown();
  }
};

}  // namespace Events::Testing
