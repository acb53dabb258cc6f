#pragma once

// The attachment-name request: the name under which the drawing shows each
// reference (its display name), after names, types and ids are filled
// (KorvanId). A record that has both a display name and a full name is
// left as it is. An attached drawing is shown by its block's name; an
// image, underlay, point cloud or model by its handler's display name in
// the drawing that holds it, else by its file name without extension; a
// data link by its own data. Main thread only.

#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace Request {

KRX_API void AttachmentName(KrApDocument const& document, std::vector<Attachment::FileData>& records);
KRX_API void AttachmentName(KrApDocument const& document, Attachment::FileData& record);

// One record's display name, its name, type and id filled already.
KRX_API void FillDisplayName(Attachment::FileData& record);

}  // namespace Request
