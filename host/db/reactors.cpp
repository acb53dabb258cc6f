// The reactor bases: every notification does nothing unless overridden.

#include "host/db/database_reactor.h"
#include "host/db/object_reactor.h"

// Gives the two reactor classes, one told about a single object and one about a database and its
// objects, their run-time class members and their default behaviour. Both name KrRxObject as
// parent in the macro. A derived reactor overrides just the notifications it wants; the others end
// in the empty bodies here, which read none of their arguments.
KORV_RX_DEFINE_MEMBERS(KrDbObjectReactor, KrRxObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbDatabaseReactor, KrRxObject, 0, 0, nullptr, L"")

KrDbObjectReactor::~KrDbObjectReactor() = default;
void KrDbObjectReactor::cancelled(KrDbObject const*) {}
void KrDbObjectReactor::openedForModify(KrDbObject const*) {}
void KrDbObjectReactor::modified(KrDbObject const*) {}
// The flag is ignored here, so both of its values are treated alike.
void KrDbObjectReactor::erased(KrDbObject const*, bool) {}
void KrDbObjectReactor::goodbye(KrDbObject const*) {}

KrDbDatabaseReactor::~KrDbDatabaseReactor() = default;
void KrDbDatabaseReactor::objectAppended(KrDbDatabase const*, KrDbObject const*) {}
void KrDbDatabaseReactor::objectUnAppended(KrDbDatabase const*, KrDbObject const*) {}
void KrDbDatabaseReactor::objectReAppended(KrDbDatabase const*, KrDbObject const*) {}
void KrDbDatabaseReactor::objectOpenedForModify(KrDbDatabase const*, KrDbObject const*) {}
void KrDbDatabaseReactor::objectModified(KrDbDatabase const*, KrDbObject const*) {}
void KrDbDatabaseReactor::objectErased(KrDbDatabase const*, KrDbObject const*, bool) {}
void KrDbDatabaseReactor::databaseConstructed(KrDbDatabase const*) {}
void KrDbDatabaseReactor::databaseToBeDestroyed(KrDbDatabase const*) {}
void KrDbDatabaseReactor::databaseSaved(KrDbDatabase const*, const wchar_t*) {}
