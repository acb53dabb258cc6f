#pragma once

// The host editor as the event sources find it: the object under "KrEditor"
// in the host's system registry. Null while the host has none (no session).

class KrEditor;

namespace Events::Detail {

KrEditor* HostEditor();

}  // namespace Events::Detail
