#pragma once

// The host's reference-notification preference and what it says of an
// attached drawing's file.

#include "xrefservice/export.h"

class KrDbObjectId;

namespace Request {

// The host's "prefs" internal variable (through the host application
// services' internal-variable query) is positive. Asked at each call, so a
// preference changed while the host runs counts at once; false when the
// host keeps no such value.
KRX_API bool XrefNotificationEnabled();

// The host reports the file of the attached drawing `blockId` as written
// since the drawing was loaded (kredXrefNotifyCheckFileChanged's changed
// flag; its status is not used). With the notification preference off the
// file counts as unchanged.
KRX_API bool XrefFileChangedSinceLoad(KrDbObjectId const& blockId);

}  // namespace Request
