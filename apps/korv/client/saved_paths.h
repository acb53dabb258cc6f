#pragma once

// Where a definition's file is when the module names none for it: an
// image or a model whose file was not found has no full name in its
// record, yet its drawing saved a path, where the file is expected. Shown
// by korv tree, watched by korv watch.

#include <string>

class KrDbDatabase;
class KrDbObjectId;

namespace Attachment {
class FileData;
}

namespace Korv::Cli {

// A saved path as the host looks for it first: a relative one taken
// against the drawing's folder; a rooted path, a URL, "" or a drawing that
// was never saved leave it as it stands.
std::wstring SavedPathShown(KrDbDatabase const& database, std::wstring const& saved);

// A model definition's file as its drawing saved it; "" when the
// definition does not open. Leaves nothing open.
std::wstring ModelSavedPath(KrDbObjectId id);

// The file an image or model record names by its drawing's saved path
// (SavedPathShown) when the record has no full name; "" for other kinds
// and when the definition does not open. Leaves nothing open.
std::wstring MissingFilePath(Attachment::FileData const& record);

}  // namespace Korv::Cli
