#pragma once

// What the image commands do to a drawing, for the commands and for code
// that sets a drawing up as a user would: define an image (its definition
// in the image dictionary, loaded), place it (an image entity in model
// space), detach it (the definition and its entities erased), reload and
// unload it. Each change goes through the object model, so undo and the
// reactors see it as any change.

#include <string>

#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;

namespace Korv::Images {

// The name an image is given by default: its file's name without folder
// and extension ("site-scan" for "..\scans\site-scan.tif").
KORV_HOST_API std::wstring DefaultImageName(std::wstring const& path);

// Adds a definition of `sourcePath` under `name` to the drawing's image
// dictionary (made when missing) and loads it. eOk with `id` set also when
// the file could not be loaded: the definition then says why
// (KrDbRasterImageDef::loadStatus). eInvalidKey for an empty name,
// eDuplicateKey when the name is taken, else the status of the dictionary's
// open; nothing is added then.
KORV_HOST_API ErrorStatus DefineImage(KrDbDatabase& database, std::wstring const& name, std::wstring const& sourcePath,
                                      KrDbObjectId& id);
// The definition under `name` (case-insensitive); null when none.
KORV_HOST_API KrDbObjectId FindImage(KrDbDatabase const& database, std::wstring const& name);
// Appends an image entity of `definition` to the drawing's model space and
// registers it as the definition's persistent reactor. The statuses of the
// opens and the append, nothing appended on a failure.
KORV_HOST_API ErrorStatus PlaceImage(KrDbDatabase& database, KrDbObjectId definition, KrDbObjectId& entity);
// Erases the definition and every entity that shows it.
KORV_HOST_API ErrorStatus DetachImage(KrDbObjectId definition);
// Unloads, or loads again (unloading first when loaded); the load's status.
KORV_HOST_API ErrorStatus UnloadImage(KrDbObjectId definition);
KORV_HOST_API ErrorStatus ReloadImage(KrDbObjectId definition);
// Gives the definition a new source path and loads it from there.
KORV_HOST_API ErrorStatus RepathImage(KrDbObjectId definition, std::wstring const& sourcePath);

}  // namespace Korv::Images
