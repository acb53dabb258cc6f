#pragma once

// The kind of file a record names. Wrapped in a struct so that the values
// read as FileType::Xref at the call site; the enumeration is 32 bits wide
// and may hold values that no name stands for (they pass through unchanged).

#include <cstdint>

namespace Attachment {

struct FileType {
  enum Enum : std::int32_t {
    // The drawing of the request's own document.
    ActiveDwg = 0,
    // An attached drawing (a block table record that is an external reference).
    Xref = 1,
    RasterImage = 2,
    DwfUnderlay = 3,
    DgnUnderlay = 4,
    // A data link to a spreadsheet (any adapter but the data-extraction one).
    DataLink = 5,
    // A data link of the data-extraction adapter.
    DataExtractionLink = 6,
    PdfUnderlay = 7,
    // A first-generation point cloud.
    PointCloud = 8,
    // A second-generation point cloud.
    PointCloudEx = 9,
    // A file of no known kind.
    Other = 10,
    // A model-review model.
    PLModel = 11,
  };
};

}  // namespace Attachment
