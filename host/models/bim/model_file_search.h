#pragma once

// Where a model definition's file is: the saved path as it stands (a
// relative one taken against the drawing's folder), then the file's bare
// name in the drawing's folder. The host path of the first that exists, or
// empty.

#include <string>

namespace KrBim {

std::wstring FindModelFile(std::wstring const& savedPath, std::wstring const& drawingFolder);

}  // namespace KrBim
