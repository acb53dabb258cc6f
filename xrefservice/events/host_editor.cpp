/*
 * Looks the editor up anew on every call, so no pointer is cached.
 */
#include "xrefservice/events/host_editor.h"

#include "host/app/editor.h"
#include "host/app/system_registry.h"

namespace Events::Detail {

KrEditor* HostEditor() { return KrEditor::cast(krrxSysRegistry()->at(Korv::App::kEditorName)); }

}  // namespace Events::Detail
