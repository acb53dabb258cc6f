#pragma once

// What the underlay and point-cloud commands share: reading a keyword and a
// list of names, the current drawing, and attaching a new entity that shows
// a definition to model space (the entity becomes a persistent reactor of
// the definition). Host-internal.

#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"

class KrDbDatabase;
class KrDbDictionary;
class KrDbEntity;

namespace Korv::Underlays::Commands {

KrDbDatabase* CurrentDatabase();
std::wstring Trimmed(std::wstring const& text);

// Reads one of `keywords` (blank-separated); kEdNormal with `answer` set, or
// the read's result. No empty answer is taken.
int AskKeyword(const wchar_t* prompt, const wchar_t* keywords, std::wstring& answer);

// The definitions of the dictionaries named by a comma-separated list ("*"
// for all, names without regard to case), each once, in the list's order.
// False, with the missing name printed, when a name names none.
bool NamedDefinitions(std::vector<KrDbObjectId> const& dictionaries, std::wstring const& list, const wchar_t* kind,
                      std::vector<KrDbObjectId>& ids, std::vector<std::wstring>& names);

// A key for a new entry of `dictionary`: `base`, else "base (2)", ...
std::wstring UniqueKey(KrDbObjectId dictionary, std::wstring const& base);

// Appends `entity` (new, owned by the caller until it succeeds) to model
// space, then adds it to the definition's persistent reactors. eOk, or the
// failing step's status (the entity is then deleted).
ErrorStatus AppendShowing(KrDbDatabase& drawing, KrDbEntity* entity, KrDbObjectId definition);

// Erases every entity of `entities` that opens for write, then the
// definition.
void EraseWithEntities(KrDbObjectId definition, std::vector<KrDbObjectId> const& entities);

}  // namespace Korv::Underlays::Commands
